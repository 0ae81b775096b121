"""Start-up of a run: home directory and flavour, the fallback through the monitor's installation
path, the profile check, the options and the trace file, before any controller is reached."""

import os
import shutil
import tempfile
import unittest

from harness import (ADDRESSES, PLUGIN, TRACE_HEADER, WINDOWS, Home, HomeTestCase, crlf, run_sensor, sensor_path, start_sensor,
                     startup_document, trace_messages, wait_for_trace)

# A loopback address where nothing listens: connecting is refused at once.
REFUSING = ADDRESSES["startup"]["refused"]


class StartupErrors(HomeTestCase):
    def test_missing_profile_in_each_flavour(self):
        for flavour, expected in [
            ("xml", lambda path: startup_document(f"Error 1006: Profile {path} missing...")),
            ("statistic", lambda path: crlf(f"Error 1006: Profile {path} missing...")),
            ("context", lambda path: crlf(f"Error 1006: Profile {path} missing...")),
        ]:
            with self.subTest(flavour=flavour):
                home = self.new_home(flavour)
                result = home.run("Missing.Prf", "Strt=1,No=2")
                self.assertEqual(result.stdout, expected(sensor_path(home.file("Missing.Prf"))))
                self.assertEqual(result.code, 0)
                self.assertEqual(result.pauses, [], "a start-up error ends without the pause")

    def test_start_up_message_is_escaped_in_xml_only(self):
        result = self.home.run("R&D <new>.Prf")
        self.assertEqual(result.stdout, startup_document(
            f"Error 1006: Profile {sensor_path(self.home.file('R&amp;D &lt;new&gt;.Prf'))} missing..."))
        self.assertXml(result)
        line_home = self.new_home("statistic")
        self.assertEqual(line_home.run("R&D <new>.Prf").stdout,
                         crlf(f"Error 1006: Profile {sensor_path(line_home.file('R&D <new>.Prf'))} missing..."))

    def test_profile_path_that_names_no_file(self):
        os.mkdir(self.home.file("Folder.Prf"))
        home = sensor_path(self.home.path + "/")
        for args, path in [((), home), (("",), home), (("", "Plant1.Prf"), home),
                           (("Folder.Prf",), sensor_path(self.home.file("Folder.Prf")))]:
            with self.subTest(args=args):
                result = self.home.run(*args)
                self.assertEqual(result.stdout, startup_document(f"Error 1006: Profile {path} missing..."))
                self.assertEqual(result.code, 0)

    def test_profile_without_address_rack_or_slot(self):
        cases = {"no address": dict(ip=""), "no rack": dict(rack=""), "no slot": dict(slot="")}
        for name, fields in cases.items():
            with self.subTest(name):
                self.home.profile(**fields)
                result = self.home.run("Plant1.Prf", "Profiler.Prf")
                self.assertEqual(result.stdout, startup_document("Error 1007: Profile Parameters invalid..."))
                self.assertEqual(self.home.read("Profiler.Trc"), b"", "the trace was created and stays empty")
        self.home.write("Plant1.Prf", "ip-addr....: 127.0.0.1\nSPS-Rack...: 0\nSPS-Slot...: 2\n")
        self.assertIn(b"Error 1007", self.home.run("Plant1.Prf").stdout, "keys are case-sensitive")

    def test_more_than_one_marker(self):
        self.home.write("Morvane.ConText", "")
        result = self.home.run("Plant1.Prf")
        self.assertEqual(result.stdout, startup_document(
            f"Error 1005: More than one installation marker in {sensor_path(self.home.path)}: Morvane.PrtgXml, Morvane.ConText"))
        self.assertEqual(result.code, 0)


class UncaughtFailures(HomeTestCase):
    def test_texts_that_do_not_convert_end_with_exit_code_1(self):
        cases = [
            ("Strt=5 No", {}, '"5 No" is not a valid integer (Strt=)'),
            ("Strt=1,No=x", {}, '"x" is not a valid integer (,No=)'),
            ("Strt=1", dict(rack="0 "), '"0 " is not a valid integer (SPS-Rack)'),
            ("Strt=1", dict(slot="two"), '"two" is not a valid integer (SPS-Slot)'),
            ("Strt=1", dict(timers=[("2 ", "blank before the colon")]),
             '"2 " is not a valid integer (timer line "* T2 : blank before the colon")'),
        ]
        for option, profile, message in cases:
            with self.subTest(option=option, profile=profile):
                self.home.profile(**profile)
                result = self.home.run("Plant1.Prf", option)
                self.assertEqual(result.code, 1)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr, f"morvane: {message}\n")


@unittest.skipIf(WINDOWS, "the Windows program reads C:\\Prtg_Path.Txt itself (test_windows)")
class FallbackSearch(unittest.TestCase):
    """Without a marker in the start directory, the home is found through "C:\\Prtg_Path.Txt"; the
    directory that stands for drive C: is named by MORVANE_DRIVE_C."""

    CANDIDATES = [
        "PRTG Network Monitor/Custom Sensors/ExeXml",
        "Custom Sensors/ExeXml",
        "Programme/PRTG Network Monitor/Custom Sensors/ExeXml",
        "Program Files/PRTG Network Monitor/Custom Sensors/ExeXml",
        "Program Files (x86)/PRTG Network Monitor/Custom Sensors/ExeXml",
        "Programme (x86)/PRTG Network Monitor/Custom Sensors/ExeXml",
    ]

    def setUp(self):
        self.drive = tempfile.mkdtemp(prefix="morvane-drive-c-")
        self.start = Home(flavour=None)
        self.addCleanup(shutil.rmtree, self.drive, True)
        self.addCleanup(self.start.close)

    def run_here(self, *args):
        return run_sensor(list(args), cwd=self.start.path, env={"MORVANE_DRIVE_C": self.drive})

    def write_path_file(self, content):
        with open(os.path.join(self.drive, "Prtg_Path.Txt"), "wb") as f:
            f.write(content)

    def test_each_candidate_is_found_in_turn(self):
        self.write_path_file(b"C:\\Old\r\nC:\\PRTG\r\n")
        base = os.path.join(self.drive, "PRTG")
        for candidate in self.CANDIDATES:
            os.makedirs(os.path.join(base, candidate), exist_ok=True)
        # Markers from the last candidate to the first: each new one is found before the others.
        for candidate in reversed(self.CANDIDATES):
            with self.subTest(candidate=candidate):
                home = os.path.join(base, candidate)
                open(os.path.join(home, "Morvane.PrtgXml"), "w").close()
                result = self.run_here("Plant1.Prf")
                self.assertEqual(result.stdout, startup_document(f"Error 1006: Profile {home}/Plant1.Prf missing..."))
        # The start directory's own marker wins, in its flavour.
        open(os.path.join(self.start.path, "Morvane.Statistic"), "w").close()
        self.assertEqual(self.run_here("Plant1.Prf").stdout,
                         crlf(f"Error 1006: Profile {self.start.path}/Plant1.Prf missing..."))

    # On Linux, where no PRTG keeps C:\Prtg_Path.Txt, a run without a home says on standard error
    # what to do; the document stays as it is.
    ADVICE = ("morvane: {start} holds no marker file, and there is no {drive}/Prtg_Path.Txt.\n"
              "morvane: start morvane in its home folder: the profiles and one empty marker file that\n"
              "morvane: names the output, Morvane.PrtgXml, Morvane.Statistic, Morvane.ConText,"
              " Morvane.Nagios or Morvane.Json.\n"
              "morvane: A plugin monitor (Nagios, Icinga, Naemon, Checkmk) calls check_morvane with the\n"
              "morvane: profile's path instead: check_morvane /srv/morvane/Demo.Prf Strt=10,No=8\n")

    def test_errors_of_the_search(self):
        cases = [
            ("no path file", None, "Error 1002: File \"C:\\Prtg_Path.Txt\" not found"),
            ("path without colon", b"\\PRTG\\\r\n", "Error 1003: Invalid Path within Prtg_Path.Txt found"),
            ("last line empty", b"C:\\PRTG\\\r\n\r\n", "Error 1003: Invalid Path within Prtg_Path.Txt found"),
            ("empty file keeps the start directory", b"", "Error 1003: Invalid Path within Prtg_Path.Txt found"),
            ("no candidate marked", b"C:\\PRTG", "Error 1004: Invalid Starting-Path -"),
            ("Ctrl-Z ends the file", b"C:\\PRTG\r\n\x1a\\no colon\r\n", "Error 1004: Invalid Starting-Path -"),
        ]
        for name, content, message in cases:
            with self.subTest(name):
                path_file = os.path.join(self.drive, "Prtg_Path.Txt")
                if content is None:
                    if os.path.exists(path_file):
                        os.remove(path_file)
                else:
                    self.write_path_file(content)
                result = self.run_here("Plant1.Prf")
                self.assertEqual(result.stdout, startup_document(message))
                self.assertEqual(result.code, 0)
                advice = self.ADVICE.format(start=self.start.path, drive=self.drive) if content is None else ""
                self.assertEqual(result.stderr, advice)

    def test_path_file_that_is_a_directory_is_missing(self):
        os.mkdir(os.path.join(self.drive, "Prtg_Path.Txt"))
        result = self.run_here("Plant1.Prf")
        self.assertEqual(result.stdout, startup_document("Error 1002: File \"C:\\Prtg_Path.Txt\" not found"))
        self.assertEqual(result.stderr, self.ADVICE.format(start=self.start.path, drive=self.drive))

    def test_no_advice_where_a_marker_is_found(self):
        # A home found by its marker, and the plugin, which reads no markers, stay silent there.
        open(os.path.join(self.start.path, "Morvane.ConText"), "w").close()
        self.assertEqual(self.run_here("Plant1.Prf").stderr, "")
        os.remove(os.path.join(self.start.path, "Morvane.ConText"))
        result = run_sensor(["Plant1.Prf"], cwd=self.start.path, env={"MORVANE_DRIVE_C": self.drive},
                            program=PLUGIN)
        self.assertEqual(result.stderr, "")
        self.assertTrue(result.stdout.startswith(b"S7 TIMERS UNKNOWN: Error 1006: "), result.stdout)


class TraceFile(HomeTestCase):
    def test_trace_that_cannot_be_created(self):
        self.home.profile(ip=REFUSING)
        os.mkdir(self.home.file("Profiler.Trc"))
        result = self.home.run("Plant1.Prf", "Profiler.Prf")
        self.assertEqual(result.stdout, crlf("* Trace-File failed..."))
        self.assertEqual(result.code, 0)
        self.assertEqual(result.pauses, [1000], "the failure path pauses 1000 ms")
        self.assertGreaterEqual(result.elapsed, 0.95, "the failure path pauses 1000 ms")

    def test_run_without_trace_key_leaves_the_trace_alone(self):
        self.home.profile(timers=[])
        self.home.write("Profiler.Trc", "an earlier trace\r\n")
        self.home.run("Plant1.Prf", "Strt=5 No")
        self.assertEqual(self.home.read("Profiler.Trc"), b"an earlier trace\r\n")

    def test_overlapping_traced_runs(self):
        # The first run holds the trace while it waits 2 s for its connection retry.
        self.home.profile(ip=REFUSING)
        first = start_sensor(["Plant1.Prf", "Profiler.Prf"], cwd=self.home.path)
        self.assertTrue(wait_for_trace(self.home, b"SPS Connection-Type", 5), "the first run did not start its trace")
        second = self.home.run("Plant1.Prf", "Profiler.Prf")
        out, _ = first.communicate(timeout=30)

        self.assertEqual(second.stdout, crlf("* Trace-File failed..."))
        self.assertEqual(second.code, 0)
        self.assertGreaterEqual(second.elapsed, 0.95)
        self.assertIn(b"Unit Connection", out)
        messages = trace_messages(self.home.read("Profiler.Trc"))
        self.assertEqual(messages[0], TRACE_HEADER)
        self.assertEqual(messages[-1], "SPS Ending Connection...")


if __name__ == "__main__":
    unittest.main()

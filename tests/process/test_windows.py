"""What only the Windows program shows, run under Wine: the literal "C:\\Prtg_Path.Txt" on the
prefix's drive C:, Windows paths in messages, the trace file shared for reading only, and the
simulated controller built for Windows."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import (ADDRESSES, RUNNER, TRACE_HEADER, WINDOWS, Home, HomeTestCase, Peer, PlcSim, crlf, run_sensor, sensor_path,
                     start_sensor, startup_document, trace_messages, wait_for_trace, windows_path)
from test_plc import PRESS_DESCRIPTIONS, PRESS_WORDS, PRESS_XML

# The simulated controller built for Windows, when the suite should try it too.
PLCSIM_EXE = os.environ.get("MORVANE_PLCSIM_EXE", "")

CANDIDATES = [
    "PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Custom Sensors\\ExeXml",
    "Programme\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Program Files (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
    "Programme (x86)\\PRTG Network Monitor\\Custom Sensors\\ExeXml",
]


def setUpModule():
    if not WINDOWS or not os.environ.get("WINEPREFIX"):
        raise unittest.SkipTest("needs the Windows program (MORVANE_BIN=...morvane.exe) and WINEPREFIX")


def under(root, windows_relative):
    """The POSIX path of a Windows path relative to root."""
    return os.path.join(root, *windows_relative.split("\\"))


class PathFileOnDriveC(unittest.TestCase):
    """Without a marker in the start directory, the program reads "C:\\Prtg_Path.Txt" of the
    prefix. Drive C: is shared by everything that runs in the prefix, so these cases run one
    after another in this class, and each removes the file and the installation it made."""

    def setUp(self):
        self.drive = os.path.join(os.environ["WINEPREFIX"], "drive_c")
        self.path_file = os.path.join(self.drive, "Prtg_Path.Txt")
        self.installation = os.path.join(self.drive, "MorvaneTest")  # C:\MorvaneTest
        self.start = Home(flavour=None)
        self.addCleanup(self.start.close)
        self.reset()
        self.addCleanup(self.reset)

    def reset(self):
        if os.path.isdir(self.path_file):
            os.rmdir(self.path_file)
        elif os.path.lexists(self.path_file):
            os.remove(self.path_file)
        shutil.rmtree(self.installation, ignore_errors=True)

    def write_path_file(self, content):
        with open(self.path_file, "wb") as f:
            f.write(content)

    def mark(self, directory, marker="Morvane.PrtgXml"):
        os.makedirs(directory, exist_ok=True)
        open(os.path.join(directory, marker), "w").close()

    def run_here(self, *args):
        return run_sensor(list(args), cwd=self.start.path)

    def test_each_candidate_is_found_in_turn(self):
        self.write_path_file(b"C:\\Old\r\nC:\\MorvaneTest\r\n")
        for candidate in CANDIDATES:
            os.makedirs(under(self.installation, candidate))
        # Markers from the last candidate to the first: each new one is found before the others.
        for candidate in reversed(CANDIDATES):
            with self.subTest(candidate=candidate):
                self.mark(under(self.installation, candidate))
                result = self.run_here("Plant1.Prf")
                self.assertEqual(result.stdout, startup_document(
                    f"Error 1006: Profile C:\\MorvaneTest\\{candidate}\\Plant1.Prf missing..."))
                self.assertEqual(result.code, 0)
        # The start directory's own marker wins, in its flavour.
        self.mark(self.start.path, "Morvane.Statistic")
        self.assertEqual(self.run_here("Plant1.Prf").stdout,
                         crlf(f"Error 1006: Profile {sensor_path(self.start.file('Plant1.Prf'))} missing..."))

    def test_forms_of_the_installation_path(self):
        elsewhere = tempfile.mkdtemp(prefix="morvane-prtg-")
        self.addCleanup(shutil.rmtree, elsewhere, True)
        cases = [
            ("closing backslash", "C:\\MorvaneTest\\", self.installation, "C:\\MorvaneTest\\"),
            ("names in other case", "c:\\morvanetest", self.installation, "c:\\morvanetest\\"),
            ("another drive", windows_path(elsewhere), elsewhere, windows_path(elsewhere) + "\\"),
        ]
        for name, installation, root, shown in cases:
            with self.subTest(name):
                self.reset()
                self.write_path_file(installation.encode() + b"\r\n")
                self.mark(under(root, "Custom Sensors\\ExeXml"))
                result = self.run_here("Plant1.Prf")
                self.assertEqual(result.stdout, startup_document(
                    f"Error 1006: Profile {shown}Custom Sensors\\ExeXml\\Plant1.Prf missing..."))

    def test_errors_of_the_search(self):
        candidate = under(self.installation, CANDIDATES[0])
        cases = [
            ("no path file", None, None, "Error 1002: File \"C:\\Prtg_Path.Txt\" not found"),
            ("path file is a directory", "directory", None, "Error 1002: File \"C:\\Prtg_Path.Txt\" not found"),
            ("path without colon", b"\\MorvaneTest\\\r\n", None,
             "Error 1003: Invalid Path within Prtg_Path.Txt found"),
            ("last line empty", b"C:\\MorvaneTest\\\r\n\r\n", None,
             "Error 1003: Invalid Path within Prtg_Path.Txt found"),
            # The start directory stands in; on Windows it has a drive letter.
            ("empty file", b"", None, "Error 1004: Invalid Starting-Path -"),
            ("no candidate marked", b"C:\\MorvaneTest", None, "Error 1004: Invalid Starting-Path -"),
            ("marker is a directory", b"C:\\MorvaneTest", "directory", "Error 1004: Invalid Starting-Path -"),
            ("marker of another flavour", b"C:\\MorvaneTest", "Morvane.Statistic",
             "Error 1004: Invalid Starting-Path -"),
            ("drive that does not exist", b"Q:\\MorvaneTest", None, "Error 1004: Invalid Starting-Path -"),
            ("Ctrl-Z ends the file", b"C:\\MorvaneTest\r\n\x1a\\no colon\r\n", None,
             "Error 1004: Invalid Starting-Path -"),
        ]
        for name, content, marker, message in cases:
            with self.subTest(name):
                self.reset()
                if content == "directory":
                    os.mkdir(self.path_file)
                elif content is not None:
                    self.write_path_file(content)
                if marker == "directory":
                    os.makedirs(os.path.join(candidate, "Morvane.PrtgXml"))
                elif marker:
                    self.mark(candidate, marker)
                result = self.run_here("Plant1.Prf")
                self.assertEqual(result.stdout, startup_document(message))
                # C:\Prtg_Path.Txt is PRTG's own here: no advice on standard error.
                self.assertEqual(result.stderr, "")
                self.assertEqual(result.code, 0)

    def test_profile_that_is_a_directory(self):
        self.write_path_file(b"C:\\MorvaneTest")
        sensors = under(self.installation, "Custom Sensors\\ExeXml")
        self.mark(sensors)
        profile = os.path.join(sensors, "Plant1.Prf")
        os.mkdir(profile)
        self.assertEqual(self.run_here("Plant1.Prf").stdout, startup_document(
            "Error 1006: Profile C:\\MorvaneTest\\Custom Sensors\\ExeXml\\Plant1.Prf missing..."))
        # Once it is a file, the profile found on drive C: is read: it has no address.
        os.rmdir(profile)
        with open(profile, "wb") as f:
            f.write(b"IP-Addr....: \r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n")
        self.assertEqual(self.run_here("Plant1.Prf").stdout,
                         startup_document("Error 1007: Profile Parameters invalid..."))


class TraceSharing(HomeTestCase):
    SILENT = ADDRESSES["windows"]["silent"]

    def windows_command(self, line):
        """Runs a line of the Windows command interpreter in the home directory."""
        return subprocess.run(RUNNER + ["cmd.exe", "/c", line], cwd=self.home.path,
                              stdin=subprocess.DEVNULL, capture_output=True, timeout=60)

    def test_overlapping_traced_runs(self):
        # The first run holds the trace while it waits for a controller that never answers:
        # two unanswered connection attempts and the 2 s pause between them.
        with Peer(self.SILENT, "silent"):
            self.home.profile(ip=self.SILENT)
            first = start_sensor(["Plant1.Prf", "Profiler.Prf"], cwd=self.home.path)
            self.assertTrue(wait_for_trace(self.home, b"SPS Connection-Type", 10),
                            "the first run did not start its trace")

            # Other Windows programs may read the trace (copying reads it, sharing writing),
            # but not write it.
            reader = self.windows_command("xcopy /y Profiler.Trc Seen\\")
            writer = self.windows_command("copy /y Plant1.Prf Profiler.Trc")
            second = self.home.run("Plant1.Prf", "Profiler.Prf")
            self.assertIsNone(first.poll(), "the first run ended before the others were done")
            out, _ = first.communicate(timeout=60)

        self.assertEqual(reader.returncode, 0, reader.stdout + reader.stderr)
        self.assertNotEqual(writer.returncode, 0, "the held trace was opened for writing")
        self.assertEqual(second.stdout, crlf("* Trace-File failed..."))
        self.assertEqual(second.code, 0)
        self.assertGreaterEqual(second.elapsed, 0.95, "the failure path pauses 1000 ms")
        self.assertIn(b"<Error>1</Error>", out)
        messages = trace_messages(self.home.read("Profiler.Trc"))
        seen = trace_messages(self.home.read("Seen/Profiler.Trc"))
        self.assertEqual(seen[0], TRACE_HEADER)
        self.assertEqual(messages[:len(seen)], seen, "the reader saw the start of the first run's trace")
        self.assertIn("SPS Connection failed - Retry", messages)
        self.assertEqual(messages[-1], "SPS Ending Connection...")


@unittest.skipUnless(PLCSIM_EXE, "MORVANE_PLCSIM_EXE names no simulated controller for Windows")
class WindowsSimulator(HomeTestCase):
    address = ADDRESSES["windows"]["windows simulator"]

    def test_typical_run_against_the_windows_simulator(self):
        with PlcSim(self.address, PRESS_WORDS, program=PLCSIM_EXE):
            self.home.profile(ip=self.address, timers=PRESS_DESCRIPTIONS)
            result = self.home.run("Plant1.Prf", "Strt=10,No=8")
        self.assertEqual(result.stdout, PRESS_XML)
        self.assertEqual(result.code, 0)


if __name__ == "__main__":
    unittest.main()

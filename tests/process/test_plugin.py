"""check_morvane, the plugin by name: the profile's folder as its home whatever markers it finds,
the plugin's own options (-w, -c, -t), and text a monitor can show. Every way a run ends is a
plugin result with exit code 0 to 3."""

import json
import os
import tempfile
import unittest

from harness import (ADDRESSES, PLUGIN, PROGRAM, VERSION, Home, Listener, Peer, ServedTestCase, run_sensor,
                     sensor_path, trace_messages)

CONTROLLER = ADDRESSES["plugin"]["controller"]
REFUSING = ADDRESSES["plugin"]["refused"]
# A peer that never answers the connection request, one that answers the first request after
# the PDU negotiation in fragments that never end, and a listener that accepts nothing.
SILENT = ADDRESSES["plugin"]["silent"]
DRIP = ADDRESSES["plugin"]["drip"]
LISTENER = ADDRESSES["plugin"]["listener"]
# How much later than its deadline a run may end (Wine takes a while to start a program).
MARGIN = 3.0

WORDS = {10: 0x2150, 11: 0x0275, 12: 0x3180, 13: 0x2999, 20: 0x2007, 21: 0x0A12}
DESCRIPTIONS = [(10, "Conveyor delay;Sec"), (11, "Press hold;mSec"), (12, "Oven cycle;Min"), (13, "Raw;Int"),
                (20, "Fill;Sec"), (21, "Drain;Sec")]
PERFDATA = "'T10: Conveyor delay'=150s 'T11: Press hold'=2750ms 'T12: Oven cycle'=30 'T13: Raw'=10649"
LONG = ["T10: Conveyor delay = 150 Sec", "T11: Press hold = 2750 mSec", "T12: Oven cycle = 30 Min",
        "T13: Raw = 10649 Int"]
OK = "S7 TIMERS OK: (SPS) Press 4: Timer-Values,Strt=10,No=4"
NO_OPTION = " is no option: the plugin takes -w, -c, -t (--warning, --critical, --timeout)"

# Arguments the plugin refuses, after the profile, and the message that names each.
REFUSED = [
    (["Strt=10,No=1,Bcd", "-c", "1,5"], '-c "1,5" holds more than one range for all timers'),
    (["Strt=10,No=1", "--warning=T10=5,1,2"], '-w "T10=5,1,2" holds more than one range for all timers'),
    (["Strt=20,No=2", "-c", "T10=1"], '-c "T10=1" names T10, but the run reads T20 to T21'),
    (["Strt=10,No=2", "-w", "100,T12=5"], '-w "100,T12=5" names T12, but the run reads T10 to T11'),
    (["-c", "T4=1"], '-c "T4=1" names T4, but the run reads T0 to T3'),
    (["Strt=10,No=2", "-H", "127.0.0.212"], '"-H"' + NO_OPTION),
    (["-x", "Strt=10,No=2"], '"-x"' + NO_OPTION),
    (["Strt=10,No=2", "-v"], '"-v"' + NO_OPTION),
    (["Strt=10,No=2", "--verbose"], '"--verbose"' + NO_OPTION),
    (["Strt=10,No=2", "-5"], '"-5"' + NO_OPTION),
    (["Strt=10,No=2", "-t", "8:maybe"], '-t "8:maybe" names no state: ok, warning, critical or unknown'),
    (["Strt=10,No=2", "-t", ":critical"], '-t ":critical" has no number of seconds from 1 to 120 before its ":"'),
    (["Strt=10,No=2", "-w", "abc"], '-w "abc" is no range'),
    (["Strt=10,No=2", "-w", "~"], '-w "~" is no range'),
    (["Strt=10,No=2", "-c", ":"], '-c ":" is no range'),
    (["Strt=10,No=2", "-w", ""], '-w "" is no range'),
    (["Strt=10,No=2", "-w", " "], '-w " " is no range'),
]


def lf(*lines):
    """The UTF-8 bytes of the given lines, each ended with LF."""
    return "".join(line + "\n" for line in lines).encode()


class CheckMorvane(ServedTestCase):
    controller = CONTROLLER
    words = WORDS

    def setUp(self):
        # The profiles' folder carries no marker; the program starts somewhere else.
        self.home = Home(flavour=None)
        self.addCleanup(self.home.close)
        self.home.profile(ip=CONTROLLER, timers=DESCRIPTIONS)
        self.home.profile(name="Dead.Prf", ip=REFUSING)
        self.home.profile(name="Listen.Prf", ip=LISTENER, timers=DESCRIPTIONS)
        self.elsewhere = tempfile.mkdtemp(prefix="morvane-elsewhere-")
        self.addCleanup(os.rmdir, self.elsewhere)

    def plugin(self, *args, cwd=None):
        return run_sensor(list(args), cwd=cwd or self.elsewhere, program=PLUGIN)

    def profile(self, name="Plant1.Prf"):
        return sensor_path(self.home.file(name))

    def assertResult(self, result, stdout, code):
        self.assertEqual(result.stdout, stdout, result.stderr)
        self.assertEqual(result.code, code)

    def test_profile_path_names_the_home(self):
        result = self.plugin(self.profile(), "Strt=10,No=4")
        self.assertResult(result, lf(f"{OK}|{PERFDATA}", *LONG), 0)
        self.assertEqual(result.pauses, [], "no closing pause")

    def test_profile_in_the_current_directory_without_any_marker(self):
        # No marker and no C:\Prtg_Path.Txt: a sensor would end with Error 1002, the plugin reads on.
        self.assertResult(self.plugin("Plant1.Prf", "Strt=10,No=4", cwd=self.home.path),
                          lf(f"{OK}|{PERFDATA}", *LONG), 0)

    def test_markers_are_not_read(self):
        self.home.write("Morvane.PrtgXml", "")
        self.home.write("Morvane.Statistic", "")
        self.assertResult(self.plugin(self.profile(), "Strt=10,No=4"), lf(f"{OK}|{PERFDATA}", *LONG), 0)
        self.assertResult(self.plugin("Plant1.Prf", "Strt=10,No=4", cwd=self.home.path),
                          lf(f"{OK}|{PERFDATA}", *LONG), 0)

    def test_unknown_without_parameters_and_for_a_missing_profile(self):
        result = self.plugin()
        self.assertEqual(result.code, 3)
        self.assertTrue(result.stdout.startswith(b"S7 TIMERS UNKNOWN: Usage: check_morvane <profile path>"),
                        result.stdout)
        self.assertEqual(result.stdout.count(b"\n"), 1)
        gone = self.profile("Gone.Prf")
        self.assertResult(self.plugin(gone), lf(f"S7 TIMERS UNKNOWN: Error 1006: Profile {gone} missing..."), 3)

    def test_thresholds_set_the_state(self):
        cases = [
            (["-w", "1000"], 1,
             "S7 TIMERS WARNING: T11: Press hold = 2750 mSec (warning 1000); T13: Raw = 10649 Int (warning 1000)",
             "'T10: Conveyor delay'=150s;1000 'T11: Press hold'=2750ms;1000 'T12: Oven cycle'=30;1000"
             " 'T13: Raw'=10649;1000"),
            (["-w1000", "--critical=T13=10000,T10=@100:200"], 2,
             "S7 TIMERS CRITICAL: T10: Conveyor delay = 150 Sec (critical @100:200); "
             "T13: Raw = 10649 Int (critical 10000); T11: Press hold = 2750 mSec (warning 1000)",
             "'T10: Conveyor delay'=150s;1000 'T11: Press hold'=2750ms;1000 'T12: Oven cycle'=30;1000"
             " 'T13: Raw'=10649;1000;10000"),
            (["-w", "T12=31:"], 1, "S7 TIMERS WARNING: T12: Oven cycle = 30 Min (warning 31:)", PERFDATA),
            (["-c", "20000"], 0, OK,
             "'T10: Conveyor delay'=150s;;20000 'T11: Press hold'=2750ms;;20000 'T12: Oven cycle'=30;;20000"
             " 'T13: Raw'=10649;;20000"),
        ]
        for options, code, status, perfdata in cases:
            with self.subTest(options=options):
                # The options may stand anywhere after the profile.
                self.assertResult(self.plugin(self.profile(), *options, "Strt=10,No=4"),
                                  lf(f"{status}|{perfdata}", *LONG), code)

    def test_bad_option_values_are_unknown(self):
        cases = [(["-w", "10:5"], '-w "10:5" is no range'), (["-c", "abc"], '-c "abc" is no range'),
                 (["-t", "0"], '-t "0" is no number of seconds from 1 to 120'),
                 (["--timeout=200"], '-t "200" is no number of seconds from 1 to 120')]
        for options, message in cases:
            with self.subTest(options=options):
                self.assertResult(self.plugin(self.profile(), "Strt=10,No=4", *options),
                                  lf(f"S7 TIMERS UNKNOWN: {message}"), 3)

    def test_refused_arguments_are_unknown_and_reach_no_controller(self):
        listener = Listener(LISTENER)
        self.addCleanup(listener.close)
        for args, message in REFUSED:
            with self.subTest(args=args):
                result = self.plugin(self.profile("Listen.Prf"), *args)
                self.assertResult(result, lf(f"S7 TIMERS UNKNOWN: {message}"), 3)
                self.assertEqual(result.stderr, "")
                self.assertFalse(listener.connected(), "nothing is read from the controller")
        # The listener does see a run that connects; answered by nobody, it is a network timeout.
        result = self.plugin(self.profile("Listen.Prf"), "Strt=10,No=2", "-t", "1")
        self.assertResult(result, lf("S7 TIMERS CRITICAL: Error 1009: Run deadline of 1 s passed during connection"), 2)
        self.assertTrue(listener.connected())

    def test_blanks_around_ranges_are_left_out(self):
        expected = self.plugin(self.profile(), "Strt=10,No=4", "-w", "1000", "-c", "T13=10000,T10=@100:200")
        self.assertEqual(expected.code, 2)
        for warning, critical in [(" 1000", "T13=10000 ,T10=@100:200"), ("1000 ", " T13 = 10000,\tT10=@100:200"),
                                  ("\t1000", "T13=\t10000, T10=@100:200\t")]:
            with self.subTest(warning=warning, critical=critical):
                result = self.plugin(self.profile(), "Strt=10,No=4", "-w", warning, "-c", critical)
                self.assertResult(result, expected.stdout, 2)

    def test_help_and_version_are_unknown_with_lf_line_ends(self):
        self.assertResult(self.plugin("--version"), f"{PROGRAM} {VERSION}\n".encode(), 3)
        usage = self.plugin("--help")
        self.assertEqual(usage.code, 3)
        self.assertEqual(usage.stderr, "")
        self.assertTrue(usage.stdout.startswith(b"Usage: morvane <profile>"), usage.stdout[:80])
        self.assertNotIn(b"\r", usage.stdout)
        self.assertIn(b"--timeout=SECONDS[:STATE]", usage.stdout)
        # morvane answers as ever: the same text with CR LF line ends, exit code 0.
        sensor = run_sensor(["--help"], cwd=self.elsewhere)
        self.assertEqual(sensor.code, 0)
        self.assertEqual(sensor.stdout.replace(b"\r\n", b"\n"), usage.stdout)
        # Not alone, they are no requests for information: the profile "--help" is missing.
        self.assertResult(self.plugin("--help", "Strt=10"),
                          lf(f"S7 TIMERS UNKNOWN: Error 1006: Profile {sensor_path(self.elsewhere + '/--help')} "
                             "missing..."), 3)

    def test_timeout_sets_the_run_deadline(self):
        # Nothing listens: the retry after 2 s would come after the deadline of 1 s, which passes
        # while the controller is being reached: a network timeout.
        result = self.plugin(self.profile("Dead.Prf"), "-t", "1")
        # Without the deadline the retry would end the run with the refused connection's text.
        self.assertResult(result, lf("S7 TIMERS CRITICAL: Error 1009: Run deadline of 1 s passed during connection"), 2)
        self.assertEqual(result.pauses, [2000], "the deadline passed during the pause before the retry")

    def test_invalid_word_and_failed_read(self):
        self.assertResult(self.plugin(self.profile(), "Strt=20,No=2"),
                          lf("S7 TIMERS WARNING: T21: invalid timer word 0A12|'T20: Fill'=7s", "T20: Fill = 7 Sec"), 1)
        self.assertResult(self.plugin(self.profile("Dead.Prf")),
                          lf("S7 TIMERS CRITICAL: Unit Connection: SPS TCP : Connection refused"), 2)

    def test_texts_a_monitor_can_show(self):
        self.home.write("Odd.Prf", ("IP-Addr....: " + CONTROLLER + "\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n"
                                    "Description: Press | 4\x1b\r\n"
                                    "* T10: In|Out\tL\xfcfter;s|\xe9;Sec\r\n").encode("latin-1"))
        result = self.plugin(self.profile("Odd.Prf"), "Strt=10,No=1")
        self.assertResult(result, lf("S7 TIMERS OK: (SPS) Press / 4?: Timer-Values,Strt=10,No=1"
                                     "|'T10: In/Out?L\u00fcfter'=150s", "T10: In/Out?L\u00fcfter = 150 s/\u00e9"), 0)

    def test_trace_goes_to_the_profiles_folder(self):
        self.plugin(self.profile(), "Strt=10,No=1", "Profiler.Prf", "-w", "5")
        messages = trace_messages(self.home.read("Profiler.Trc"))
        self.assertIn("SET T Start=10, Items=1, Size=2", messages)
        self.assertEqual([m for m in messages if m.startswith("ZEL Params: ")],
                         [f"ZEL Params: {self.profile()} Strt=10,No=1 Profiler.Prf"],
                         "the plugin's options are not among the parameters")


class NetworkTimeouts(unittest.TestCase):
    """The run deadline passing while the controller is being reached (a silent peer) or read (a
    peer that drips fragments): CRITICAL, or the state -t SECONDS:STATE names, with the text of
    Error 1009."""

    @classmethod
    def setUpClass(cls):
        cls.silent = Peer(SILENT, "silent")
        try:
            cls.drip = Peer(DRIP, "drip")
        except BaseException:
            cls.silent.stop()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.silent.stop()
        cls.drip.stop()

    def setUp(self):
        self.home = Home(flavour=None)
        self.addCleanup(self.home.close)
        self.home.profile(name="Silent.Prf", ip=SILENT, timers=DESCRIPTIONS)
        self.home.profile(name="Drip.Prf", ip=DRIP, timers=DESCRIPTIONS)

    def plugin(self, profile, *args):
        return run_sensor([sensor_path(self.home.file(profile)), "Strt=10,No=4", *args], cwd=self.home.path,
                          program=PLUGIN)

    def assertTimeout(self, result, stdout, code, seconds):
        self.assertEqual(result.stdout, stdout, result.stderr)
        self.assertEqual(result.code, code)
        self.assertEqual(result.stderr, "")
        self.assertGreaterEqual(result.elapsed, seconds - 0.5)
        self.assertLess(result.elapsed, seconds + MARGIN)

    def test_silent_controller(self):
        cases = [(["-t", "4"], 2, "CRITICAL"), (["--timeout=4:critical"], 2, "CRITICAL"),
                 (["-t", "4:unknown"], 3, "UNKNOWN"), (["-t4:warning"], 1, "WARNING"), (["-t", "4:OK"], 0, "OK")]
        for options, code, state in cases:
            with self.subTest(options=options):
                self.assertTimeout(self.plugin("Silent.Prf", *options),
                                   lf(f"S7 TIMERS {state}: Error 1009: Run deadline of 4 s passed during connection"),
                                   code, 4)

    def test_silent_controller_without_timeout_fails_by_itself(self):
        # Two attempts of 3 s, 2 s apart, end before the deadline of 20 s: as before.
        result = self.plugin("Silent.Prf")
        self.assertEqual(result.stdout, lf("S7 TIMERS CRITICAL: Unit Connection: SPS ISO : An error occurred during "
                                           "recv TCP : Connection timed out"))
        self.assertEqual(result.code, 2)

    def test_controller_that_drips_its_reply(self):
        for options, code, state in [(["-t", "3"], 2, "CRITICAL"), (["-t", "3:unknown"], 3, "UNKNOWN")]:
            with self.subTest(options=options):
                self.assertTimeout(self.plugin("Drip.Prf", *options),
                                   lf(f"S7 TIMERS {state}: Error 1009: Run deadline of 3 s passed during clock read"),
                                   code, 3)


class MarkedHome(ServedTestCase):
    """morvane in a home marked Morvane.Nagios takes the plugin's options; the document flavours
    keep them as ordinary parameters."""

    controller = CONTROLLER
    words = WORDS

    def home_for(self, flavour):
        home = Home(flavour)
        self.addCleanup(home.close)
        home.profile(ip=CONTROLLER, timers=DESCRIPTIONS)
        return home

    def test_plugin_flavour_takes_the_options(self):
        result = self.home_for("nagios").run("Plant1.Prf", "-c", "T13=10000", "Strt=10,No=4")
        self.assertEqual(result.code, 2)
        self.assertTrue(result.stdout.startswith(b"S7 TIMERS CRITICAL: T13: Raw = 10649 Int (critical 10000)|"),
                        result.stdout)

    def test_second_marker_is_unknown(self):
        home = self.home_for("nagios")
        home.write("Morvane.Statistic", "")
        result = home.run("Plant1.Prf")
        self.assertEqual(result.stdout, lf(
            f"S7 TIMERS UNKNOWN: Error 1005: More than one installation marker in {sensor_path(home.path)}: "
            "Morvane.Statistic, Morvane.Nagios"))
        self.assertEqual(result.code, 3)

    def test_plugin_flavour_refuses_what_it_cannot_use(self):
        home = self.home_for("nagios")
        for args, message in REFUSED:
            with self.subTest(args=args):
                result = home.run("Plant1.Prf", *args)
                self.assertEqual(result.stdout, lf(f"S7 TIMERS UNKNOWN: {message}"))
                self.assertEqual(result.code, 3)

    def test_document_flavours_keep_them_as_parameters(self):
        words = [["-w", "5", "-t", "1"], ["-H", "127.0.0.212"], ["-x", "-v"], ["-c", "1,5"], ["-c", "T99=1"],
                 ["-t", "8:maybe"], ["-w", " 10"]]
        for flavour in ("xml", "statistic", "context", "json"):
            home = self.home_for(flavour)
            without = home.run("Plant1.Prf", "Strt=10,No=2")
            for args in words:
                with self.subTest(flavour=flavour, args=args):
                    with_options = home.run("Plant1.Prf", "Strt=10,No=2", *args)
                    self.assertEqual(with_options.stdout if flavour != "json" else self.without_clock(with_options),
                                     without.stdout if flavour != "json" else self.without_clock(without))
                    self.assertEqual(with_options.code, 0)

    @staticmethod
    def without_clock(result):
        """A JSON object without its clock, which moves between two runs."""
        document = json.loads(result.stdout)
        document.pop("clock", None)
        return document


if __name__ == "__main__":
    unittest.main()

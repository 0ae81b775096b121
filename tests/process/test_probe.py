"""morvane --check --connect: after the offline report, the run's steps with the controller one
at a time, each with what it means. Each case is a controller the simulator or the scripted peer
plays: a good one, none at all, one that refuses the rack and slot or the TSAPs, a CPU without S5
timers, a protected S7-1200, one that says nothing."""

import re
import socket
import threading
import unittest

from harness import ADDRESSES, PLUGIN, RUN_DEADLINE, HomeTestCase, Peer, PlcSim, run_sensor
from test_profiles import INVALID, SLOW_RESOLVER, lines

ADDRESS = ADDRESSES["probe"]

# Timer n of the peer holds 0x1000 + n in BCD; the simulator serves the same words here.
WORDS = {10: 0x1010, 11: 0x1011, 12: 0x1012, 13: 0x1013}
TIMERS = ["* T10: Conveyor;s;Sec", "* T11: Hold", "* T12: Count;;Int"]
CLOCK = re.compile(r"  Clock          \d\d\.\d\d\.\d\d \d\d:\d\d \(DD\.MM\.YY hh:mm\)")
CLOCK_SHOWN = "  Clock          <date> (DD.MM.YY hh:mm)"

TABLE = ["  Timers         T10 to T13, read once:",
         "    Timer  Word  Time base  Value",
         "    T10    1010  100 ms     1 Sec",
         "    T11    1011  100 ms     1100 mSec",
         "    T12    1012  -          4114 Int",
         "    T13    1013  100 ms     1300 mSec"]
NO_CONFIRM = [
    "                 The CPU did not accept this rack and slot, or what answers on port 102 is no S7 controller",
    "                 (a web server, a gateway): the answer to the connection request was no S7 connection confirm."]
USUAL_RACK_SLOT = [
    "                 Usual values: S7-300 rack 0, slot 2; S7-400 the rack and slot of the CPU in its hardware",
    "                 configuration (often rack 0, slot 3); S7-1200 and S7-1500 rack 0, slot 1 (or 0);",
    "                 ET 200 CPUs rack 0, slot 2 (ET 200S, ET 200pro) or slot 1 (ET 200SP)."]
NOTHING_ANSWERED = [
    "                 Nothing answered as an S7 controller on port 102: the connection request got",
    "                 no answer in time, or the connection closed. Check that the address is the",
    "                 controller's and that nothing else (a web server, a gateway) listens there."]
S7_1200 = ["  Order code     6ES7 214-1AG40-0XB0 (S7-1200), firmware V4.4.0",
           '  Module type    "CPU 1214C DC/DC/DC", module name "PLC_1"']
SNAP7_SERVER = ["  Order code     6ES7 315-2EH14-0AB0 (S7-300), firmware V32.9.9",
                '  Module type    "CPU 315-2 PN/DP", module name "CPU 315-2 PN/DP"']
PUT_GET = [
    "                 Connection mechanisms > \"Permit access with PUT/GET communication from remote",
    "                 partner\", then load the configuration into the CPU. An S7-300/400 refuses a read",
    "                 when its protection level forbids it."]


def profile(address, rack="0", slot="2", plc_type="S7-300", extra=()):
    return lines(f"IP-Addr....: {address}", f"SPS-Rack...: {rack}", f"SPS-Slot...: {slot}",
                 f"SPS-Type...: {plc_type}", "Description: Press 4", *extra, *TIMERS)


def probe_report(result):
    """The probe's lines of a report: from "Connection probe" on, the clock's date as <date>."""
    text = result.stdout.decode("latin-1")
    assert "Connection probe (reads only):\r\n" in text, text
    probe = text.split("Connection probe (reads only):\r\n", 1)[1].split("\r\n")
    assert probe[-1] == "", "the report ends with CR LF"
    return [CLOCK_SHOWN if CLOCK.fullmatch(line) else line for line in probe[:-1]]


class Probe(HomeTestCase):
    flavour = None

    def probe(self, content, *parameters):
        self.home.write("Plant1.Prf", content)
        return run_sensor(["--check", "--connect", "Plant1.Prf", *parameters], cwd=self.home.path)

    def start(self, server):
        self.addCleanup(server.stop)

    def test_cases(self):
        # name, server to start (or None), profile, the probe's lines, the exit code
        good = ["  Address        \"{a}\" = {a}", "  TCP port 102   connected",
                "  S7 connection  rack 0, slot 2, connection type PG: accepted, PDU 480 bytes"]
        cases = [
            ("good controller", lambda a: PlcSim(a, WORDS), ADDRESS["good"], {},
             good + SNAP7_SERVER + [CLOCK_SHOWN] + TABLE + ["A run would succeed."], 0),
            ("nothing listening", None, ADDRESS["refused"], {},
             ["  Address        \"{a}\" = {a}", "  TCP port 102   refused",
              "                 Nothing accepts S7 connections at this address: check that it is the",
              "                 controller's, that the controller is powered and its Ethernet port is on,",
              "                 and that no firewall between refuses port 102.",
              "A run would fail."], 1),
            ("wrong slot", lambda a: Peer(a, "slot-dr", ["--slot", "1"]), ADDRESS["wrong slot"], {},
             good[:2] + ["  S7 connection  rack 0, slot 2, connection type PG: SPS ISO : Bad PDU format (00030000)"]
             + NO_CONFIRM + USUAL_RACK_SLOT + ["A run would fail."], 1),
            # A web server on port 102 answers the connection request with HTTP: Snap7 cannot tell
            # that from a CPU's refusal, so the probe names both.
            ("web server", lambda a: Peer(a, "garbage"), ADDRESS["web server"], {},
             good[:2] + ["  S7 connection  rack 0, slot 2, connection type PG: SPS ISO : Bad PDU format (00030000)"]
             + NO_CONFIRM + USUAL_RACK_SLOT + ["A run would fail."], 1),
            ("right slot of the same CPU", lambda a: Peer(a, "slot-dr", ["--slot", "1"]), ADDRESS["right slot"],
             {"slot": "1"},
             good[:2] + ["  S7 connection  rack 0, slot 1, connection type PG: accepted, PDU 480 bytes"] + S7_1200
             + [CLOCK_SHOWN] + TABLE + ["A run would succeed."], 0),
            ("wrong TSAP of a LOGO!", lambda a: Peer(a, "slot-dr", ["--tsap", "0200"]), ADDRESS["wrong tsap"],
             {"plc_type": "LOGO!", "extra": ["SPS-Local..: 01.00", "SPS-Remote.: 03.00"]},
             good[:2] + ["  S7 connection  local TSAP 01.00, remote TSAP 03.00: SPS ISO : Bad PDU format (00030000)",
                         "                 The LOGO! did not accept these TSAPs, or what answers on port 102 is no S7 "
                         "controller",
                         "                 (a web server, a gateway): the answer to the connection request was no S7 "
                         "connection confirm.",
                         "                 A LOGO! accepts the TSAPs of a server connection set up in LOGO!Soft "
                         "Comfort (Tools >",
                         "                 Ethernet Connections, then load it into the LOGO!): \"SPS-Local..: \" is "
                         "the TSAP it shows",
                         "                 for the remote side, e.g. 01.00, \"SPS-Remote.: \" the one for the "
                         "LOGO!'s side, e.g. 02.00.",
                         "A run would fail."], 1),
            ("CPU without S5 timers", lambda a: PlcSim(a, None, options=["--without-timers"]),
             ADDRESS["without timers"], {},
             good + SNAP7_SERVER + [CLOCK_SHOWN,
                                    "  Timers         T10 to T13: SPS CPU : Item not available (00C00000)",
                                    "                 The controller has no such timers: a CPU without S5 timers "
                                    "(an S7-1200, an",
                                    "                 S7-1500) cannot have them read, nor can timers beyond the "
                                    "CPU's count. Read",
                                    "                 the values of its IEC timers from a data block instead.",
                                    "A run would fail."], 1),
            # Each time base of a timer word: 1 s, 10 s, 10 ms (T12 in Int shows none).
            ("time bases", lambda a: PlcSim(a, {10: 0x2010, 11: 0x3011, 12: 0x0012, 13: 0x0013}),
             ADDRESS["time bases"], {},
             good + SNAP7_SERVER + [CLOCK_SHOWN,
                                    "  Timers         T10 to T13, read once:",
                                    "    Timer  Word  Time base  Value",
                                    "    T10    2010  1 s        10 Sec",
                                    "    T11    3011  10 s       110000 mSec",
                                    "    T12    0012  -          18 Int",
                                    "    T13    0013  10 ms      130 mSec",
                                    "A run would succeed."], 0),
            # An invalid word fails the run wherever it stands, also before valid ones.
            ("invalid word first", lambda a: PlcSim(a, {10: 0x101A, 11: 0x1011, 12: 0x1012, 13: 0x1013}),
             ADDRESS["invalid word"], {},
             good + SNAP7_SERVER + [CLOCK_SHOWN,
                                    "  Timers         T10 to T13, read once:",
                                    "    Timer  Word  Time base  Value",
                                    "    T10    101A  100 ms     invalid word for Sec",
                                    "    T11    1011  100 ms     1100 mSec",
                                    "    T12    1012  -          4114 Int",
                                    "    T13    1013  100 ms     1300 mSec",
                                    "                 A run reports each invalid word as an error of its result.",
                                    "A run would fail."], 1),
            ("protected S7-1200", lambda a: Peer(a, "protected"), ADDRESS["protected"], {},
             good + S7_1200 + [CLOCK_SHOWN,
                               "  Timers         T10 to T13: SPS CLI : function refused by CPU (Unknown error) "
                               "(02300000)",
                               "                 The S7-1200 refused the read: most likely PUT/GET communication "
                               "is not",
                               "                 permitted. In TIA Portal: CPU properties > Protection & Security >"]
             + PUT_GET + ["A run would fail."], 1),
            ("refusal of a CPU whose identity names no family",
             lambda a: Peer(a, "access-denied", ["--order-code", "6XX1 000-0AA00-0AA0"]), ADDRESS["access denied"], {},
             good + ["  Order code     6XX1 000-0AA00-0AA0, firmware V4.4.0",
                     '  Module type    "CPU 1214C DC/DC/DC", module name "PLC_1"', CLOCK_SHOWN,
                     "  Timers         T10 to T13: SPS CLI : function refused by CPU (Unknown error) (02300000)",
                     "                 The CPU refused the read; on an S7-1200/1500 this is most likely PUT/GET",
                     "                 communication not permitted. In TIA Portal: CPU properties > Protection & "
                     "Security >"] + PUT_GET + ["A run would fail."], 1),
        ]
        for name, server, address, options, expected, code in cases:
            with self.subTest(name):
                if server:
                    self.start(server(address))
                result = self.probe(profile(address, **options), "Strt=10,No=4")
                self.assertEqual(probe_report(result), [line.replace("{a}", address) for line in expected],
                                 result.text)
                self.assertEqual(result.code, code)
                self.assertEqual(result.stderr, "")

    def test_offline_report_comes_first_and_findings_count(self):
        # The probe follows the offline report unchanged; a finding makes the exit code 1 even
        # when the controller answers.
        self.start(PlcSim(ADDRESS["good"], WORDS))
        content = profile(ADDRESS["good"])
        self.home.write("Plant1.Prf", content)
        offline = run_sensor(["--check", "Plant1.Prf", "Strt=10,No=4,sec"], cwd=self.home.path)
        probed = self.probe(content, "Strt=10,No=4,sec")
        self.assertEqual(offline.code, 1)
        self.assertTrue(probed.stdout.startswith(offline.stdout), probed.text)
        self.assertEqual(probe_report(probed)[-1], "A run would succeed.")
        self.assertEqual(probed.code, 1)

    def test_peer_that_is_no_controller_is_not_blamed_on_rack_and_slot(self):
        # A peer that accepts TCP but says nothing to the connection request, or closes or resets
        # the connection after it: nothing answered as an S7 controller, whatever the rack and
        # slot. The probes run side by side, each ending within the run deadline.
        cases = ["silent", "close", "reset"]
        results = {}

        def probe(case):
            home = self.new_home(None)
            home.write("Plant1.Prf", profile(ADDRESS[case]))
            results[case] = run_sensor(["--check", "--connect", "Plant1.Prf", "Strt=10,No=4"], cwd=home.path)

        for case in cases:
            self.start(Peer(ADDRESS[case], case))
        threads = [threading.Thread(target=probe, args=(case,)) for case in cases]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for case in cases:
            with self.subTest(case):
                result = results[case]
                report = probe_report(result)
                self.assertEqual(report[1], "  TCP port 102   connected", result.text)
                self.assertTrue(report[2].startswith("  S7 connection  rack 0, slot 2, connection type PG: SPS ISO : "),
                                report)
                self.assertEqual(report[3:], NOTHING_ANSWERED + ["A run would fail."], result.text)
                self.assertEqual((result.code, result.stderr), (1, ""))
                self.assertLess(result.elapsed, RUN_DEADLINE)

    def test_peers_that_hang_meet_the_run_deadline(self):
        # Snap7 would wait forever or for minutes in each: the run deadline ends the probe in the
        # stage that hangs, after the steps it finished. The probes run side by side.
        cases = [("garbage trap", "garbage-trap", "connection", 2),
                 ("trap read", "trap-read", "timer read", 6),
                 ("drip", "drip", "identity read", 3)]
        homes = {}
        for name, case, _, _ in cases:
            self.start(Peer(ADDRESS[name], case))
            homes[name] = self.new_home(None)
        results = {}

        def probe(name):
            home = homes[name]
            home.write("Plant1.Prf", profile(ADDRESS[name]))
            results[name] = run_sensor(["--check", "--connect", "Plant1.Prf", "Strt=10,No=4"], cwd=home.path,
                                       timeout=RUN_DEADLINE + 60)

        threads = [threading.Thread(target=probe, args=(name,)) for name, _, _, _ in cases]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        for name, _, stage, steps in cases:
            with self.subTest(name):
                result = results[name]
                report = probe_report(result)
                self.assertEqual(report[1], "  TCP port 102   connected", result.text)
                self.assertEqual(len(report), steps + 2, result.text)
                self.assertEqual(report[-2:], [
                    f"  Deadline       Error 1009: Run deadline of 20 s passed during {stage}: a run ends the same way",
                    "A run would fail."], result.text)
                self.assertEqual((result.code, result.stderr), (1, ""))

    def test_plugin_timeout_is_the_probes_deadline(self):
        # Where a run takes -t (check_morvane), its bound is the probe's deadline too; the probe's
        # parameter line is the run's, without the options.
        self.start(Peer(ADDRESS["garbage trap"], "garbage-trap"))
        self.home.write("Plant1.Prf", profile(ADDRESS["garbage trap"]))
        result = run_sensor(["--check", "--connect", "Plant1.Prf", "Strt=10,No=4", "-t", "2", "-w", "T10=5"],
                            cwd=self.home.path, program=PLUGIN, timeout=RUN_DEADLINE + 60)
        self.assertIn(b'Run: "Plant1.Prf Strt=10,No=4"\r\n', result.stdout)
        self.assertEqual(probe_report(result)[-2:], [
            "  Deadline       Error 1009: Run deadline of 2 s passed during connection: a run ends the same way",
            "A run would fail."], result.text)
        self.assertEqual((result.code, result.stderr), (1, ""))

    def test_address_that_does_not_answer(self):
        # A listener whose accept queue is full drops every further connection request unanswered,
        # as a firewall that drops port 102 does. The queue is filled until a request goes
        # unanswered; the kernel, not a timing, decides that.
        listener = socket.socket()
        self.addCleanup(listener.close)
        listener.bind((ADDRESS["no answer"], 102))
        listener.listen(0)
        while True:
            client = socket.socket()
            self.addCleanup(client.close)
            client.settimeout(2)
            try:
                client.connect((ADDRESS["no answer"], 102))
            except socket.timeout:
                break
        result = self.probe(profile(ADDRESS["no answer"]), "Strt=10,No=4")
        self.assertEqual(probe_report(result), [
            f'  Address        "{ADDRESS["no answer"]}" = {ADDRESS["no answer"]}',
            "  TCP port 102   no answer within 3 s",
            "                 Check the address, the controller's power and network cable, and any",
            "                 firewall between this computer and the controller that drops port 102.",
            "A run would fail."])
        self.assertEqual(result.code, 1)

    @unittest.skipIf(SLOW_RESOLVER, "the resolver here takes seconds to answer for .invalid")
    def test_host_name_that_does_not_resolve(self):
        result = self.probe(profile(INVALID), "Strt=10,No=4")
        report = probe_report(result)
        self.assertTrue(report[0].startswith(f'  Address        "{INVALID}": cannot resolve host name {INVALID}: '),
                        report)
        self.assertEqual(report[1:], [
            "                 Write the controller's IPv4 address, or a host name that this computer resolves",
            "                 to an IPv4 address (Snap7 speaks IPv4 only).", "A run would fail."])
        self.assertEqual(result.code, 1)

    def test_steps_a_run_does_not_reach(self):
        cases = [
            ("no slot line", lines("IP-Addr....: 127.0.0.1", "SPS-Rack...: 0"), "Strt=10,No=4",
             "  Not tried      a run stops with Error 1007: Profile Parameters invalid..."),
            ("Strt that does not convert", profile(ADDRESS["refused"]), "Strt=x",
             '  Not tried      a run ends with exit code 1: "x" is not a valid integer (Strt=)'),
            ("slot with a letter", profile(ADDRESS["refused"], slot="2a"), "Strt=10,No=4",
             "  Not tried      the rack or slot is not a whole number: a run ends with exit code 1"),
        ]
        for name, content, parameters, expected in cases:
            with self.subTest(name):
                result = self.probe(content, parameters)
                self.assertEqual(probe_report(result), [expected, "A run would fail."])
                self.assertEqual(result.code, 1)

    def test_profile_that_cannot_be_read(self):
        result = run_sensor(["--check", "--connect", "Missing.Prf"], cwd=self.home.path)
        self.assertEqual((result.code, result.stdout), (2, b""))
        self.assertEqual(result.stderr,
                         'morvane: cannot read the profile "Missing.Prf": there is no file of that name\n')


if __name__ == "__main__":
    unittest.main()

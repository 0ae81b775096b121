"""Runs against peers that misbehave on purpose (tests/peer/s7peer.py): whatever the peer does,
every run ends within the run deadline plus a margin, with exit code 0 and one well-formed
document in its flavour that says what happened.

All cases start at once, each with its own peer on its own loopback address and one run per
flavour (the XML run traced), so the suite takes about one deadline; each test then checks its
case."""

import threading
import time
import unittest

from harness import (ADDRESSES, RUN_DEADLINE, Home, Peer, PlcSim, Result, crlf, start_sensor, trace_messages,
                     xml_problems)

MARGIN = 10.0  # far below the hours a trapped run would wait without its deadline
FLAVOURS = ("xml", "statistic", "context")

# Timer n of a peer holds 0x1000 + n in BCD (tests/peer/s7peer.py); the simulated controller
# serves the same words.
TIMERS = [(10, "Pump;Sec"), (11, "Valve"), (12, "Fan;ms"), (13, "Door")]
WORDS = {10: 0x1010, 11: 0x1011, 12: 0x1012, 13: 0x1013}

# A whole run of timers 10 to 13.
WHOLE_RUN = {
    "xml": crlf(
        "", "<Prtg>",
        "", "<Result><Channel>T10: Pump</Channel>", "<Unit>Custom</Unit>", "<CustomUnit>Sec</CustomUnit>",
        "<Value>1</Value></Result>",
        "", "<Result><Channel>T11: Valve</Channel>", "<Value>1100</Value></Result>",
        "", "<Result><Channel>T12: Fan</Channel>", "<Unit>Custom</Unit>", "<CustomUnit>ms</CustomUnit>",
        "<Value>1200</Value></Result>",
        "", "<Result><Channel>T13: Door</Channel>", "<Value>1300</Value></Result>",
        "", "<Text>(SPS) Press 4: Timer-Values,Strt=10,No=4</Text>",
        "", "</Prtg>", ""),
    "statistic": crlf(
        "Message.T10__Pump: T10: Pump (Sec)", "Statistic.T10__Pump: 1", "",
        "Message.T11__Valve: T11: Valve (#)", "Statistic.T11__Valve: 1100", "",
        "Message.T12__Fan: T12: Fan (ms)", "Statistic.T12__Fan: 1200", "",
        "Message.T13__Door: T13: Door (#)", "Statistic.T13__Door: 1300", "",
        "# (SPS) Press 4: Timer-Values,Strt=10,No=4", ""),
    "context": crlf(
        "ConText.T10__Pump 1, <T10: Pump (Sec)>",
        "ConText.T11__Valve 1100, <T11: Valve (#)>",
        "ConText.T12__Fan 1200, <T12: Fan (ms)>",
        "ConText.T13__Door 1300, <T13: Door (#)>",
        "# (SPS) Press 4: Timer-Values,Strt=10,No=4", ""),
}

# A run that fails before its first channel; MESSAGE stands for the failure.
FAILED_RUN = {
    "xml": crlf("", "<Prtg>", "<Error>1</Error>", "<Text>MESSAGE</Text>", "", "", "</Prtg>", ""),
    "statistic": crlf("# Error: MESSAGE", ""),
    "context": crlf("# Error: MESSAGE", ""),
}

# The whole run, its disconnection stopped by the run deadline.
DEADLINE_IN_THE_DISCONNECTION = {
    "xml": crlf(
        "", "<Prtg>",
        "", "<Result><Channel>T10: Pump</Channel>", "<Unit>Custom</Unit>", "<CustomUnit>Sec</CustomUnit>",
        "<Value>1</Value></Result>",
        "", "<Result><Channel>T11: Valve</Channel>", "<Value>1100</Value></Result>",
        "", "<Result><Channel>T12: Fan</Channel>", "<Unit>Custom</Unit>", "<CustomUnit>ms</CustomUnit>",
        "<Value>1200</Value></Result>",
        "", "<Result><Channel>T13: Door</Channel>", "<Value>1300</Value></Result>",
        "", "<Text>(SPS) Press 4: Timer-Values,Strt=10,No=4</Text>",
        "<Error>1</Error>", "<Text>Error 1009: Run deadline of 20 s passed during disconnection</Text>",
        "", "", "</Prtg>", ""),
    "statistic": crlf(
        "Message.T10__Pump: T10: Pump (Sec)", "Statistic.T10__Pump: 1", "",
        "Message.T11__Valve: T11: Valve (#)", "Statistic.T11__Valve: 1100", "",
        "Message.T12__Fan: T12: Fan (ms)", "Statistic.T12__Fan: 1200", "",
        "Message.T13__Door: T13: Door (#)", "Statistic.T13__Door: 1300", "",
        "# (SPS) Press 4: Timer-Values,Strt=10,No=4",
        "# Error: Error 1009: Run deadline of 20 s passed during disconnection", ""),
    "context": crlf(
        "ConText.T10__Pump 1, <T10: Pump (Sec)>",
        "ConText.T11__Valve 1100, <T11: Valve (#)>",
        "ConText.T12__Fan 1200, <T12: Fan (ms)>",
        "ConText.T13__Door 1300, <T13: Door (#)>",
        "# (SPS) Press 4: Timer-Values,Strt=10,No=4",
        "# Error: Error 1009: Run deadline of 20 s passed during disconnection", ""),
}

TIMED_OUT = "Unit Connection: SPS ISO : An error occurred during recv TCP : Connection timed out"
RESET = "Unit Connection: SPS ISO : An error occurred during recv TCP : Connection reset by peer"
OVER_PDU = "T-Read: SPS CPU : total data exceeds the PDU size"
DUMP = "DMP 10 10 10 11 10 12 10 13  .. .. .. .. .. .."


def failed(*messages):
    """The failed-run documents of each flavour, one for each message the run may end with."""
    return {flavour: [document.replace(b"MESSAGE", message.encode()) for message in messages]
            for flavour, document in FAILED_RUN.items()}


class Run:
    """One run of the sensor, started at once and waited for in a thread of its own, so that its
    end is timed while the other runs go on."""

    def __init__(self, flavour, ip, plc_type):
        self.home = Home(flavour)
        self.home.profile(ip=ip, plc_type=plc_type, timers=TIMERS,
                          extra="SPS-Local..: 01.00\nSPS-Remote.: 02.00" if plc_type == "LOGO!" else "")
        self.tracing = flavour == "xml"
        args = ["Plant1.Prf", "Strt=10,No=4"] + (["Profiler.Prf"] if self.tracing else [])
        self.started = time.monotonic()
        self.process = start_sensor(args, cwd=self.home.path)
        self.result = None
        self.waiter = threading.Thread(target=self.wait)
        self.waiter.start()

    def wait(self):
        stdout, stderr = self.process.communicate()
        self.result = Result(stdout, stderr.decode("latin-1"), self.process.returncode,
                             time.monotonic() - self.started)

    def finish(self):
        self.waiter.join(RUN_DEADLINE + 30)
        if self.waiter.is_alive():
            self.process.kill()
            self.waiter.join()
            raise AssertionError(f"the run in {self.home.path} did not end")
        return self.result

    def trace(self):
        return trace_messages(self.home.read("Profiler.Trc"))


# case name: (peer case, or None for the simulated controller; controller type; the address as the
# profile writes it, when not as in ADDRESSES). Each case listens on its own address.
CASES = {
    "silent": ("silent", "S7-300", None),
    "close": ("close", "S7-300", None),
    "reset": ("reset", "S7-300", None),
    "garbage": ("garbage", "S7-300", None),
    "garbage-trap": ("garbage-trap", "S7-300", None),
    "drip": ("drip", "S7-300", None),
    "drip-logo": ("drip", "LOGO!", None),
    "trap-read": ("trap-read", "S7-300", None),
    "trap-disconnect": ("trap-disconnect", "S7-300", None),
    "pdu19": ("pdu19", "S7-300", None),
    "negotiate-short": ("negotiate-short", "S7-300", None),
    "oversized-4000": ("oversized-4000", "S7-300", None),
    "leading-zeros": (None, "S7-300", "127.000.000.065"),
    "oversized-65535": ("oversized-65535", "S7-300", None),
    "item-error": ("item-error", "S7-300", None),
    "bad-clock": ("bad-clock", "S7-300", None),
}


class HostilePeers(unittest.TestCase):
    peers = []
    runs = {}

    @classmethod
    def setUpClass(cls):
        try:
            for name, (case, plc_type, written) in CASES.items():
                address = ADDRESSES["hostile"][name]
                cls.peers.append(Peer(address, case) if case else PlcSim(address, WORDS))
                cls.runs[name] = {flavour: Run(flavour, written or address, plc_type) for flavour in FLAVOURS}
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        for runs in cls.runs.values():
            for run in runs.values():
                if run.process.poll() is None:
                    run.process.kill()
                run.waiter.join()
                run.home.close()
        for peer in cls.peers:
            peer.stop()

    def check(self, case, expected, ends_by_deadline, trace_end=None):
        """Every run of the case: exit code 0, its time, the whole document (`expected`: for each
        flavour the document, or a list of those that may come), and the XML run's trace ending
        with `trace_end`."""
        for flavour, run in self.runs[case].items():
            with self.subTest(case=case, flavour=flavour):
                result = run.finish()
                self.assertEqual(result.code, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                if ends_by_deadline:
                    self.assertGreaterEqual(result.elapsed, RUN_DEADLINE - 0.5)
                self.assertLess(result.elapsed, RUN_DEADLINE + MARGIN)
                documents = expected[flavour]
                self.assertIn(result.stdout, [documents] if isinstance(documents, bytes) else documents)
                if flavour == "xml":
                    self.assertEqual(xml_problems(result.stdout), "", result.text)
                if run.tracing and trace_end:
                    self.assertEqual(run.trace()[-len(trace_end):], trace_end)

    # The connection request goes unanswered, or answered wrongly: two attempts, one report.
    def test_silence_after_the_connection_request(self):
        self.check("silent", failed(TIMED_OUT), False,
                   ["SPS Connection failed - Retry",
                    "SPS Unit Connection --> SPS ISO : An error occurred during recv TCP : Connection timed out",
                    "SPS Ending Connection..."])

    # Snap7 looks for a closed connection only before it waits for data, so a close or reset that
    # comes later reads as silence: each attempt ends after its 3 s receive timeout. One that comes
    # before that look is reported as a reset; which of the two happens is a race on the socket.
    def test_close_after_the_connection_request(self):
        self.check("close", failed(TIMED_OUT, RESET), False)

    def test_reset_after_the_connection_request(self):
        self.check("reset", failed(TIMED_OUT, RESET), False)

    def test_garbage_in_place_of_the_connection_confirm(self):
        self.check("garbage", failed("Unit Connection: SPS ISO : Bad PDU format"), False)

    # Snap7 would wait forever, or for minutes: the deadline ends the run in the stage it hangs in.
    def test_garbage_that_traps_the_purge_in_the_connection(self):
        message = "Error 1009: Run deadline of 20 s passed during connection"
        self.check("garbage-trap", failed(message), True, ["SPS Connection-Type: PG", f"ZEL {message}"])

    def test_fragment_drip_in_the_clock_read(self):
        message = "Error 1009: Run deadline of 20 s passed during clock read"
        self.check("drip", failed(message), True, ["PDU Negotiated = 480", f"ZEL {message}"])

    def test_fragment_drip_in_the_timer_read_of_a_logo(self):
        message = "Error 1009: Run deadline of 20 s passed during timer read"
        self.check("drip-logo", failed(message), True, ["SET T Start=10, Items=4, Size=8", f"ZEL {message}"])

    def test_purge_trap_in_the_timer_read(self):
        message = "Error 1009: Run deadline of 20 s passed during timer read"
        self.check("trap-read", failed(message), True, ["SET T Start=10, Items=4, Size=8", f"ZEL {message}"])

    def test_purge_trap_in_the_disconnection(self):
        self.check("trap-disconnect", DEADLINE_IN_THE_DISCONNECTION, True,
                   ["SPS T-Read: OK", DUMP, "ZEL Error 1009: Run deadline of 20 s passed during disconnection"])

    # Replies that Snap7 takes at face value: a failed read, or the values, never a hang or overflow.
    def test_pdu_of_19_bytes_fails_the_read(self):
        self.check("pdu19", failed(OVER_PDU), False,
                   ["PDU Negotiated = 19", "PDU Date/Time: " + self.trace_clock("pdu19"),
                    "SET T Start=10, Items=4, Size=8", "SPS T-Read --> SPS CPU : total data exceeds the PDU size",
                    "SPS Ending Connection..."])

    def test_negotiation_reply_without_pdu_size_fails_the_read(self):
        self.check("negotiate-short", failed(OVER_PDU), False,
                   ["PDU Negotiated = 0", "PDU Date/Time: " + self.trace_clock("negotiate-short"),
                    "SET T Start=10, Items=4, Size=8", "SPS T-Read --> SPS CPU : total data exceeds the PDU size",
                    "SPS Ending Connection..."])

    def test_oversized_reply_length_4000(self):
        self.check("oversized-4000", WHOLE_RUN, False, ["SPS T-Read: OK", DUMP, "SPS Ending Connection..."])

    def test_oversized_reply_length_65535(self):
        self.check("oversized-65535", WHOLE_RUN, False, ["SPS T-Read: OK", DUMP, "SPS Ending Connection..."])

    def test_item_error_code(self):
        self.check("item-error", failed("T-Read: SPS CPU : Item not available"), False,
                   ["SET T Start=10, Items=4, Size=8", "SPS T-Read --> SPS CPU : Item not available",
                    "SPS Ending Connection..."])

    def test_malformed_clock_reply_reads_as_no_date(self):
        self.check("bad-clock", WHOLE_RUN, False,
                   ["PDU Date/Time: 30.12.99 00:00", "SET T Start=10, Items=4, Size=8", "SPS T-Read: OK", DUMP,
                    "SPS Ending Connection..."])

    # The simulated controller listens on 127.0.0.65; read as octal, the address would lead to
    # 127.0.0.53, to the peer that answers garbage.
    def test_address_with_leading_zeros_reaches_its_controller(self):
        self.check("leading-zeros", WHOLE_RUN, False,
                   ["SPS Connected: 127.000.000.065 Rack=0, Slot=2", "PDU Requested = 480", "PDU Negotiated = 480",
                    "PDU Date/Time: " + self.trace_clock("leading-zeros"), "SET T Start=10, Items=4, Size=8",
                    "SPS T-Read: OK", DUMP, "SPS Ending Connection..."])

    def trace_clock(self, case):
        """The clock line of the case's traced run as it stands (the host's time)."""
        run = self.runs[case]["xml"]
        run.finish()
        line = next(message for message in run.trace() if message.startswith("PDU Date/Time: "))
        self.assertRegex(line, r"^PDU Date/Time: \d\d\.\d\d\.\d\d \d\d:\d\d$")
        self.assertNotEqual(line, "PDU Date/Time: 30.12.99 00:00")
        return line[len("PDU Date/Time: "):]


if __name__ == "__main__":
    unittest.main()

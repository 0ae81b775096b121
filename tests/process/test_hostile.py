"""Runs against peers that misbehave on purpose (tests/peer/s7peer.py): whatever the peer does,
every run ends within the run deadline plus a margin, with exit code 0 and one well-formed
document in its flavour that says what happened.

All cases start at once, each with its own peer on its own loopback address and one run per
flavour (the XML run traced), so the suite takes about one deadline; each test then checks its
case."""

import os
import subprocess
import sys
import threading
import time
import unittest

from harness import Home, PlcSim, Result, crlf, start_sensor, stop_process, trace_messages, xml_problems

PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peer", "s7peer.py")

DEADLINE = 20.0  # the sensor's run deadline, in seconds
MARGIN = 3.0
FLAVOURS = ("xml", "statistic", "context")

# Timer n holds 0x1000 + n in BCD (tests/peer/s7peer.py), so timers 10 to 13 show these values.
TIMERS = [(10, "Pump;Sec"), (11, "Valve"), (12, "Fan;ms"), (13, "Door")]
CHANNELS = [("T10: Pump", "1", "Sec"), ("T11: Valve", "1100", ""), ("T12: Fan", "1200", "ms"),
            ("T13: Door", "1300", "")]
WORDS = {number: 0x1000 + int(str(number), 16) for number, _ in TIMERS}  # the same for the simulator
SUMMARY = "(SPS) Press 4: Timer-Values,Strt=10,No=4"

TIMED_OUT = "Unit Connection: SPS ISO : An error occurred during recv TCP : Connection timed out"
RESET = "Unit Connection: SPS ISO : An error occurred during recv TCP : Connection reset by peer"
OVER_PDU = "T-Read: SPS CPU : total data exceeds the PDU size"


def traced(message):
    """The trace line of a failure reported as `message`: "SPS " + operation + " --> " + error."""
    operation, failure = message.split(": ", 1)
    return f"SPS {operation} --> {failure}"


def deadline_message(stage):
    return f"Error 1009: Run deadline of 20 s passed during {stage}"


# Documents in a flavour, line by line, as the sensor writes them.
def header(flavour):
    return ["", "<Prtg>"] if flavour == "xml" else []


def channels(flavour):
    lines = []
    for name, value, unit in CHANNELS:
        key = name.replace(":", "_").replace(" ", "_")
        if flavour == "xml":
            lines += ["", f"<Result><Channel>{name}</Channel>"]
            if unit:
                lines += ["<Unit>Custom</Unit>", f"<CustomUnit>{unit}</CustomUnit>"]
            lines += [f"<Value>{value}</Value></Result>"]
        elif flavour == "statistic":
            lines += [f"Message.{key}: {name} ({unit or '#'})", f"Statistic.{key}: {value}", ""]
        else:
            lines += [f"ConText.{key} {value}, <{name} ({unit or '#'})>"]
    return lines


def summary(flavour):
    return ["", f"<Text>{SUMMARY}</Text>"] if flavour == "xml" else [f"# {SUMMARY}"]


def error(flavour, message):
    return ["<Error>1</Error>", f"<Text>{message}</Text>", ""] if flavour == "xml" else [f"# Error: {message}"]


def footer(flavour):
    return ["", "</Prtg>", ""] if flavour == "xml" else [""]


def whole_run(flavour):
    return crlf(*header(flavour), *channels(flavour), *summary(flavour), *footer(flavour))


def failed_run(flavour, message):
    return crlf(*header(flavour), *error(flavour, message), *footer(flavour))


def failed_after_summary(flavour, message):
    return crlf(*header(flavour), *channels(flavour), *summary(flavour), *error(flavour, message),
                *footer(flavour))


class Peer:
    """tests/peer/s7peer.py playing one case on a loopback address, stopped by its process id."""

    def __init__(self, address, case):
        self.process = subprocess.Popen([sys.executable, PEER, "--address", address, "--case", case,
                                         "--seconds", "120"], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        ready = self.process.stdout.readline().decode()
        if "listening" not in ready:
            self.process.wait()
            problem = self.process.stderr.read().decode()
            self.stop()
            raise RuntimeError(f"s7peer did not start on {address}: {ready} {problem}")

    def stop(self):
        stop_process(self.process)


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
        self.waiter.join(DEADLINE + 30)
        if self.waiter.is_alive():
            self.process.kill()
            self.waiter.join()
            raise AssertionError(f"the run in {self.home.path} did not end")
        return self.result

    def trace(self):
        return trace_messages(self.home.read("Profiler.Trc"))


# case name: (address, peer case or None for the simulated controller, controller type, written address)
CASES = {
    "silent": ("127.0.0.50", "silent", "S7-300", None),
    "close": ("127.0.0.51", "close", "S7-300", None),
    "reset": ("127.0.0.52", "reset", "S7-300", None),
    "garbage": ("127.0.0.53", "garbage", "S7-300", None),
    "garbage-trap": ("127.0.0.54", "garbage-trap", "S7-300", None),
    "drip": ("127.0.0.55", "drip", "S7-300", None),
    "drip-logo": ("127.0.0.56", "drip", "LOGO!", None),
    "trap-read": ("127.0.0.57", "trap-read", "S7-300", None),
    "trap-disconnect": ("127.0.0.58", "trap-disconnect", "S7-300", None),
    "pdu19": ("127.0.0.59", "pdu19", "S7-300", None),
    "negotiate-short": ("127.0.0.60", "negotiate-short", "S7-300", None),
    "oversized-4000": ("127.0.0.64", "oversized-4000", "S7-300", None),
    "leading-zeros": ("127.0.0.65", None, "S7-300", "127.000.000.065"),
    "oversized-65535": ("127.0.0.66", "oversized-65535", "S7-300", None),
    "item-error": ("127.0.0.67", "item-error", "S7-300", None),
    "bad-clock": ("127.0.0.68", "bad-clock", "S7-300", None),
}


class HostilePeers(unittest.TestCase):
    peers = []
    runs = {}

    @classmethod
    def setUpClass(cls):
        try:
            for name, (address, case, plc_type, written) in CASES.items():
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
        """Every run of the case: exit code 0, its time, the whole document, and the XML run's trace
        ending with `trace_end`."""
        for flavour, run in self.runs[case].items():
            with self.subTest(case=case, flavour=flavour):
                result = run.finish()
                self.assertEqual(result.code, 0, result.stderr)
                self.assertEqual(result.stderr, "")
                if ends_by_deadline:
                    self.assertGreaterEqual(result.elapsed, DEADLINE - 0.5)
                self.assertLess(result.elapsed, DEADLINE + MARGIN)
                documents = expected(flavour)
                if isinstance(documents, bytes):
                    documents = [documents]
                self.assertIn(result.stdout, documents)
                if flavour == "xml":
                    self.assertEqual(xml_problems(result.stdout), "", result.text)
                if run.tracing and trace_end:
                    self.assertEqual(run.trace()[-len(trace_end):], trace_end)

    # The connection request goes unanswered, or answered wrongly: two attempts, one report.
    def test_silence_after_the_connection_request(self):
        self.check("silent", lambda flavour: failed_run(flavour, TIMED_OUT), False,
                   ["SPS Connection failed - Retry", traced(TIMED_OUT),
                    "SPS Ending Connection..."])

    # Snap7 looks for a closed connection only before it waits for data, so a close or reset that
    # comes later reads as silence: each attempt ends after its 3 s receive timeout. One that comes
    # before that look is reported as a reset; which of the two happens is a race on the socket.
    def test_close_after_the_connection_request(self):
        self.check("close", lambda flavour: [failed_run(flavour, TIMED_OUT), failed_run(flavour, RESET)], False)

    def test_reset_after_the_connection_request(self):
        self.check("reset", lambda flavour: [failed_run(flavour, TIMED_OUT), failed_run(flavour, RESET)], False)

    def test_garbage_in_place_of_the_connection_confirm(self):
        self.check("garbage", lambda flavour: failed_run(flavour, "Unit Connection: SPS ISO : Bad PDU format"), False)

    # Snap7 would wait forever, or for minutes: the deadline ends the run in the stage it hangs in.
    def test_garbage_that_traps_the_purge_in_the_connection(self):
        message = deadline_message("connection")
        self.check("garbage-trap", lambda flavour: failed_run(flavour, message), True,
                   ["SPS Connection-Type: PG", f"ZEL {message}"])

    def test_fragment_drip_in_the_clock_read(self):
        message = deadline_message("clock read")
        self.check("drip", lambda flavour: failed_run(flavour, message), True,
                   ["PDU Negotiated = 480", f"ZEL {message}"])

    def test_fragment_drip_in_the_timer_read_of_a_logo(self):
        message = deadline_message("timer read")
        self.check("drip-logo", lambda flavour: failed_run(flavour, message), True,
                   ["SET T Start=10, Items=4, Size=8", f"ZEL {message}"])

    def test_purge_trap_in_the_timer_read(self):
        message = deadline_message("timer read")
        self.check("trap-read", lambda flavour: failed_run(flavour, message), True,
                   ["SET T Start=10, Items=4, Size=8", f"ZEL {message}"])

    def test_purge_trap_in_the_disconnection(self):
        message = deadline_message("disconnection")
        self.check("trap-disconnect", lambda flavour: failed_after_summary(flavour, message), True,
                   ["SPS T-Read: OK", "DMP 10 10 10 11 10 12 10 13  .. .. .. .. .. ..", f"ZEL {message}"])

    # Replies that Snap7 takes at face value: a failed read, or the values, never a hang or overflow.
    def test_pdu_of_19_bytes_fails_the_read(self):
        self.check("pdu19", lambda flavour: failed_run(flavour, OVER_PDU), False,
                   ["PDU Negotiated = 19", "PDU Date/Time: " + self.trace_clock("pdu19"),
                    "SET T Start=10, Items=4, Size=8", traced(OVER_PDU),
                    "SPS Ending Connection..."])

    def test_negotiation_reply_without_pdu_size_fails_the_read(self):
        self.check("negotiate-short", lambda flavour: failed_run(flavour, OVER_PDU), False,
                   ["PDU Negotiated = 0", "PDU Date/Time: " + self.trace_clock("negotiate-short"),
                    "SET T Start=10, Items=4, Size=8", traced(OVER_PDU), "SPS Ending Connection..."])

    def test_oversized_reply_length_4000(self):
        self.check("oversized-4000", whole_run, False, ["SPS T-Read: OK"] + self.dump() + ["SPS Ending Connection..."])

    def test_oversized_reply_length_65535(self):
        self.check("oversized-65535", whole_run, False, ["SPS T-Read: OK"] + self.dump() + ["SPS Ending Connection..."])

    def test_item_error_code(self):
        message = "T-Read: SPS CPU : Item not available"
        self.check("item-error", lambda flavour: failed_run(flavour, message), False,
                   ["SET T Start=10, Items=4, Size=8", traced(message),
                    "SPS Ending Connection..."])

    def test_malformed_clock_reply_reads_as_no_date(self):
        self.check("bad-clock", whole_run, False,
                   ["PDU Date/Time: 30.12.99 00:00", "SET T Start=10, Items=4, Size=8", "SPS T-Read: OK"]
                   + self.dump() + ["SPS Ending Connection..."])

    # The simulated controller listens on 127.0.0.65; read as octal, the address would lead to
    # 127.0.0.53, to the peer that answers garbage.
    def test_address_with_leading_zeros_reaches_its_controller(self):
        self.check("leading-zeros", whole_run, False,
                   ["SPS Connected: 127.000.000.065 Rack=0, Slot=2", "PDU Requested = 480", "PDU Negotiated = 480",
                    "PDU Date/Time: " + self.trace_clock("leading-zeros"), "SET T Start=10, Items=4, Size=8",
                    "SPS T-Read: OK"] + self.dump() + ["SPS Ending Connection..."])

    @staticmethod
    def dump():
        return ["DMP 10 10 10 11 10 12 10 13  .. .. .. .. .. .."]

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

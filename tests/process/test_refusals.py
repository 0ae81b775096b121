"""What Snap7's client reports, code and text, for each answer a controller gives to the steps of
the connection probe: its identity, a CPU without S5 timers, a protected CPU, a refused rack/slot
or TSAP. The simulated controller shows what Snap7's server can; the scripted peer shows the rest
(tools/plcsim/README.md says which is which). Each case asks through tests/s7ask, which calls the
library's client through TS7Client, one step per argument."""

import os
import subprocess
import unittest

from harness import ADDRESSES, PLCSIM, Peer, PlcSim, read_pipe

S7ASK = os.environ.get("MORVANE_S7ASK", "morvane_s7ask")
ADDRESS = ADDRESSES["refusals"]

# Timer n of a peer holds 0x1000 + n in BCD (tests/peer/s7peer.py); the simulator serves the same.
WORDS = {10: 0x1010, 11: 0x1011, 12: 0x1012, 13: 0x1013}

CONNECTED = "connect: 0x00000000 pdu 480"
CLOCK = "clock: 0x00000000 a date"
TIMERS_READ = "timers:10:4: 0x00000000 0x1010 0x1011 0x1012 0x1013"
ITEM_NOT_AVAILABLE = 'timers:10:4: 0x00C00000 "CPU : Item not available"'
FUNCTION_REFUSED = 'timers:10:4: 0x02300000 "CLI : function refused by CPU (Unknown error)"'
BAD_PDU = 'connect: 0x00030000 " ISO : Bad PDU format"'
RESET = 'connect: 0x000A0068 " ISO : An error occurred during recv TCP : Connection reset by peer"'
TIMED_OUT = 'connect: 0x000A006E " ISO : An error occurred during recv TCP : Connection timed out"'

SNAP7_SERVER_IDENTITY = [
    # The version is the last record of the module identification list, which in Snap7's server
    # is its boot loader's (tools/plcsim/README.md).
    'order-code: 0x00000000 "6ES7 315-2EH14-0AB0 " V32.9.9',
    'cpu-info: 0x00000000 module type "CPU 315-2 PN/DP", serial "S C-C2UR28922012", AS name "SNAP7-SERVER", '
    'copyright "Original Siemens Equipment", module name "CPU 315-2 PN/DP"',
]
S7_1200_IDENTITY = [
    'order-code: 0x00000000 "6ES7 214-1AG40-0XB0 " V4.4.0',
    'cpu-info: 0x00000000 module type "CPU 1214C DC/DC/DC", serial "S V-L9AL48652020", '
    'AS name "S71200/ET200MP station_1", copyright "Original Siemens Equipment", module name "PLC_1"',
]
NAMED_IDENTITY_OPTIONS = ["--order-code", "6ES7 511-1AK02-0AB0", "--firmware", "2.9.4", "--module-type", "CPU 1511-1 PN",
                          "--serial", "S C-J7N12345", "--as-name", "Press line 4", "--module-name", "Press_PLC",
                          "--copyright", "Original Siemens Equipment"]
NAMED_IDENTITY = [
    'order-code: 0x00000000 "6ES7 511-1AK02-0AB0 " V2.9.4',
    'cpu-info: 0x00000000 module type "CPU 1511-1 PN", serial "S C-J7N12345", AS name "Press line 4", '
    'copyright "Original Siemens Equipment", module name "Press_PLC"',
]


def ask(address, *args):
    """What tests/s7ask prints, line by line, for a connection to `address` and the given steps."""
    done = subprocess.run([S7ASK, address, *args], capture_output=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"s7ask {address} {' '.join(args)}: exit {done.returncode}: {done.stderr!r}")
    return done.stdout.decode("latin-1").splitlines()


def simulator(address, timers=None, options=()):
    """The simulated controller on `address`, started when the test calls for it."""
    return address, lambda: PlcSim(address, timers, options=options)


def peer(address, case, options=()):
    """The scripted peer on `address`, started when the test calls for it."""
    return address, lambda: Peer(address, case, options)


class Identity(unittest.TestCase):
    """Cli_GetOrderCode and Cli_GetCpuInfo: Snap7's server answers its own fixed identity, the peer
    an S7-1200's or the one its command line names."""

    CASES = [
        ("Snap7's server", simulator(ADDRESS["simulator"], WORDS), SNAP7_SERVER_IDENTITY),
        ("peer, an S7-1200 by default", peer(ADDRESS["peer"], "good"), S7_1200_IDENTITY),
        ("peer, the identity its options name", peer(ADDRESS["named peer"], "good", NAMED_IDENTITY_OPTIONS),
         NAMED_IDENTITY),
    ]

    def test_identity(self):
        for name, (address, start), expected in self.CASES:
            with self.subTest(name), start():
                self.assertEqual(ask(address, "0", "1", "order-code", "cpu-info"), [CONNECTED] + expected)


class ReadRefusals(unittest.TestCase):
    """Timer reads refused the way a CPU without S5 timers and a protected CPU refuse them, beside
    the same reads served; the order code and the clock are answered all the same."""

    # name, server, what the order code, the clock and the timer read give
    CASES = [
        ("timers served", simulator(ADDRESS["simulator"], WORDS), SNAP7_SERVER_IDENTITY[:1] + [CLOCK, TIMERS_READ]),
        ("Snap7's server without S5 timers", simulator(ADDRESS["without timers"], options=["--without-timers"]),
         SNAP7_SERVER_IDENTITY[:1] + [CLOCK, ITEM_NOT_AVAILABLE]),
        ("peer answering the item error 'object does not exist'", peer(ADDRESS["item error"], "item-error"),
         S7_1200_IDENTITY[:1] + [CLOCK, ITEM_NOT_AVAILABLE]),
        # The reply carries the error in its header and no item; Snap7's client looks only at the
        # item, finds its own request's bytes there, and calls the refusal unknown.
        ("peer as a protected S7-1200", peer(ADDRESS["protected"], "protected"),
         S7_1200_IDENTITY[:1] + [CLOCK, FUNCTION_REFUSED]),
        # Snap7's client knows no text for this item error either: an access refusal gives the same
        # code whichever way the controller sends it.
        ("peer answering the item error 'access to the object not allowed'",
         peer(ADDRESS["access denied"], "access-denied"), S7_1200_IDENTITY[:1] + [CLOCK, FUNCTION_REFUSED]),
    ]

    def test_timer_reads(self):
        for name, (address, start), expected in self.CASES:
            with self.subTest(name), start():
                self.assertEqual(ask(address, "0", "1", "order-code", "clock", "timers:10:4"), [CONNECTED] + expected)

    # The refusal is the one the simulator gives for a timer missing from its file; the ready line
    # and the log say why.
    def test_simulator_without_timers_says_so(self):
        with PlcSim(ADDRESS["without timers"], None, options=["--without-timers", "--verbose"]) as running:
            self.assertEqual(running.ready,
                             f"morvane-plcsim: listening on {ADDRESS['without timers']}:102 "
                             "(no S5 timers, pdu as requested)\n")
            self.assertEqual(ask(ADDRESS["without timers"], "0", "1", "timers:10:4"), [CONNECTED, ITEM_NOT_AVAILABLE])
            # The log line is written before the answer is sent.
            self.assertEqual(read_pipe(running.process.stderr, 5, line=True),
                             "morvane-plcsim: refused read of T10..T13: this CPU has no S5 timers\n")

    def test_simulator_takes_no_timers_file_without_timers(self):
        done = subprocess.run([PLCSIM, "--without-timers", "--timers", "timers.txt"], capture_output=True, timeout=30)
        self.assertEqual((done.returncode, done.stdout, done.stderr),
                         (2, b"", b"morvane-plcsim: --without-timers and --timers exclude each other\n"))


class ConnectionRefusals(unittest.TestCase):
    """A controller accepts the connection request for its CPU's rack and slot (or its TSAP) and
    refuses any other; Snap7's server accepts them all."""

    # name, server, connections refused, the connection accepted
    CASES = [
        ("wrong rack or slot, disconnect request", peer(ADDRESS["slot-dr"], "slot-dr", ["--rack", "0", "--slot", "1"]),
         [("0", "2"), ("1", "1"), ("0", "0")], ("0", "1")),
        ("wrong TSAP of a LOGO!, disconnect request", peer(ADDRESS["tsap-dr"], "slot-dr", ["--tsap", "0200"]),
         [("tsap", "0100", "0201"), ("tsap", "0100", "0300"), ("0", "2")], ("tsap", "0100", "0200")),
    ]

    def test_disconnect_request(self):
        for name, (address, start), refused, accepted in self.CASES:
            with self.subTest(name), start():
                for connection in refused:
                    self.assertEqual(ask(address, *connection, "timers:10:4"), [BAD_PDU], connection)
                self.assertEqual(ask(address, *accepted, "timers:10:4"), [CONNECTED, TIMERS_READ])

    # Snap7's client looks for a reset connection once, before it waits for the answer; a reset
    # that comes later reads as silence until its 3 s receive timeout. Which of the two a reset
    # right after the request gives is a race on the socket, so either answer is right.
    def test_reset(self):
        with Peer(ADDRESS["slot-reset"], "slot-reset", ["--slot", "1"]):
            self.assertIn(ask(ADDRESS["slot-reset"], "0", "2", "timers:10:4"), [[RESET], [TIMED_OUT]])
            self.assertEqual(ask(ADDRESS["slot-reset"], "0", "1", "timers:10:4"), [CONNECTED, TIMERS_READ])

    def test_snap7_server_accepts_every_rack_and_slot(self):
        with PlcSim(ADDRESS["simulator"], WORDS):
            for rack, slot in [("0", "2"), ("7", "31")]:
                self.assertEqual(ask(ADDRESS["simulator"], rack, slot, "timers:10:4"), [CONNECTED, TIMERS_READ])

    def test_nothing_listening(self):
        self.assertEqual(ask(ADDRESS["refused"], "0", "1", "timers:10:4"),
                         ['connect: 0x0000006F " TCP : Connection refused"'])


if __name__ == "__main__":
    unittest.main()

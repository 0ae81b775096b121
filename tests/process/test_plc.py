"""Whole runs against the simulated controller: connection, clock, timers, channels and trace."""

import datetime
import os
import unittest

from harness import ADDRESSES, TRACE_HEADER, HomeTestCase, PlcSim, crlf, trace_messages, xml_problems

ADDRESS = ADDRESSES["plc"]

# Timers 10 to 17 of a press line: one of every format, with their words and what they show.
PRESS_TIMERS = [
    (10, "Conveyor delay;Sec", 0x2150),   # 150 x 1 s
    (11, "Press hold;mSec", 0x0275),      # 275 x 10 ms
    (12, "Oven cycle;Min", 0x3180),       # 180 x 10 s = 30 min
    (13, "Dosing;mMin", 0x1450),          # 450 x 100 ms = 45 s = 750 thousandths of a minute
    (14, "Raw status;Int", 0x2999),
    (15, "Counter preset;Bcd", 0x0120),
    (16, "No unit", 0x1005),              # 5 x 100 ms
    (17, "Spare;s;Sec", 0x2090),          # unit "s", format Sec: 90
]
PRESS_WORDS = {number: word for number, _, word in PRESS_TIMERS}
PRESS_DESCRIPTIONS = [(number, description) for number, description, _ in PRESS_TIMERS]

PRESS_XML = crlf(
    "", "<Prtg>",
    "", "<Result><Channel>T10: Conveyor delay</Channel>", "<Unit>Custom</Unit>", "<CustomUnit>Sec</CustomUnit>",
    "<Value>150</Value></Result>",
    "", "<Result><Channel>T11: Press hold</Channel>", "<Unit>Custom</Unit>", "<CustomUnit>mSec</CustomUnit>",
    "<Value>2750</Value></Result>",
    "", "<Result><Channel>T12: Oven cycle</Channel>", "<Unit>Custom</Unit>", "<CustomUnit>Min</CustomUnit>",
    "<Value>30</Value></Result>",
    "", "<Result><Channel>T13: Dosing</Channel>", "<Unit>Custom</Unit>", "<CustomUnit>mMin</CustomUnit>",
    "<Value>750</Value></Result>",
    "", "<Result><Channel>T14: Raw status</Channel>", "<Unit>Custom</Unit>", "<CustomUnit>Int</CustomUnit>",
    "<Value>10649</Value></Result>",
    "", "<Result><Channel>T15: Counter preset</Channel>", "<Unit>Custom</Unit>", "<CustomUnit>Bcd</CustomUnit>",
    "<Value>120</Value></Result>",
    "", "<Result><Channel>T16: No unit</Channel>", "<Value>500</Value></Result>",
    "", "<Result><Channel>T17: Spare</Channel>", "<Unit>Custom</Unit>", "<CustomUnit>s</CustomUnit>",
    "<Value>90</Value></Result>",
    "", "<Text>(SPS) Press 4: Timer-Values,Strt=10,No=8</Text>",
    "", "</Prtg>", "")

PRESS_STATISTIC = crlf(
    "Message.T10__Conveyor_delay: T10: Conveyor delay (Sec)", "Statistic.T10__Conveyor_delay: 150", "",
    "Message.T11__Press_hold: T11: Press hold (mSec)", "Statistic.T11__Press_hold: 2750", "",
    "Message.T12__Oven_cycle: T12: Oven cycle (Min)", "Statistic.T12__Oven_cycle: 30", "",
    "Message.T13__Dosing: T13: Dosing (mMin)", "Statistic.T13__Dosing: 750", "",
    "Message.T14__Raw_status: T14: Raw status (Int)", "Statistic.T14__Raw_status: 10649", "",
    "Message.T15__Counter_preset: T15: Counter preset (Bcd)", "Statistic.T15__Counter_preset: 120", "",
    "Message.T16__No_unit: T16: No unit (#)", "Statistic.T16__No_unit: 500", "",
    "Message.T17__Spare: T17: Spare (s)", "Statistic.T17__Spare: 90", "",
    "# (SPS) Press 4: Timer-Values,Strt=10,No=8", "")

PRESS_CONTEXT = crlf(
    "ConText.T10__Conveyor_delay 150, <T10: Conveyor delay (Sec)>",
    "ConText.T11__Press_hold 2750, <T11: Press hold (mSec)>",
    "ConText.T12__Oven_cycle 30, <T12: Oven cycle (Min)>",
    "ConText.T13__Dosing 750, <T13: Dosing (mMin)>",
    "ConText.T14__Raw_status 10649, <T14: Raw status (Int)>",
    "ConText.T15__Counter_preset 120, <T15: Counter preset (Bcd)>",
    "ConText.T16__No_unit 500, <T16: No unit (#)>",
    "ConText.T17__Spare 90, <T17: Spare (s)>",
    "# (SPS) Press 4: Timer-Values,Strt=10,No=8", "")


class PlcTestCase(HomeTestCase):
    """A home directory and a simulated controller at `address` serving `words`."""

    address = None
    words = PRESS_WORDS
    pdu = None

    def setUp(self):
        super().setUp()
        self.plc = PlcSim(self.address, self.words, pdu=self.pdu)
        self.addCleanup(self.plc.stop)
        self.home.profile(ip=self.address, timers=PRESS_DESCRIPTIONS)


class TypicalRun(PlcTestCase):
    address = ADDRESS["typical"]

    def test_each_flavour(self):
        for flavour, expected in [("xml", PRESS_XML), ("statistic", PRESS_STATISTIC), ("context", PRESS_CONTEXT)]:
            with self.subTest(flavour=flavour):
                home = self.new_home(flavour)
                home.profile(ip=self.address, timers=PRESS_DESCRIPTIONS)
                result = home.run("Plant1.Prf", "Strt=10,No=8")
                self.assertEqual(result.stdout, expected)
                self.assertEqual(result.code, 0)
                self.assertEqual(result.stderr, "")
                self.assertEqual(result.pauses, [1000], "a run ends with a 1000 ms pause")
                self.assertGreaterEqual(result.elapsed, 1.0, "a run ends with a 1000 ms pause")
        self.assertEqual(xml_problems(PRESS_XML), "")

    def test_traced_run(self):
        # A profile named Profiler.Prf traces every run; the trace shows its SPS-Profile instead.
        self.home.profile(name="Profiler.Prf", ip=self.address, timers=PRESS_DESCRIPTIONS,
                          extra="SPS-ConTyp.: OP\nSPS-Type...: S7 - 400")
        before = datetime.datetime.now()
        result = self.home.run("Profiler.Prf", "Strt=10,No=8 # poll")
        after = datetime.datetime.now()
        self.assertEqual(result.pauses, [], "a traced run ends without the pause")
        self.assertIn(b"<Text>(SPS) Press 4: Timer-Values,Strt=10,No=8</Text>", result.stdout)

        messages = trace_messages(self.home.read("Profiler.Trc"))
        clock = messages[9]
        self.assertIn(clock, {"PDU Date/Time: " + moment.strftime("%d.%m.%y %H:%M") for moment in (before, after)})
        self.assertEqual(messages[:9] + messages[10:], [
            TRACE_HEADER,
            "ZEL Params: Line 4 Strt=10,No=8",
            f"ZEL IP={self.address},SPS=S7-400",
            "SPS Starting Connection...",
            "SPS Connection-Type: OP",
            "SPS Unit Connection: OK",
            f"SPS Connected: {self.address} Rack=0, Slot=2",
            "PDU Requested = 480",
            "PDU Negotiated = 480",
            "SET T Start=10, Items=8, Size=16",
            "SPS T-Read: OK",
            "DMP 21 50 02 75 31 80 14 50 29 99 01 20 10 05 20 90 ",
            "SPS Ending Connection...",
        ])

    def test_overrides_and_raw_words(self):
        minutes = ["2", "0", "30", "0"]
        raw_words = ["->2150", "->0275", "->3180", "->1450"]
        cases = [
            # the parameters after the profile's name; values; unit; raw-word lines, None for no trace
            (("Strt=10,No=4,Min", "Profiler.Prf"), minutes, "Min", []),
            (("Strt=10,No=4,Min,Trace", "Profiler.Prf"), minutes, "Min", raw_words),
            (("Strt=10,No=4,Trace,Min", "Profiler.Prf"), minutes, "Min", []),
            (("Strt=10,No=4,Int ,Trace", "Profiler.Prf"), ["8528", "629", "12672", "5200"], "Int", []),
            # Five parameters count, a sixth is left out.
            (("Strt=10,No=4,Min,Trace", "Line", "4", "Profiler.Prf"), minutes, "Min", raw_words),
            (("Strt=10,No=4,Min,Trace", "Line", "4", "5", "Profiler.Prf"), minutes, "Min", None),
        ]
        names = ["T10__Conveyor_delay", "T11__Press_hold", "T12__Oven_cycle", "T13__Dosing"]
        for parameters, values, unit, raw in cases:
            with self.subTest(parameters=parameters):
                home = self.new_home("context")
                home.profile(ip=self.address, timers=PRESS_DESCRIPTIONS)
                result = home.run("Plant1.Prf", *parameters)
                lines = result.text.split("\r\n")[:4]
                self.assertEqual([line.split(" ")[1].rstrip(",") for line in lines], values)
                self.assertTrue(all(line.endswith(f"({unit})>") for line in lines), lines)
                self.assertEqual([line.split(" ")[0] for line in lines], ["ConText." + name for name in names])
                traced = os.path.exists(home.file("Profiler.Trc"))
                self.assertEqual(traced, raw is not None, "the run traced" if traced else "the run did not trace")
                if traced:
                    self.assertEqual([m for m in trace_messages(home.read("Profiler.Trc")) if m.startswith("->")], raw)


class StatisticLimit(PlcTestCase):
    address = ADDRESS["statistic limit"]
    flavour = "statistic"
    words = {number: 0x0001 + number for number in range(0, 12)}

    def test_ten_pairs_at_most(self):
        self.home.profile(ip=self.address)
        result = self.home.run("Plant1.Prf", "Strt=0,No=12,Int")
        self.assertEqual(result.text.count("Message."), 10)
        self.assertIn("Statistic.T9__: 10\r\n\r\n# (SPS) Press 4: Timer-Values,Strt=0,No=12,Int\r\n\r\n", result.text)
        self.assertNotIn("T10", result.text)


class LogoRun(PlcTestCase):
    address = ADDRESS["logo"]

    def test_logo_by_tsaps(self):
        self.home.profile(ip=self.address, plc_type="LOGO!", timers=PRESS_DESCRIPTIONS,
                          extra="SPS-Local..: 01.00\nSPS-Remote.: 02.00")
        result = self.home.run("Plant1.Prf", "Strt=10,No=8", "Profiler.Prf")
        self.assertEqual(result.stdout, PRESS_XML)
        messages = trace_messages(self.home.read("Profiler.Trc"))
        self.assertEqual(messages[2:9], [
            f"ZEL IP={self.address},SPS=LOGO!",
            "SPS Starting Connection...",
            "SPS Unit Connection: OK",
            f"SPS Connected: {self.address}, LTsap=01.00, RTsap=02.00",
            "PDU Requested = 480",
            "PDU Negotiated = 480",
            "SET T Start=10, Items=8, Size=16",
        ])

    def test_logo_type_with_trailing_blank_is_an_s7_cpu(self):
        self.home.profile(ip=self.address, plc_type="LOGO! ", timers=PRESS_DESCRIPTIONS)
        self.home.run("Plant1.Prf", "Strt=10,No=8", "Profiler.Prf")
        messages = trace_messages(self.home.read("Profiler.Trc"))
        self.assertIn("SPS Connection-Type: PG", messages)
        self.assertTrue(any(m.startswith("PDU Date/Time: ") for m in messages))


class ReadErrors(PlcTestCase):
    address = ADDRESS["read errors"]
    words = {**PRESS_WORDS, 20: 0x0025, 21: 0x0A12, 22: 0x0050}

    def test_failed_read(self):
        # Timer 18 is not in the controller: the whole read fails.
        result = self.home.run("Plant1.Prf", "Strt=16,No=4", "Profiler.Prf")
        self.assertEqual(result.stdout, crlf(
            "", "<Prtg>", "<Error>1</Error>", "<Text>T-Read: SPS CPU : Item not available</Text>", "",
            "", "</Prtg>", ""))
        messages = trace_messages(self.home.read("Profiler.Trc"))
        self.assertIn("SPS T-Read --> SPS CPU : Item not available", messages)
        self.assertFalse(any(m.startswith("DMP ") for m in messages))
        self.assertEqual(messages[-1], "SPS Ending Connection...")

    def test_failed_read_in_line_flavour_still_pauses(self):
        home = self.new_home("context")
        home.profile(ip=self.address)
        result = home.run("Plant1.Prf", "Strt=16,No=4")
        self.assertEqual(result.stdout, crlf("# Error: T-Read: SPS CPU : Item not available", ""))
        self.assertGreaterEqual(result.elapsed, 1.0)

    def test_invalid_timer_word(self):
        home = self.new_home("context")
        home.profile(ip=self.address, timers=[(20, "Fill;Sec"), (21, "Drain;Sec"), (22, "Rinse;Bcd")])
        result = home.run("Plant1.Prf", "Strt=20,No=3")
        self.assertEqual(result.stdout, crlf(
            "ConText.T20__Fill 0, <T20: Fill (Sec)>",
            "# Error: T21: invalid timer word 0A12",
            "ConText.T22__Rinse 50, <T22: Rinse (Bcd)>",
            ""))

    def test_invalid_timer_word_in_xml_stays_well_formed(self):
        self.home.profile(ip=self.address, timers=[(21, "Drain <main> & spare;Sec")])
        result = self.home.run("Plant1.Prf", "Strt=20,No=3")
        self.assertXml(result)
        self.assertIn(b"<Error>1</Error>\r\n<Text>T21: invalid timer word 0A12</Text>\r\n", result.stdout)
        self.assertNotIn(b"Drain", result.stdout)
        self.assertNotIn(b"Timer-Values", result.stdout)


class SmallPdu(PlcTestCase):
    """An S7-300 negotiates 240 bytes: 127 timers take two requests, each of its own timers."""

    address = ADDRESS["small pdu"]
    pdu = 240
    words = {number: 0x0100 + number for number in range(100, 227)}

    def test_127_timers(self):
        home = self.new_home("context")
        home.profile(ip=self.address)
        result = home.run("Plant1.Prf", "Strt=100,No=127,Int", "Profiler.Prf")
        lines = result.text.split("\r\n")
        values = {int(line.split(" ")[0][len("ConText.T"):-2]): int(line.split(" ")[1].rstrip(","))
                  for line in lines if line.startswith("ConText.")}
        self.assertEqual(values, {number: 0x0100 + number for number in range(100, 227)})
        self.assertEqual(lines[-3:], ["# (SPS) Press 4: Timer-Values,Strt=100,No=127,Int", "", ""])
        messages = trace_messages(home.read("Profiler.Trc"))
        self.assertIn("PDU Negotiated = 240", messages)
        self.assertEqual(sum(m.startswith("DMP ") for m in messages), 16)


class RefusedConnection(HomeTestCase):
    address = ADDRESS["refused"]  # nothing listens here

    def test_two_attempts_then_one_error(self):
        self.home.profile(ip=self.address)
        result = self.home.run("Plant1.Prf", "Profiler.Prf")
        self.assertEqual(result.stdout, crlf(
            "", "<Prtg>", "<Error>1</Error>", "<Text>Unit Connection: SPS TCP : Connection refused</Text>", "",
            "", "</Prtg>", ""))
        self.assertEqual(result.pauses, [2000], "the retry comes 2000 ms after the first attempt, no closing pause")
        self.assertGreaterEqual(result.elapsed, 2.0, "the retry comes 2000 ms after the first attempt")
        messages = trace_messages(self.home.read("Profiler.Trc"))
        self.assertEqual(messages[4:], [
            "SPS Connection-Type: PG",
            "SPS Connection failed - Retry",
            "SPS Unit Connection --> SPS TCP : Connection refused",
            "SPS Ending Connection...",
        ])

    def test_logo_tries_once(self):
        home = self.new_home("statistic")
        home.profile(ip=self.address, plc_type="LOGO!", extra="SPS-Local..: 01.00\nSPS-Remote.: 02.00")
        result = home.run("Plant1.Prf", "Profiler.Prf")
        self.assertEqual(result.stdout, crlf("# Error: Unit Connection: SPS TCP : Connection refused", ""))
        self.assertEqual(result.pauses, [], "no retry 2000 ms later, no closing pause")


if __name__ == "__main__":
    unittest.main()

"""Item lines against Snap7's own server: TIME, LTIME, S5TIME and IEC_TIMER values in data blocks,
their limits, each flavour's whole output, the refusals of a missing block and of a read past a
block's end, and how many requests a run sends for many items."""

import json
import struct
import unittest

from harness import ADDRESSES, PLUGIN, Home, Peer, PlcSim, crlf, run_sensor, trace_messages

ADDRESS = ADDRESSES["items"]


def time(ms):
    return struct.pack(">i", ms)


def ltime(ns):
    return struct.pack(">q", ns)


def iec_timer(st, pt, et, bits):
    return struct.pack(">iiiB3x", st, pt, et, bits)


# An S7-1500's data blocks: DB10 TIME values, DB5 an IEC timer, DB7 LTIME values, DB11 S5TIME words.
BLOCKS = {
    10: time(1000) + time(-2**31) + time(2**31 - 1) + time(-1500),
    5: iec_timer(1, 5000, 3000, 0x07) + iec_timer(0, 60000, 0, 0x00),
    7: ltime(5_000_000_000_123) + ltime(-1_999_999),
    11: bytes([0, 0]) + struct.pack(">H", 0x1123) + struct.pack(">H", 0x20A0),
}

ITEMS = [
    "* DB10.DBD0:TIME: Press hold;ms;mSec",
    "* %db10.dbd4:TIME: Lowest;ms;mSec",
    "* DB10.DBD8:TIME: Highest;s;Sec",
    "* DB10.DBD12:TIME: Below zero;s;Sec",
    "* DB5.DBX0.0:IEC_TIMER: Oven cycle;ms;mSec",
    "* DB7.DBX0.0:LTIME: Long run;ns;Int",
    "* DB7.DBX8.0:ltime: Short run;ms;mSec",
    "* %DB11.DBW2:S5TIME: Old line;ms;mSec",
]


class S71500(unittest.TestCase):
    """A CPU without S5 timers that serves its data blocks in the server's own area mode."""

    @classmethod
    def setUpClass(cls):
        cls.plc = PlcSim(ADDRESS["s7-1500"], None, options=["--without-timers"], blocks=BLOCKS)

    @classmethod
    def tearDownClass(cls):
        cls.plc.stop()

    def home(self, flavour, items=ITEMS):
        home = Home(flavour)
        self.addCleanup(home.close)
        home.profile(name="Line.Prf", ip=ADDRESS["s7-1500"], slot="1", plc_type="S7-1500", extra="\n".join(items))
        return home

    def test_json_shows_each_type(self):
        result = self.home("json").run("Line.Prf")
        self.assertEqual(result.code, 0, result.text)
        document = json.loads(result.stdout)
        self.assertEqual(document["state"], "OK", document)
        self.assertEqual(document["errors"], [])
        self.assertEqual(document["channels"], [
            {"address": "DB10.DBD0", "type": "TIME", "name": "DB10.DBD0: Press hold", "value": 1000, "unit": "ms",
             "format": "mSec"},
            {"address": "%db10.dbd4", "type": "TIME", "name": "%db10.dbd4: Lowest", "value": -2147483648, "unit": "ms",
             "format": "mSec"},
            {"address": "DB10.DBD8", "type": "TIME", "name": "DB10.DBD8: Highest", "value": 2147483, "unit": "s",
             "format": "Sec"},
            {"address": "DB10.DBD12", "type": "TIME", "name": "DB10.DBD12: Below zero", "value": -1, "unit": "s",
             "format": "Sec"},
            {"address": "DB5.DBX0.0", "type": "IEC_TIMER", "name": "DB5.DBX0.0: Oven cycle", "value": 3000, "unit": "ms",
             "format": "mSec", "pt": 5000, "in": True, "q": True},
            {"address": "DB7.DBX0.0", "type": "LTIME", "name": "DB7.DBX0.0: Long run", "value": 5000000000123,
             "unit": "ns", "format": "Int"},
            {"address": "DB7.DBX8.0", "type": "LTIME", "name": "DB7.DBX8.0: Short run", "value": -1, "unit": "ms",
             "format": "mSec"},
            {"address": "%DB11.DBW2", "type": "S5TIME", "name": "%DB11.DBW2: Old line", "value": 12300, "unit": "ms",
             "format": "mSec", "word": "1123"},
        ])

    def test_each_flavour_whole_output(self):
        items = ITEMS[:2] + ITEMS[4:6]
        expected = {
            "xml": b"\r\n" + crlf(
                "<Prtg>", "",
                "<Result><Channel>DB10.DBD0: Press hold</Channel>", "<Unit>Custom</Unit>",
                "<CustomUnit>ms</CustomUnit>", "<Value>1000</Value></Result>", "",
                "<Result><Channel>%db10.dbd4: Lowest</Channel>", "<Unit>Custom</Unit>",
                "<CustomUnit>ms</CustomUnit>", "<Value>-2147483648</Value></Result>", "",
                "<Result><Channel>DB5.DBX0.0: Oven cycle</Channel>", "<Unit>Custom</Unit>",
                "<CustomUnit>ms</CustomUnit>", "<Value>3000</Value></Result>", "",
                "<Result><Channel>DB7.DBX0.0: Long run</Channel>", "<Unit>Custom</Unit>",
                "<CustomUnit>ns</CustomUnit>", "<Value>5000000000123</Value></Result>", "",
                "<Text>(SPS) Press 4: Timer-Values,Line.Prf</Text>", "", "</Prtg>", ""),
            "statistic": crlf(
                "Message.DB10.DBD0__Press_hold: DB10.DBD0: Press hold (ms)", "Statistic.DB10.DBD0__Press_hold: 1000", "",
                "Message.%db10.dbd4__Lowest: %db10.dbd4: Lowest (ms)", "Statistic.%db10.dbd4__Lowest: -2147483648", "",
                "Message.DB5.DBX0.0__Oven_cycle: DB5.DBX0.0: Oven cycle (ms)", "Statistic.DB5.DBX0.0__Oven_cycle: 3000", "",
                "Message.DB7.DBX0.0__Long_run: DB7.DBX0.0: Long run (ns)", "Statistic.DB7.DBX0.0__Long_run: 5000000000123",
                "", "# (SPS) Press 4: Timer-Values,Line.Prf", ""),
            "context": crlf(
                "ConText.DB10.DBD0__Press_hold 1000, <DB10.DBD0: Press hold (ms)>",
                "ConText.%db10.dbd4__Lowest -2147483648, <%db10.dbd4: Lowest (ms)>",
                "ConText.DB5.DBX0.0__Oven_cycle 3000, <DB5.DBX0.0: Oven cycle (ms)>",
                "ConText.DB7.DBX0.0__Long_run 5000000000123, <DB7.DBX0.0: Long run (ns)>",
                "# (SPS) Press 4: Timer-Values,Line.Prf", ""),
            "nagios": (b"S7 TIMERS OK: (SPS) Press 4: Timer-Values,Line.Prf|'DB10.DBD0: Press hold'=1000ms "
                       b"'%db10.dbd4: Lowest'=-2147483648ms 'DB5.DBX0.0: Oven cycle'=3000ms "
                       b"'DB7.DBX0.0: Long run'=5000000000123\n"
                       b"DB10.DBD0: Press hold = 1000 ms\n%db10.dbd4: Lowest = -2147483648 ms\n"
                       b"DB5.DBX0.0: Oven cycle = 3000 ms\nDB7.DBX0.0: Long run = 5000000000123 ns\n"),
        }
        for flavour, document in expected.items():
            result = self.home(flavour, items).run("Line.Prf")
            self.assertEqual((result.code, result.stdout), (0, document), flavour)
        home = self.home(None, items)
        plugin = run_sensor([home.file("Line.Prf")], cwd=home.path, program=PLUGIN)
        self.assertEqual((plugin.code, plugin.stdout),
                         (0, expected["nagios"].replace(b",Line.Prf", b"," + home.file("Line.Prf").encode())))

    def test_refused_items_are_errors_and_the_others_channels(self):
        items = ITEMS[:1] + ["* DB10.DBD16:TIME: Past the end", "* DB99.DBD0:TIME: No such block", ITEMS[1]]
        home = self.home("json", items)
        document = json.loads(home.run("Line.Prf").stdout)
        self.assertEqual(document["state"], "CRITICAL")
        self.assertEqual([channel["address"] for channel in document["channels"]], ["DB10.DBD0", "%db10.dbd4"])
        self.assertEqual([error["kind"] for error in document["errors"]], ["failure", "failure"])
        self.assertEqual([error["text"] for error in document["errors"]], [
            "DB-Read: DB10.DBD16: SPS CPU : Address out of range: DB10 ends before byte 19, the last byte asked for",
            "DB-Read: DB99.DBD0: SPS CPU : Item not available: the CPU has no DB99"])
        plugin = run_sensor([home.file("Line.Prf")], cwd=home.path, program=PLUGIN)
        self.assertEqual(plugin.code, 2, plugin.text)
        self.assertTrue(plugin.text.startswith("S7 TIMERS CRITICAL: DB-Read: DB10.DBD16: "), plugin.text)

    def test_plugin_limits_by_address(self):
        home = self.home(None, ITEMS[:2])
        profile = home.file("Line.Prf")
        cases = [
            (["-w", "%DB10.DBD0=500", "-c", "db10.dbd0=2000"], 1,
             "S7 TIMERS WARNING: DB10.DBD0: Press hold = 1000 ms (warning 500)"),
            (["-w", "DB10.DBD0=2000,100"], 1, "S7 TIMERS WARNING: %db10.dbd4: Lowest = -2147483648 ms (warning 100)"),
            (["-c", "DB10.DBD4=@~:0"], 2, "S7 TIMERS CRITICAL: %db10.dbd4: Lowest = -2147483648 ms (critical @~:0)"),
            (["-w", "DB10.DBD8=5"], 3, "S7 TIMERS UNKNOWN: -w \"DB10.DBD8=5\" names DB10.DBD8, but the profile has no "
                                       "item line for it"),
            (["-w", "T1=5"], 3, "S7 TIMERS UNKNOWN: -w \"T1=5\" names T1, but the run reads no timer"),
        ]
        for options, code, first in cases:
            result = run_sensor([profile, *options], cwd=home.path, program=PLUGIN)
            self.assertEqual((result.code, result.text.split("|")[0].splitlines()[0]), (code, first), options)

    def test_check_connect_shows_each_item_and_each_refusal(self):
        home = self.home(None, ITEMS[4:6] + ["* DB10.DBD16:TIME: Past the end"])
        result = run_sensor(["--check", "--connect", home.file("Line.Prf")], cwd=home.path)
        self.assertEqual(result.code, 1, result.text)
        lines = result.text.splitlines()
        at = lines.index("  Items          read once:")
        self.assertEqual(lines[at + 1:at + 6], [
            "    DB5.DBX0.0 IEC_TIMER  000000010000138800000BB807000000  3000 mSec, PT 5000 mSec, IN 1, Q 1",
            "    DB7.DBX0.0 LTIME  0000048C2739507B  5000000000123 Int",
            "    DB10.DBD16 TIME  SPS CPU : Address out of range (00900000)",
            "      DB10 ends before byte 19, the last byte asked for",
            "A run would fail."])
        self.assertIn("  Timers       none: the profile has item lines, and the parameters name no Strt= or ,No=", lines)
        self.assertEqual([line for line in lines if line.startswith("  Data blocks  ")], [
            "  Data blocks  an S7-1200 or S7-1500 must permit reading them (TIA Portal, the CPU's properties, "
            "Protection & Security: \"Permit access with PUT/GET communication from remote partner\"), and each "
            "must be a global DB without \"Optimized block access\" (untick it in the DB's properties); then "
            "download the hardware configuration"])

    def test_invalid_s5time_word_is_an_invalid_value(self):
        home = self.home("json", ["* DB11.DBW4:S5TIME: Broken;ms;mSec", ITEMS[0]])
        document = json.loads(home.run("Line.Prf").stdout)
        self.assertEqual([channel["address"] for channel in document["channels"]], ["DB10.DBD0"])
        self.assertEqual(document["errors"], [{"kind": "invalid-value", "text": "DB11.DBW4: invalid timer word 20A0"}])

    def test_no_s5_timers_are_asked_without_strt(self):
        home = self.home("json")
        result = home.run("Line.Prf", "Profiler.Prf")
        self.assertEqual(json.loads(result.stdout)["state"], "OK")
        messages = trace_messages(home.read("Profiler.Trc"))
        self.assertFalse([m for m in messages if m.startswith("SET T ")], messages)
        # With Strt= the S5 timers are asked first, and this CPU has none.
        document = json.loads(home.run("Line.Prf", "Strt=0,No=2").stdout)
        self.assertEqual(document["state"], "CRITICAL")
        self.assertEqual(len(document["channels"]), len(ITEMS))
        self.assertEqual(document["errors"][0]["text"], "T-Read: SPS CPU : Item not available")


class Refusals(unittest.TestCase):
    """What a CPU refuses that Snap7's server cannot: PUT/GET access, a data block with optimized
    access, a protection level that forbids reading; each error names the item and the setting."""

    PUT_GET = ("the CPU does not permit PUT/GET access: tick \"Permit access with PUT/GET communication from remote "
               "partner\" (TIA Portal, the CPU's properties, Protection & Security), then download the hardware "
               "configuration")

    def test_each_refusal(self):
        items = ["* DB1.DBD4:TIME: Served;ms;mSec", "* DB100.DBD0:TIME: Optimized;ms;mSec"]
        cases = [
            ("protected", [], [
                "DB-Read: DB1.DBD4: SPS CPU : Function not available: " + self.PUT_GET,
                "DB-Read: DB100.DBD0: SPS CPU : Function not available: " + self.PUT_GET]),
            ("optimized", [("DB1.DBD4", 0x04050607)], [
                "DB-Read: DB100.DBD0: SPS CLI : function refused by CPU (Unknown error): DB100 has optimized block "
                "access, or is no global DB: untick \"Optimized block access\" in the DB's properties and download "
                "it, or copy the values into a standard DB"]),
            ("password", [], [f"DB-Read: {address}: SPS CPU : Function not authorized for current protection level: "
                               "the CPU's protection level forbids reading: choose an access level that allows "
                               "reading (TIA Portal, the CPU's properties, Protection & Security), or give the password"
                               for address in ("DB1.DBD4", "DB100.DBD0")]),
            ("short-item", [], [f"DB-Read: {address}: SPS the reply holds fewer bytes than were asked for"
                                for address in ("DB1.DBD4", "DB100.DBD0")]),
        ]
        for case, channels, errors in cases:
            with Peer(ADDRESS[case], case):
                home = Home("json")
                self.addCleanup(home.close)
                home.profile(name="Line.Prf", ip=ADDRESS[case], slot="1", plc_type="S7-1500", extra="\n".join(items))
                document = json.loads(home.run("Line.Prf").stdout)
                self.assertEqual(document["state"], "CRITICAL", case)
                self.assertEqual([(c["address"], c["value"]) for c in document["channels"]], channels, case)
                self.assertEqual([e["text"] for e in document["errors"]], errors, case)


class RequestsOnTheWire(unittest.TestCase):
    """Forty items scattered over a data block: as many requests as the negotiated PDU needs."""

    def test_forty_items(self):
        block = b"".join(time(1000 * i - 7) + bytes(96) for i in range(40))
        items = [f"* DB3.DBD{100 * i}:TIME: Item {i};ms;mSec" for i in range(40)]
        for pdu, requests in ((240, [19, 19, 2]), (480, [20, 20])):
            with PlcSim(ADDRESS[f"pdu {pdu}"], None, pdu=pdu, options=["--without-timers"], blocks={3: block}):
                home = Home("json")
                self.addCleanup(home.close)
                home.profile(name="Many.Prf", ip=ADDRESS[f"pdu {pdu}"], slot="1", extra="\n".join(items))
                document = json.loads(home.run("Many.Prf", "Profiler.Prf").stdout)
                self.assertEqual(document["state"], "OK", document["errors"])
                self.assertEqual([channel["value"] for channel in document["channels"]],
                                 [1000 * i - 7 for i in range(40)])
                messages = trace_messages(home.read("Profiler.Trc"))
                self.assertEqual([int(m.rsplit("=", 1)[1]) for m in messages if m.startswith("SET DB-Read Items=")],
                                 requests, f"PDU {pdu}")
                self.assertEqual(messages.count("SPS DB-Read: OK"), len(requests), f"PDU {pdu}")


class WithS5Timers(unittest.TestCase):
    """An S7-300 with S5 timers and a TON instance data block: the timers first, then the items."""

    def test_timers_then_items(self):
        ton = bytes(2) + time(20000) + bytes(2) + time(12345)  # SFB 4 TON's instance: PT at DBD2, ET at DBD8
        with PlcSim(ADDRESS["s7-300"], {10: 0x2045, 11: 0x0275}, blocks={40: ton}):
            home = Home("json")
            self.addCleanup(home.close)
            home.profile(name="Mixed.Prf", ip=ADDRESS["s7-300"], timers=[(10, "Conveyor;Sec")],
                         extra="* DB40.DBD8:TIME: Fill elapsed;s;Sec\n* DB40.DBD2:TIME: Fill preset;s;Sec")
            document = json.loads(home.run("Mixed.Prf", "Strt=10,No=2").stdout)
            self.assertEqual(document["state"], "OK", document)
            self.assertEqual([(c.get("timer"), c.get("address"), c["value"]) for c in document["channels"]],
                             [(10, None, 45), (11, None, 2750), (None, "DB40.DBD8", 12), (None, "DB40.DBD2", 20)])
            # Without Strt= or ,No= such a profile reads only its items.
            document = json.loads(home.run("Mixed.Prf").stdout)
            self.assertEqual([c.get("address") for c in document["channels"]], ["DB40.DBD8", "DB40.DBD2"])


if __name__ == "__main__":
    unittest.main()

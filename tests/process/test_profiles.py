"""Profiles as administrators write them: texts saved as Windows-1252, a UTF-8 byte-order mark,
host names as the controller's address, and "morvane --check", which tells what a run with a
profile and parameters would do."""

import os
import re
import shutil
import socket
import tempfile
import time
import unittest
import xml.etree.ElementTree as ElementTree

from harness import (ADDRESSES, MARKERS, PLUGIN, RUN_DEADLINE, WINDOWS, HomeTestCase, PlcSim, crlf,
                     run_sensor,
                     startup_document, trace_messages, xml_problems)
from test_cli import EXAMPLES, suggested_runs
from test_json import jq

LOCALHOST = ADDRESSES["profiles"]["localhost"]
ADDRESS = ADDRESSES["profiles"]["controller"]
# A name that never resolves (RFC 6761).
INVALID = "plc7.invalid"

BOM = b"\xef\xbb\xbf"
# The bytes Windows-1252 leaves undefined stand for the control characters of the same value.
UNDEFINED_IN_1252 = {0x81, 0x8D, 0x8F, 0x90, 0x9D}


def windows_1252(data):
    """What a byte string saved as Windows-1252 says."""
    return "".join(chr(b) if b in UNDEFINED_IN_1252 else bytes([b]).decode("cp1252") for b in data)


def lines(*items):
    """A profile's bytes: each item (str as Latin-1, or bytes) ended with CR LF."""
    return b"".join((item if isinstance(item, bytes) else item.encode("latin-1")) + b"\r\n" for item in items)


def settings(address=ADDRESS, description="Press 4"):
    return [f"IP-Addr....: {address}", "SPS-Rack...: 0", "SPS-Slot...: 2", "SPS-Type...: S7-300",
            "SPS-Profile: Line 4", f"Description: {description}"]


def channels(document):
    """The channels and the text of an XML document as a parser reads them."""
    root = ElementTree.fromstring(document)
    found = []
    for result in root.findall("Result"):
        unit = result.find("CustomUnit")
        found.append((result.find("Channel").text, None if unit is None else unit.text, result.find("Value").text))
    return found, root.find("Text").text


def slow_resolver():
    """Whether the resolver here takes long to say that a name under .invalid does not exist;
    then a run spends its deadline waiting for it."""
    started = time.monotonic()
    try:
        socket.getaddrinfo(INVALID, None, socket.AF_INET)
    except OSError:
        pass
    return time.monotonic() - started > 3.0


SLOW_RESOLVER = slow_resolver()


# T0 as Windows-1252, T1 as UTF-8, then every byte from 80 to FF in two descriptions.
HIGH_BYTES = [bytes(range(0x80, 0xC0)), bytes(range(0xC0, 0x100))]
MIXED_PROFILE = lines(*settings(description=b"K\xe4lteanlage".decode("latin-1")),
                      b"* T0: L\xfcfter;\xb0C;Sec", b"* T1: K\xc3\xbchler;s;Sec",
                      b"* T2: " + HIGH_BYTES[0], b"* T3: " + HIGH_BYTES[1])
MIXED_WORDS = {0: 0x2045, 1: 0x2010, 2: 0x1005, 3: 0x0007}


class Encoding(HomeTestCase):
    @classmethod
    def setUpClass(cls):
        cls.plc = PlcSim(ADDRESS, MIXED_WORDS)

    @classmethod
    def tearDownClass(cls):
        cls.plc.stop()

    def test_windows_1252_becomes_utf8_in_the_xml_document(self):
        home = self.new_home("xml")
        home.write("Plant1.Prf", MIXED_PROFILE)
        result = home.run("Plant1.Prf", "Strt=0,No=4", "Profiler.Prf")
        self.assertEqual(result.code, 0, result.stderr)
        self.assertEqual(xml_problems(result.stdout), "", result.text)
        self.assertIn(b"<Channel>T0: L\xc3\xbcfter</Channel>", result.stdout)
        self.assertIn(b"<Channel>T1: K\xc3\xbchler</Channel>", result.stdout, "UTF-8 passes unchanged")
        self.assertEqual(channels(result.stdout), ([
            ("T0: L\u00fcfter", "\u00b0C", "45"),
            ("T1: K\u00fchler", "s", "10"),
            ("T2: " + windows_1252(HIGH_BYTES[0]), None, "500"),
            ("T3: " + windows_1252(HIGH_BYTES[1]), None, "70"),
        ], "(SPS) K\u00e4lteanlage: Timer-Values,Strt=0,No=4"))
        # The trace keeps the profile's bytes.
        self.assertIn(f"ZEL IP={ADDRESS},SPS=S7-300", trace_messages(home.read("Profiler.Trc")))

    def test_line_flavours_write_the_bytes_unchanged(self):
        expected = {
            "context": b"ConText.T0__L\xfcfter 45, <T0: L\xfcfter (\xb0C)>\r\n"
                       b"ConText.T1__K\xc3\xbchler 10, <T1: K\xc3\xbchler (s)>\r\n"
                       b"# (SPS) K\xe4lteanlage: Timer-Values,Strt=0,No=2\r\n\r\n",
            "statistic": b"Message.T0__L\xfcfter: T0: L\xfcfter (\xb0C)\r\nStatistic.T0__L\xfcfter: 45\r\n\r\n"
                         b"Message.T1__K\xc3\xbchler: T1: K\xc3\xbchler (s)\r\nStatistic.T1__K\xc3\xbchler: 10\r\n\r\n"
                         b"# (SPS) K\xe4lteanlage: Timer-Values,Strt=0,No=2\r\n\r\n",
        }
        for flavour, document in expected.items():
            with self.subTest(flavour=flavour):
                home = self.new_home(flavour)
                home.write("Plant1.Prf", MIXED_PROFILE)
                result = home.run("Plant1.Prf", "Strt=0,No=2", "Profiler.Prf")
                self.assertEqual(result.stdout, document)
                self.assertEqual(result.code, 0)

    def test_each_flavour_reads_windows_1252_and_utf8_alike(self):
        # The same texts saved as Windows-1252 and as UTF-8: the euro sign (80 in the code page),
        # a byte the code page leaves undefined (81, the control character U+0081), and markup.
        # The UTF-8 documents are the same for both; the line flavours keep each file's bytes.
        saved = {
            "Windows-1252": [b"K\xe4lteanlage \x80", b"* T0: L\xfcfter <1> \x81;\xb0C;Sec", b"* T1: K\xfchler \x80;s;Sec"],
            "UTF-8": [b"K\xc3\xa4lteanlage \xe2\x82\xac", b"* T0: L\xc3\xbcfter <1> \xc2\x81;\xc2\xb0C;Sec",
                      b"* T1: K\xc3\xbchler \xe2\x82\xac;s;Sec"],
        }
        utf8 = {
            "xml": crlf("", "<Prtg>", "", "<Result><Channel>T0: L\u00fcfter &lt;1&gt; \u0081</Channel>",
                        "<Unit>Custom</Unit>", "<CustomUnit>\u00b0C</CustomUnit>", "<Value>45</Value></Result>",
                        "", "<Result><Channel>T1: K\u00fchler \u20ac</Channel>", "<Unit>Custom</Unit>",
                        "<CustomUnit>s</CustomUnit>", "<Value>10</Value></Result>",
                        "", "<Text>(SPS) K\u00e4lteanlage \u20ac: Timer-Values,Strt=0,No=2</Text>", "", "</Prtg>", ""),
            "nagios": ("S7 TIMERS OK: (SPS) K\u00e4lteanlage \u20ac: Timer-Values,Strt=0,No=2"
                       "|'T0: L\u00fcfter <1> ?'=45s 'T1: K\u00fchler \u20ac'=10s\n"
                       "T0: L\u00fcfter <1> ? = 45 \u00b0C\nT1: K\u00fchler \u20ac = 10 s\n").encode(),
            "json": ('{"state":"OK","text":"(SPS) K\u00e4lteanlage \u20ac: Timer-Values,Strt=0,No=2","clock":"",'
                     '"channels":[{"timer":0,"name":"T0: L\u00fcfter <1> \u0081","value":45,"unit":"\u00b0C",'
                     '"format":"Sec","word":"2045"},{"timer":1,"name":"T1: K\u00fchler \u20ac","value":10,'
                     '"unit":"s","format":"Sec","word":"2010"}],"errors":[]}\n').encode(),
        }
        lines_written = {
            "Windows-1252": {
                "statistic": b"Message.T0__L\xfcfter_<1>_\x81: T0: L\xfcfter <1> \x81 (\xb0C)\r\n"
                             b"Statistic.T0__L\xfcfter_<1>_\x81: 45\r\n\r\n"
                             b"Message.T1__K\xfchler_\x80: T1: K\xfchler \x80 (s)\r\nStatistic.T1__K\xfchler_\x80: 10\r\n\r\n"
                             b"# (SPS) K\xe4lteanlage \x80: Timer-Values,Strt=0,No=2\r\n\r\n",
                "context": b"ConText.T0__L\xfcfter_<1>_\x81 45, <T0: L\xfcfter <1> \x81 (\xb0C)>\r\n"
                           b"ConText.T1__K\xfchler_\x80 10, <T1: K\xfchler \x80 (s)>\r\n"
                           b"# (SPS) K\xe4lteanlage \x80: Timer-Values,Strt=0,No=2\r\n\r\n",
            },
            "UTF-8": {
                "statistic": b"Message.T0__L\xc3\xbcfter_<1>_\xc2\x81: T0: L\xc3\xbcfter <1> \xc2\x81 (\xc2\xb0C)\r\n"
                             b"Statistic.T0__L\xc3\xbcfter_<1>_\xc2\x81: 45\r\n\r\n"
                             b"Message.T1__K\xc3\xbchler_\xe2\x82\xac: T1: K\xc3\xbchler \xe2\x82\xac (s)\r\n"
                             b"Statistic.T1__K\xc3\xbchler_\xe2\x82\xac: 10\r\n\r\n"
                             b"# (SPS) K\xc3\xa4lteanlage \xe2\x82\xac: Timer-Values,Strt=0,No=2\r\n\r\n",
                "context": b"ConText.T0__L\xc3\xbcfter_<1>_\xc2\x81 45, <T0: L\xc3\xbcfter <1> \xc2\x81 (\xc2\xb0C)>\r\n"
                           b"ConText.T1__K\xc3\xbchler_\xe2\x82\xac 10, <T1: K\xc3\xbchler \xe2\x82\xac (s)>\r\n"
                           b"# (SPS) K\xc3\xa4lteanlage \xe2\x82\xac: Timer-Values,Strt=0,No=2\r\n\r\n",
            },
        }
        for encoding, (description, *timers) in saved.items():
            for flavour in MARKERS:
                with self.subTest(encoding=encoding, flavour=flavour):
                    home = self.new_home(flavour)
                    home.write("Plant1.Prf", lines(*settings(description=description.decode("latin-1")), *timers))
                    result = home.run("Plant1.Prf", "Strt=0,No=2")
                    self.assertEqual(result.code, 0, result.text)
                    document = result.stdout
                    if flavour == "json":
                        # The controller's clock is the simulator's; jq reads the rest.
                        document = re.sub(rb'"clock":"[^"]*"', b'"clock":""', document)
                        self.assertEqual(jq(result.stdout, "[.channels[].name]"),
                                         ["T0: L\u00fcfter <1> \u0081", "T1: K\u00fchler \u20ac"])
                    if flavour == "xml":
                        self.assertEqual(xml_problems(document), "", result.text)
                    self.assertEqual(document, utf8.get(flavour) or lines_written[encoding][flavour])

    def test_byte_order_mark_before_the_first_key(self):
        profile = lines(*settings(), "* T0: Pump;s;Sec")
        expected = crlf("", "<Prtg>", "", "<Result><Channel>T0: Pump</Channel>", "<Unit>Custom</Unit>",
                        "<CustomUnit>s</CustomUnit>", "<Value>45</Value></Result>",
                        "", "<Text>(SPS) Press 4: Timer-Values,Strt=0,No=1</Text>", "", "</Prtg>", "")
        for name, content in [("without", profile), ("with", BOM + profile)]:
            with self.subTest(f"{name} a byte-order mark"):
                home = self.new_home("xml")
                home.write("Plant1.Prf", content)
                result = home.run("Plant1.Prf", "Strt=0,No=1", "Profiler.Prf")
                self.assertEqual(result.stdout, expected)
                self.assertEqual(result.code, 0)


def remove_file(path):
    if os.path.exists(path):
        os.remove(path)


class PathFileWithByteOrderMark(HomeTestCase):
    """C:\\Prtg_Path.Txt saved with a byte-order mark: natively drive C is a directory of the
    test's own; the Windows program reads the Wine prefix's drive C."""

    def test_installation_path_after_a_byte_order_mark(self):
        if WINDOWS:
            drive = os.path.join(os.environ["WINEPREFIX"], "drive_c")
            env = {}
            shown = "C:\\MorvaneBom\\Custom Sensors\\ExeXml\\Missing.Prf"
        else:
            drive = tempfile.mkdtemp(prefix="morvane-drive-c-")
            self.addCleanup(shutil.rmtree, drive, True)
            env = {"MORVANE_DRIVE_C": drive}
            shown = os.path.join(drive, "MorvaneBom", "Custom Sensors", "ExeXml", "Missing.Prf")
        path_file = os.path.join(drive, "Prtg_Path.Txt")
        installation = os.path.join(drive, "MorvaneBom")
        self.addCleanup(shutil.rmtree, installation, True)
        self.addCleanup(remove_file, path_file)
        sensors = os.path.join(installation, "Custom Sensors", "ExeXml")
        os.makedirs(sensors)
        open(os.path.join(sensors, "Morvane.PrtgXml"), "w").close()
        with open(path_file, "wb") as f:
            f.write(BOM + b"C:\\MorvaneBom\r\n")
        start = self.new_home(None)
        result = run_sensor(["Missing.Prf"], cwd=start.path, env=env)
        self.assertEqual(result.stdout, startup_document(f"Error 1006: Profile {shown} missing..."))


class HostNames(HomeTestCase):
    def test_localhost_reaches_the_controller_on_127_0_0_1(self):
        home = self.new_home("xml")
        home.write("Plant1.Prf", lines(*settings(address="localhost"), "* T0: Pump;s;Sec"))
        with PlcSim(LOCALHOST, {0: 0x2045}):
            result = home.run("Plant1.Prf", "Strt=0,No=1", "Profiler.Prf")
        self.assertIn(b"<Channel>T0: Pump</Channel>", result.stdout, result.text)
        self.assertNotIn(b"<Error>", result.stdout)
        messages = trace_messages(home.read("Profiler.Trc"))
        self.assertEqual(messages[2:8], [
            "ZEL IP=localhost,SPS=S7-300",
            "SPS Starting Connection...",
            "SPS Address: localhost = 127.0.0.1",
            "SPS Connection-Type: PG",
            "SPS Unit Connection: OK",
            "SPS Connected: localhost Rack=0, Slot=2",
        ])

    @unittest.skipIf(SLOW_RESOLVER, "the resolver here takes seconds to answer for .invalid")
    def test_name_that_does_not_resolve(self):
        for plc_type, attempts in [("S7-300", 2), ("LOGO!", 1)]:
            with self.subTest(plc_type):
                home = self.new_home("xml")
                home.write("Plant1.Prf", lines(f"IP-Addr....: {INVALID}", "SPS-Rack...: 0", "SPS-Slot...: 2",
                                               f"SPS-Type...: {plc_type}", "SPS-Local..: 01.00",
                                               "SPS-Remote.: 02.00", "Description: Press 4"))
                result = home.run("Plant1.Prf", "Strt=0,No=1", "Profiler.Prf")
                self.assertEqual(result.code, 0)
                self.assertLess(result.elapsed, RUN_DEADLINE)
                lines_out = result.stdout.split(b"\r\n")
                self.assertEqual(lines_out[:3], [b"", b"<Prtg>", b"<Error>1</Error>"])
                text = lines_out[3].decode("latin-1")
                self.assertTrue(text.startswith(f"<Text>Unit Connection: cannot resolve host name {INVALID}: "), text)
                self.assertGreater(len(text), len(f"<Text>Unit Connection: cannot resolve host name {INVALID}: </Text>"),
                                   "the resolver's reason follows")
                self.assertEqual(lines_out[4:], [b"", b"", b"</Prtg>", b"", b""])
                self.assertEqual(xml_problems(result.stdout), "")
                messages = trace_messages(home.read("Profiler.Trc"))
                self.assertEqual(messages[2], f"ZEL IP={INVALID},SPS={plc_type}")
                self.assertEqual(messages.count("SPS Connection failed - Retry"), attempts - 1)
                self.assertEqual(messages[-2], "SPS Unit Connection --> " + text[len("<Text>Unit Connection: "):-len("</Text>")])
                self.assertEqual(messages[-1], "SPS Ending Connection...")
                if attempts == 2:
                    self.assertGreaterEqual(result.elapsed, 2.0, "the retry comes after 2 s")


def check(home, *args):
    """morvane --check in the home directory; the profile is named relative to it."""
    return run_sensor(["--check", *args], cwd=home.path)


def findings(report):
    """The findings of a check's report: the lines after "Findings:"."""
    text = report.decode("latin-1")
    if "Findings:\r\n" not in text:
        return []
    return text.split("Findings:\r\n", 1)[1].split("\r\n")[:-1]


CLEAN = lines(
    "Plant 4, press line",
    *settings(address="192.168.000.010"),
    "SPS-ConTyp.: OP",
    "* T10: Conveyor delay;s;Sec",
    "* T11: Press hold",
    "* T13: Batch preset;;Bcd",
)


# The head of the check report of CLEAN: the profile and its settings.
CLEAN_SETTINGS = ['Profile: "Plant1.Prf"', "Settings:", '  Address      "192.168.000.010" = 192.168.0.10',
                  "  Rack         0", "  Slot         2",
                  '  PLC type     "S7-300": an S7 CPU, reached by rack and slot', "  Connection   type 2, OP",
                  '  Description  "Press 4"', '  SpsProfile   "Line 4"']


class Check(HomeTestCase):
    def test_report_of_a_clean_profile(self):
        home = self.new_home(None)
        home.write("Plant1.Prf", CLEAN)
        result = check(home, "Plant1.Prf", "Strt=10,No=4,Trace", "Profiler.Prf")
        self.assertEqual(result.stdout, crlf(
            *CLEAN_SETTINGS,
            'Run: "Plant1.Prf Strt=10,No=4,Trace Profiler.Prf"',
            "  Timers       T10 to T13 (Strt=10, No=4)",
            "  Format       each timer's own",
            "  Trace        Profiler.Trc in the home directory, with the raw timer words",
            '  "T10: Conveyor delay", unit "s", format Sec',
            '  "T11: Press hold", no unit, format mSec',
            '  "T12: ", no unit, format mSec, no description line',
            '  "T13: Batch preset", no unit, format Bcd',
            "No findings."))
        self.assertEqual(result.code, 0)
        self.assertEqual(result.stderr, "")
        self.assertEqual(sorted(os.listdir(home.path)), ["Plant1.Prf"], "no trace, no other file")

    def test_report_of_a_logo_with_overriding_format(self):
        home = self.new_home(None)
        home.write("Logo.Prf", lines("IP-Addr....: 10.1", "SPS-Rack...: 0", "SPS-Slot...: $0A", "SPS-Type...: LOGO!",
                                     "SPS-Local..: 01.00", "SPS-Remote.: 02.0F", "* T1: Light;s;Sec"))
        result = check(home, "Logo.Prf", "Strt=1,No=1,Min,Trace")
        self.assertEqual(result.stdout, crlf(
            'Profile: "Logo.Prf"',
            "Settings:",
            '  Address      "10.1" = 10.0.0.1',
            "  Rack         0",
            '  Slot         10 ("$0A")',
            '  PLC type     "LOGO!": a LOGO!, reached by TSAPs',
            '  Local TSAP   "01.00" = 0100 hex (256)',
            '  Remote TSAP  "02.0F" = 020F hex (527)',
            '  Description  ""',
            '  SpsProfile   ""',
            'Run: "Logo.Prf Strt=1,No=1,Min,Trace"',
            "  Timers       T1 to T1 (Strt=1, No=1)",
            '  Format       "Min" for every timer, also as the unit',
            "  Trace        none",
            '  "T1: Light", unit "Min", format Min',
            "No findings."))
        self.assertEqual(result.code, 0)

    def test_report_of_lines_a_run_reads_otherwise(self):
        # Texts that are not UTF-8 listed as the monitors show them; a second line of a key and of
        # a timer, a description cut at 99 characters and the parameters' format override named
        # in the findings, in line order, those on the parameters last.
        home = self.new_home(None)
        home.write("Slips.Prf", lines(
            "IP-Addr....: 192.168.0.10", "SPS-Rack...: 0", "SPS-Slot...: 2", "SPS-Type...: S7-300",
            "SPS-ConTyp.: S7 Basic", b"Description: K\xe4lteanlage", b"* T10: L\xfcfter;s;Sec",
            "* T11: " + "x" * 95 + ";s;Sec", "* T10: Pump;sec", b"Description: K\xe4lteanlage 2", "* t12: Gate"))
        result = check(home, "Slips.Prf", "Strt=10,No=3,Min,Sec", "(night")
        overridden = ' (",Min" in the parameters sets every timer\'s format)'
        self.assertEqual(result.stdout, crlf(
            'Profile: "Slips.Prf"',
            "Settings:",
            '  Address      "192.168.0.10"',
            "  Rack         0",
            "  Slot         2",
            '  PLC type     "S7-300": an S7 CPU, reached by rack and slot',
            "  Connection   type 3, S7 Basic",
            '  Description  "K\u00e4lteanlage 2"',  # crlf() writes UTF-8
            '  SpsProfile   ""',
            'Run: "Slips.Prf Strt=10,No=3,Min,Sec (night"',
            "  Timers       T10 to T12 (Strt=10, No=3)",
            '  Format       "Min" for every timer, also as the unit',
            "  Trace        none",
            '  "T10: Pump", unit "Min", format Min',
            '  "T11: ' + "x" * 95 + '", unit "Min", format Min',
            '  "T12: ", unit "Min", format Min, no description line',
            "Findings:",
            "line 7: note: not UTF-8: byte FC (column 9) is read as Windows-1252 U+00FC in the PRTG document",
            'line 8: the description is longer than 99 characters: a run reads only the first 99, which cuts "Sec" '
            'to "S": the value is in Min' + overridden,
            "line 9: a second line for T10 (the first is line 7): a run uses the last one",
            'line 9: ";sec" is no format word (format words are case-sensitive: ";Sec"): the value is in Min' + overridden,
            'line 10: a second "Description: " line (the first is line 6): a run uses the last one',
            "line 10: note: not UTF-8: byte E4 (column 15) is read as Windows-1252 U+00E4 in the PRTG document",
            'line 11: a run ignores this line: a timer line begins with "* T" and the number, e.g. "* T5: Pump;s;Sec"',
            'parameters: ",Min" and ",Sec" each set the format of every timer: a run uses only ",Min"'))
        self.assertEqual(result.code, 1)

    def test_findings(self):
        # Each case: the profile's lines after the clean settings (or instead of them), the
        # parameters, and the findings.
        base = settings(address="192.168.0.10")
        without = lambda key: [line for line in base if not line.startswith(key)]  # noqa: E731
        cases = [
            ("key in other case", base + ["description: Press 5"], ["Strt=0,No=1"],
             ['line 7: a run ignores this line: it begins "description: ", but the key is "Description: ", '
              '13 characters exactly as written here']),
            ("key with a dot missing, so the rack is missing", without("SPS-Rack") + ["SPS-Rack..: 0"], ["Strt=0,No=1"],
             ['line 6: a run ignores this line: it begins "SPS-Rack..: ", but the key is "SPS-Rack...: ", '
              '13 characters exactly as written here',
              'line 7: the profile ends without an "SPS-Rack...: " line: a run stops with Error 1007 '
              '(Profile Parameters invalid...)']),
            ("address without value", without("IP-Addr") + ["IP-Addr....: "], ["Strt=0,No=1"],
             ['line 6: "IP-Addr....: " has no value: a run stops with Error 1007 (Profile Parameters invalid...)']),
            ("timer line without its blank", base + ["*T5: Pump"], ["Strt=0,No=1"],
             ['line 7: a run ignores this line: a timer line begins with "* T" and the number, '
              'e.g. "* T5: Pump;s;Sec"']),
            ("timer number with a blank", base + ["* T5 : Pump"], ["Strt=0,No=1"],
             ['line 7: the timer number "5 " is not a whole number: every run with this profile ends with exit '
              'code 1; a timer line is "* T<number>: <description>"']),
            ("timer line without colon and blank", base + ["* T5:Pump"], ["Strt=0,No=1"],
             ['line 7: a timer line without ": " after its number: every run with this profile ends with exit '
              'code 1; a timer line is "* T<number>: <description>"']),
            ("slot with a blank after it", without("SPS-Slot") + ["SPS-Slot...: 2 "], ["Strt=0,No=1"],
             ['line 6: "2 " is not a whole number (a blank or a letter in it): a run ends with exit code 1']),
            ("format word followed by a semicolon", base + ["* T0: Pump;Sec;spare"], ["Strt=0,No=1"],
             ['line 7: ";Sec" is followed by ";", so it chooses no format; end the description with it or put a '
              'blank after it: the value is in mSec']),
            ("format word in lower case", base + ["* T0: Pump;sec"], ["Strt=0,No=1"],
             ['line 7: ";sec" is no format word (format words are case-sensitive: ";Sec"): the value is in mSec']),
            ("format word overruled", base + ["* T0: Pump;Sec ;Min"], ["Strt=0,No=1"],
             ['line 7: ";Sec" is overruled by ";Min", which comes later in the order Int Bcd Sec mSec Min mMin: '
              'the value is in Min']),
            ("connection type letter", base + ["SPS-ConTyp.: X"], ["Strt=0,No=1"],
             ["line 7: the connection type gives 0: only the first letter counts, P (PG), O (OP) or S (S7 Basic)"]),
            ("type LOGO! with a blank", without("SPS-Type") + ["SPS-Type...: LOGO! "], ["Strt=0,No=1"],
             ['line 6: "LOGO! " is not exactly "LOGO!": a run connects to an S7 CPU by rack and slot']),
            ("TSAP without separator", without("SPS-Type") + ["SPS-Type...: LOGO!", "SPS-Local..: 0100",
                                                              "SPS-Remote.: 02.00"], ["Strt=0,No=1"],
             ['line 7: "0100" gives TSAP 0: a LOGO! is reached with TSAP 0; write two hexadecimal bytes with a '
              'separator, e.g. "01.00"']),
            ("blank after a comma", base, ["Strt=0,", "No=8"],
             ['parameters: a blank after a comma (", No=8"): a run does not read it as an option; remove the blank']),
            ("format word in lower case", base, ["Strt=0,No=1,sec"],
             ['parameters: ",sec" is not read: options are case-sensitive (",Sec")']),
            ("unknown word", base, ["Strt=0,No=1,Seconds"],
             ['parameters: ",Seconds" is no option: a run ignores it']),
            ("No without its comma", base, ["No=8"],
             ['parameters: "No=8" is not read: the key is ",No=" with its comma, e.g. "Strt=0,No=8"']),
            ("No beyond 127", base, ["Strt=0,No=200"],
             ["parameters: ,No=200 is more than 127: a run reads 127 timers",
              "parameters: note: 127 channels; PRTG advises 50 or fewer per sensor: split the timers over several "
              "sensors with Strt="]),
            ("Strt that does not convert", base, ["Strt=0 No"],
             ['parameters: a run ends with exit code 1: "0 No" is not a valid integer (Strt=)',
              'parameters: "No" is no option: a run ignores it']),
            ("a sixth parameter", base, ["Strt=0,No=1", "a", "b", "c", "Profiler.Prf"],
             ['parameters: "Profiler.Prf" is parameter 6, the profile\'s name included: a run reads only the '
              'first five',
              'parameters: "a" is no option: a run ignores it', 'parameters: "b" is no option: a run ignores it',
              'parameters: "c" is no option: a run ignores it']),
        ]
        for name, profile, parameters, expected in cases:
            with self.subTest(name):
                home = self.new_home(None)
                home.write("Plant1.Prf", lines(*profile))
                result = check(home, "Plant1.Prf", *parameters)
                self.assertEqual(result.code, 1, result.text)
                self.assertEqual(findings(result.stdout), expected)
                self.assertEqual(result.stderr, "")

    def test_parameters_a_run_reads_in_full(self):
        home = self.new_home(None)
        home.write("Plant1.Prf", lines(*settings()))
        for parameters in [["Strt=0,No=1,Profiler.Prf"], ["Strt=0,No=1,Min,Trace"], [",No=2", "Strt=3"],
                           ["Strt=0,No=1", "#", "night", "shift,", "hall", "2"], ["Strt=0,No=1", ",Sec"],
                           ["Strt=0,No=1", "Profiler.Prf,Trace"], ["Strt=0,No=1,Bcd,Trace"]]:
            with self.subTest(parameters=parameters):
                result = check(home, "Plant1.Prf", *parameters)
                self.assertEqual(findings(result.stdout), [])
                self.assertEqual(result.code, 0)

    def test_note_alone_leaves_exit_code_0(self):
        # Each case: the profile's lines, the parameters, and the notes; a run reads each right.
        base = settings()
        cases = [
            ("many channels", base, ["Strt=0,No=60"],
             ["parameters: note: 60 channels; PRTG advises 50 or fewer per sensor: split the timers over several "
              "sensors with Strt="]),
            ("byte-order mark", [BOM + base[0].encode()] + base[1:], ["Strt=0,No=1"],
             ["line 1: note: the file begins with a UTF-8 byte-order mark, which a run skips"]),
            ("Windows-1252 text", base + [b"* T0: L\xfcfter;s;Sec \xb0"], ["Strt=0,No=1"],
             ["line 7: note: not UTF-8: byte FC (column 8) is read as Windows-1252 U+00FC in the PRTG document, "
              "and 1 more such byte"]),
        ]
        for name, profile, parameters, expected in cases:
            with self.subTest(name):
                home = self.new_home(None)
                home.write("Plant1.Prf", lines(*profile))
                result = check(home, "Plant1.Prf", *parameters)
                self.assertEqual(findings(result.stdout), expected)
                self.assertEqual((result.code, result.stderr), (0, ""))

    @unittest.skipIf(SLOW_RESOLVER, "the resolver here takes seconds to answer for .invalid")
    def test_host_names(self):
        home = self.new_home(None)
        home.write("Local.Prf", lines(*settings(address="localhost")))
        self.assertIn(b'  Address      "localhost": host name, resolves to 127.0.0.1\r\n',
                      check(home, "Local.Prf").stdout)
        home.write("Bad.Prf", lines(*settings(address=INVALID)))
        result = check(home, "Bad.Prf")
        self.assertEqual(result.code, 1)
        [finding] = findings(result.stdout)
        self.assertTrue(finding.startswith(f"line 1: a run reports a failed connection: cannot resolve host name "
                                           f"{INVALID}: "), finding)
        self.assertGreater(len(finding), len(f"line 1: a run reports a failed connection: cannot resolve host name "
                                             f"{INVALID}: "), "with the resolver's reason")

    def test_profile_that_cannot_be_read(self):
        home = self.new_home(None)
        os.mkdir(home.file("Folder.Prf"))
        cases = [((), "morvane: --check needs a profile: morvane --check <profile> [<parameters>...]"),
                 (("Missing.Prf",), 'morvane: cannot read the profile "Missing.Prf": there is no file of that name'),
                 (("Folder.Prf", "Strt=0"), 'morvane: cannot read the profile "Folder.Prf": it is a folder, not a '
                                            'file')]
        if not WINDOWS:
            os.mkfifo(home.file("Pipe.Prf"))
            cases += [(("Pipe.Prf",), 'morvane: cannot read the profile "Pipe.Prf": it is a named pipe (FIFO), not a '
                                      'file'),
                      ((os.devnull,), f'morvane: cannot read the profile "{os.devnull}": it is a device, not a file')]
        for args, message in cases:
            with self.subTest(args=args):
                result = check(home, *args)
                self.assertEqual(result.code, 2)
                self.assertEqual(result.stdout, b"")
                self.assertEqual(result.stderr, message + "\n")

    def test_every_sample_passes(self):
        home = self.new_home(None)
        for name in sorted(os.listdir(EXAMPLES)):
            if not name.endswith(".Prf"):
                continue
            shutil.copy(os.path.join(EXAMPLES, name), home.path)
            for args in [[name]] + suggested_runs(home.file(name), name):
                with self.subTest(parameters=" ".join(args)):
                    result = check(home, *args)
                    self.assertEqual(result.code, 0, result.text)
                    self.assertTrue(result.stdout.endswith(b"No findings.\r\n"), result.text)

    def test_check_lists_what_a_run_writes(self):
        # The channels --check lists are those a run writes, edge cases of the description included.
        descriptions = ["Pump;Sec;spare", "Fan;sec", "Valve", "Gate;;Bcd", "Door;s;Sec;x;Min", "A: b;c ;Int"]
        home = self.new_home("xml")
        home.write("Plant1.Prf", lines(*settings(), *(f"* T{n}: {d}" for n, d in enumerate(descriptions))))
        plc = PlcSim(ADDRESS, {n: 0x0012 for n in range(7)})
        self.addCleanup(plc.stop)
        for parameters in ["Strt=0,No=7", "Strt=0,No=7,mMin", "Strt=2,No=3 ,Bcd"]:
            with self.subTest(parameters):
                run = home.run("Plant1.Prf", parameters, "Profiler.Prf")
                listed = [line for line in check(home, "Plant1.Prf", parameters, "Profiler.Prf").stdout.decode()
                          .split("\r\n") if line.startswith('  "T')]
                written = [f'  "{name}", ' + ("no unit" if unit is None else f'unit "{unit}"')
                           for name, unit, _ in channels(run.stdout)[0]]
                self.assertEqual([line[:line.index(", format")] for line in listed], written)


class CheckPluginOptions(HomeTestCase):
    """--check where a run takes the plugin's options -w, -c and -t: as check_morvane, or as
    morvane in a home marked Morvane.Nagios."""

    PARAMETERS = ["Strt=10,No=2", "-w", "100", "-c", "T10=200", "-t", "10:unknown"]

    def test_whole_report(self):
        cases = [("check_morvane", None, PLUGIN, "check_morvane takes them"),
                 ("morvane in a plugin home", "nagios", None, "the profile's folder is marked Morvane.Nagios")]
        for name, flavour, program, source in cases:
            with self.subTest(name):
                home = self.new_home(flavour)
                home.write("Plant1.Prf", CLEAN)
                result = run_sensor(["--check", "Plant1.Prf", *self.PARAMETERS], cwd=home.path,
                                    **({"program": program} if program else {}))
                self.assertEqual(result.stdout, crlf(
                    *CLEAN_SETTINGS,
                    'Run: "Plant1.Prf Strt=10,No=2"',
                    "  Timers       T10 to T11 (Strt=10, No=2)",
                    "  Format       each timer's own",
                    "  Trace        none",
                    f'  Plugin       -w "100", -c "T10=200", -t "10:unknown", taken out of the parameters ({source})',
                    "  Deadline     10 s (-t); a network timeout ends the run UNKNOWN (-t)",
                    '  "T10: Conveyor delay", unit "s", format Sec, warning "100" (below 0 or above 100), '
                    'critical "200" (below 0 or above 200)',
                    '  "T11: Press hold", no unit, format mSec, warning "100" (below 0 or above 100)',
                    "No findings."))
                self.assertEqual((result.code, result.stderr), (0, ""))

    def test_refusals_are_the_runs(self):
        # Each option a run refuses is a finding with the text of the run's status line; the run
        # ends before it contacts the controller.
        home = self.new_home(None)
        home.write("Plant1.Prf", CLEAN)
        for parameters in [["Strt=10,No=2", "-w", "10:5"], ["Strt=10,No=2", "-c", "1,5"],
                           ["Strt=10,No=2", "--timeout=8:maybe"], ["Strt=10,No=2", "-v"],
                           ["Strt=20,No=2", "-c", "T10=1"]]:
            with self.subTest(parameters=parameters):
                run = run_sensor(["Plant1.Prf", *parameters], cwd=home.path, program=PLUGIN)
                self.assertEqual(run.code, 3, run.text)
                status = run.stdout.decode().rstrip("\r\n")
                self.assertTrue(status.startswith("S7 TIMERS UNKNOWN: "), status)
                result = run_sensor(["--check", "Plant1.Prf", *parameters], cwd=home.path, program=PLUGIN)
                self.assertEqual(findings(result.stdout),
                                 ["parameters: a run ends UNKNOWN (exit code 3): " + status[len("S7 TIMERS UNKNOWN: "):]])
                self.assertEqual((result.code, result.stderr), (1, ""))

    def test_ordinary_parameters_elsewhere(self):
        # In the other flavours the options are words of the parameter line, as a run reads them.
        home = self.new_home("json")
        home.write("Plant1.Prf", CLEAN)
        result = check(home, "Plant1.Prf", "Strt=10,No=2", "-t", "10")
        self.assertIn(b'Run: "Plant1.Prf Strt=10,No=2 -t 10"\r\n', result.stdout)
        self.assertNotIn(b"  Plugin ", result.stdout)
        self.assertEqual(findings(result.stdout), [
            'parameters: "-t" is no option: a run ignores it', 'parameters: "10" is no option: a run ignores it',
            'parameters: -t "10" is an option of the plugin, which only check_morvane and a home marked '
            'Morvane.Nagios take: here a run reads its words as ordinary parameters, which count among the five'])
        self.assertEqual(result.code, 1)


if __name__ == "__main__":
    unittest.main()

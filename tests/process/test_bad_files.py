"""Profiles that are no ordinary text files: 100 MB, NUL bytes, no line end, CR only, Ctrl-Z, very
long lines, and no regular file at all. Each gives its defined result, with exit code 0 and one
well-formed document, no crash and no hang."""

import os
import unittest

from harness import ADDRESSES, RUN_DEADLINE, HomeTestCase, PlcSim, crlf, sensor_path, startup_document, xml_problems

ADDRESS = ADDRESSES["bad_files"]["controller"]
# Timer 10 holds 10 x 100 ms, timer 11 holds 11 x 100 ms.
WORDS = {10: 0x1010, 11: 0x1011}
SETTINGS = [f"IP-Addr....: {ADDRESS}", "SPS-Rack...: 0", "SPS-Slot...: 2", "SPS-Type...: S7-300",
            "Description: Press 4"]
MB = 1 << 20


def text(*lines, end="\r\n"):
    return "".join(line + end for line in lines).encode("latin-1")


def xml_document(channels, description="Press 4"):
    """A whole run of timers 10 and 11 in the XML flavour; `channels` are (name, value, unit)."""
    lines = ["", "<Prtg>"]
    for name, value, unit in channels:
        lines += ["", f"<Result><Channel>{name}</Channel>"]
        if unit:
            lines += ["<Unit>Custom</Unit>", f"<CustomUnit>{unit}</CustomUnit>"]
        lines += [f"<Value>{value}</Value></Result>"]
    lines += ["", f"<Text>(SPS) {description}: Timer-Values,Strt=10,No=2</Text>", "", "</Prtg>", ""]
    return crlf(*lines)


PLAIN = [("T10: Pump", "1", "Sec"), ("T11: Valve", "1100", "")]
PROFILE = text(*SETTINGS, "* T10: Pump;Sec", "* T11: Valve")


class BadProfiles(HomeTestCase):
    @classmethod
    def setUpClass(cls):
        cls.plc = PlcSim(ADDRESS, WORDS)

    @classmethod
    def tearDownClass(cls):
        cls.plc.stop()

    def run_profile(self, content, home=None):
        """One traced run (no closing pause) of the profile `content`; checked for exit code 0, no
        message on standard error and the run deadline."""
        home = home or self.home
        if content is not None:
            home.write("Plant1.Prf", content)
        result = home.run("Plant1.Prf", "Strt=10,No=2", "Profiler.Prf", timeout=RUN_DEADLINE + 30)
        self.assertEqual(result.code, 0, result.stderr)
        self.assertEqual(result.stderr, "")
        self.assertLess(result.elapsed, RUN_DEADLINE)
        return result

    def assertDocument(self, result, expected):
        self.assertEqual(result.stdout, expected)
        self.assertEqual(xml_problems(result.stdout), "", result.text)

    def test_ordinary_profile(self):
        self.assertDocument(self.run_profile(PROFILE), xml_document(PLAIN))

    def test_100_mb_read_to_its_end(self):
        # The description of timer 11 stands after 100 MB of comment lines.
        path = self.home.file("Plant1.Prf")
        with open(path, "wb") as f:
            f.write(text(*SETTINGS, "* T10: Pump;Sec"))
            block = b"# " + b"-" * 96 + b"\r\n"
            f.write(block * (100 * MB // len(block)))
            f.write(text("* T11: Valve;Sec"))
        self.assertGreaterEqual(os.path.getsize(path), 100 * MB)
        result = self.run_profile(None)
        os.remove(path)
        self.assertDocument(result, xml_document([("T10: Pump", "1", "Sec"), ("T11: Valve", "1", "Sec")]))

    def test_nul_bytes(self):
        content = text("\0\0\0", "\0IP-Addr....: 127.0.0.1", *SETTINGS[:4], "Description: Press\0004",
                       "* T10: Pu\0mp;Sec", "* T11: Valve", "\0")
        self.assertDocument(self.run_profile(content),
                            xml_document([("T10: Pu?mp", "1", "Sec"), ("T11: Valve", "1100", "")], "Press?4"))
        # The line flavours write the bytes as they are.
        home = self.new_home("context")
        result = self.run_profile(content, home)
        self.assertEqual(result.stdout, crlf("ConText.T10__Pu\0mp 1, <T10: Pu\0mp (Sec)>",
                                             "ConText.T11__Valve 1100, <T11: Valve (#)>",
                                             "# (SPS) Press\0004: Timer-Values,Strt=10,No=2", ""))

    def test_last_line_without_line_end(self):
        content = text(*SETTINGS, "* T10: Pump;Sec") + b"* T11: Valve;Sec"
        self.assertDocument(self.run_profile(content),
                            xml_document([("T10: Pump", "1", "Sec"), ("T11: Valve", "1", "Sec")]))

    def test_cr_only_makes_one_line(self):
        # A lone CR ends no line: the whole file is the address line, and rack and slot are missing.
        result = self.run_profile(text(*SETTINGS, "* T10: Pump;Sec", end="\r"))
        self.assertDocument(result, startup_document("Error 1007: Profile Parameters invalid..."))
        self.assertEqual(self.home.read("Profiler.Trc"), b"")

    def test_ctrl_z(self):
        cases = {
            # A Ctrl-Z at the start of a line ends the file; inside a line it is a character.
            "before a timer line": (text(*SETTINGS[:4], "Description: Press\x1a4", "* T10: Pump;Sec", "\x1a",
                                         "* T11: Valve;Sec"),
                                    xml_document([("T10: Pump", "1", "Sec"), ("T11: ", "1100", "")], "Press?4")),
            "before the slot line": (text(*SETTINGS[:2], "\x1aSPS-Slot...: 2", *SETTINGS[3:]),
                                     startup_document("Error 1007: Profile Parameters invalid...")),
        }
        for name, (content, expected) in cases.items():
            with self.subTest(name):
                self.assertDocument(self.run_profile(content), expected)

    def test_very_long_lines(self):
        # Values and descriptions keep their first 99 characters, whatever the length of the line.
        content = text("#" * (20 * MB), *SETTINGS[:4], "Description: " + "D" * (20 * MB),
                       "* T10: " + "P" * (20 * MB) + ";Sec", "* T11: Valve")
        self.assertDocument(self.run_profile(content),
                            xml_document([("T10: " + "P" * 99, "1000", ""), ("T11: Valve", "1100", "")], "D" * 99))

    def test_no_regular_file_is_missing(self):
        os.mkfifo(self.home.file("Pipe.Prf"))
        os.symlink("/dev/zero", self.home.file("Zero.Prf"))
        os.mkdir(self.home.file("Folder.Prf"))
        for name in ["Pipe.Prf", "Zero.Prf", "Folder.Prf"]:
            with self.subTest(name):
                result = self.home.run(name, "Strt=10,No=2", timeout=RUN_DEADLINE + 30)
                self.assertEqual(result.code, 0, result.stderr)
                self.assertEqual(result.pauses, [], "a start-up error ends without the pause")
                self.assertDocument(
                    result, startup_document(f"Error 1006: Profile {sensor_path(self.home.file(name))} missing..."))


if __name__ == "__main__":
    unittest.main()

"""The command line as a user meets it: "--help" and "--version" on their own, every other
command line running as a sensor exactly as before, and the sample profiles with the monitor
parameters their comments suggest."""

import os
import re
import shutil
import tempfile
import unittest

from harness import (ADDRESSES, MARKERS, PROGRAM, VERSION, WINDOWS, Home, PlcSim, run_sensor, sensor_path, startup_document,
                     xml_problems)

EXAMPLES = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples"))

FORMAT_WORDS = ["Int", "Bcd", "Sec", "mSec", "Min", "mMin"]
PROFILE_KEYS = ["IP-Addr....: ", "SPS-Rack...: ", "SPS-Slot...: ", "SPS-Type...: ", "SPS-Local..: ",
                "SPS-Remote.: ", "SPS-ConTyp.: ", "SPS-Profile: ", "Description: "]


class Directories(unittest.TestCase):
    """Start directories of every kind: marked for each flavour, and unmarked with drive C empty."""

    def setUp(self):
        self.drive_c = tempfile.mkdtemp(prefix="morvane-drive-c-")
        self.addCleanup(shutil.rmtree, self.drive_c, True)
        self.env = {"MORVANE_DRIVE_C": self.drive_c}
        self.homes = {}
        for flavour in [None, "xml", "statistic", "context"]:
            home = Home(flavour)
            self.addCleanup(home.close)
            self.homes[flavour or "unmarked"] = home

    def run_in(self, home, *args):
        return run_sensor(list(args), cwd=home.path, env=self.env)


class Information(Directories):
    def assert_information(self, args, check):
        """Runs `args` in every kind of directory: the same bytes everywhere, exit 0, no pause,
        nothing on standard error, no file left behind."""
        outputs = set()
        for name, home in self.homes.items():
            with self.subTest(args=args, directory=name):
                before = sorted(os.listdir(home.path))
                result = self.run_in(home, *args)
                self.assertEqual(result.code, 0, result.text)
                self.assertEqual(result.stderr, "")
                self.assertEqual(result.pauses, [], "an answer to --help or --version does not pause")
                self.assertEqual(sorted(os.listdir(home.path)), before)
                check(result.stdout)
                outputs.add(result.stdout)
        self.assertEqual(len(outputs), 1, "the text does not depend on the directory")
        return outputs.pop()

    def test_version(self):
        def check(stdout):
            self.assertEqual(stdout, f"{PROGRAM} {VERSION}\r\n".encode())
        self.assert_information(["--version"], check)

    def test_help(self):
        def check(stdout):
            self.assertTrue(stdout.startswith(b"Usage: morvane <profile>"), stdout[:80])
            lines = stdout.split(b"\r\n")
            self.assertEqual(lines[-1], b"", "the text ends with CR LF")
            for line in lines[:-1]:
                self.assertNotIn(b"\n", line, "every line ends with CR LF")
                self.assertNotIn(b"\r", line, "every line ends with CR LF")
                self.assertLessEqual(len(line), 80, line)
        text = self.assert_information(["--help"], check).decode("latin-1")
        mentioned = (["Strt=", ",No=", "Profiler.Prf", "Profiler.Trc", ",Trace", "--version", "--check"] +
                     ["," + word for word in FORMAT_WORDS] + PROFILE_KEYS + ["* T"] +
                     list(MARKERS.values()) + ["C:\\Prtg_Path.Txt", "EXEXML"])
        for key in mentioned:
            with self.subTest(key=key):
                self.assertIn(key, text)

    def test_help_wins_over_a_profile_of_that_name(self):
        # Nobody names a profile "--help"; should one exist, the usage is still what comes back.
        home = self.homes["xml"]
        home.profile(name="--help")
        result = self.run_in(home, "--help")
        self.assertTrue(result.stdout.startswith(b"Usage: morvane"), result.text)


class OtherCommandLines(Directories):
    """Everything but the one-parameter forms runs as a sensor, with the same results as ever."""

    def test_runs_as_a_sensor(self):
        home = sensor_path(self.homes["xml"].path + "/")
        cases = [
            ("no parameters", (), f"Error 1006: Profile {home} missing..."),
            ("--help then a profile", ("--help", "Plant1.Prf"), f"Error 1006: Profile {home}--help missing..."),
            ("a profile then --help", ("Missing.Prf", "--help"), f"Error 1006: Profile {home}Missing.Prf missing..."),
            ("empty first parameter", ("", "--help"), f"Error 1006: Profile {home} missing..."),
            ("--version twice", ("--version", "--version"), f"Error 1006: Profile {home}--version missing..."),
            ("upper case", ("--HELP",), f"Error 1006: Profile {home}--HELP missing..."),
            ("short form", ("-h",), f"Error 1006: Profile {home}-h missing..."),
            ("trailing blank", ("--version ",), f"Error 1006: Profile {home}--version  missing..."),
            ("single dash", ("-version",), f"Error 1006: Profile {home}-version missing..."),
        ]
        for name, args, message in cases:
            with self.subTest(name):
                result = self.run_in(self.homes["xml"], *args)
                self.assertEqual(result.stdout, startup_document(message))
                self.assertEqual(result.code, 0)
                self.assertEqual(result.stderr, "")

    @unittest.skipIf(WINDOWS, "drive C is the Wine prefix's own")
    def test_unmarked_directory_still_searches_the_installation_path(self):
        for args in [(), ("-h",), ("--help", "x")]:
            with self.subTest(args=args):
                result = self.run_in(self.homes["unmarked"], *args)
                self.assertEqual(result.stdout, startup_document('Error 1002: File "C:\\Prtg_Path.Txt" not found'))
                self.assertEqual(result.code, 0)

    def test_line_flavours_unchanged(self):
        for flavour in ["statistic", "context"]:
            home = self.homes[flavour]
            with self.subTest(flavour=flavour):
                result = self.run_in(home)
                self.assertEqual(result.stdout, f"Error 1006: Profile {sensor_path(home.path + '/')} missing...\r\n".encode())


def read_profile(path):
    """The setting values and the timer descriptions of a profile file, read the simple way."""
    settings, timers = {}, {}
    with open(path, "rb") as f:
        for raw in f.read().decode("latin-1").splitlines():
            if raw[:13] in PROFILE_KEYS:
                settings[raw[:13]] = raw[13:]
            match = re.match(r"\* T(\d+): (.*)$", raw)
            if match:
                timers[int(match.group(1))] = match.group(2)
    return settings, timers


def suggested_runs(path, name):
    """The monitor parameters a profile's comments suggest: indented lines naming the profile."""
    runs = []
    with open(path, encoding="latin-1") as f:
        for line in f:
            match = re.match(r"    (" + re.escape(name) + r" \S+)", line)
            if match:
                runs.append(match.group(1).split())
    return runs


# Valid S7 timer words, one per time base, served for every described timer.
SAMPLE_WORDS = [0x0123, 0x1045, 0x2090, 0x3012]


class SampleProfiles(unittest.TestCase):
    """Each sample profile, pointed at the simulated controller, gives one named channel per
    timer for every run its comments suggest."""

    def test_suggested_runs(self):
        for name, address in ADDRESSES["cli"].items():
            with self.subTest(profile=name):
                self.check_profile(name, address)

    def check_profile(self, name, address):
        path = os.path.join(EXAMPLES, name)
        settings, timers = read_profile(path)
        self.assertTrue(settings.get("IP-Addr....: "), "the profile names an address")
        self.assertTrue(timers, "the profile describes timers")
        for description in timers.values():
            format_words = [w for w in FORMAT_WORDS if re.search(";" + w + r"( |$)", description)]
            self.assertEqual(len(format_words), 1, f"{description!r} chooses exactly one format")
        runs = suggested_runs(path, name)
        self.assertTrue(runs, "the profile suggests monitor parameters")

        words = {number: SAMPLE_WORDS[i % len(SAMPLE_WORDS)] for i, number in enumerate(sorted(timers))}
        home = Home("xml")
        self.addCleanup(home.close)
        with open(path, encoding="latin-1") as f:
            text = f.read().replace("IP-Addr....: " + settings["IP-Addr....: "], "IP-Addr....: " + address)
        home.write(name, text)
        with PlcSim(address, words):
            for args in runs:
                with self.subTest(parameters=" ".join(args)):
                    result = home.run(*args)
                    self.assertEqual(result.code, 0, result.stderr)
                    self.assertEqual(xml_problems(result.stdout), "", result.text)
                    self.assertNotIn("<Error>", result.text)
                    start = int(re.search(r"Strt=(\d+)", " ".join(args)).group(1))
                    count = int(re.search(r",No=(\d+)", " ".join(args)).group(1))
                    expected = []
                    for number in range(start, start + count):
                        self.assertIn(number, timers, f"T{number} is read but has no description")
                        channel, _, rest = timers[number].partition(";")
                        unit = rest.split(";")[0]
                        expected.append((f"T{number}: {channel}", unit))
                    found = re.findall(r"<Channel>(.*)</Channel>\r\n(?:<Unit>Custom</Unit>\r\n<CustomUnit>(.*)</CustomUnit>)?",
                                       result.text)
                    self.assertEqual(found, expected)


if __name__ == "__main__":
    unittest.main()

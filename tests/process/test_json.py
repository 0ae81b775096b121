"""The JSON flavour (Morvane.Json): each state against the simulated controller, read by jq and by
a strict parser that refuses duplicate keys; one object on one line, exit 0 (1 after an
uncaught failure), no closing pause."""

import json
import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

from harness import ADDRESSES, RUN_DEADLINE, SENSOR, WINDOWS, Home, Peer, ServedTestCase, sensor_path

CONTROLLER = ADDRESSES["json"]["controller"]
REFUSING = ADDRESSES["json"]["refused"]
# A peer that answers the first request after the PDU negotiation in fragments that never end.
DRIP = ADDRESSES["json"]["drip"]

WORDS = {10: 0x2045, 11: 0x0275, 12: 0x2999, 20: 0x2007, 21: 0x0A12, 22: 0x0B13}
DESCRIPTIONS = [(10, "Conveyor delay;Sec"), (11, "Press hold;ms;mSec"), (12, "Raw status;Int"),
                (20, "Fill;Sec"), (21, "Drain;Sec"), (22, "Vent;Sec")]


def strict_object(pairs):
    keys = [key for key, _ in pairs]
    duplicates = {key for key in keys if keys.count(key) > 1}
    if duplicates:
        raise ValueError(f"duplicate keys {sorted(duplicates)}")
    return dict(pairs)


def parse(stdout):
    """The object as a strict parser reads it: UTF-8, no duplicate key, no constant such as NaN."""
    def refuse(name):
        raise ValueError(f"{name} is no JSON number")
    return json.loads(stdout.decode("utf-8"), object_pairs_hook=strict_object, parse_constant=refuse)


def jq(stdout, program):
    """What jq makes of the output; a parse error fails the test through check=True."""
    done = subprocess.run(["jq", "-c", program], input=stdout, capture_output=True, check=True)
    return json.loads(done.stdout)


class EachState(ServedTestCase):
    controller = CONTROLLER
    words = WORDS

    def setUp(self):
        self.home = Home("json")
        self.addCleanup(self.home.close)
        self.home.profile(ip=CONTROLLER, timers=DESCRIPTIONS)
        self.home.profile(name="Dead.Prf", ip=REFUSING)

    def run_json(self, *args, code=0):
        result = self.home.run(*args)
        self.assertEqual(result.code, code, result.text)
        self.assertTrue(result.stdout.endswith(b"}\n"), result.stdout)
        self.assertEqual(result.stdout.count(b"\n"), 1, "one object on one line")
        document = parse(result.stdout)
        self.assertEqual(list(document)[:2], ["state", "text"], "members in their order")
        self.assertEqual(list(document)[-2:], ["channels", "errors"], "members in their order")
        self.assertEqual(jq(result.stdout, "."), document, "jq reads what the strict parser reads")
        return result, document

    def test_ok(self):
        result, document = self.run_json("Plant1.Prf", "Strt=10,No=3")
        self.assertEqual(result.pauses, [], "no closing pause")
        self.assertEqual(result.stderr, "")
        self.assertEqual(document["state"], "OK")
        self.assertEqual(document["text"], "(SPS) Press 4: Timer-Values,Strt=10,No=3")
        self.assertRegex(document["clock"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$")
        self.assertEqual(document["channels"], [
            {"timer": 10, "name": "T10: Conveyor delay", "value": 45, "unit": "Sec", "format": "Sec", "word": "2045"},
            {"timer": 11, "name": "T11: Press hold", "value": 2750, "unit": "ms", "format": "mSec", "word": "0275"},
            {"timer": 12, "name": "T12: Raw status", "value": 10649, "unit": "Int", "format": "Int", "word": "2999"},
        ])
        self.assertEqual(document["errors"], [])
        self.assertEqual(jq(result.stdout, '[.channels[] | select(.timer == 10) | .value]'), [45])

    def test_warning_for_an_invalid_word(self):
        _, document = self.run_json("Plant1.Prf", "Strt=20,No=2")
        self.assertEqual(document["state"], "WARNING")
        self.assertEqual(document["text"], "T21: invalid timer word 0A12")
        self.assertEqual([channel["timer"] for channel in document["channels"]], [20])
        self.assertEqual(document["errors"], [{"kind": "invalid-value", "text": "T21: invalid timer word 0A12"}])

    def test_two_errors_each_an_object_of_the_list(self):
        _, document = self.run_json("Plant1.Prf", "Strt=21,No=2")
        self.assertEqual(document["state"], "WARNING")
        self.assertEqual(document["channels"], [])
        self.assertEqual(document["errors"], [{"kind": "invalid-value", "text": "T21: invalid timer word 0A12"},
                                              {"kind": "invalid-value", "text": "T22: invalid timer word 0B13"}])

    def test_critical_when_nothing_listens(self):
        result, document = self.run_json("Dead.Prf", "Strt=10,No=3")
        self.assertEqual(result.pauses, [2000], "the retry after 2 s, but no closing pause")
        self.assertEqual(document, {
            "state": "CRITICAL", "text": "Unit Connection: SPS TCP : Connection refused", "channels": [],
            "errors": [{"kind": "failure", "text": "Unit Connection: SPS TCP : Connection refused"}]})

    def test_critical_when_the_read_fails(self):
        # Timer 13 is not in the controller.
        _, document = self.run_json("Plant1.Prf", "Strt=10,No=4")
        self.assertEqual(document["state"], "CRITICAL")
        self.assertEqual(document["errors"], [{"kind": "failure", "text": "T-Read: SPS CPU : Item not available"}])
        self.assertIn("clock", document, "the clock was read before the timers")

    def test_unknown_for_start_up_errors(self):
        missing = sensor_path(self.home.file("Gone.Prf"))
        message = f"Error 1006: Profile {missing} missing..."
        _, document = self.run_json("Gone.Prf")
        self.assertEqual(document, {"state": "UNKNOWN", "text": message, "channels": [],
                                    "errors": [{"kind": "startup", "text": message}]})

    def test_unknown_for_a_second_marker(self):
        self.home.write("Morvane.PrtgXml", "")
        _, document = self.run_json("Plant1.Prf")
        message = (f"Error 1005: More than one installation marker in {sensor_path(self.home.path)}: "
                   "Morvane.PrtgXml, Morvane.Json")
        self.assertEqual(document, {"state": "UNKNOWN", "text": message, "channels": [],
                                    "errors": [{"kind": "startup", "text": message}]})

    def test_uncaught_failure_still_completes_the_object(self):
        message = '"x" is not a valid integer (,No=)'
        result, document = self.run_json("Plant1.Prf", "Strt=10,No=x", code=1)
        self.assertEqual(result.stderr, f"morvane: {message}\n")
        self.assertEqual(document, {"state": "UNKNOWN", "text": message, "channels": [],
                                    "errors": [{"kind": "internal", "text": message}]})

    def test_critical_when_the_deadline_passes_while_the_controller_is_read(self):
        self.home.profile(name="Drip.Prf", ip=DRIP, timers=DESCRIPTIONS)
        message = "Error 1009: Run deadline of 20 s passed during clock read"
        with Peer(DRIP, "drip"):
            result, document = self.run_json("Drip.Prf", "Strt=10,No=3")
        self.assertGreaterEqual(result.elapsed, RUN_DEADLINE - 0.5)
        self.assertEqual(document, {"state": "CRITICAL", "text": message, "channels": [],
                                    "errors": [{"kind": "deadline", "text": message}]})

    def test_plugin_options_stay_parameters(self):
        # The JSON flavour takes no plugin options: such words are parameters, as ever.
        _, without = self.run_json("Plant1.Prf", "Strt=10,No=3")
        without.pop("clock")
        for args in (["-H", "127.0.0.212"], ["-c", "1,5"], ["-t", "8:maybe"], ["-w", " 10"]):
            with self.subTest(args=args):
                _, document = self.run_json("Plant1.Prf", "Strt=10,No=3", *args)
                document.pop("clock")
                self.assertEqual(document, without)

    def test_texts_are_utf8_with_control_characters_escaped(self):
        # A description saved as Windows-1252 ("ANSI"), with a tab, a quote and a backslash.
        self.home.write("Odd.Prf", ("IP-Addr....: " + CONTROLLER + "\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n"
                                    "Description: Pr\xfcfstand \"4\"\r\n"
                                    "* T10: L\xfcfter\t\"A\\B\";\x80;Sec\r\n").encode("latin-1"))
        result, document = self.run_json("Odd.Prf", "Strt=10,No=1")
        self.assertEqual(document["channels"][0]["name"], 'T10: L\u00fcfter\t"A\\B"')
        self.assertEqual(document["channels"][0]["unit"], "\u20ac")
        self.assertEqual(document["text"], '(SPS) Pr\u00fcfstand "4": Timer-Values,Strt=10,No=1')
        self.assertIn(b"\\t", result.stdout, "the tab is escaped")
        self.assertNotIn(b"\t", result.stdout)


# The external check of the Zabbix template.
EXTERNAL_CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "integrations", "zabbix",
                              "morvane.sh")


@unittest.skipIf(WINDOWS, "the external check is a shell script for the Linux program")
class ZabbixExternalCheck(ServedTestCase):
    """integrations/zabbix/morvane.sh as the Zabbix server starts it: from another folder, with the
    profile's path and the parameters as words; one JSON object on standard output and nothing
    else, whatever the run does."""

    controller = CONTROLLER
    words = WORDS

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="morvane-check-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        # The profiles lie in a folder without a marker, whose name holds a blank.
        self.profiles = os.path.join(self.dir, "S7 profiles")
        self.tmp = os.path.join(self.dir, "tmp")
        self.cwd = os.path.join(self.dir, "cwd")
        for folder in (self.profiles, self.tmp, self.cwd):
            os.mkdir(folder)
        # The same profile in a home of the JSON flavour, for runs of the program as it stands.
        self.home = Home("json")
        self.addCleanup(self.home.close)
        shutil.copy(self.home.profile(ip=CONTROLLER, timers=DESCRIPTIONS), self.profiles)

    def check(self, *args, program=SENSOR, bound=None):
        """Runs a copy of the external check, its program path (and bound) set in its lines."""
        with open(EXTERNAL_CHECK) as f:
            script = f.read()
        self.assertEqual(script.count("\nMORVANE=/usr/bin/morvane\n"), 1)
        script = script.replace("\nMORVANE=/usr/bin/morvane\n", f"\nMORVANE={shlex.quote(program)}\n")
        if bound:
            self.assertEqual(script.count("\nBOUND=25\n"), 1)
            script = script.replace("\nBOUND=25\n", f"\nBOUND={bound}\n")
        path = os.path.join(self.dir, "morvane.sh")
        with open(path, "w") as f:
            f.write(script)
        os.chmod(path, 0o755)
        done = subprocess.run([path, *args], cwd=self.cwd, capture_output=True, timeout=60,
                              env={**os.environ, "TMPDIR": self.tmp})
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stderr, b"")
        self.assertEqual(done.stdout.count(b"\n"), 1, done.stdout)
        self.assertEqual(os.listdir(self.tmp), [], "the private home is removed")
        return done.stdout, parse(done.stdout)

    def test_runs_as_in_a_json_home(self):
        cases = [("Strt=10,No=3",), ("Strt=20,No=2",), ("Strt=10,No=1", "Profiler.Prf")]
        for args in cases:
            with self.subTest(args=args):
                _, document = self.check(os.path.join(self.profiles, "Plant1.Prf"), *args)
                expected = parse(self.home.run("Plant1.Prf", *args).stdout)
                document.pop("clock", None)
                expected.pop("clock", None)
                self.assertEqual(document, expected)
                self.assertEqual(os.listdir(self.profiles), ["Plant1.Prf"], "no trace, no marker")

    def test_standard_error_stays_out_of_the_value(self):
        stdout, document = self.check(os.path.join(self.profiles, "Plant1.Prf"), "Strt=10,No=x")
        self.assertEqual(document["errors"], [{"kind": "internal", "text": '"x" is not a valid integer (,No=)'}])
        self.assertTrue(stdout.startswith(b'{"state":"UNKNOWN",'), stdout)

    def test_a_missing_profile_is_unknown(self):
        _, document = self.check(os.path.join(self.profiles, "Gone.Prf"), "Strt=10,No=3")
        self.assertEqual(document["state"], "UNKNOWN")
        self.assertRegex(document["text"], r"^Error 1006: Profile /.*/Gone\.Prf missing\.\.\.$")

    def test_macro_values_are_words_not_commands(self):
        # A profile named with shell syntax, and parameters that would run commands in a shell.
        name = "P $(touch made1) `touch made2`;x'.Prf"
        shutil.copy(os.path.join(self.profiles, "Plant1.Prf"), os.path.join(self.profiles, name))
        _, document = self.check(os.path.join(self.profiles, name), "Strt=10,No=1", "$(touch made3)", "; touch made4")
        self.assertEqual(document["state"], "OK", document)
        self.assertEqual([channel["timer"] for channel in document["channels"]], [10])
        for folder in (self.cwd, self.profiles, self.dir):
            self.assertEqual([entry for entry in os.listdir(folder) if entry.startswith("made")], [])

    def test_failures_of_its_own_are_unknown_objects(self):
        sleeper = os.path.join(self.dir, "sleeper")
        with open(sleeper, "w") as f:
            f.write("#!/bin/sh\necho 'a line on standard error' >&2\nexec sleep 30\n")
        os.chmod(sleeper, 0o755)
        cases = [
            ([], SENSOR, None, "morvane.sh: no profile given"),
            ([os.path.join(self.profiles, "Plant1.Prf")], os.path.join(self.dir, "gone"), None,
             "morvane.sh: the program gave no output (exit status 127)"),
            ([os.path.join(self.profiles, "Plant1.Prf")], sleeper, 1, "morvane.sh: the run did not end within 1 s"),
        ]
        for args, program, bound, text in cases:
            with self.subTest(text=text):
                _, document = self.check(*args, program=program, bound=bound)
                self.assertEqual(document, {"state": "UNKNOWN", "text": text, "channels": [],
                                            "errors": [{"kind": "internal", "text": text}]})


if __name__ == "__main__":
    unittest.main()

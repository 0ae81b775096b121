"""The README's commands, as a user types them: every `$ ` line of its `console` blocks runs, in
the README's order, against the demo's controller that the README starts (morvane-plcsim serving
examples/demo.timers on 127.0.0.1), and prints what the README shows under it. Then the same for
the users' reference, docs/reference.md, whose examples go on in the folders that the README's
commands made; the links between the two lead to headings that exist.

The commands run in a folder that stands for the root directory: /srv, the packages' documents
(/usr/share/doc/morvane) and plugin folder (/usr/lib/nagios/plugins) lie there, and drive C is
there too. A line "..." in the README stands for any lines left out, a line that ends in "..."
for any end of that line; the controller's clock and the trace's times are not compared."""

import os
import re
import shlex
import shutil
import subprocess
import tempfile
import unittest

from harness import PLCSIM, PLUGIN, SENSOR, Server

SOURCE = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
README = os.path.join(SOURCE, "README.md")
# The documents for users whose commands run, in this order, in one stand-in root directory.
DOCUMENTS = [README, os.path.join(SOURCE, "docs", "reference.md")]
# The absolute paths of the README that lie below the stand-in root directory.
ROOTED = re.compile(r"(?<![\w.~/-])/(?=srv\b|usr/share/doc/morvane\b|usr/lib/nagios/plugins\b|Prtg_Path\.Txt\b)")
# What changes from run to run: the controller's clock, the trace's times.
VOLATILE = [(re.compile(r"\b\d\d\.\d\d\.\d\d \d\d:\d\d\b"), "<clock>"),
            (re.compile(r"\b\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\b"), "<clock>"),
            (re.compile(r"^\d\d:\d\d:\d\d ", re.M), "<time> ")]


def console_blocks(text):
    """The README's `console` blocks as (command, the lines shown under it) pairs, in order."""
    commands = []
    for block in re.findall(r"^```console\n(.*?)^```$", text, re.M | re.S):
        for line in block.split("\n")[:-1]:
            if line.startswith("$ "):
                commands.append((line[2:], []))
            else:
                commands[-1][1].append(line)
    return commands


def controller_command(text):
    """The README's command that starts the demo's controller."""
    found = re.search(r"^morvane-plcsim (.*?) &$", text, re.M)
    return shlex.split(found.group(1)) if found else None


def anchor(heading):
    """The fragment GitHub gives a heading: lower case, no punctuation but "-", blanks as "-"."""
    return re.sub(r"[^\w\- ]", "", heading.lower()).replace(" ", "-")


def masked(text):
    for pattern, replacement in VOLATILE:
        text = pattern.sub(replacement, text)
    return text


def expected_pattern(lines):
    """A pattern for the shown lines: "..." alone stands for any lines, a trailing "..." for any end."""
    parts = []
    for line in lines:
        line = masked(line)
        if line == "...":
            parts.append(r"(?:[^\n]*\n)*?")
        elif line.endswith("..."):
            parts.append(re.escape(line[:-3]) + r"[^\n]*\n")
        else:
            parts.append(re.escape(line) + r"\n")
    return "".join(parts)


class ReadmeCommands(unittest.TestCase):
    def setUp(self):
        with open(README, encoding="utf-8") as f:
            self.text = f.read()
        self.root = tempfile.mkdtemp(prefix="morvane-readme-")
        self.addCleanup(shutil.rmtree, self.root, True)
        # What the packages install, from this build and this source tree.
        shutil.copytree(os.path.join(SOURCE, "examples"), self.rooted("/usr/share/doc/morvane/examples"))
        os.makedirs(self.rooted("/usr/lib/nagios/plugins"))
        os.symlink(os.path.abspath(PLUGIN), self.rooted("/usr/lib/nagios/plugins/check_morvane"))
        bin_dir = os.path.join(self.root, "bin")
        os.makedirs(bin_dir)
        os.symlink(os.path.abspath(SENSOR), os.path.join(bin_dir, "morvane"))
        os.symlink(os.path.abspath(PLCSIM), os.path.join(bin_dir, "morvane-plcsim"))
        self.env = dict(os.environ, PATH=bin_dir + os.pathsep + os.environ.get("PATH", ""),
                        MORVANE_DRIVE_C=self.root, LC_ALL="C")

    def rooted(self, path):
        return ROOTED.sub(lambda _: self.root + "/", path)

    def test_every_console_command(self):
        start = controller_command(self.text)
        self.assertIsNotNone(start, "the README does not say how to start the demo's controller")
        controller = Server([PLCSIM] + [self.rooted(word) for word in start], "the demo's controller")
        self.addCleanup(controller.stop)
        commands = []
        for path in DOCUMENTS:
            with open(path, encoding="utf-8") as f:
                shown_in = console_blocks(f.read())
            self.assertTrue(shown_in, f"{os.path.relpath(path, SOURCE)} shows no console commands")
            commands += [(os.path.relpath(path, SOURCE), command, shown) for command, shown in shown_in]
        for document, command, shown in commands:
            with self.subTest(document=document, command=command):
                done = subprocess.run(["sh", "-c", self.rooted(command)], cwd=self.root, env=self.env,
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)
                output = done.stdout.decode("utf-8", "replace").replace("\r", "").replace(self.root + "/", "/")
                output = masked(output.replace(self.root, "/"))
                if output and not output.endswith("\n"):
                    output += "\n"
                pattern = expected_pattern(shown)
                self.assertIsNotNone(re.fullmatch(pattern, output),
                                     f"\n$ {command}\n--- {document} shows:\n" + "\n".join(shown)
                                     + "\n--- it prints:\n" + output)

    def test_links_between_documents(self):
        documents = {path: open(path, encoding="utf-8").read() for path in DOCUMENTS}
        headings = {path: re.findall(r"^#+ (.*)$", re.sub(r"^```.*?^```$", "", text, flags=re.M | re.S), re.M)
                    for path, text in documents.items()}
        anchors = {path: {anchor(heading) for heading in found} for path, found in headings.items()}
        for path, text in documents.items():
            for target, name in re.findall(r"\]\(([^)#:]*)#([^)]+)\)", text):
                linked = os.path.normpath(os.path.join(os.path.dirname(path), target)) if target else path
                with self.subTest(document=os.path.relpath(path, SOURCE), link=f"{target}#{name}"):
                    self.assertIn(linked, anchors, "a link to a document that is not checked here")
                    self.assertIn(name, anchors[linked])

    def test_pattern_of_shown_lines(self):
        cases = [
            ("exact", ["a", "", "b"], "a\n\nb\n", True),
            ("a line too many", ["a"], "a\nb\n", False),
            ("lines left out", ["a", "...", "z"], "a\nb\nc\nz\n", True),
            ("no lines left out", ["a", "...", "z"], "a\nz\n", True),
            ("the end of a line", ["Findings: ..."], "Findings: line 3\n", True),
            ("the clock", ["Clock 15.12.26 11:19"], "Clock 01.02.27 08:05\n", True),
            ("another value", ["T10 = 45"], "T10 = 46\n", False),
        ]
        for name, shown, output, matches in cases:
            with self.subTest(name):
                self.assertEqual(re.fullmatch(expected_pattern(shown), masked(output)) is not None, matches)


if __name__ == "__main__":
    unittest.main()

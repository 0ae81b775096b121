"""The Debian package made by `cpack -G DEB` from the build tree: its metadata, its files, its
dependencies (exactly the packages of the shared libraries the programs link) and a program
that runs from it."""

import os
import shutil
import subprocess
import tempfile
import unittest

BUILD = os.environ.get("MORVANE_BUILD_DIR", "")
CPACK = os.environ.get("MORVANE_CPACK", "cpack")
PROGRAMS = ["usr/bin/morvane", "usr/bin/morvane-plcsim"]
DOCS = "usr/share/doc/morvane"


def run(*args, **kwargs):
    done = subprocess.run(list(args), capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise AssertionError(f"{' '.join(args)} failed ({done.returncode}):\n{done.stdout}{done.stderr}")
    return done.stdout


def needed_libraries(program):
    """The shared libraries an ELF program names as NEEDED."""
    names = []
    for line in run("objdump", "-p", program).splitlines():
        fields = line.split()
        if len(fields) == 2 and fields[0] == "NEEDED":
            names.append(fields[1])
    return names


def owning_package(library, program):
    """The Debian package that holds a library as the dynamic loader finds it for `program`."""
    resolved = {}
    for line in run("ldd", program).splitlines():
        fields = line.split()
        if len(fields) >= 3 and fields[1] == "=>":
            resolved[fields[0]] = fields[2]
    path = resolved[library]
    # With merged /usr a library may be registered under /lib or /usr/lib.
    candidates = [path, os.path.realpath(path)]
    candidates += [c[4:] if c.startswith("/usr/") else "/usr" + c for c in list(candidates)]
    for candidate in candidates:
        done = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if done.returncode == 0:
            return done.stdout.split(":")[0].strip()
    raise AssertionError(f"no package holds {library} ({path})")


@unittest.skipUnless(shutil.which("dpkg-deb"), "not a Debian system")
class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not BUILD:
            raise unittest.SkipTest("MORVANE_BUILD_DIR is not set")
        cls.dir = tempfile.mkdtemp(prefix="morvane-deb-")
        run(CPACK, "-G", "DEB", "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", cls.dir, cwd=BUILD)
        debs = [name for name in os.listdir(cls.dir) if name.endswith(".deb")]
        assert len(debs) == 1, debs
        cls.deb = os.path.join(cls.dir, debs[0])
        cls.root = os.path.join(cls.dir, "root")
        run("dpkg-deb", "-x", cls.deb, cls.root)
        cls.fields = {}
        for line in run("dpkg-deb", "-f", cls.deb).splitlines():
            if not line.startswith(" ") and ":" in line:
                key, _, value = line.partition(":")
                cls.fields[key] = value.strip()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_metadata(self):
        architecture = run("dpkg", "--print-architecture").strip()
        self.assertEqual(os.path.basename(self.deb), f"morvane_3.2_{architecture}.deb")
        expected = {"Package": "morvane", "Version": "3.2", "Architecture": architecture,
                    "Section": "net", "Priority": "optional"}
        for key, value in expected.items():
            with self.subTest(field=key):
                self.assertEqual(self.fields.get(key), value)
        for key in ["Maintainer", "Description", "Installed-Size"]:
            with self.subTest(field=key):
                self.assertTrue(self.fields.get(key), key)
        self.assertIn("S7", self.fields["Description"])

    def test_files(self):
        files = PROGRAMS + [f"{DOCS}/README.md", f"{DOCS}/morvane-plcsim.md", f"{DOCS}/examples/demo.timers"]
        files += [f"{DOCS}/examples/{name}" for name in ["S7-300.Prf", "S7-400.Prf", "Logo.Prf", "Demo.Prf"]]
        for name in files:
            with self.subTest(file=name):
                self.assertTrue(os.path.isfile(os.path.join(self.root, name)), name)
        for name in PROGRAMS:
            self.assertTrue(os.access(os.path.join(self.root, name), os.X_OK), name)

    def test_dependencies_are_what_the_programs_link(self):
        expected = set()
        for name in PROGRAMS:
            program = os.path.join(self.root, name)
            expected |= {owning_package(library, program) for library in needed_libraries(program)}
        depends = {entry.split("(")[0].strip() for entry in self.fields.get("Depends", "").split(",") if entry.strip()}
        self.assertEqual(depends, expected)

    def test_packaged_program_runs(self):
        program = os.path.join(self.root, "usr/bin/morvane")
        self.assertEqual(subprocess.run([program, "--version"], capture_output=True).stdout, b"Morvane 3.2\r\n")
        usage = subprocess.run([program, "--help"], capture_output=True)
        self.assertEqual(usage.returncode, 0)
        self.assertTrue(usage.stdout.startswith(b"Usage: morvane"))


if __name__ == "__main__":
    unittest.main()

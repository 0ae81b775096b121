"""What the build tree installs and packages: the Debian package made by `cpack -G DEB` (its
metadata, its files, its dependencies: exactly the packages of the shared libraries the programs
link, the C library alone as the C++ runtime is linked in; a program that runs from it), the tree
`cmake --install` makes and, when MORVANE_WINDOWS_BUILD names a windows preset build, the zip
`cpack -G ZIP` makes there. Each carries the licence, the third-party notice and the LGPL-3.0 and
GPL-3.0 texts, and a README whose links lead to files beside it."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest
import zipfile

BUILD = os.environ.get("MORVANE_BUILD_DIR", "")
WINDOWS_BUILD = os.environ.get("MORVANE_WINDOWS_BUILD", "")
CPACK = os.environ.get("MORVANE_CPACK", "cpack")
CMAKE = os.path.join(os.path.dirname(CPACK), "cmake") if os.path.dirname(CPACK) else "cmake"
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAMS = ["usr/bin/morvane", "usr/bin/morvane-plcsim"]
DOCS = "usr/share/doc/morvane"
# The C++ runtime and libgcc, which the Linux programs carry instead of linking them.
CXX_RUNTIME = re.compile(r"^(libstdc\+\+|libgcc_s)\.so")

# Reads a Debian copyright file with Debian's own parser (python3-debian, installed for Debian's
# python3), strictly, and prints each paragraph's licence.
DEP5_READER = """
import sys
from debian.copyright import Copyright
with open(sys.argv[1], encoding="utf-8") as f:
    parsed = Copyright(f, strict=True)
print("format", parsed.header.format)
for paragraph in parsed.all_files_paragraphs():
    print("files", " ".join(paragraph.files), "|", paragraph.license.synopsis)
for paragraph in parsed.all_license_paragraphs():
    print("license", paragraph.license.synopsis, "|", len(paragraph.license.text.split()))
"""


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
        elif fields and fields[0].startswith("/"):  # the dynamic loader, named by its path
            resolved[os.path.basename(fields[0])] = fields[0]
    path = resolved[library]
    # With merged /usr a library may be registered under /lib or /usr/lib.
    candidates = [path, os.path.realpath(path)]
    candidates += [c[4:] if c.startswith("/usr/") else "/usr" + c for c in list(candidates)]
    for candidate in candidates:
        done = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if done.returncode == 0:
            return done.stdout.split(":")[0].strip()
    raise AssertionError(f"no package holds {library} ({path})")


def read_text(path):
    with open(path, encoding="utf-8") as f:
        return f.read()


class LicenceFiles:
    """Checks for a folder that must hold the licence files and the README (`self.docs`, set by the
    test class); the simulator's document is expected at `self.simulator_document` from there."""

    simulator_document = "morvane-plcsim.md"

    def test_licence_and_notice(self):
        for name in ["LICENSE", "THIRD-PARTY.md"]:
            with self.subTest(file=name):
                self.assertEqual(read_text(os.path.join(self.docs, name)), read_text(os.path.join(SOURCE, name)))
        self.assertIn("Copyright (c) 2026 the Morvane developers", read_text(os.path.join(self.docs, "LICENSE")))

    def test_licence_texts(self):
        for name, title in [("LGPL-3.0.txt", "GNU LESSER GENERAL PUBLIC LICENSE"),
                            ("GPL-3.0.txt", "GNU GENERAL PUBLIC LICENSE")]:
            with self.subTest(file=name):
                head = read_text(os.path.join(self.docs, name)).split("\n")[:2]
                self.assertEqual([line.strip() for line in head], [title, "Version 3, 29 June 2007"])

    def test_readme_links_lead_to_files_beside_it(self):
        for name in ["README.md", "THIRD-PARTY.md"]:
            targets = re.findall(r"\]\(([^)#:]+)\)", read_text(os.path.join(self.docs, name)))
            for target in targets:
                with self.subTest(file=name, link=target):
                    self.assertTrue(os.path.isfile(os.path.join(self.docs, target)), target)
        readme = read_text(os.path.join(self.docs, "README.md"))
        self.assertTrue(f"]({self.simulator_document})" in readme, f"no link to {self.simulator_document}")


@unittest.skipUnless(shutil.which("dpkg-deb"), "not a Debian system")
class DebianPackage(LicenceFiles, unittest.TestCase):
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
        cls.docs = os.path.join(cls.root, DOCS)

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
        files += [f"{DOCS}/{name}" for name in ["LICENSE", "THIRD-PARTY.md", "LGPL-3.0.txt", "GPL-3.0.txt", "copyright"]]
        files += [f"{DOCS}/examples/{name}" for name in ["S7-300.Prf", "S7-400.Prf", "Logo.Prf", "Demo.Prf", "Morvane.Nagios"]]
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

    def test_depends_on_the_c_library_alone(self):
        needed = set().union(*(needed_libraries(os.path.join(self.root, name)) for name in PROGRAMS))
        self.assertEqual({lib for lib in needed if CXX_RUNTIME.match(lib)}, set())
        depends = [entry.split("(")[0].strip() for entry in self.fields.get("Depends", "").split(",")]
        self.assertEqual({"libstdc++6", "libgcc-s1"} & set(depends), set())
        others = sorted(lib for lib in needed if lib.startswith(("libsnap7", "libasan", "libubsan")))
        if others:
            self.skipTest(f"the programs also link {', '.join(others)}, whose packages are dependencies too")
        self.assertEqual(depends, ["libc6"])

    def test_copyright_is_machine_readable(self):
        done = subprocess.run(["/usr/bin/python3", "-c", DEP5_READER, os.path.join(self.docs, "copyright")],
                              capture_output=True, text=True)
        if "No module named 'debian'" in done.stderr:
            self.fail("Debian's copyright parser is missing: apt-get install python3-debian")
        self.assertEqual(done.returncode, 0, done.stderr)
        lines = done.stdout.splitlines()
        self.assertEqual(lines[0], "format https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/")
        files = [line for line in lines if line.startswith("files ")]
        licences = {line.split()[1]: int(line.split("|")[1]) for line in lines if line.startswith("license ")}
        self.assertEqual(files[0], "files * | Expat")
        snap7 = not any(lib.startswith("libsnap7") for lib in needed_libraries(os.path.join(self.root, PROGRAMS[0])))
        if snap7:
            self.assertEqual(files[1:], ["files deps/snap7/* | LGPL-3+"])
        # Every licence named has its text, the Expat one that of LICENSE.
        self.assertEqual(set(licences), {"Expat", "LGPL-3+"} if snap7 else {"Expat"})
        mit = read_text(os.path.join(SOURCE, "LICENSE"))
        self.assertEqual(licences["Expat"], len(mit[mit.index("Permission"):].split()))

    def test_packaged_program_runs(self):
        program = os.path.join(self.root, "usr/bin/morvane")
        self.assertEqual(subprocess.run([program, "--version"], capture_output=True).stdout, b"Morvane 3.2\r\n")
        usage = subprocess.run([program, "--help"], capture_output=True)
        self.assertEqual(usage.returncode, 0)
        self.assertTrue(usage.stdout.startswith(b"Usage: morvane"))


class InstallTree(LicenceFiles, unittest.TestCase):
    """`cmake --install` of the build tree into a prefix of its own."""

    @classmethod
    def setUpClass(cls):
        if not BUILD:
            raise unittest.SkipTest("MORVANE_BUILD_DIR is not set")
        cls.dir = tempfile.mkdtemp(prefix="morvane-install-")
        run(CMAKE, "--install", BUILD, "--prefix", cls.dir)
        cls.docs = os.path.join(cls.dir, "share/doc/morvane")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_programs_carry_the_cxx_runtime(self):
        for name in ["bin/morvane", "bin/morvane-plcsim"]:
            with self.subTest(program=name):
                libraries = needed_libraries(os.path.join(self.dir, name))
                self.assertIn("libc.so.6", libraries)
                self.assertEqual([lib for lib in libraries if CXX_RUNTIME.match(lib)], [])


class WindowsZip(LicenceFiles, unittest.TestCase):
    """The zip of the Windows programs, from the windows preset build that MORVANE_WINDOWS_BUILD names."""

    simulator_document = "Simulator/morvane-plcsim.md"

    @classmethod
    def setUpClass(cls):
        config = os.path.join(WINDOWS_BUILD, "CPackConfig.cmake")
        if not WINDOWS_BUILD or not os.path.isfile(config):
            raise unittest.SkipTest("MORVANE_WINDOWS_BUILD names no windows preset build")
        cls.dir = tempfile.mkdtemp(prefix="morvane-zip-")
        run(CPACK, "-G", "ZIP", "--config", config, "-B", cls.dir, cwd=WINDOWS_BUILD)
        zips = [name for name in os.listdir(cls.dir) if name.endswith(".zip")]
        assert zips == ["morvane-3.2-win64.zip"], zips
        cls.docs = os.path.join(cls.dir, "root")
        with zipfile.ZipFile(os.path.join(cls.dir, zips[0])) as archive:
            names = archive.namelist()
            archive.extractall(cls.docs)
        # The zip holds one folder named like itself; the files are in there.
        tops = {name.split("/")[0] for name in names}
        assert len(tops) == 1, tops
        cls.docs = os.path.join(cls.docs, tops.pop())

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_files(self):
        files = ["Custom Sensors/EXEXML/morvane.exe", "Custom Sensors/EXEXML/Morvane.PrtgXml",
                 "Simulator/morvane-plcsim.exe", "INSTALL.txt"]
        for name in files:
            with self.subTest(file=name):
                self.assertTrue(os.path.isfile(os.path.join(self.docs, name)), name)
        self.assertIn("THIRD-PARTY.md", read_text(os.path.join(self.docs, "INSTALL.txt")))


if __name__ == "__main__":
    unittest.main()

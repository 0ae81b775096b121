"""What the build tree installs and packages: the Debian package made by `cpack -G DEB` (its
metadata, its files, its dependencies: exactly the packages of the shared libraries the programs
link, the C library alone as the C++ runtime is linked in; a program that runs from it; what
lintian says), the RPM package made by `cpack -G RPM` (the same files, glibc alone required and
/bin/sh for the Zabbix check, what rpmlint says), the tarball of the target `tarball`, the tree `cmake --install` makes and, when
MORVANE_WINDOWS_BUILD names a windows preset build, the zip `cpack -G ZIP` makes there. Each
carries the licence, the third-party notice and the LGPL-3.0 and GPL-3.0 texts, and a README and
the users' reference whose links lead to files beside them.

MORVANE_PACKAGES names a folder of packages made already (scripts/release makes them in a Debian 11
root); they are tested in place of new ones. MORVANE_GLIBC_AT_MOST (e.g. 2.28) is the newest glibc
version the packaged programs may need."""

import os
import re
import shutil
import subprocess
import gzip
import tarfile
import tempfile
import unittest
import zipfile

BUILD = os.environ.get("MORVANE_BUILD_DIR", "")
# The program's name and version from the header the build writes, as the other suites read them.
os.environ.setdefault("MORVANE_VERSION_HEADER", os.path.join(BUILD, "generated", "base", "version.h"))
from harness import PROGRAM, VERSION  # noqa: E402
PACKAGES = os.environ.get("MORVANE_PACKAGES", "")
GLIBC_AT_MOST = os.environ.get("MORVANE_GLIBC_AT_MOST", "")
WINDOWS_BUILD = os.environ.get("MORVANE_WINDOWS_BUILD", "")
CPACK = os.environ.get("MORVANE_CPACK", "cpack")
CMAKE = os.path.join(os.path.dirname(CPACK), "cmake") if os.path.dirname(CPACK) else "cmake"
SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PROGRAMS = ["usr/bin/morvane", "usr/bin/morvane-plcsim"]
DOCS = "usr/share/doc/morvane"
MANUAL_PAGES = ["usr/share/man/man1/morvane.1.gz", "usr/share/man/man1/morvane-plcsim.1.gz"]
# The Zabbix template and its external check, a program that starts /usr/bin/morvane.
ZABBIX = "usr/share/morvane/zabbix"
ZABBIX_FILES = [f"{ZABBIX}/morvane_template.yaml", f"{ZABBIX}/morvane.sh"]
# The link that makes the program a Nagios plugin, where each package puts it.
DEB_PLUGIN_LINK = "usr/lib/nagios/plugins/check_morvane"
RPM_PLUGIN_LINK = "usr/lib64/nagios/plugins/check_morvane"
# Every output flavour, as the package description must name it.
FLAVOURS = ["PRTG's EXE/XML", "Statistic lines", "ConText lines", "Nagios plugin", "JSON"]
# The C++ runtime and libgcc, which the Linux programs carry instead of linking them.
# The packages' maintainer, as the build names it by default.
MAINTAINER = "Morvane developers <morvane@example.org>"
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


def cache_value(name):
    """A value of the build tree's CMake cache, or "" when it has none."""
    with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    return ""


def glibc_versions(program):
    """The glibc symbol versions an ELF program needs, oldest first."""
    found = set(re.findall(r"\(GLIBC_([0-9.]+)\)", run("objdump", "-T", program)))
    return sorted(found, key=lambda v: tuple(int(part) for part in v.split(".")))


def made_package(suffix, generator, directory):
    """The one package ending in `suffix`: from MORVANE_PACKAGES when set, else made by cpack."""
    if PACKAGES:
        directory = PACKAGES
    else:
        run(CPACK, "-G", generator, "--config", os.path.join(BUILD, "CPackConfig.cmake"), "-B", directory, cwd=BUILD)
    found = [name for name in os.listdir(directory) if name.endswith(suffix)]
    assert len(found) == 1, found
    return os.path.join(directory, found[0])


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
        for name in ["README.md", "reference.md", "THIRD-PARTY.md"]:
            targets = re.findall(r"\]\(([^)#:]+)(?:#[^)]*)?\)", read_text(os.path.join(self.docs, name)))
            for target in targets:
                with self.subTest(file=name, link=target):
                    self.assertTrue(os.path.isfile(os.path.join(self.docs, target)), target)
        readme = read_text(os.path.join(self.docs, "README.md"))
        self.assertTrue(f"]({self.simulator_document})" in readme, f"no link to {self.simulator_document}")


class LinuxPrograms:
    """Checks for the programs of a package, unpacked under `self.root` at `self.programs`."""

    def test_glibc_versions(self):
        if not GLIBC_AT_MOST:
            self.skipTest("MORVANE_GLIBC_AT_MOST is not set")
        ceiling = tuple(int(part) for part in GLIBC_AT_MOST.split("."))
        for name in self.programs:
            with self.subTest(program=name):
                versions = glibc_versions(os.path.join(self.root, name))
                self.assertTrue(versions, "no dynamic glibc symbols")
                self.assertLessEqual(tuple(int(part) for part in versions[-1].split(".")), ceiling, versions)

    @unittest.skipUnless(shutil.which("hardening-check"), "hardening-check (devscripts) is missing")
    def test_hardening(self):
        if cache_value("MORVANE_SANITIZE") in ("ON", "TRUE", "1"):
            self.skipTest("a sanitizer build, which leaves fortification to the sanitizers")
        for name in self.programs:
            with self.subTest(program=name):
                # Its control-flow check fails Debian's own programs too (/usr/bin/ls), whose start
                # files lack the property, so it is left out.
                done = subprocess.run(["hardening-check", "--nocfprotection",
                                       os.path.join(self.root, name)], capture_output=True, text=True)
                self.assertEqual(done.returncode, 0, done.stdout + done.stderr)
                for line in ["Position Independent Executable: yes", "Stack protected: yes",
                             "Fortify Source functions: yes", "Read-only relocations: yes", "Immediate binding: yes"]:
                    self.assertIn(line, done.stdout)

    def test_plugin_link(self):
        at = os.path.join(self.root, self.plugin_link)
        self.assertTrue(os.path.islink(at), self.plugin_link)
        self.assertEqual(os.readlink(at), self.plugin_target)
        self.assertEqual(os.path.realpath(at), os.path.realpath(os.path.join(self.root, self.programs[0])))


@unittest.skipUnless(shutil.which("dpkg-deb"), "not a Debian system")
class DebianPackage(LicenceFiles, LinuxPrograms, unittest.TestCase):
    programs = PROGRAMS
    plugin_link = DEB_PLUGIN_LINK
    plugin_target = "../../../bin/morvane"

    @classmethod
    def setUpClass(cls):
        if not BUILD:
            raise unittest.SkipTest("MORVANE_BUILD_DIR is not set")
        cls.dir = tempfile.mkdtemp(prefix="morvane-deb-")
        cls.deb = made_package(".deb", "DEB", cls.dir)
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
        self.assertEqual(os.path.basename(self.deb), f"morvane_{VERSION}_{architecture}.deb")
        expected = {"Package": "morvane", "Version": VERSION, "Architecture": architecture,
                    "Section": "net", "Priority": "optional"}
        for key, value in expected.items():
            with self.subTest(field=key):
                self.assertEqual(self.fields.get(key), value)
        for key in ["Maintainer", "Description", "Installed-Size"]:
            with self.subTest(field=key):
                self.assertTrue(self.fields.get(key), key)
        self.assertIn("S7", self.fields["Description"])
        description = " ".join(run("dpkg-deb", "-f", self.deb, "Description").split())
        for flavour in FLAVOURS:
            with self.subTest(flavour=flavour):
                self.assertIn(flavour, description)

    @unittest.skipUnless(shutil.which("lintian"), "lintian is missing")
    def test_lintian_clean(self):
        # Errors and warnings fail; informational tags and lintian's own notes may stay.
        done = subprocess.run(["lintian", "--fail-on", "error,warning", self.deb], capture_output=True, text=True)
        tags = [line for line in done.stdout.splitlines() if re.match(r"^[EW]: ", line)]
        self.assertEqual(tags, [])
        self.assertEqual(done.returncode, 0, done.stdout + done.stderr)

    def test_manual_pages_and_changelog(self):
        for name in MANUAL_PAGES + [f"{DOCS}/changelog.gz"]:
            with self.subTest(file=name):
                with gzip.open(os.path.join(self.root, name), "rt", encoding="utf-8") as f:
                    text = f.read()
                if name.endswith(".1.gz"):
                    title = os.path.basename(name)[:-len(".1.gz")].upper().replace("-", "\\-")
                    self.assertIn(f"\n.TH {title} 1 ", text)
                else:
                    # The newest entry is this version's.
                    self.assertTrue(text.startswith(f"morvane ({self.fields['Version']}) "), text[:40])

    def test_files(self):
        files = PROGRAMS + [f"{DOCS}/README.md", f"{DOCS}/reference.md", f"{DOCS}/morvane-plcsim.md", f"{DOCS}/examples/demo.timers",
                            f"{DOCS}/examples/demo.blocks"]
        files += [f"{DOCS}/{name}" for name in ["LICENSE", "THIRD-PARTY.md", "LGPL-3.0.txt", "GPL-3.0.txt", "copyright"]]
        files += [f"{DOCS}/examples/{name}" for name in ["S7-300.Prf", "S7-400.Prf", "Logo.Prf", "Demo.Prf", "S7-1500.Prf",
                                                         "Morvane.Nagios"]]
        files += MANUAL_PAGES + [f"{DOCS}/changelog.gz"] + ZABBIX_FILES
        for name in files:
            with self.subTest(file=name):
                self.assertTrue(os.path.isfile(os.path.join(self.root, name)), name)
        for name in PROGRAMS + [f"{ZABBIX}/morvane.sh"]:
            self.assertTrue(os.access(os.path.join(self.root, name), os.X_OK), name)
        with open(os.path.join(self.root, ZABBIX, "morvane.sh")) as f:
            self.assertIn("\nMORVANE=/usr/bin/morvane\n", f.read())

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
        self.assertEqual(subprocess.run([program, "--version"], capture_output=True).stdout, f"{PROGRAM} {VERSION}\r\n".encode())
        usage = subprocess.run([program, "--help"], capture_output=True)
        self.assertEqual(usage.returncode, 0)
        self.assertTrue(usage.stdout.startswith(b"Usage: morvane"))


@unittest.skipUnless(shutil.which("rpm") and shutil.which("dpkg-deb"), "rpm or dpkg-deb is missing")
class RpmPackage(unittest.TestCase):
    """The RPM package, beside the Debian package of the same build."""

    @classmethod
    def setUpClass(cls):
        if not BUILD:
            raise unittest.SkipTest("MORVANE_BUILD_DIR is not set")
        if not PACKAGES and not shutil.which("rpmbuild"):
            raise unittest.SkipTest("rpmbuild is missing (Debian package rpm)")
        cls.dir = tempfile.mkdtemp(prefix="morvane-rpm-")
        cls.rpm = made_package(".rpm", "RPM", cls.dir)
        cls.deb = made_package(".deb", "DEB", cls.dir)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def query(self, *args):
        return run("rpm", "-qp", *args, self.rpm)

    def test_name(self):
        self.assertEqual(os.path.basename(self.rpm), f"morvane-{VERSION}-1.x86_64.rpm")

    def test_same_files_as_the_debian_package(self):
        # Every file and link of the .deb, the plugin link in RPM systems' plugin folder; folders
        # apart, since the RPM must not own the system's.
        deb = set()
        for line in run("dpkg-deb", "-c", self.deb).splitlines():
            if not line.startswith("d"):
                deb.add(line.split()[5].lstrip("."))
        deb = {"/" + RPM_PLUGIN_LINK if path == "/" + DEB_PLUGIN_LINK else path for path in deb}
        rpm = set()
        for line in self.query("--qf", "[%{FILEMODES:perms} %{FILENAMES}\n]").splitlines():
            mode, path = line.split(" ", 1)
            if not mode.startswith("d"):
                rpm.add(path)
        self.assertEqual(rpm, deb)
        self.assertEqual(set(run("rpm", "-qpl", self.rpm).split()) - rpm,
                         {"/usr/share/doc/morvane", "/usr/share/doc/morvane/examples", "/usr/lib64/nagios",
                          "/usr/lib64/nagios/plugins", "/usr/share/morvane", "/usr/share/morvane/zabbix"})

    def test_plugin_link(self):
        links = dict(line.split(" ", 1) for line in self.query("--qf", "[%{FILENAMES} %{FILELINKTOS}\n]").splitlines())
        self.assertEqual(links["/" + RPM_PLUGIN_LINK], "../../../bin/morvane")

    def test_requires_glibc_alone(self):
        glibc = re.compile(r"^(libc\.so\.6|libm\.so\.6|libpthread\.so\.0|libdl\.so\.2|ld-linux-x86-64\.so\.2)"
                           r"\(([A-Z0-9_.]*)\)\(64bit\)$")
        requires = run("rpm", "-qpR", self.rpm).splitlines()
        self.assertTrue(any(line.startswith("libc.so.6") for line in requires), requires)
        others = sorted({line.split("(")[0] for line in requires if line.startswith(("libsnap7", "libasan", "libubsan"))})
        if others:
            self.skipTest(f"the programs also link {', '.join(others)}, which are requirements too")
        # The shell that runs the Zabbix external check, usr/share/morvane/zabbix/morvane.sh.
        self.assertIn("/bin/sh", requires)
        for line in requires:
            with self.subTest(requirement=line):
                self.assertTrue(glibc.match(line) or line.startswith("rpmlib(") or line in ("rtld(GNU_HASH)", "/bin/sh"),
                                line)
                match = glibc.match(line)
                if match and match.group(2) and GLIBC_AT_MOST:
                    version = tuple(int(part) for part in match.group(2).removeprefix("GLIBC_").split("."))
                    self.assertLessEqual(version, tuple(int(part) for part in GLIBC_AT_MOST.split(".")))

    def test_metadata(self):
        fields = dict(zip(["name", "version", "release", "arch", "license", "packager"],
                          self.query("--qf", "%{NAME}\n%{VERSION}\n%{RELEASE}\n%{ARCH}\n%{LICENSE}\n%{PACKAGER}").split("\n")))
        self.assertEqual(fields, {"name": "morvane", "version": VERSION, "release": "1", "arch": "x86_64",
                                  "license": "MIT and LGPL-3.0-or-later", "packager": MAINTAINER})
        description = " ".join(self.query("--qf", "%{DESCRIPTION}").split())
        for flavour in FLAVOURS:
            with self.subTest(flavour=flavour):
                self.assertIn(flavour, description)
        # The changelog is the Debian package's.
        self.assertRegex(self.query("--changelog"), r"^\* \w{3} \w{3} \d+ \d{4} " + re.escape(MAINTAINER) + r" - 3\.2-1\n- ")

    @unittest.skipUnless(shutil.which("rpmlint"), "rpmlint is missing")
    def test_rpmlint_finds_no_error(self):
        done = subprocess.run(["rpmlint", "-c", os.path.join(SOURCE, "packaging", "rpmlint.toml"), self.rpm],
                              capture_output=True, text=True)
        errors = [line for line in done.stdout.splitlines() if ": E: " in line]
        self.assertEqual(errors, [])
        self.assertRegex(done.stdout, r"\b0 errors\b")


class Tarball(LicenceFiles, LinuxPrograms, unittest.TestCase):
    """morvane-<version>-linux-x86_64.tar.gz, made by the target `tarball`."""

    programs = ["bin/morvane", "bin/morvane-plcsim"]
    plugin_link = "bin/check_morvane"
    plugin_target = "morvane"

    @classmethod
    def setUpClass(cls):
        if not BUILD:
            raise unittest.SkipTest("MORVANE_BUILD_DIR is not set")
        cls.dir = tempfile.mkdtemp(prefix="morvane-tarball-")
        name = f"morvane-{VERSION}-linux-x86_64"
        if PACKAGES:
            cls.tarball = os.path.join(PACKAGES, f"{name}.tar.gz")
        else:
            run(CMAKE, "--build", BUILD, "--target", "tarball")
            cls.tarball = os.path.join(BUILD, f"{name}.tar.gz")
        with tarfile.open(cls.tarball) as archive:
            cls.members = {member.name: member for member in archive.getmembers()}
            archive.extractall(cls.dir)
        cls.root = cls.docs = os.path.join(cls.dir, name)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, ignore_errors=True)

    def test_files(self):
        top = f"morvane-{VERSION}-linux-x86_64"
        files = ["bin/morvane", "bin/morvane-plcsim", "man/man1/morvane.1.gz", "man/man1/morvane-plcsim.1.gz",
                 "README.md", "reference.md", "morvane-plcsim.md", "changelog.gz", "INSTALL", "LICENSE", "THIRD-PARTY.md",
                 "LGPL-3.0.txt", "GPL-3.0.txt"]
        files += [f"examples/{name}" for name in ["S7-300.Prf", "S7-400.Prf", "Logo.Prf", "Demo.Prf", "S7-1500.Prf",
                                                   "Morvane.Nagios", "demo.timers", "demo.blocks"]]
        files += ["zabbix/morvane_template.yaml", "zabbix/morvane.sh"]
        found = {name[len(top) + 1:] for name, member in self.members.items() if member.isfile() or member.issym()}
        self.assertEqual(found, set(files) | {"bin/check_morvane"})
        self.assertTrue(all(name == top or name.startswith(top + "/") for name in self.members))
        for name, member in self.members.items():
            with self.subTest(member=name):
                self.assertEqual((member.uid, member.gid), (0, 0))
                if name.startswith(top + "/bin/") and member.isfile():
                    self.assertEqual(member.mode & 0o777, 0o755)

    def test_programs_run(self):
        # As a plugin the program answers --version with LF line ends and UNKNOWN, as plugins do.
        identification = f"{PROGRAM} {VERSION}"
        for name, stdout, code in [("bin/morvane", f"{identification}\r\n".encode(), 0),
                                   ("bin/check_morvane", f"{identification}\n".encode(), 3)]:
            with self.subTest(program=name):
                done = subprocess.run([os.path.join(self.root, name), "--version"], capture_output=True)
                self.assertEqual(done.stdout, stdout)
                self.assertEqual(done.returncode, code)

    def test_install_text(self):
        text = read_text(os.path.join(self.root, "INSTALL"))
        self.assertIn("glibc 2.28", text)
        self.assertIn(f"morvane-{VERSION}-linux-x86_64.tar.gz", text)
        self.assertIn("check_morvane", text)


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
        assert zips == [f"morvane-{VERSION}-win64.zip"], zips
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
        files = ["Custom Sensors/EXEXML/morvane.exe", "Custom Sensors/EXEXML/check_morvane.exe",
                 "Custom Sensors/EXEXML/Morvane.PrtgXml",
                 "Simulator/morvane-plcsim.exe", "INSTALL.txt", "README.md", "reference.md"]
        for name in files:
            with self.subTest(file=name):
                self.assertTrue(os.path.isfile(os.path.join(self.docs, name)), name)
        self.assertIn("THIRD-PARTY.md", read_text(os.path.join(self.docs, "INSTALL.txt")))

    def test_plugin_name_is_a_copy_of_the_program(self):
        with open(os.path.join(self.docs, "Custom Sensors/EXEXML/morvane.exe"), "rb") as f:
            program = f.read()
        with open(os.path.join(self.docs, "Custom Sensors/EXEXML/check_morvane.exe"), "rb") as f:
            self.assertEqual(f.read(), program)


if __name__ == "__main__":
    unittest.main()

"""Runs the real morvane binary the way a monitor does, in a temporary home directory, and the
simulated controller beside it on a loopback address."""

import os
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

SENSOR = os.environ.get("MORVANE_BIN", "morvane")
PLCSIM = os.environ.get("MORVANE_PLCSIM", "morvane-plcsim")
# A command put before the Windows programs (*.exe), e.g. "wine64"; native programs run as they are.
RUNNER = shlex.split(os.environ.get("MORVANE_RUNNER", ""))
# True when the sensor under test is the Windows program.
WINDOWS = SENSOR.lower().endswith(".exe")
MARKERS = {"xml": "Morvane.PrtgXml", "statistic": "Morvane.Statistic", "context": "Morvane.ConText"}


def is_windows_program(program):
    return program.lower().endswith(".exe")


def command(program):
    """The command that starts a program: a Windows program through RUNNER."""
    return (RUNNER if is_windows_program(program) else []) + [program]


def windows_path(path):
    """An absolute POSIX path as a Windows program under Wine sees it: on drive Z:, with "\\"
    between the names."""
    return "Z:" + path.replace("/", "\\")


def sensor_path(path):
    """A path as the sensor shows it in its messages."""
    return windows_path(path) if WINDOWS else path


def crlf(*lines):
    """The bytes of the given lines, each ended with CR LF."""
    return "".join(line + "\r\n" for line in lines).encode()


class Result:
    def __init__(self, stdout, stderr, code, elapsed):
        self.stdout = stdout
        self.stderr = stderr
        self.code = code
        self.elapsed = elapsed

    @property
    def text(self):
        return self.stdout.decode("latin-1")


class Home:
    """A temporary directory that plays the installation's home."""

    def __init__(self, flavour="xml"):
        self.path = tempfile.mkdtemp(prefix="morvane-home-")
        if flavour:
            self.write(MARKERS[flavour], "")

    def close(self):
        shutil.rmtree(self.path, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.path, name)

    def write(self, name, content, mode="w"):
        path = self.file(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content.encode("latin-1") if isinstance(content, str) else content)
        return path

    def read(self, name):
        with open(self.file(name), "rb") as f:
            return f.read()

    def profile(self, name="Plant1.Prf", ip="127.0.0.1", rack="0", slot="2", plc_type="S7-300",
                extra="", timers=()):
        lines = [f"IP-Addr....: {ip}", f"SPS-Rack...: {rack}", f"SPS-Slot...: {slot}",
                 f"SPS-Type...: {plc_type}", "SPS-Profile: Line 4", "Description: Press 4"]
        lines += [line for line in extra.splitlines() if line]
        lines += [f"* T{number}: {description}" for number, description in timers]
        return self.write(name, "\r\n".join(lines) + "\r\n")

    def run(self, *args, env=None, cwd=None, timeout=60):
        return run_sensor(list(args), cwd=cwd or self.path, env=env, timeout=timeout)


def run_sensor(args, cwd, env=None, timeout=60):
    full_env = dict(os.environ)
    full_env.update(env or {})
    started = time.monotonic()
    done = subprocess.run(command(SENSOR) + args, cwd=cwd, env=full_env, capture_output=True,
                          timeout=timeout)
    stderr = done.stderr.decode("latin-1")
    if WINDOWS:
        # Standard error keeps the C runtime's text mode, which ends lines with CR LF on Windows.
        stderr = stderr.replace("\r\n", "\n")
    return Result(done.stdout, stderr, done.returncode, time.monotonic() - started)


def start_sensor(args, cwd):
    """Starts a run without waiting for it (for overlapping runs)."""
    return subprocess.Popen(command(SENSOR) + args, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


def xml_problems(document):
    """What xmllint says about a document; empty when it is well-formed."""
    done = subprocess.run(["xmllint", "--noout", "-"], input=document, capture_output=True)
    return done.stderr.decode() if done.returncode else ""


def stop_process(process):
    """Stops a server started for a test, by its process id, and closes its pipes."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
    process.stdout.close()
    process.stderr.close()


class PlcSim:
    """The simulated controller on a loopback address, stopped by its process id."""

    def __init__(self, address, timers, pdu=None, program=PLCSIM):
        self.address = address
        self.dir = tempfile.mkdtemp(prefix="morvane-plc-")
        self.timers_file = os.path.join(self.dir, "timers.txt")
        with open(self.timers_file, "w") as f:
            for number, word in sorted(timers.items()):
                f.write(f"{number} {word:04X}\n")
        timers_file = windows_path(self.timers_file) if is_windows_program(program) else self.timers_file
        args = command(program) + ["--address", address, "--timers", timers_file, "--seconds", "120"]
        if pdu:
            args += ["--pdu", str(pdu)]
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        ready = self.process.stdout.readline().decode()
        if "listening" not in ready:
            self.stop()
            raise RuntimeError(f"morvane-plcsim did not start: {ready} {self.process.stderr.read().decode()}")

    def stop(self):
        stop_process(self.process)
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class HomeTestCase(unittest.TestCase):
    """A test case with a fresh home directory per test."""

    flavour = "xml"

    def setUp(self):
        self.home = Home(self.flavour)
        self.addCleanup(self.home.close)

    def assertXml(self, result):
        self.assertEqual(xml_problems(result.stdout), "", result.text)


def trace_messages(data):
    """The trace file's lines without their time stamps; each stamp checked on the way."""
    lines = data.decode("latin-1").split("\r\n")
    assert lines[-1] == "", "the trace does not end with CR LF"
    messages = []
    for line in lines[:-1]:
        stamp = line[:9]
        assert stamp[2] == ":" and stamp[5] == ":" and stamp[8] == " " and stamp[:8].replace(":", "").isdigit(), line
        messages.append(line[9:])
    return messages

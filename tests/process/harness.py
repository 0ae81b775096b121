"""Runs the real morvane binary the way a monitor does, in a temporary home directory, and the
simulated controller (or a peer that misbehaves on purpose) beside it on a loopback address."""

import os
import re
import select
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest

SENSOR = os.environ.get("MORVANE_BIN", "morvane")
# The program under the name check_morvane: a link to it, or a copy of the Windows program.
PLUGIN = os.environ.get("MORVANE_PLUGIN", "check_morvane")
PLCSIM = os.environ.get("MORVANE_PLCSIM", "morvane-plcsim")


def program_identification(header=os.environ.get("MORVANE_VERSION_HEADER", "")):
    """The program's name, version and release date from the header the build writes."""
    with open(header) as f:
        values = dict(re.findall(r'(kProgram\w+) = "([^"]*)"', f.read()))
    return values["kProgramName"], values["kProgramVersion"], values["kProgramDate"]


PROGRAM, VERSION, RELEASE_DATE = program_identification()
# The first line of every trace.
TRACE_HEADER = f"ZEL {PROGRAM} Ver {VERSION} / {RELEASE_DATE}"
# A command put before the Windows programs (*.exe), e.g. "wine64"; native programs run as they are.
RUNNER = shlex.split(os.environ.get("MORVANE_RUNNER", ""))
# True when the sensor under test is the Windows program.
WINDOWS = SENSOR.lower().endswith(".exe")
MARKERS = {"xml": "Morvane.PrtgXml", "statistic": "Morvane.Statistic", "context": "Morvane.ConText",
           "nagios": "Morvane.Nagios", "json": "Morvane.Json"}
PEER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "peer", "s7peer.py")

RUN_DEADLINE = 20.0  # the sensor's run deadline, in seconds
# How long a server may take to say it listens; under Wine a start takes seconds.
READY_SECONDS = 30.0

# The loopback addresses each suite connects to, by suite and use. ctest runs the suites at once,
# and the Wine run of a suite beside the native runs of the others (tests/CMakeLists.txt locks
# "addresses.<suite>" for the native and the Wine run of one suite), so no address serves two
# suites. Nothing listens on the "refused" ones.
ADDRESSES = {
    "startup": {"refused": "127.0.0.9"},
    "plc": {"typical": "127.0.0.11", "statistic limit": "127.0.0.12", "logo": "127.0.0.13",
            "read errors": "127.0.0.14", "small pdu": "127.0.0.15", "refused": "127.0.0.16"},
    "windows": {"silent": "127.0.0.20", "windows simulator": "127.0.0.21"},
    "hostile": {"silent": "127.0.0.50", "close": "127.0.0.51", "reset": "127.0.0.52", "garbage": "127.0.0.53",
                "garbage-trap": "127.0.0.54", "drip": "127.0.0.55", "drip-logo": "127.0.0.56",
                "trap-read": "127.0.0.57", "trap-disconnect": "127.0.0.58", "pdu19": "127.0.0.59",
                "negotiate-short": "127.0.0.60", "oversized-4000": "127.0.0.64", "leading-zeros": "127.0.0.65",
                "oversized-65535": "127.0.0.66", "item-error": "127.0.0.67", "bad-clock": "127.0.0.68"},
    "cli": {"S7-300.Prf": "127.0.0.61", "S7-400.Prf": "127.0.0.62", "Logo.Prf": "127.0.0.63"},
    "bad_files": {"controller": "127.0.0.69"},
    "nagios": {"controller": "127.0.0.70", "refused": "127.0.0.71", "silent": "127.0.0.105"},
    # "localhost" names 127.0.0.1, so the host-name cases serve their controller there.
    "profiles": {"localhost": "127.0.0.1", "controller": "127.0.0.72"},
    "json": {"controller": "127.0.0.73", "refused": "127.0.0.74", "drip": "127.0.0.104"},
    "plugin": {"controller": "127.0.0.75", "refused": "127.0.0.76", "silent": "127.0.0.77", "listener": "127.0.0.78",
               "drip": "127.0.0.79"},
    # PostgreSQL, the Zabbix server and the API listen on "services".
    "zabbix": {"controller": "127.0.0.106", "refused": "127.0.0.107", "services": "127.0.0.108"},
    "refusals": {"simulator": "127.0.0.80", "without timers": "127.0.0.81", "peer": "127.0.0.82",
                 "named peer": "127.0.0.83", "item error": "127.0.0.84", "protected": "127.0.0.85",
                 "slot-dr": "127.0.0.86", "tsap-dr": "127.0.0.87", "slot-reset": "127.0.0.88",
                 "refused": "127.0.0.89", "access denied": "127.0.0.90"},
    "probe": {"good": "127.0.0.91", "refused": "127.0.0.92", "wrong slot": "127.0.0.93", "right slot": "127.0.0.94",
              "wrong tsap": "127.0.0.95", "without timers": "127.0.0.96", "protected": "127.0.0.97",
              "access denied": "127.0.0.98", "silent": "127.0.0.99", "no answer": "127.0.0.100",
              "garbage trap": "127.0.0.101", "trap read": "127.0.0.102", "drip": "127.0.0.103",
              "close": "127.0.0.110", "reset": "127.0.0.111", "time bases": "127.0.0.112",
              "invalid word": "127.0.0.113", "web server": "127.0.0.114"},
    "items": {"s7-1500": "127.0.0.120", "s7-300": "127.0.0.121", "pdu 240": "127.0.0.122", "pdu 480": "127.0.0.123",
              "protected": "127.0.0.124", "optimized": "127.0.0.125", "password": "127.0.0.126",
              "short-item": "127.0.0.127"},
}
_all_addresses = [address for suite in ADDRESSES.values() for address in suite.values()]
assert len(set(_all_addresses)) == len(_all_addresses), "an address is in the table twice"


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


def startup_document(message):
    """The XML document of a run that a start-up error ends."""
    return crlf("<Prtg>", "", "<Error>1</Error>", f"<Text>{message}</Text>", "", "</Prtg>")


class Result:
    def __init__(self, stdout, stderr, code, elapsed, pauses=None):
        self.stdout = stdout
        self.stderr = stderr
        self.code = code
        self.elapsed = elapsed
        # The run's pauses in milliseconds, in their order, as the program noted them.
        self.pauses = pauses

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


def run_sensor(args, cwd, env=None, timeout=60, program=SENSOR):
    """Runs the program once to its end; the result holds its pauses, which the program notes in
    the file that MORVANE_PAUSE_LOG names."""
    with tempfile.TemporaryDirectory(prefix="morvane-pauses-") as notes:
        log = os.path.join(notes, "pauses")
        full_env = dict(os.environ)
        full_env["MORVANE_PAUSE_LOG"] = windows_path(log) if is_windows_program(program) else log
        full_env.update(env or {})
        started = time.monotonic()
        done = subprocess.run(command(program) + args, cwd=cwd, env=full_env, capture_output=True,
                              timeout=timeout)
        elapsed = time.monotonic() - started
        pauses = []
        if os.path.exists(log):
            with open(log) as f:
                pauses = [int(line) for line in f.read().split()]
    stderr = done.stderr.decode("latin-1")
    if WINDOWS:
        # Standard error keeps the C runtime's text mode, which ends lines with CR LF on Windows.
        stderr = stderr.replace("\r\n", "\n")
    return Result(done.stdout, stderr, done.returncode, elapsed, pauses)


def start_sensor(args, cwd):
    """Starts a run without waiting for it (for overlapping runs)."""
    return subprocess.Popen(command(SENSOR) + args, cwd=cwd, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


def wait_for_trace(home, text, seconds):
    """Waits until the trace file in `home` holds `text`; false when it does not within `seconds`."""
    ends = time.monotonic() + seconds
    while not (os.path.exists(home.file("Profiler.Trc")) and text in home.read("Profiler.Trc")):
        if time.monotonic() > ends:
            return False
        time.sleep(0.02)
    return True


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


def read_pipe(pipe, seconds, line=False):
    """What a pipe gives within `seconds`: up to its end, or with `line`, up to the first line end.
    Never waits longer, even when a program left behind keeps the pipe open."""
    descriptor = pipe.fileno()
    data = b""
    ends = time.monotonic() + seconds
    while not (line and data.endswith(b"\n")):
        left = ends - time.monotonic()
        if left <= 0 or not select.select([descriptor], [], [], left)[0]:
            break
        chunk = os.read(descriptor, 1 if line else 4096)
        if not chunk:
            break
        data += chunk
    return data.decode("latin-1")


class Server:
    """A server for a test on a loopback address: started, waited for until it says it listens,
    and stopped by its process id."""

    def __init__(self, args, name):
        self.process = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        ready = read_pipe(self.process.stdout, READY_SECONDS, line=True)
        self.ready = ready
        if "listening" not in ready:
            if self.process.poll() is None:
                self.process.kill()
            problem = read_pipe(self.process.stderr, 5)
            self.stop()
            raise RuntimeError(f"{name} did not say it listens within {READY_SECONDS:.0f} s: {ready!r} {problem}")

    def stop(self):
        stop_process(self.process)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()


class PlcSim(Server):
    """The simulated controller serving `timers` (number: word; None for no timers file) and
    `blocks` (data block number: its bytes), with further `options` of its command line. It serves
    for `seconds` at most, so that one a test leaves behind ends by itself; a suite whose setup alone
    may take longer on a busy machine gives its own bound."""

    def __init__(self, address, timers, pdu=None, program=PLCSIM, options=(), blocks=None, seconds=120):
        self.dir = tempfile.mkdtemp(prefix="morvane-plc-")
        args = command(program) + ["--address", address, "--seconds", str(seconds), *options]
        if timers is not None:
            args += ["--timers", self.served_file(program, "timers.txt",
                                                  [f"{number} {word:04X}" for number, word in sorted(timers.items())])]
        if blocks:
            args += ["--blocks", self.served_file(program, "blocks.txt",
                                                  [f"DB{number} {data.hex()}" for number, data in sorted(blocks.items())])]
        if pdu:
            args += ["--pdu", str(pdu)]
        try:
            super().__init__(args, f"morvane-plcsim on {address}")
        except BaseException:
            shutil.rmtree(self.dir, ignore_errors=True)
            raise

    def served_file(self, program, name, lines):
        """Writes what the simulator serves into a file of its folder; its path as `program` reads it."""
        path = os.path.join(self.dir, name)
        with open(path, "w") as f:
            f.writelines(line + "\n" for line in lines)
        return windows_path(path) if is_windows_program(program) else path

    def stop(self):
        super().stop()
        shutil.rmtree(self.dir, ignore_errors=True)


class Peer(Server):
    """tests/peer/s7peer.py playing one of its cases, with further `options` of its command line."""

    def __init__(self, address, case, options=()):
        super().__init__([sys.executable, PEER, "--address", address, "--case", case, "--seconds", "120", *options],
                         f"s7peer ({case}) on {address}")


class Listener:
    """A TCP listener on port 102 of `address` that accepts nothing by itself: a connection that a
    run attempts waits in its backlog, where connected() finds it."""

    def __init__(self, address):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.socket.bind((address, 102))
        self.socket.listen(16)

    def connected(self):
        """Whether a connection came since the last call; each one found is closed."""
        found = False
        while select.select([self.socket], [], [], 0)[0]:
            connection, _ = self.socket.accept()
            connection.close()
            found = True
        return found

    def close(self):
        self.socket.close()


class ServedTestCase(unittest.TestCase):
    """A test case with one simulated controller for the whole class: on the address `controller`,
    serving `words` (number: word)."""

    controller = None
    words = {}

    @classmethod
    def setUpClass(cls):
        cls.plc = PlcSim(cls.controller, cls.words)

    @classmethod
    def tearDownClass(cls):
        cls.plc.stop()


class HomeTestCase(unittest.TestCase):
    """A test case with a fresh home directory per test."""

    flavour = "xml"

    def setUp(self):
        self.home = self.new_home(self.flavour)

    def new_home(self, flavour):
        """Another home directory, in `flavour`, removed after the test."""
        home = Home(flavour)
        self.addCleanup(home.close)
        return home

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

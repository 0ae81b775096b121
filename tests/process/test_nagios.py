"""The plugin flavour (Morvane.Nagios): whole results and exit codes for each state against the
simulated controller, and the same runs checked by a real Nagios 4."""

import os
import shlex
import shutil
import subprocess
import tempfile
import time
import unittest

from harness import (ADDRESSES, PLUGIN, SENSOR, WINDOWS, Home, Peer, PlcSim, ServedTestCase, command, sensor_path,
                     trace_messages)

# A simulated controller, an address where nothing listens, and a peer that never answers the
# connection request.
CONTROLLER = ADDRESSES["nagios"]["controller"]
REFUSING = ADDRESSES["nagios"]["refused"]
SILENT = ADDRESSES["nagios"]["silent"]

# One timer of every format, and names with blanks, quotes and "=".
PRESS_TIMERS = [
    (10, "Conveyor delay;Sec", 0x2150),       # 150 x 1 s
    (11, "Press hold;mSec", 0x0275),          # 275 x 10 ms
    (12, "Oven cycle;Min", 0x3180),           # 180 x 10 s = 30 min
    (13, "Dosing;mMin", 0x1450),              # 45 s = 750 thousandths of a minute
    (14, "Raw status;Int", 0x2999),
    (15, "Counter preset;Bcd", 0x0120),
    (16, "Operator's key=2;s;Sec", 0x2090),   # unit "s", format Sec: 90
    (17, "Two  blanks", 0x1005),              # no unit, milliseconds: 500
]
# Timer 21 holds no time value.
WORDS = {**{number: word for number, _, word in PRESS_TIMERS}, 20: 0x2007, 21: 0x0A12}
DESCRIPTIONS = [(number, description) for number, description, _ in PRESS_TIMERS] + [
    (20, "Fill;Sec"), (21, "Drain;Sec")]

OK_STATUS = ("S7 TIMERS OK: (SPS) Press 4: Timer-Values,Strt=10,No=8"
             "|'T10: Conveyor delay'=150s 'T11: Press hold'=2750ms 'T12: Oven cycle'=30 'T13: Dosing'=750"
             " 'T14: Raw status'=10649 'T15: Counter preset'=120 'T16: Operator''s key_2'=90s"
             " 'T17: Two  blanks'=500ms")
OK_LONG = ["T10: Conveyor delay = 150 Sec", "T11: Press hold = 2750 mSec", "T12: Oven cycle = 30 Min",
           "T13: Dosing = 750 mMin", "T14: Raw status = 10649 Int", "T15: Counter preset = 120 Bcd",
           "T16: Operator's key=2 = 90 s", "T17: Two  blanks = 500"]
WARNING_STATUS = "S7 TIMERS WARNING: T21: invalid timer word 0A12|'T20: Fill'=7s"
REFUSED_STATUS = "S7 TIMERS CRITICAL: Unit Connection: SPS TCP : Connection refused"
# An option the plugin does not know, and the run deadline of -t 3 passing while a silent
# controller is being reached.
UNKNOWN_OPTION_STATUS = ('S7 TIMERS UNKNOWN: "-H" is no option: the plugin takes -w, -c, -t '
                         '(--warning, --critical, --timeout)')
TIMEOUT_STATUS = "S7 TIMERS CRITICAL: Error 1009: Run deadline of 3 s passed during connection"


def lf(*lines):
    """The bytes of the given lines, each ended with LF."""
    return "".join(line + "\n" for line in lines).encode()


class NagiosHome(Home):
    """A home directory marked for the plugin flavour, with a profile for each controller."""

    def __init__(self):
        super().__init__("nagios")
        self.profile(ip=CONTROLLER, timers=DESCRIPTIONS)
        self.profile(name="Dead.Prf", ip=REFUSING)
        self.profile(name="Silent.Prf", ip=SILENT, timers=DESCRIPTIONS)


class EachState(ServedTestCase):
    """A run for each state: its whole output, its exit code, nothing on standard error unless a
    failure ended it, and no closing pause."""

    controller = CONTROLLER
    words = WORDS

    def setUp(self):
        self.home = NagiosHome()
        self.addCleanup(self.home.close)

    def assertRun(self, args, stdout, code, stderr=""):
        result = self.home.run(*args)
        self.assertEqual(result.stdout, stdout)
        self.assertEqual(result.code, code)
        self.assertEqual(result.stderr, stderr)
        return result

    def test_ok_with_every_format(self):
        result = self.assertRun(["Plant1.Prf", "Strt=10,No=8"], lf(OK_STATUS, *OK_LONG), 0)
        self.assertEqual(result.pauses, [], "no closing pause")

    def test_warning_for_an_invalid_timer_word(self):
        self.assertRun(["Plant1.Prf", "Strt=20,No=2"], lf(WARNING_STATUS, "T20: Fill = 7 Sec"), 1)

    def test_critical_when_nothing_listens(self):
        result = self.assertRun(["Dead.Prf", "Strt=10,No=8"], lf(REFUSED_STATUS), 2)
        self.assertEqual(result.pauses, [2000], "the retry after 2 s, but no closing pause")

    def test_critical_when_the_timer_read_fails(self):
        # Timer 18 is not in the controller.
        self.assertRun(["Plant1.Prf", "Strt=16,No=4"],
                       lf("S7 TIMERS CRITICAL: T-Read: SPS CPU : Item not available"), 2)

    def test_unknown_for_start_up_errors(self):
        missing = sensor_path(self.home.file("Gone.Prf"))
        self.assertRun(["Gone.Prf"], lf(f"S7 TIMERS UNKNOWN: Error 1006: Profile {missing} missing..."), 3)
        self.home.profile(name="NoRack.Prf", rack="")
        self.assertRun(["NoRack.Prf"], lf("S7 TIMERS UNKNOWN: Error 1007: Profile Parameters invalid..."), 3)

    def test_unknown_for_a_number_that_does_not_convert(self):
        message = '"x" is not a valid integer (,No=)'
        self.assertRun(["Plant1.Prf", "Strt=10,No=x"], lf(f"S7 TIMERS UNKNOWN: {message}"), 3,
                       stderr=f"morvane: {message}\n")
        message = '"0 " is not a valid integer (SPS-Rack)'
        self.home.profile(name="Blank.Prf", ip=CONTROLLER, rack="0 ")
        self.assertRun(["Blank.Prf"], lf(f"S7 TIMERS UNKNOWN: {message}"), 3, stderr=f"morvane: {message}\n")

    def test_unknown_for_an_option_it_does_not_know(self):
        self.assertRun(["Plant1.Prf", "Strt=10,No=8", "-H", "127.0.0.212"], lf(UNKNOWN_OPTION_STATUS), 3)
        self.assertRun(["Plant1.Prf", "Strt=10,No=8", "-c", "1,5"],
                       lf('S7 TIMERS UNKNOWN: -c "1,5" holds more than one range for all timers'), 3)
        self.assertRun(["Plant1.Prf", "Strt=20,No=2", "-c", "T10=1"],
                       lf('S7 TIMERS UNKNOWN: -c "T10=1" names T10, but the run reads T20 to T21'), 3)

    def test_critical_when_the_deadline_passes_while_the_controller_is_reached(self):
        with Peer(SILENT, "silent"):
            result = self.assertRun(["Silent.Prf", "Strt=10,No=8", "-t", "3"], lf(TIMEOUT_STATUS), 2)
            self.assertGreaterEqual(result.elapsed, 2.5)
            self.assertRun(["Silent.Prf", "Strt=10,No=8", "-t", "3:unknown"],
                           lf(TIMEOUT_STATUS.replace("CRITICAL", "UNKNOWN")), 3)

    def test_unknown_when_the_trace_cannot_be_created(self):
        os.mkdir(self.home.file("Profiler.Trc"))
        result = self.assertRun(["Plant1.Prf", "Strt=10,No=8", "Profiler.Prf"],
                                lf("S7 TIMERS UNKNOWN: * Trace-File failed..."), 3)
        self.assertEqual(result.pauses, [], "no pause")

    def test_trace_as_in_the_other_flavours(self):
        xml = Home("xml")
        self.addCleanup(xml.close)
        xml.profile(ip=CONTROLLER, timers=DESCRIPTIONS)
        traces = []
        for home in (self.home, xml):
            home.run("Plant1.Prf", "Strt=10,No=8,Trace", "Profiler.Prf")
            traces.append([m for m in trace_messages(home.read("Profiler.Trc")) if not m.startswith("PDU Date/Time")])
        self.assertEqual(traces[0], traces[1])
        self.assertIn("->2150", traces[0])

    def test_second_marker_gives_error_1005_as_unknown(self):
        self.home.write("Morvane.Statistic", "")
        self.assertRun(["Plant1.Prf"], lf(
            f"S7 TIMERS UNKNOWN: Error 1005: More than one installation marker in {sensor_path(self.home.path)}: "
            "Morvane.Statistic, Morvane.Nagios"), 3)


NAGIOS = shutil.which("nagios4") or shutil.which("nagios4", path="/usr/sbin")

# A main configuration of Nagios 4 that keeps everything in one directory: no web interface, no
# state kept between runs, external commands through a named pipe, status written every second.
# Nagios drops its privileges to nagios_user and nagios_group when started as root; naming root
# keeps them (CI runs as root), and as another user it runs as that user.
NAGIOS_CFG = """\
cfg_file={dir}/objects.cfg
log_file={dir}/nagios.log
object_cache_file={dir}/objects.cache
precached_object_file={dir}/objects.precache
status_file={dir}/status.dat
status_update_interval=1
temp_file={dir}/nagios.tmp
temp_path={dir}
lock_file={dir}/nagios.lock
check_result_path={dir}/checkresults
check_result_reaper_frequency=1
check_external_commands=1
command_file={dir}/nagios.cmd
query_socket={dir}/nagios.qh
retain_state_information=0
state_retention_file={dir}/retention.dat
use_syslog=0
nagios_user={user}
nagios_group={group}
"""

NAGIOS_OBJECTS = """\
define timeperiod {{
  timeperiod_name always
  alias           always
  sunday          00:00-24:00
  monday          00:00-24:00
  tuesday         00:00-24:00
  wednesday       00:00-24:00
  thursday        00:00-24:00
  friday          00:00-24:00
  saturday        00:00-24:00
}}
define command {{
  command_name morvane_in_home
  command_line /usr/bin/env -C '$ARG1$' {sensor} $ARG2$
}}
define command {{
  command_name check_morvane
  command_line {plugin} $ARG1$
}}
define command {{
  command_name notify_nobody
  command_line /bin/true
}}
define contact {{
  contact_name                  nobody
  host_notifications_enabled    0
  service_notifications_enabled 0
  host_notification_period      always
  service_notification_period   always
  host_notification_options     n
  service_notification_options  n
  host_notification_commands    notify_nobody
  service_notification_commands notify_nobody
}}
define host {{
  host_name             press
  address               {address}
  max_check_attempts    1
  check_period          always
  active_checks_enabled 0
  contacts              nobody
  notification_period   always
  notifications_enabled 0
}}
"""

NAGIOS_SERVICE = """\
define service {{
  host_name             press
  service_description   {name}
  check_command         {check}
  max_check_attempts    1
  check_interval        600
  retry_interval        600
  check_period          always
  contacts              nobody
  notification_period   always
  notifications_enabled 0
}}
"""

# The services and what Nagios must make of their checks: state, plugin output, long output and
# performance data.
SERVICES = {
    "S7 timers": ("Plant1.Prf Strt=10,No=8", 0, OK_STATUS.split("|")[0], OK_LONG, OK_STATUS.split("|")[1]),
    "S7 drain": ("Plant1.Prf Strt=20,No=2", 1, WARNING_STATUS.split("|")[0], ["T20: Fill = 7 Sec"], "'T20: Fill'=7s"),
    "S7 dead": ("Dead.Prf Strt=10,No=8", 2, REFUSED_STATUS, [], ""),
    "S7 gone": ("Gone.Prf", 3, "S7 TIMERS UNKNOWN: Error 1006: Profile {missing} missing...", [], ""),
}

# Services that call check_morvane with the profile's path: the limits' states, a "|" in a name, an option
# it refuses, and a network timeout.
PLUGIN_SERVICES = {
    "S7 limits warning": ("{home}/Plant1.Prf Strt=10,No=3 -w 1000", 1,
                          "S7 TIMERS WARNING: T11: Press hold = 2750 mSec (warning 1000)",
                          OK_LONG[:3], "'T10: Conveyor delay'=150s;1000 'T11: Press hold'=2750ms;1000"
                          " 'T12: Oven cycle'=30;1000"),
    "S7 limits critical": ("{home}/Plant1.Prf Strt=10,No=3 -w 1000 -c T10=100", 2,
                           "S7 TIMERS CRITICAL: T10: Conveyor delay = 150 Sec (critical 100); "
                           "T11: Press hold = 2750 mSec (warning 1000)",
                           OK_LONG[:3], "'T10: Conveyor delay'=150s;1000;100 'T11: Press hold'=2750ms;1000"
                           " 'T12: Oven cycle'=30;1000"),
    "S7 pipe": ("{home}/Pipe.Prf Strt=10,No=1", 0, "S7 TIMERS OK: (SPS) Press / 4: Timer-Values,Strt=10,No=1",
                ["T10: In/Out = 150 Sec"], "'T10: In/Out'=150s"),
    "S7 refused option": ("{home}/Plant1.Prf Strt=10,No=3 -H 127.0.0.212", 3, UNKNOWN_OPTION_STATUS, [], ""),
    "S7 network timeout": ("{home}/Silent.Prf Strt=10,No=3 -t 3", 2, TIMEOUT_STATUS, [], ""),
}

# A home with a second marker, run as morvane in it.
MARKERS_SERVICE = ("S7 markers", 3, "S7 TIMERS UNKNOWN: Error 1005: More than one installation marker in {home}: "
                   "Morvane.Statistic, Morvane.Nagios")


def unescape_long_output(value):
    """The long output as the plugin wrote it: in status.dat Nagios writes its line ends as \\n and
    its backslashes as \\\\."""
    out = []
    i = 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value):
            out.append("\n" if value[i + 1] == "n" else value[i + 1])
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def service_status(path):
    """The servicestatus blocks of a status.dat, by service description."""
    services = {}
    block = None
    with open(path, encoding="latin-1") as f:
        for line in f:
            line = line.rstrip("\n")
            if line == "servicestatus {":
                block = {}
            elif block is not None and line.strip() == "}":
                services[block.get("service_description")] = block
                block = None
            elif block is not None and "=" in line:
                key, value = line.strip().split("=", 1)
                block[key] = unescape_long_output(value) if key == "long_plugin_output" else value
    return services


def sensor_command(program=SENSOR):
    """The sensor's command in a Nagios command line: a Windows program through Wine, with the
    variables Wine needs, which Nagios does not pass to its checks."""
    words = command(program)
    if WINDOWS:
        words = [f"{name}={os.environ[name]}" for name in ("WINEPREFIX", "WINEDEBUG") if name in os.environ] + words
    return " ".join(shlex.quote(word) for word in words)


@unittest.skipUnless(NAGIOS, "Nagios 4 is not installed (apt-get install nagios4-core; scripts/test does as root)")
class RealNagios(unittest.TestCase):
    """A real Nagios 4 runs the sensor as a plugin: one service per state, each check forced
    through the external command pipe, and Nagios's own view of the results read back from its
    status.dat."""

    def setUp(self):
        self.plc = PlcSim(CONTROLLER, WORDS)
        self.addCleanup(self.plc.stop)
        self.silent = Peer(SILENT, "silent")
        self.addCleanup(self.silent.stop)
        self.home = NagiosHome()
        self.addCleanup(self.home.close)
        self.dir = tempfile.mkdtemp(prefix="morvane-nagios-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        os.mkdir(os.path.join(self.dir, "checkresults"))

        user = subprocess.run(["id", "-un"], capture_output=True, text=True, check=True).stdout.strip()
        group = subprocess.run(["id", "-gn"], capture_output=True, text=True, check=True).stdout.strip()
        with open(os.path.join(self.dir, "nagios.cfg"), "w") as f:
            f.write(NAGIOS_CFG.format(dir=self.dir, user=user, group=group))
        # A home with a second marker beside the plugin's, and a profile with "|" in its texts.
        self.marked = Home("nagios")
        self.addCleanup(self.marked.close)
        self.marked.write("Morvane.Statistic", "")
        self.marked.profile(ip=CONTROLLER)
        self.home.write("Pipe.Prf", f"IP-Addr....: {CONTROLLER}\r\nSPS-Rack...: 0\r\nSPS-Slot...: 2\r\n"
                                    "Description: Press | 4\r\n* T10: In|Out;Sec\r\n")
        home = sensor_path(self.home.path).replace("\\", "/") if WINDOWS else self.home.path
        with open(os.path.join(self.dir, "objects.cfg"), "w") as f:
            f.write(NAGIOS_OBJECTS.format(sensor=sensor_command(), plugin=sensor_command(PLUGIN), address=CONTROLLER))
            for name, (parameters, *_) in SERVICES.items():
                f.write(NAGIOS_SERVICE.format(name=name, check=f"morvane_in_home!{self.home.path}!{parameters}"))
            for name, (parameters, *_) in PLUGIN_SERVICES.items():
                f.write(NAGIOS_SERVICE.format(name=name, check="check_morvane!" + parameters.format(home=home)))
            f.write(NAGIOS_SERVICE.format(name=MARKERS_SERVICE[0], check=f"morvane_in_home!{self.marked.path}!Plant1.Prf"))

    def nagios_log(self):
        """The end of Nagios's log, to show with a failure."""
        path = os.path.join(self.dir, "nagios.log")
        if not os.path.exists(path):
            return "(no nagios.log)"
        with open(path, encoding="latin-1") as f:
            return f.read()[-3000:]

    def test_nagios_reads_each_state(self):
        config = os.path.join(self.dir, "nagios.cfg")
        verify = subprocess.run([NAGIOS, "-v", config], capture_output=True, text=True, timeout=60)
        self.assertEqual(verify.returncode, 0, verify.stdout + verify.stderr)

        nagios = subprocess.Popen([NAGIOS, config], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop_nagios, nagios)
        pipe = os.path.join(self.dir, "nagios.cmd")
        commands = self.open_command_pipe(nagios, pipe)
        now = int(time.time())
        with os.fdopen(commands, "w") as f:
            for name in self.expected():
                f.write(f"[{now}] SCHEDULE_FORCED_SVC_CHECK;press;{name};{now}\n")

        # Each check takes a second or two (the refused one retries after 2 s); Nagios picks up
        # results and writes its status every second.
        status_file = os.path.join(self.dir, "status.dat")
        ends = time.monotonic() + 90
        services = {}
        while time.monotonic() < ends and nagios.poll() is None:
            if os.path.exists(status_file):
                services = service_status(status_file)
                if all(services.get(name, {}).get("has_been_checked") == "1" for name in self.expected()):
                    break
            time.sleep(0.2)
        if nagios.poll() is not None:
            self.fail("Nagios ended early:\n" + self.nagios_log())
        self.stop_nagios(nagios)
        log = self.nagios_log()

        for name, (state, output, long_output, perfdata) in self.expected().items():
            with self.subTest(service=name):
                self.assertIn(name, services, log)
                status = services[name]
                self.assertEqual(status["has_been_checked"], "1", log)
                self.assertEqual(status["current_state"], str(state))
                # Nagios keeps ";" out of the plugin output, its own field separator, and shows ":".
                self.assertEqual(status["plugin_output"], output.replace(";", ":"))
                self.assertEqual(status["long_plugin_output"], "\n".join(long_output))
                self.assertEqual(status["performance_data"], perfdata)

    def expected(self):
        """What Nagios must show for each service: state, plugin output, long output, performance data."""
        missing = sensor_path(self.home.file("Gone.Prf"))
        expected = {name: (state, output.format(missing=missing), long_output, perfdata)
                    for name, (_, state, output, long_output, perfdata) in SERVICES.items()}
        expected.update({name: (state, output, long_output, perfdata)
                         for name, (_, state, output, long_output, perfdata) in PLUGIN_SERVICES.items()})
        name, state, output = MARKERS_SERVICE
        expected[name] = (state, output.format(home=sensor_path(self.marked.path)), [], "")
        return expected

    def open_command_pipe(self, nagios, pipe):
        """Opens Nagios's external command pipe for writing once Nagios reads it."""
        ends = time.monotonic() + 30
        while True:
            if nagios.poll() is not None:
                self.fail("Nagios ended early:\n" + self.nagios_log())
            try:
                return os.open(pipe, os.O_WRONLY | os.O_NONBLOCK)
            except OSError:  # no pipe yet, or no reader on it yet
                if time.monotonic() > ends:
                    self.fail("Nagios opened no command pipe within 30 s:\n" + self.nagios_log())
                time.sleep(0.1)

    @staticmethod
    def stop_nagios(nagios):
        """Stops Nagios by its process id: SIGTERM, which it answers by shutting down."""
        if nagios.poll() is None:
            nagios.terminate()
            try:
                nagios.wait(timeout=20)
            except subprocess.TimeoutExpired:
                nagios.kill()
                nagios.wait()


def load_tests(loader, tests, pattern):
    """Every case here but those under a real Nagios 4: test_nagios4 runs them as a suite of its own,
    which ctest counts as skipped where Nagios 4 is not installed."""
    return unittest.TestSuite(group for group in tests
                              if not any(isinstance(test, RealNagios) for test in group))


if __name__ == "__main__":
    unittest.main()

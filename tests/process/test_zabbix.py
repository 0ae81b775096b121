"""A real Zabbix 6.0 server (Debian's zabbix-server-pgsql) with PostgreSQL and the frontend's API,
all on loopback and in a private folder, imports the template integrations/zabbix/
morvane_template.yaml, links it to one host per state and runs integrations/zabbix/morvane.sh
with the real program against the simulated controller. What Zabbix made of the runs is read back
through its API: the discovered items and their values, the state, the triggers in problem, and the
items after a failed run.

Run as a script: it ends with exit code 77 (a skip for ctest) when the Zabbix packages are missing."""

import glob
import gzip
import json
import os
import pwd
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.request

from harness import ADDRESSES, PLCSIM, SENSOR, PlcSim

CONTROLLER = ADDRESSES["zabbix"]["controller"]
REFUSING = ADDRESSES["zabbix"]["refused"]
# PostgreSQL, the Zabbix server's trapper and PHP's server listen here, on ports of their own.
SERVICES = ADDRESSES["zabbix"]["services"]
POSTGRES_PORT = 25432
TRAPPER_PORT = 20051
API_PORT = 28080

SOURCE = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
TEMPLATE = os.path.join(SOURCE, "integrations", "zabbix", "morvane_template.yaml")
SCRIPT = os.path.join(SOURCE, "integrations", "zabbix", "morvane.sh")
DEMO_PROFILE = os.path.join(SOURCE, "examples", "Demo.Prf")
DEMO_TIMERS = os.path.join(SOURCE, "examples", "demo.timers")

ZABBIX_SERVER = "/usr/sbin/zabbix_server"
SCHEMA = "/usr/share/zabbix-server-pgsql"
FRONTEND = "/usr/share/zabbix"
PHP = shutil.which("php8.2") or shutil.which("php")
POSTGRES_BIN = (sorted(glob.glob("/usr/lib/postgresql/*/bin/postgres")) or [""])[-1].rsplit("/", 1)[0]

# The user and password of the Zabbix database in data.sql: settings of this test only.
API_USER, API_PASSWORD = "Admin", "zabbix"
# Everything Zabbix does here is waited for by polling, within this bound overall.
READY_SECONDS = float(os.environ.get("MORVANE_ZABBIX_SECONDS", 240))
# The bound ctest sets on the whole suite (TIMEOUT in tests/CMakeLists.txt).
SUITE_SECONDS = 900


def missing_packages():
    """The Debian packages this test needs that are not installed."""
    missing = []
    if not os.path.exists(ZABBIX_SERVER) or not os.path.exists(os.path.join(SCHEMA, "schema.sql.gz")):
        missing.append("zabbix-server-pgsql")
    if not os.path.exists(os.path.join(FRONTEND, "api_jsonrpc.php")):
        missing.append("zabbix-frontend-php")
    if not PHP:
        missing.append("php8.2-cli")
    elif "pgsql" not in subprocess.run([PHP, "-m"], capture_output=True, text=True).stdout.split():
        missing.append("php8.2-pgsql")
    if not POSTGRES_BIN:
        missing.append("postgresql")
    if not shutil.which("unshare"):
        missing.append("util-linux")
    return missing


def parse_timers(path):
    """The timer words of a timers file of morvane-plcsim, by number."""
    words = {}
    with open(path) as f:
        for line in f:
            fields = line.split("#", 1)[0].split()
            if len(fields) < 2:
                continue
            first, _, last = fields[0].partition("-")
            for number in range(int(first), int(last or first) + 1):
                words[number] = int(fields[1], 16)
    return words


# The demo controller's timers, and two of another part of it: T40 holds no time value.
WORDS = {**parse_timers(DEMO_TIMERS), 40: 0x0A12, 41: 0x2007}

# What Zabbix must show of the demo controller's timers: item name, value and unit, times in seconds.
DEMO_ITEMS = {
    "morvane.channel[T10]": ("T10: Conveyor delay", 45, "s"),
    "morvane.channel[T11]": ("T11: Press hold", 2.75, "s"),      # 2750 mSec
    "morvane.channel[T12]": ("T12: Oven cycle", 1800, "s"),      # 30 Min
    "morvane.channel[T13]": ("T13: Dosing", 45, "s"),            # 750 mMin
    "morvane.channel[T14]": ("T14: Raw status", 10649, ""),      # Int
    "morvane.channel[T15]": ("T15: Counter preset", 120, ""),    # Bcd
    "morvane.channel[T16]": ("T16: Cooling fan run-on", 90, "s"),
    "morvane.channel[T17]": ("T17: Reject gate", 0, "s"),
}

# The hosts, one per state: profile, parameters, then the state, the text and the trigger in problem.
HOSTS = {
    "press-ok": ("Demo.Prf", "Strt=10,No=8", 0, "(SPS) Demo press line: Timer-Values,Strt=10,No=8", None),
    "press-warning": ("Drain.Prf", "Strt=40,No=2", 1, "T40: invalid timer word 0A12", "S7 timers WARNING"),
    "press-critical": ("Dead.Prf", "Strt=10,No=8", 2, "Unit Connection: SPS TCP : Connection refused",
                       "S7 timers CRITICAL"),
    "press-unknown": ("NoRack.Prf", "Strt=10,No=8", 3, "Error 1007: Profile Parameters invalid...",
                      "S7 timers UNKNOWN"),
    # The demo controller as well, until its profile is made to fail.
    "press-failing": ("Demo.Prf", "Strt=10,No=8", 0, "(SPS) Demo press line: Timer-Values,Strt=10,No=8", None),
}
TRIGGERS = {1: "Morvane: S7 timers WARNING", 2: "Morvane: S7 timers CRITICAL", 3: "Morvane: S7 timers UNKNOWN"}

SERVER_CONF = """\
ListenIP={services}
ListenPort={trapper}
LogFile={dir}/zabbix_server.log
LogFileSize=0
PidFile={dir}/zabbix_server.pid
SocketDir={dir}
TmpDir={dir}
DBHost={services}
DBPort={postgres}
DBName=zabbix
DBUser=zabbix
ExternalScripts={dir}/externalscripts
AlertScriptsPath={dir}
Timeout=30
CacheUpdateFrequency=1
HousekeepingFrequency=0
StartPollers=2
StartPollersUnreachable=1
StartPreprocessors=2
StartLLDProcessors=1
StartTrappers=1
StartDiscoverers=0
StartHTTPPollers=0
StartPingers=0
StartTimers=1
StartEscalators=1
StartAlerters=1
StartDBSyncers=1
StartReportWriters=0
StartODBCPollers=0
"""

FRONTEND_CONF = """\
<?php
$DB['TYPE'] = 'POSTGRESQL';
$DB['SERVER'] = '{services}';
$DB['PORT'] = '{postgres}';
$DB['DATABASE'] = 'zabbix';
$DB['USER'] = 'zabbix';
$DB['PASSWORD'] = '';
$DB['SCHEMA'] = '';
$DB['ENCRYPTION'] = false;
$DB['KEY_FILE'] = '';
$DB['CERT_FILE'] = '';
$DB['CA_FILE'] = '';
$DB['VERIFY_HOST'] = false;
$DB['CIPHER_LIST'] = '';
$DB['VAULT_URL'] = '';
$DB['VAULT_DB_PATH'] = '';
$DB['VAULT_TOKEN'] = '';
$DB['DOUBLE_IEEE754'] = true;
$ZBX_SERVER = '{services}';
$ZBX_SERVER_PORT = '{trapper}';
$ZBX_SERVER_NAME = 'morvane-test';
$IMAGE_FORMAT_DEFAULT = IMAGE_FORMAT_PNG;
"""


def stop_group(process, signal_number=signal.SIGTERM, seconds=60):
    """Stops a service started in a session of its own: the signal to its process id, then, when
    it has ended or not within `seconds`, SIGKILL to what is left of its process group."""
    if process.poll() is None:
        process.send_signal(signal_number)
        try:
            process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            pass
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    process.wait()


class Zabbix:
    """PostgreSQL, the Zabbix server and the API through PHP's built-in server, in `dir`."""

    def __init__(self, dir):
        self.dir = dir
        self.processes = []
        self.auth = None
        self.root = os.geteuid() == 0

    def log(self):
        """The end of the server's log, to show with a failure."""
        path = os.path.join(self.dir, "zabbix_server.log")
        if not os.path.exists(path):
            return "(no zabbix_server.log)"
        with open(path, errors="replace") as f:
            return f.read()[-4000:]

    def start(self, name, args, signal_number=signal.SIGTERM):
        log = open(os.path.join(self.dir, name + ".out"), "wb")
        process = subprocess.Popen(args, stdout=log, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                                   start_new_session=True)
        log.close()
        self.processes.append((process, signal_number))
        return process

    def stop(self):
        for process, signal_number in reversed(self.processes):
            stop_group(process, signal_number)
        self.processes = []

    def as_database_user(self, args):
        """PostgreSQL refuses to run as root: as root, it runs as the user postgres (from the
        package postgresql), which owns its data folder, or, where that user has no identity of its
        own (in a user namespace that maps root alone), as postgres in a user namespace of its own."""
        if not self.root:
            return args
        if self.database_owner:
            return ["runuser", "-u", "postgres", "--", *args]
        owner = pwd.getpwnam("postgres")
        return ["unshare", "--user", f"--map-user={owner.pw_uid}", f"--map-group={owner.pw_gid}", *args]

    def psql(self, database, sql=None, file=None):
        args = [os.path.join(POSTGRES_BIN, "psql"), "-h", SERVICES, "-p", str(POSTGRES_PORT), "-U", "zabbix",
                "-d", database, "-q", "-v", "ON_ERROR_STOP=1"]
        if sql is not None:
            args += ["-c", sql]
        data = None
        if file is not None:
            with gzip.open(file, "rb") as f:
                data = f.read()
        return subprocess.run(args, input=data, capture_output=True, timeout=300)

    def start_database(self):
        data = os.path.join(self.dir, "pg")
        self.database_owner = False
        if self.root:
            try:
                owner = pwd.getpwnam("postgres")
            except KeyError:
                raise RuntimeError("no user postgres (from the package postgresql) to run PostgreSQL as")
            os.chmod(self.dir, 0o711)  # postgres passes through to its own folder, and no further
            os.mkdir(data, 0o700)
            try:
                os.chown(data, owner.pw_uid, owner.pw_gid)
                self.database_owner = True
            except OSError:
                os.rmdir(data)  # postgres is no identity here: initdb makes the folder as root mapped to it
        done = subprocess.run(self.as_database_user([os.path.join(POSTGRES_BIN, "initdb"), "-D", data, "-U", "zabbix",
                                                     "--auth=trust", "--no-sync", "-E", "UTF8", "--locale=C"]),
                              capture_output=True, text=True, timeout=300)
        if done.returncode:
            raise RuntimeError("initdb failed: " + done.stdout + done.stderr)
        self.start("postgres", self.as_database_user([
            os.path.join(POSTGRES_BIN, "postgres"), "-D", data, "-h", SERVICES, "-p", str(POSTGRES_PORT),
            "-k", data, "-c", "fsync=off", "-c", "synchronous_commit=off", "-c", "full_page_writes=off"]),
            signal.SIGINT)
        ends = time.monotonic() + READY_SECONDS
        while self.psql("postgres", "SELECT 1").returncode:
            if time.monotonic() > ends or self.processes[-1][0].poll() is not None:
                raise RuntimeError("PostgreSQL did not start: " + self.read("postgres.out"))
            time.sleep(0.5)
        for step in (("postgres", "CREATE DATABASE zabbix ENCODING 'UTF8' TEMPLATE template0", None),
                     ("zabbix", None, "schema.sql.gz"), ("zabbix", None, "images.sql.gz"),
                     ("zabbix", None, "data.sql.gz")):
            database, sql, file = step
            done = self.psql(database, sql, file and os.path.join(SCHEMA, file))
            if done.returncode:
                raise RuntimeError(f"loading {file or sql} failed: {done.stderr.decode(errors='replace')}")

    def read(self, name):
        with open(os.path.join(self.dir, name), errors="replace") as f:
            return f.read()[-4000:]

    def start_server(self, script):
        scripts = os.path.join(self.dir, "externalscripts")
        os.mkdir(scripts)
        shutil.copy(script, os.path.join(scripts, "morvane.sh"))
        os.chmod(os.path.join(scripts, "morvane.sh"), 0o755)
        config = os.path.join(self.dir, "zabbix_server.conf")
        with open(config, "w") as f:
            f.write(SERVER_CONF.format(dir=self.dir, services=SERVICES, trapper=TRAPPER_PORT, postgres=POSTGRES_PORT))
            # Started as root, the server would switch to the user zabbix, which cannot read this folder.
            if self.root:
                f.write("AllowRoot=1\n")
        self.config = config
        self.server = self.start("zabbix_server", [ZABBIX_SERVER, "-f", "-c", config])

    def reload_configuration(self):
        """Makes the server read its configuration from the database now."""
        subprocess.run([ZABBIX_SERVER, "-c", self.config, "-R", "config_cache_reload"], capture_output=True,
                       timeout=60)

    def start_api(self):
        """PHP's built-in server on the frontend's folder. The frontend reads its database settings
        from /etc/zabbix/zabbix.conf.php only: a mount namespace of its own shows it this test's
        folder there instead."""
        conf = os.path.join(self.dir, "frontend")
        os.mkdir(conf)
        with open(os.path.join(conf, "zabbix.conf.php"), "w") as f:
            f.write(FRONTEND_CONF.format(services=SERVICES, trapper=TRAPPER_PORT, postgres=POSTGRES_PORT))
        os.chmod(conf, 0o755)
        unshare = ["unshare", "--mount"] if self.root else ["unshare", "--map-root-user", "--mount"]
        self.start("php", unshare + ["sh", "-c", 'mount --bind "$0" /etc/zabbix && exec "$@"', conf,
                                     PHP, "-S", f"{SERVICES}:{API_PORT}", "-t", FRONTEND])
        ends = time.monotonic() + READY_SECONDS
        while True:
            try:
                version = self.call("apiinfo.version", {}, auth=False)
                break
            except (OSError, ValueError) as error:
                if time.monotonic() > ends or self.processes[-1][0].poll() is not None:
                    raise RuntimeError(f"the API did not answer: {error}: {self.read('php.out')}")
                time.sleep(0.5)
        if not version.startswith("6.0."):
            raise RuntimeError(f"the API is of Zabbix {version}, not 6.0")
        self.auth = self.call("user.login", {"username": API_USER, "password": API_PASSWORD}, auth=False)

    def call(self, method, params, auth=True):
        """One call of the API; an error it answers with raises ValueError."""
        request = {"jsonrpc": "2.0", "method": method, "params": params, "id": 1}
        if auth:
            request["auth"] = self.auth
        http = urllib.request.Request(f"http://{SERVICES}:{API_PORT}/api_jsonrpc.php",
                                      data=json.dumps(request).encode(),
                                      headers={"Content-Type": "application/json-rpc"})
        with urllib.request.urlopen(http, timeout=60) as response:
            answer = json.loads(response.read())
        if "error" in answer:
            raise ValueError(f"{method}: {answer['error']}")
        return answer["result"]


@unittest.skipIf(SENSOR.lower().endswith(".exe"), "the Zabbix server runs the native program")
class RealZabbix(unittest.TestCase):
    """One Zabbix for all checks: set up once, the hosts' runs waited for, then read back."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="morvane-zabbix-")
        os.chmod(cls.dir, 0o755)
        cls.zabbix = Zabbix(cls.dir)
        cls.plcs = []
        try:
            cls.prepare()
        except BaseException:
            cls.tearDownClass()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.zabbix.stop()
        for plc in cls.plcs:
            plc.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    @classmethod
    def prepare(cls):
        # It serves for as long as the suite may run (its ctest TIMEOUT): PostgreSQL's schema, the
        # server and the API alone may take minutes on a busy machine before the first check runs.
        cls.plcs.append(PlcSim(CONTROLLER, WORDS, program=PLCSIM, seconds=SUITE_SECONDS))
        # The profiles, in a folder of their own; the demo's with the simulated controller's address.
        profiles = os.path.join(cls.dir, "profiles")
        os.mkdir(profiles)
        with open(DEMO_PROFILE, encoding="latin-1") as f:
            demo = f.read().replace("IP-Addr....: 127.0.0.1", f"IP-Addr....: {CONTROLLER}")
        assert CONTROLLER in demo
        cls.write(profiles, "Demo.Prf", demo)
        common = "SPS-Slot...: 2\r\nSPS-Type...: S7-300\r\nDescription: Press 4\r\n"
        cls.write(profiles, "Drain.Prf", f"IP-Addr....: {CONTROLLER}\r\nSPS-Rack...: 0\r\n{common}"
                                         "* T40: Drain;Sec\r\n* T41: Fill;Sec\r\n")
        cls.write(profiles, "Dead.Prf", f"IP-Addr....: {REFUSING}\r\nSPS-Rack...: 0\r\n{common}")
        cls.write(profiles, "NoRack.Prf", f"IP-Addr....: {CONTROLLER}\r\n{common}")
        cls.profiles = profiles

        # The external check as installed, its one line for the program's path changed.
        with open(SCRIPT) as f:
            script = f.read()
        assert script.count("\nMORVANE=/usr/bin/morvane\n") == 1
        script = script.replace("\nMORVANE=/usr/bin/morvane\n", f"\nMORVANE={shlex.quote(os.path.abspath(SENSOR))}\n")
        cls.write(cls.dir, "morvane.sh", script)

        zabbix = cls.zabbix
        zabbix.start_database()
        zabbix.start_server(os.path.join(cls.dir, "morvane.sh"))
        zabbix.start_api()

        with open(TEMPLATE) as f:
            zabbix.call("configuration.import", {
                "format": "yaml", "source": f.read(),
                "rules": {"templates": {"createMissing": True, "updateExisting": True},
                          "items": {"createMissing": True, "updateExisting": True},
                          "discoveryRules": {"createMissing": True, "updateExisting": True},
                          "triggers": {"createMissing": True, "updateExisting": True},
                          "valueMaps": {"createMissing": True, "updateExisting": True},
                          "groups": {"createMissing": True}}})
        # The server's own host of data.sql would poll an agent that is not there.
        own = zabbix.call("host.get", {"filter": {"host": "Zabbix server"}, "output": ["hostid"]})
        zabbix.call("host.update", [{"hostid": host["hostid"], "status": 1} for host in own])
        template = zabbix.call("template.get", {"filter": {"host": "S7 timers by Morvane"}, "output": ["templateid"]})
        group = zabbix.call("hostgroup.create", {"name": "Morvane test"})["groupids"][0]
        cls.hosts = {}
        for host, (profile, args, *_) in HOSTS.items():
            cls.hosts[host] = zabbix.call("host.create", {
                "host": host, "groups": [{"groupid": group}], "templates": [{"templateid": template[0]["templateid"]}],
                "interfaces": [{"type": 1, "main": 1, "useip": 1, "ip": "127.0.0.1", "dns": "", "port": "10050"}],
                "macros": [{"macro": "{$MORVANE.PROFILE}", "value": os.path.join(profiles, profile)},
                           {"macro": "{$MORVANE.ARGS}", "value": args},
                           {"macro": "{$MORVANE.INTERVAL}", "value": "1h"}]})["hostids"][0]

        # Every host's first run gives its state and discovers its items; the second fills them.
        cls.wait_for(lambda: cls.states_reached() and cls.demo_items_filled(), "the state of every host and the "
                     "demo controller's values")

    @staticmethod
    def write(folder, name, text):
        with open(os.path.join(folder, name), "w", encoding="latin-1", newline="") as f:
            f.write(text)

    @classmethod
    def check_now(cls, hostids):
        """Asks the server to run the hosts' external checks at once."""
        masters = cls.zabbix.call("item.get", {"hostids": hostids, "filter": {"type": 10}, "output": ["itemid"]})
        cls.zabbix.reload_configuration()
        cls.zabbix.call("task.create", [{"type": 6, "request": {"itemid": item["itemid"]}} for item in masters])

    @classmethod
    def wait_for(cls, condition, what, hostids=None):
        """Runs the checks of the hosts now and again until `condition` holds, within READY_SECONDS."""
        hostids = hostids or list(cls.hosts.values())
        ends = time.monotonic() + READY_SECONDS
        while True:
            cls.check_now(hostids)
            asked = time.monotonic()
            while time.monotonic() < asked + 10:
                if condition():
                    return
                if cls.zabbix.server.poll() is not None:
                    raise AssertionError("the Zabbix server ended:\n" + cls.zabbix.log())
                time.sleep(1)
            if time.monotonic() > ends:
                raise AssertionError(f"Zabbix did not show {what} within {READY_SECONDS} s:\n" + cls.zabbix.log()
                                     + "\n" + cls.item_report(hostids))

    @classmethod
    def item_report(cls, hostids):
        """The hosts' items as the API shows them, to show with a failure."""
        items = cls.zabbix.call("item.get", {"hostids": hostids, "output": ["key_", "lastvalue", "state", "error"],
                                             "selectHosts": ["host"]})
        return "\n".join(f"{item['hosts'][0]['host']} {item['key_']}: {item['lastvalue']!r} state {item['state']} "
                         f"{item['error']}" for item in items)

    @classmethod
    def items(cls, host, **options):
        return {item["key_"]: item for item in cls.zabbix.call("item.get", {
            "hostids": [cls.hosts[host]], "output": ["key_", "name", "lastvalue", "lastclock", "units", "state",
                                                     "error", "value_type"], **options})}

    @classmethod
    def states_reached(cls):
        for host, (_, _, state, _, _) in HOSTS.items():
            item = cls.items(host)["morvane.state"]
            if item["lastclock"] == "0" or item["lastvalue"] != str(state):
                return False
        return True

    @classmethod
    def demo_items_filled(cls):
        for host in ("press-ok", "press-failing"):
            items = cls.items(host)
            if not all(key in items and items[key]["lastclock"] != "0" for key in DEMO_ITEMS):
                return False
        return True

    def test_the_demo_controller_discovered_in_seconds(self):
        items = self.items("press-ok")
        print("\nZabbix's view of press-ok (the demo controller, Strt=10,No=8):")
        for key in sorted(items):
            item = items[key]
            print(f"  {key:28} {item['name']!r:32} {item['lastvalue']!r} {item['units']!r}")
        channels = {key: item for key, item in items.items() if key.startswith("morvane.channel[")}
        self.assertEqual(sorted(channels), sorted(DEMO_ITEMS))
        for key, (name, value, unit) in DEMO_ITEMS.items():
            with self.subTest(item=key):
                self.assertEqual(channels[key]["name"], name)
                self.assertEqual(float(channels[key]["lastvalue"]), value)
                self.assertEqual(channels[key]["units"], unit)
                self.assertEqual(channels[key]["value_type"], "0", "numeric (float)")
                self.assertEqual(channels[key]["state"], "0", channels[key]["error"])
        self.assertEqual(items["morvane.text"]["lastvalue"], HOSTS["press-ok"][3])
        self.assertEqual(items["morvane.errors"]["lastvalue"], "0")
        self.assertEqual(items["morvane.errors.text"]["lastvalue"], "")

    def test_each_state_with_its_trigger(self):
        for host, (_, _, state, text, problem) in HOSTS.items():
            if host == "press-failing":
                continue
            with self.subTest(host=host):
                items = self.items(host)
                self.assertEqual(items["morvane.state"]["lastvalue"], str(state))
                self.assertEqual(items["morvane.text"]["lastvalue"], text)
                self.assertEqual(items["morvane.errors"]["lastvalue"], "0" if state == 0 else "1")
                if state:
                    self.assertRegex(items["morvane.errors.text"]["lastvalue"], "^[a-z-]+: " + re.escape(text) + "$")
                triggers = self.zabbix.call("trigger.get", {"hostids": [self.hosts[host]], "output": ["description"],
                                                            "filter": {"value": 1}})
                self.assertEqual([t["description"] for t in triggers], [TRIGGERS[state]] if state else [])
                problems = self.zabbix.call("problem.get", {"hostids": [self.hosts[host]], "output": ["name"]})
                self.assertEqual([p["name"] for p in problems], [f"{problem}: {text}"] if problem else [])

    def test_a_warning_run_discovers_the_timers_it_read(self):
        self.wait_for(lambda: self.items("press-warning").get("morvane.channel[T41]", {}).get("lastclock", "0") != "0",
                      "T41 of press-warning", [self.hosts["press-warning"]])
        items = self.items("press-warning")
        self.assertEqual(float(items["morvane.channel[T41]"]["lastvalue"]), 7)
        self.assertNotIn("morvane.channel[T40]", items)

    def test_failed_runs_keep_the_discovered_items(self):
        # The second demo host's profile now names a controller where nothing listens.
        host = self.hosts["press-failing"]
        macro = self.zabbix.call("usermacro.get", {"hostids": [host], "filter": {"macro": "{$MORVANE.PROFILE}"}})
        self.zabbix.call("usermacro.update", {"hostmacroid": macro[0]["hostmacroid"],
                                              "value": os.path.join(self.profiles, "Dead.Prf")})
        self.wait_for(lambda: self.items("press-failing")["morvane.state"]["lastvalue"] == "2", "the failed run",
                      [host])
        # A second failed run: nothing may be lost after several.
        before = int(self.items("press-failing")["morvane.state"]["lastclock"])
        self.wait_for(lambda: int(self.items("press-failing")["morvane.state"]["lastclock"]) > before,
                      "a second failed run", [host])
        rules = self.zabbix.call("discoveryrule.get", {"hostids": [host], "output": ["key_", "state", "error"]})
        self.assertEqual([(rule["key_"], rule["state"], rule["error"]) for rule in rules], [("morvane.channels", "0", "")])
        items = self.items("press-failing", selectItemDiscovery=["ts_delete"])
        self.assertEqual(items["morvane.text"]["lastvalue"], HOSTS["press-critical"][3])
        for key in DEMO_ITEMS:
            with self.subTest(item=key):
                self.assertIn(key, items)
                self.assertEqual(items[key]["itemDiscovery"]["ts_delete"], "0", "not marked as lost")
                # The item shows the failure: it is not supported while no value comes.
                self.assertEqual(items[key]["state"], "1")
                self.assertIn(f"Failed: T{key[17:-1]}: no value in this run", items[key]["error"])


if __name__ == "__main__":
    missing = missing_packages()
    if missing:
        print(f"test_zabbix: skipped, not installed: {' '.join(missing)} (apt-get install {' '.join(missing)})")
        sys.exit(77)
    unittest.main()

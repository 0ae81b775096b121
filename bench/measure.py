#!/usr/bin/env python3
"""What one poll costs: runs the sensor, the floor (the bare Snap7 poll) and the peer (nodes7)
side by side against the simulated controller and prints a table of their costs and the ratios
to the floor. bench/run builds the programs and calls this; see bench/README.md.

Each program reads 1, 16 and 127 timers. For every count and program the table gives:
  - the median wall time of --rounds runs, the programs taking turns run after run;
  - the median CPU time (user + system) of the same runs;
  - the median peak resident memory of runs under /usr/bin/time -v;
  - the instructions of one run under valgrind's callgrind, which count the same on a busy
    machine (the callgrind files stay in the results folder for callgrind_annotate).
"""

import argparse
import os
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))

# The targets for the sensor, as ratios to the floor.
TARGETS = [("instructions", "instructions", 1.20), ("peak memory", "rss", 1.20), ("median wall time", "wall", 1.30)]
# "Nearly flat": from the fewest to the most timers, the sensor's instructions grow by at most this
# share of the floor's fewest-timer count more than the floor's own grow. The floor itself grows
# (it prints a line per timer); the sensor's cost beyond the library's should hardly depend on the
# number of timers. Both growths are measured against the floor, so the sensor's own base, which
# its linking changes, does not enter.
FLAT_LIMIT = 0.10

PROFILE_HEAD = [
    "IP-Addr....: {address}",
    "SPS-Rack...: 0",
    "SPS-Slot...: 2",
    "SPS-Type...: S7-300",
    "SPS-ConTyp.: PG",
    "SPS-Profile: Bench",
    "Description: Bench",
]

# Timers served by the simulated controller: enough for the peer, which reaches timer 8n for its
# item T<n> (see peer.js).
SERVED_TIMERS = 1024


# How the sensor runs: its marker file and the parameters after the profile name. Both runs have
# no closing pause: the plugin flavour never pauses, and the document flavours skip it when traced.
SENSOR_RUNS = {
    "plugin": ("Morvane.Nagios", []),
    "traced-xml": ("Morvane.PrtgXml", ["Profiler.Prf"]),
}


def timer_word(number):
    """The word the simulated controller holds for a timer: time base number % 4, value
    number % 1000 in BCD."""
    value = number % 1000
    bcd = (value // 100) << 8 | (value // 10 % 10) << 4 | value % 10
    return (number % 4) << 12 | bcd


def timer_seconds(word):
    """The timer's value as the sensor shows it in the format Sec."""
    factor = (10, 100, 1000, 10000)[word >> 12 & 3]
    value = (word >> 8 & 15) * 100 + (word >> 4 & 15) * 10 + (word & 15)
    return value * factor // 1000


class Program:
    def __init__(self, name, command, cwd, check):
        self.name = name
        self.command = command  # count -> argument list
        self.cwd = cwd  # count -> working directory
        self.check = check  # (count, stdout text) -> error text or None


def fail(message):
    print(f"bench: {message}", file=sys.stderr)
    sys.exit(1)


def start_simulator(plcsim, address, timers_file, seconds, cpus):
    """Starts the simulated controller on the given processors and waits for its ready line (at
    most 20 s)."""
    process = subprocess.Popen([plcsim, "--address", address, "--timers", timers_file, "--seconds", str(seconds)],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               preexec_fn=lambda: os.sched_setaffinity(0, cpus))
    deadline = time.monotonic() + 20
    line = b""
    while time.monotonic() < deadline and b"\n" not in line:
        ready, _, _ = select.select([process.stdout], [], [], 0.5)
        if ready:
            chunk = os.read(process.stdout.fileno(), 4096)
            if not chunk:
                break
            line += chunk
    if b"listening" not in line:
        process.kill()
        _, err = process.communicate(timeout=10)
        fail(f"morvane-plcsim did not start: {line.decode(errors='replace')}{err.decode(errors='replace')}")
    return process


def stop_simulator(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=10)


def run_timed(command, cwd, out_path, limit=60):
    """One run: wall seconds, CPU seconds, exit code. Standard output goes to out_path; a run
    still going after `limit` seconds is killed."""
    with open(out_path, "wb") as out:
        started = time.perf_counter()
        process = subprocess.Popen(command, cwd=cwd, stdout=out, stderr=subprocess.DEVNULL)
        watchdog = threading.Timer(limit, process.kill)
        watchdog.start()
        _, status, usage = os.wait4(process.pid, 0)
        wall = time.perf_counter() - started
        watchdog.cancel()
    process.returncode = os.waitstatus_to_exitcode(status)
    return wall, usage.ru_utime + usage.ru_stime, process.returncode


def run_memory(command, cwd, work):
    """One run under /usr/bin/time -v: peak resident memory in KiB."""
    report = os.path.join(work, "time.txt")
    subprocess.run(["/usr/bin/time", "-v", "-o", report] + command, cwd=cwd, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=120)
    with open(report) as f:
        match = re.search(r"Maximum resident set size \(kbytes\): (\d+)", f.read())
    if not match:
        fail(f"/usr/bin/time -v gave no peak memory for {' '.join(command)}")
    return int(match.group(1))


def run_callgrind(command, cwd, out_file):
    """One run under callgrind: the instructions it executed."""
    done = subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out_file}"] + command, cwd=cwd,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    if done.returncode != 0:
        fail(f"{' '.join(command)} failed under callgrind ({done.returncode}): {done.stderr.decode(errors='replace')[-800:]}")
    with open(out_file) as f:
        for line in f:
            if line.startswith(("summary:", "totals:")):
                return int(line.split()[1])
    fail(f"no instruction total in {out_file}")


def exclusive_costs(out_file):
    """Instructions spent in each function itself, by (object, function), from a callgrind file."""
    costs = {}
    names = {"ob": {}, "fn": {}}
    current = {"ob": "?", "fn": "?"}
    skip_next = False
    with open(out_file) as f:
        for line in f:
            match = re.match(r"(c?)(ob|fn)=\((\d+)\)(?: (.*))?$", line.rstrip("\n"))
            if match:
                called, kind, number, name = match.groups()
                if name is not None:
                    names[kind][number] = name
                if not called:
                    current[kind] = names[kind].get(number, "?")
                continue
            if line.startswith("calls="):
                skip_next = True  # the next cost line is the call's inclusive cost
                continue
            if line[:1].isdigit() or line[:1] in "+-*":
                if skip_next:
                    skip_next = False
                    continue
                parts = line.split()
                if len(parts) >= 2:
                    key = (os.path.basename(current["ob"]), current["fn"])
                    costs[key] = costs.get(key, 0) + int(parts[1])
    return costs


def short_name(function):
    """A function's name without its parameter list."""
    depth = 0
    for i, c in enumerate(function):
        if c == "(" and depth == 0 and i > 0:
            return function[:i]
        depth += c == "<"
        depth -= c == ">"
    return function


def where_it_goes(sensor_file, floor_file, limit):
    """The functions whose own instructions differ most between the sensor and the floor."""
    sensor = exclusive_costs(sensor_file)
    floor = exclusive_costs(floor_file)
    by_object = {}
    for (obj, _), cost in sensor.items():
        by_object[obj] = by_object.get(obj, 0) + cost
    for (obj, _), cost in floor.items():
        obj = "morvane" if obj == "morvane-floor" else obj  # the program's own binary, Snap7 in it
        by_object[obj] = by_object.get(obj, 0) - cost
    diffs = {}
    for key in set(sensor) | set(floor):
        diffs[key] = sensor.get(key, 0) - floor.get(key, 0)
    top = sorted(diffs.items(), key=lambda item: -item[1])[:limit]
    return sorted(by_object.items(), key=lambda item: -abs(item[1])), top


def cxx_runtime(program):
    """How a program has the C++ runtime: linked in, or the shared libraries it names."""
    done = subprocess.run(["readelf", "-d", program], capture_output=True, text=True)
    if done.returncode != 0:
        return "unknown (readelf failed)"
    shared = re.findall(r"\(NEEDED\)\s+Shared library: \[((?:libstdc\+\+|libgcc_s)[^\]]*)\]", done.stdout)
    return "shared " + " and ".join(shared) if shared else "linked in"


def ratio(value, floor):
    return value / floor if floor else float("nan")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", required=True, help="the benchmark's build directory")
    parser.add_argument("--results", required=True, help="folder for the table and the callgrind files")
    parser.add_argument("--rounds", type=int, default=31, help="timed runs per program and count (at least 15)")
    parser.add_argument("--memory-rounds", type=int, default=15,
                        help="runs under /usr/bin/time -v (peak memory moves by about 0.1 MiB from run to run with "
                             "where address randomisation places the programs)")
    parser.add_argument("--counts", default="1,16,127", help="timer counts, comma separated")
    parser.add_argument("--address", default="127.0.0.1", help="loopback address for the simulated controller")
    parser.add_argument("--sensor", choices=SENSOR_RUNS, default="plugin",
                        help="how the sensor runs: plugin (Morvane.Nagios, untraced, the everyday poll) or "
                             "traced-xml (Morvane.PrtgXml with Profiler.Prf, which skips the closing pause)")
    parser.add_argument("--no-peer", action="store_true", help="leave out the nodes7 peer")
    parser.add_argument("--no-callgrind", action="store_true", help="leave out the instruction counts")
    parser.add_argument("--no-pin", action="store_true",
                        help="let the scheduler place the simulated controller and the programs")
    args = parser.parse_args()

    if args.rounds < 15:
        fail("--rounds must be at least 15")
    if not args.address.startswith("127."):
        fail("the simulated controller runs on a loopback address only")
    counts = [int(c) for c in args.counts.split(",")]
    if any(c < 1 or c > 127 for c in counts):
        fail("counts must be 1 to 127")

    sensor = os.path.join(args.build, "morvane", "morvane")
    plcsim = os.path.join(args.build, "morvane", "tools", "plcsim", "morvane-plcsim")
    floor = os.path.join(args.build, "morvane-floor")
    for path in (sensor, plcsim, floor):
        if not os.access(path, os.X_OK):
            fail(f"{path} is missing; build first (bench/run does)")
    node = shutil.which("node") or shutil.which("nodejs")
    peer_ready = node and os.path.isdir(os.path.join(HERE, "node_modules", "nodes7"))
    with_peer = not args.no_peer and peer_ready
    with_callgrind = not args.no_callgrind and shutil.which("valgrind") is not None
    if not args.no_callgrind and not with_callgrind:
        print("bench: valgrind is missing: no instruction counts", file=sys.stderr)
    if not args.no_peer and not peer_ready:
        print("bench: Node.js or nodes7 (npm install in bench/) is missing: no peer", file=sys.stderr)
    if not os.access("/usr/bin/time", os.X_OK):
        fail("/usr/bin/time is missing (Debian package 'time')")

    os.makedirs(args.results, exist_ok=True)
    work = tempfile.mkdtemp(prefix="morvane-bench-")
    try:
        timers_file = os.path.join(work, "bench.timers")
        with open(timers_file, "w") as f:
            for number in range(SERVED_TIMERS):
                f.write(f"{number} {timer_word(number):04X}\n")

        homes = {}
        for count in counts:
            home = os.path.join(work, f"home-{count}")
            os.makedirs(home)
            open(os.path.join(home, SENSOR_RUNS[args.sensor][0]), "w").close()
            lines = [line.format(address=args.address) for line in PROFILE_HEAD]
            lines += [f"* T{i}: Timer {i};Sec" for i in range(count)]
            with open(os.path.join(home, "Bench.Prf"), "w", newline="") as f:
                f.write("\r\n".join(lines) + "\r\n")
            homes[count] = home

        def check_plugin(count, text):
            expected = [(i, timer_seconds(timer_word(i))) for i in range(count)]
            status = (f"S7 TIMERS OK: (SPS) Bench: Timer-Values,Strt=0,No={count}|"
                      + " ".join(f"'T{i}: Timer {i}'={value}s" for i, value in expected))
            lines = [status] + [f"T{i}: Timer {i} = {value} Sec" for i, value in expected]
            return None if text == "\n".join(lines) + "\n" else "the sensor's channels are not the served timers"

        def check_xml(count, text):
            values = re.findall(r"<Channel>T(\d+): Timer \d+</Channel>\r\n<Unit>Custom</Unit>\r\n"
                                r"<CustomUnit>Sec</CustomUnit>\r\n<Value>(-?\d+)</Value>", text)
            expected = [(str(i), str(timer_seconds(timer_word(i)))) for i in range(count)]
            if "<Error>" in text or values != expected:
                return "the sensor's channels are not the served timers"
            return None

        def check_words(step):
            def check(count, text):
                expected = "".join(f"T{i} {timer_word(step * i):04X}\n" for i in range(count))
                return None if text == expected else "the timer words are not the served ones"
            return check

        programs = [
            Program("sensor", lambda n: [sensor, "Bench.Prf", f"Strt=0,No={n}"] + SENSOR_RUNS[args.sensor][1],
                    lambda n: homes[n], check_plugin if args.sensor == "plugin" else check_xml),
            Program("floor", lambda n: [floor, args.address, "0", str(n)], lambda n: work, check_words(1)),
        ]
        if with_peer:
            programs.append(Program("peer", lambda n: [node, os.path.join(HERE, "peer.js"), args.address, "0", str(n)],
                                    lambda n: work, check_words(8)))

        # The simulated controller gets a processor of its own and the programs the others, as a
        # controller on the network has its own: each reply then comes after the client's first
        # look for it, and Snap7's client waits for it in its 1 ms steps, run after run. Left to
        # the scheduler, a run that shares the simulator's processor often gets its replies at
        # once instead, so single runs jump between about 2 and 7 ms by chance.
        cpus = sorted(os.sched_getaffinity(0))
        pinned = not args.no_pin and len(cpus) >= 2
        simulator_cpus = set(cpus[-1:]) if pinned else set(cpus)
        simulator = start_simulator(plcsim, args.address, timers_file, 3600, simulator_cpus)
        if pinned:
            os.sched_setaffinity(0, set(cpus[:-1]))
        try:
            out_path = os.path.join(work, "stdout.txt")
            # One checked run of each first: the right timers arrive, and the files are cached.
            for count in counts:
                for program in programs:
                    _, _, code = run_timed(program.command(count), program.cwd(count), out_path)
                    with open(out_path, "rb") as f:
                        text = f.read().decode("latin-1")
                    problem = program.check(count, text)
                    if code != 0 or problem:
                        fail(f"{program.name} with {count} timers: exit code {code}, {problem or 'output as expected'}"
                             f"\n{text[:600]}")

            samples = {(p.name, c): {"wall": [], "cpu": [], "rss": []} for p in programs for c in counts}
            total = args.rounds * len(counts) * len(programs)
            print(f"bench: {total} timed runs, {args.memory_rounds * len(counts) * len(programs)} under /usr/bin/time",
                  file=sys.stderr)
            for round_number in range(args.rounds):
                for count in counts:
                    # The programs take turns, each round starting with the next one.
                    shift = round_number % len(programs)
                    for program in programs[shift:] + programs[:shift]:
                        wall, cpu, code = run_timed(program.command(count), program.cwd(count), out_path)
                        if code != 0:
                            fail(f"{program.name} with {count} timers failed with exit code {code}")
                        samples[(program.name, count)]["wall"].append(wall)
                        samples[(program.name, count)]["cpu"].append(cpu)
                        if round_number < args.memory_rounds:
                            rss = run_memory(program.command(count), program.cwd(count), work)
                            samples[(program.name, count)]["rss"].append(rss)

            instructions = {}
            if with_callgrind:
                print("bench: counting instructions under callgrind", file=sys.stderr)
                for count in counts:
                    for program in programs:
                        out_file = os.path.join(args.results, f"callgrind.{program.name}.{count}.out")
                        instructions[(program.name, count)] = run_callgrind(program.command(count),
                                                                            program.cwd(count), out_file)
        finally:
            stop_simulator(simulator)
    finally:
        shutil.rmtree(work, ignore_errors=True)

    # The table.
    figures = {}
    for (name, count), s in samples.items():
        figures[(name, count)] = {
            "wall": statistics.median(s["wall"]) * 1000,
            "cpu": statistics.median(s["cpu"]) * 1000,
            "rss": statistics.median(s["rss"]) / 1024,
            "instructions": instructions.get((name, count), 0) / 1e6,
        }
    head = ("| timers | program | wall ms (median) | CPU ms | peak RSS MiB | instructions M "
            "| wall × | CPU × | RSS × | instr. × |")
    lines = [head, "|---:|---|" + "---:|" * 8]
    for count in counts:
        base = figures[("floor", count)]
        for program in programs:
            f = figures[(program.name, count)]
            instr = f"{f['instructions']:.2f}" if with_callgrind else "-"
            instr_ratio = f"{ratio(f['instructions'], base['instructions']):.2f}" if with_callgrind else "-"
            lines.append(f"| {count} | {program.name} | {f['wall']:.2f} | {f['cpu']:.2f} | {f['rss']:.2f} | {instr} "
                         f"| {ratio(f['wall'], base['wall']):.2f} | {ratio(f['cpu'], base['cpu']):.2f} "
                         f"| {ratio(f['rss'], base['rss']):.2f} | {instr_ratio} |")

    verdicts = []
    missed = 0
    for label, key, limit in TARGETS:
        if key == "instructions" and not with_callgrind:
            verdicts.append(f"- {label} ≤ {limit:.2f} × floor: not measured")
            continue
        ratios = [ratio(figures[("sensor", c)][key], figures[("floor", c)][key]) for c in counts]
        met = all(r <= limit for r in ratios)
        missed += not met
        shown = ", ".join(f"{c}: {r:.2f}" for c, r in zip(counts, ratios))
        verdicts.append(f"- {label} ≤ {limit:.2f} × floor ({shown}): {'met' if met else 'MISSED'}")
    if len(counts) > 1:
        low, high = min(counts), max(counts)

        def growth(name, key):
            return figures[(name, high)][key] / figures[(name, low)][key] - 1

        wall_text = f"wall time: sensor {growth('sensor', 'wall'):+.1%}, floor {growth('floor', 'wall'):+.1%}"
        if with_callgrind:
            def added(name):
                return figures[(name, high)]["instructions"] - figures[(name, low)]["instructions"]

            floor_base = figures[("floor", low)]["instructions"]
            extra = (added("sensor") - added("floor")) / floor_base
            met = extra <= FLAT_LIMIT
            missed += not met
            verdicts.append(f"- nearly flat from {low} to {high} timers, the sensor's instructions growing by at most "
                            f"{FLAT_LIMIT * 100:.0f} % of the floor's {low}-timer count more than the floor's (sensor "
                            f"{added('sensor'):+.2f} M, floor {added('floor'):+.2f} M, difference {extra:.1%} of "
                            f"{floor_base:.2f} M; {wall_text}): {'met' if met else 'MISSED'}")
        else:
            verdicts.append(f"- nearly flat from {low} to {high} timers: not measured ({wall_text})")

    notes = [f"Medians of {args.rounds} runs of each program and count, the programs taking turns; peak memory: "
             f"median of {args.memory_rounds} runs under `/usr/bin/time -v`; instructions: one run under callgrind. "
             "× columns: ratio to the floor.",
             (f"The simulated controller ran on processor {cpus[-1]}, the programs on "
              f"{','.join(str(c) for c in cpus[:-1])}, so each reply arrives after a 1 ms wait as from a controller "
              "on the network." if pinned else "The scheduler placed the simulated controller and the programs."),
             ("The sensor runs in the plugin flavour (Morvane.Nagios), untraced, as a monitor polls it; "
              if args.sensor == "plugin" else
              "The sensor runs traced in the XML flavour (Morvane.PrtgXml with Profiler.Prf: trace file, no closing "
              "pause); ")
             + "the floor makes the same Snap7 calls (clock included, all timers in one request) and nothing else.",
             f"C++ runtime and libgcc: sensor {cxx_runtime(sensor)}, floor {cxx_runtime(floor)}."]
    if with_peer:
        notes.append("The peer (nodes7 0.3.18) reads no clock, which nodes7 cannot; it asks for PDU 240 and reads "
                     "127 timers in 7 requests of at most 19 (a controller answers at most 20 items a request).")

    report = "\n".join(lines) + "\n\n" + "\n".join(verdicts) + "\n\n" + "\n".join(notes) + "\n"
    with open(os.path.join(args.results, "table.md"), "w") as f:
        f.write(report)
    print(report, end="")

    if with_callgrind:
        high = max(counts)
        sensor_file = os.path.join(args.results, f"callgrind.sensor.{high}.out")
        floor_file = os.path.join(args.results, f"callgrind.floor.{high}.out")
        by_object, top = where_it_goes(sensor_file, floor_file, 10)
        print(f"\nWhere the sensor's extra instructions go with {high} timers (sensor minus floor):")
        print("  by object: " + ", ".join(f"{obj} {cost:+,}" for obj, cost in by_object if cost))
        for (obj, function), cost in top:
            print(f"  {cost:>+10,}  {short_name(function)}  [{obj}]")
        print(f"Per-function figures: callgrind_annotate {sensor_file}")
    print(f"\n{'All targets met.' if missed == 0 else f'{missed} target(s) missed.'} Table: "
          f"{os.path.join(args.results, 'table.md')}")

if __name__ == "__main__":
    main()

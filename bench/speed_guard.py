#!/usr/bin/env python3
"""The speed guard: this build's orvane-serve against the baseline's, in turn in one run, on pinned
cores, and a non-zero exit on a loss that survives a loaded machine.

Loads, each on a fresh server of each build, after a warm-up: distinct PNGs of the sample (every
request another officer, so nothing comes from the reply cache), distinct PNGs of a 640 x 480
photograph uniform (a PNG of 300 KB), distinct BMPs and one cached PNG asked again and again, at
64 connections; and distinct PNGs at 8, for a p99 that is the picture's own time rather than its
wait. For each: requests a second, the server's CPU a request and its minor page faults a
request, read from /proc/PID/stat around the measurement, and p99 (printed, not judged: it is the
noisiest). Then the memory budget's loads (tests/serve/memory_test.py) against this build.

It fails when, as the median of the rounds, this build's rate is below RATE_FLOOR of the
baseline's, its CPU a request above CPU_CEILING of the baseline's, or its page faults a request
above FAULT_CEILING; or when a memory load goes past its budget. The limits sit well clear of the
noise of a shared machine: a loss they let through is one to look for in the figures printed.

Usage: bench/speed_guard.py THIS_BUILD [BASELINE_BUILD] [--rounds N] [--seconds S]
       (the Makefile's bench-guard builds both: the baseline is the commit in bench/baseline;
        without one, as in a clone that cannot fetch it, only page faults and memory are judged)
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, HERE)
from served import start_server, stop_server  # noqa: E402
from wrk_script import DONE, THREAD_NUMBERS, wrk_result  # noqa: E402

RATE_FLOOR = 0.85
CPU_CEILING = 1.15
FAULT_CEILING = 30
MEDALS = "[valor][svc]x2[campaign][merit][lsc]x3[wound][service]"
TICKS = os.sysconf("SC_CLK_TCK")

# Every request another officer: the run's tag, the thread's number and its own counter.
DISTINCT = THREAD_NUMBERS + r"""
local serial = 0
function init(args)
  kind = args[1]
  tag = args[2]
  rest = args[3]
end
function request()
  serial = serial + 1
  return wrk.format("GET", "/uniform." .. kind .. "?id=FA%20Officer" .. tag .. "x" .. tid .. "x"
    .. serial .. rest)
end
""" + DONE


def cores_for(allowed):
    """(the server's cores, wrk's cores, threads of each) among the cores this process may use (as
    `taskset` leaves them): two each where there are four, else one each, else one for both."""
    cores = sorted(allowed)
    if len(cores) >= 4:
        return f"{cores[0]},{cores[1]}", f"{cores[2]},{cores[3]}", 2
    return str(cores[0]), str(cores[-1]), 1


def proc_stat(pid):
    """(CPU seconds, minor page faults) of the process so far."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # After the name: state is field 3, minflt 10, utime 14, stime 15 (counted from 1).
    return (int(fields[11]) + int(fields[12])) / TICKS, int(fields[7])


class Bench:
    def __init__(self, args, work):
        self.args = args
        self.work = work
        self.server_cpus, self.wrk_cpus, self.threads = cores_for(os.sched_getaffinity(0))
        self.wrk = shutil.which("wrk") or sys.exit("wrk is not installed (apt-get install wrk)")
        self.lua = os.path.join(work, "distinct.lua")
        with open(self.lua, "w") as f:
            f.write(DISTINCT)
        self.cached_lua = os.path.join(work, "cached.lua")
        with open(self.cached_lua, "w") as f:
            f.write(DONE)
        self.sample = os.path.join(work, "sample")
        shutil.copytree(os.path.join(ROOT, "sample"), self.sample,
                        ignore=shutil.ignore_patterns("temp"))
        # The same data with a larger photograph for the Fleet Admiral's uniform: its PNG shrinks
        # little, to 300 KB, past the size where blocks once became mappings of their own.
        self.photo = os.path.join(work, "photo")
        shutil.copytree(self.sample, self.photo)
        subprocess.run([os.path.join(args.this, "bin", "orvane-make-photo"), "640", "480",
                        os.path.join(self.photo, "fleet", "uniforms", "fa.jpg"), "7"], check=True)
        self.tag = 0

    def query(self, name):
        return urllib.parse.urlencode({"id": f"FA {name}", "uniform": "Fleet Dress",
                                       "medals": MEDALS, "all": "1"},
                                      quote_via=urllib.parse.quote)

    def start(self, build, folder):
        return start_server(["taskset", "-c", self.server_cpus, os.path.join(build, "bin", "orvane-serve")],
                            os.path.join(folder, "data.ini"), folder, "--threads", str(self.threads))

    def wrk_run(self, url, script, extra, seconds, connections=64):
        cmd = ["taskset", "-c", self.wrk_cpus, self.wrk, f"-t{self.threads}", f"-c{connections}",
               f"-d{seconds}s", "--timeout", "5s", "--latency", "-s", script, url]
        if extra:
            cmd += ["--", *extra]
        out = subprocess.run(cmd, capture_output=True, text=True, timeout=seconds + 60, check=True)
        return wrk_result(out.stdout)

    def measure(self, build, load):
        """{rate, cpu (us a request), faults (a request), p99 (ms)} of one load on a fresh server."""
        kind, folder, distinct, connections = load
        process, url = self.start(build, folder)
        try:
            rest = "&" + self.query("x").split("&", 1)[1]

            def once(seconds):
                self.tag += 1
                if distinct:
                    return self.wrk_run(url + "/", self.lua, (kind, str(self.tag), rest), seconds,
                                        connections)
                return self.wrk_run(url + f"/uniform.{kind}?" + self.query("Drennic"),
                                    self.cached_lua, (), seconds, connections)

            # The warm-up fills the decoded pictures' cache and the heap as a server's day does.
            with urllib.request.urlopen(url + f"/uniform.{kind}?" + self.query("Drennic"),
                                        timeout=30) as answer:
                if answer.status != 200:
                    sys.exit(f"{build}: {kind} answered {answer.status}")
            once(1)
            cpu0, faults0 = proc_stat(process.pid)
            result = once(self.args.seconds)
            cpu1, faults1 = proc_stat(process.pid)
            made = max(1, result["requests"] - result["errors"])
            return {"rate": made / result["seconds"], "cpu": (cpu1 - cpu0) / made * 1e6,
                    "faults": (faults1 - faults0) / made, "p99": result["p99"],
                    "errors": result["errors"]}
        finally:
            stop_server(process)


def memory_loads(this):
    """The memory budget's loads against this build: True when each stayed within its budget."""
    run = subprocess.run([sys.executable, os.path.join(ROOT, "tests", "serve", "memory_test.py"),
                          os.path.join(this, "bin"), os.path.join(ROOT, "sample")],
                         capture_output=True, text=True, timeout=600)
    for line in run.stderr.splitlines():
        if "peak" in line or line.startswith(("FAIL", "ERROR", "OK", "Ran")):
            print("  " + line.strip())
    return run.returncode == 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("this")
    parser.add_argument("baseline", nargs="?",
                        help="without it only the page faults and the memory are judged")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--seconds", type=int, default=4)
    args = parser.parse_args()
    args.this = os.path.abspath(args.this)
    args.baseline = os.path.abspath(args.baseline) if args.baseline else None
    work = tempfile.mkdtemp(prefix="orvane-guard-")
    try:
        bench = Bench(args, work)
        # (kind, data, distinct, connections); p99 is read at 8 connections, where it is the
        # picture's own time rather than the wait behind 63 others.
        loads = {"distinct PNG": ("png", bench.sample, True, 64),
                 "distinct PNG, photo": ("png", bench.photo, True, 64),
                 "distinct BMP": ("bmp", bench.sample, True, 64),
                 "cached PNG": ("png", bench.sample, False, 64),
                 "distinct PNG, 8 conn.": ("png", bench.sample, True, 8)}
        print(f"# server on cores {bench.server_cpus} with --threads {bench.threads}, wrk on "
              f"{bench.wrk_cpus}, {args.seconds} s a measurement, "
              f"{args.rounds} rounds in turn")
        figures = {name: {"this": [], "baseline": []} for name in loads}
        started = time.monotonic()
        for round_ in range(args.rounds):
            # In turn, and each round the other way round, so that a drift in the load evens out.
            order = ("this", "baseline") if round_ % 2 == 0 else ("baseline", "this")
            if not args.baseline:
                order = ("this",)
            for name, load in loads.items():
                for which in order:
                    build = args.this if which == "this" else args.baseline
                    figures[name][which].append(bench.measure(build, load))
        failures = []
        print(f"{'':22} {'rate':>7} {'x':>6} {'CPU us':>7} {'x':>6} {'faults':>7} {'base':>6}"
              f" {'p99 ms':>7} {'base':>6}")
        if not args.baseline:
            print("# no baseline: rates and CPU are not judged")
        for name, both in figures.items():
            def median(which, key):
                return statistics.median(r[key] for r in both[which]) if both[which] else 0.0

            def ratio(key):
                pairs = list(zip(both["this"], both["baseline"]))
                return statistics.median(t[key] / b[key] for t, b in pairs) if pairs else None
            rate, cpu, faults = ratio("rate"), ratio("cpu"), median("this", "faults")
            shown = [f"{x:5.2f}x" if x is not None else f"{'-':>6}" for x in (rate, cpu)]
            print(f"{name:22} {median('this', 'rate'):7.0f} {shown[0]} {median('this', 'cpu'):7.0f}"
                  f" {shown[1]} {faults:7.1f} {median('baseline', 'faults'):6.1f}"
                  f" {median('this', 'p99'):7.1f} {median('baseline', 'p99'):6.1f}")
            if rate is not None and rate < RATE_FLOOR:
                failures.append(f"{name}: {rate:.2f} x the baseline's rate (at least {RATE_FLOOR})")
            if cpu is not None and cpu > CPU_CEILING:
                failures.append(f"{name}: {cpu:.2f} x the baseline's CPU a request "
                                f"(at most {CPU_CEILING})")
            if faults > FAULT_CEILING:
                failures.append(f"{name}: {faults:.0f} page faults a request "
                                f"(at most {FAULT_CEILING})")
        print(f"# measured in {time.monotonic() - started:.0f} s; the memory budget's loads:")
        if not memory_loads(args.this):
            failures.append("a memory load went past its budget (tests/serve/memory_test.py)")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    for failure in failures:
        print(f"speed guard: {failure}", file=sys.stderr)
    print("speed guard: " + ("failed" if failures else "passed"))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

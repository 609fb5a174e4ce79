#!/usr/bin/python3
"""orvane-serve with and without a cap on its address space (prlimit --as, as ulimit -v or a
unit's LimitAS= sets): one new picture with 64 KiB of medals at a time, its median time; pictures
a second under wrk at 64 connections on 127.0.0.1, each request a new officer; and the address
space the server holds afterwards (VmSize). With --before OTHER_BUILD, the same of another build's
server, in turn with this one's.

Usage: bench/address_cap.py [BUILD] [SECONDS] [--cap MIB] [--before OTHER_BUILD]
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from served import start_server, stop_server  # noqa: E402
from wrk_script import DONE, THREAD_NUMBERS, wrk_result  # noqa: E402

args = sys.argv[1:]
builds = []
cap = 512
for flag in ("--before", "--cap"):
    if flag in args:
        at = args.index(flag)
        if flag == "--before":
            builds.append(("before", os.path.abspath(args[at + 1])))
        else:
            cap = int(args[at + 1])
        del args[at:at + 2]
build = os.path.abspath(args[0] if args else "build")
seconds = int(args[1]) if len(args) > 1 else 10
builds.append(("this build", build))
wrk = shutil.which("wrk")
prlimit = shutil.which("prlimit")
if not wrk or not prlimit:
    sys.exit("wrk and prlimit are needed (apt-get install wrk util-linux)")
sample = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "sample")

# 1,100 times ten medals: 62 KiB, as long as a request's target may be with the rest.
REST = "&uniform=Fleet%20Dress&medals=" + "[valor][svc]x2[campaign][merit][lsc]x3[wound][service]" * 1100

DISTINCT = THREAD_NUMBERS + r"""
local serial = 0
function request()
  serial = serial + 1
  return wrk.format("GET", "/uniform.png?id=FA%20Capped" .. tid .. "x" .. serial .. rest)
end
function init(args)
  rest = args[1]
end
""" + DONE

work = tempfile.mkdtemp(prefix="orvane-cap-bench-")
script = os.path.join(work, "distinct.lua")
with open(script, "w") as f:
    f.write(DISTINCT)


def held_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmSize:")) / 1024


def measure(binary, capped, tag):
    command = [prlimit, f"--as={cap << 20}", binary] if capped else [binary]
    process, url = start_server(command, os.path.join(sample, "data.ini"), sample)
    try:
        times = []
        for n in range(9):
            start = time.perf_counter()
            with urllib.request.urlopen(f"{url}/uniform.png?id=FA%20{tag}{n}{REST}", timeout=60) as reply:
                reply.read()
            times.append(time.perf_counter() - start)
        run = subprocess.run([wrk, "-t2", "-c64", f"-d{seconds}s", "--timeout", "15s", "--latency", "-s", script,
                              url + "/", "--", REST], capture_output=True, text=True, timeout=seconds + 60, check=True)
        result = wrk_result(run.stdout)
        return statistics.median(times), result, held_mib(process.pid)
    finally:
        stop_server(process)


print(f"{'':12} {'cap':>8} {'one picture':>12} {'pictures/s':>11} {'p99':>9} {'errors':>7} {'held':>9}")
for round_number, capped in enumerate((False, True)):
    for name, where in builds:
        one, result, held = measure(os.path.join(where, "bin", "orvane-serve"), capped, f"R{round_number}{name[0]}")
        print(f"{name:12} {(str(cap) + ' MiB') if capped else 'none':>8} {one * 1000:9.1f} ms {result['rate']:11.0f} "
              f"{result['p99']:6.1f} ms {result['errors']:7} {held:5.0f} MiB")
shutil.rmtree(work, ignore_errors=True)

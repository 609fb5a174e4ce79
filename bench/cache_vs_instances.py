#!/usr/bin/env python3
"""Requests a second through nginx with the operators' page's cache, against the same requests sent straight
to the two instances behind it, all on 127.0.0.1, with wrk.

Two instances (--max-age 60, --threads THREADS) and nginx as docs/operators.md configures it, taken
from that page itself (tests/support/nginx.py). For each way in, wrk for SECONDS at 64 connections:
200 PNG pictures asked again and again (the sample uniform, ten medals, another ID line for each;
asked once before, so that they are kept by nginx, and by the instances' own reply cache), and
PNG pictures that are all new (every request another ID line, so nothing is kept anywhere).
Straight to the instances, two wrk at once, one each, their rates added. The two ways in take
turns, ROUNDS times; the medians are shown, and how many requests reached the instances through
nginx (from the instances' own /metrics).

With --cache-mb 0 the instances keep no finished replies, as when the pictures asked for are
more than their memory holds while nginx's cache on disk still holds them: every request that
reaches an instance composes.

Usage: bench/cache_vs_instances.py BUILD_DIR [SECONDS] [THREADS] [ROUNDS] [--cache-mb N]
       (defaults 5, 2, 3 and the server's own)
"""
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import urllib.parse
import urllib.request

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "support"))
from nginx import NGINX, start_nginx  # noqa: E402
sys.path.insert(0, HERE)
from served import open_server, said  # noqa: E402
from wrk_script import DONE, THREAD_NUMBERS, wrk_result  # noqa: E402

args = sys.argv[1:]
cache_mb = []
if "--cache-mb" in args:
    at = args.index("--cache-mb")
    cache_mb = args[at:at + 2]
    del args[at:at + 2]
build = os.path.abspath(args[0] if args else "build")
seconds = int(args[1]) if len(args) > 1 else 5
threads = args[2] if len(args) > 2 else "2"
rounds = int(args[3]) if len(args) > 3 else 3
sample = os.path.join(HERE, "..", "sample")
wrk = shutil.which("wrk")
if not wrk or not NGINX:
    sys.exit("wrk and nginx are needed (apt-get install wrk nginx-light)")
connections = 64
PICTURES = 200
REST = "&" + urllib.parse.urlencode({"uniform": "Fleet Dress", "medals": "[valor][svc]x2[campaign][merit][lsc]x3[wound]",
                                     "all": "1"}, quote_via=urllib.parse.quote)

# Each request the next of `count` pictures, or with `count` 0 a picture never asked before.
SCRIPT = THREAD_NUMBERS + r"""
local serial = 0
function init(args)
  prefix, count, rest, run = args[1], tonumber(args[2]), args[3], args[4]
end
function request()
  serial = serial + 1
  local id = "CAPT%20Bench" .. (serial % math.max(count, 1))
  if count == 0 then id = "CAPT%20New" .. run .. "t" .. tid .. "x" .. serial end
  return wrk.format("GET", prefix .. "/uniform.png?id=" .. id .. rest)
end
""" + DONE


def start_instance():
    """An instance, its port and the address of its metrics."""
    process = open_server([os.path.join(build, "bin", "orvane-serve"), "--listen", "127.0.0.1:0",
                           "--data", os.path.join(sample, "data.ini"), "--root", sample,
                           "--threads", threads, "--max-age", "60", "--metrics-listen", "127.0.0.1:0", *cache_mb])
    listening, metrics = said(process, "Listening on "), said(process, "Metrics on ")
    if not listening.startswith("Listening on http://127.0.0.1:") or not metrics.startswith("Metrics on "):
        sys.exit("orvane-serve did not start: " + listening + metrics)
    return process, int(listening.rsplit(":", 1)[1].strip(" /\n")), metrics.split(" on ", 1)[1].strip()


def reached(metrics):
    """Requests the instances have counted, from their metrics."""
    total = 0
    for address in metrics:
        text = urllib.request.urlopen(address).read().decode()
        total += sum(float(n) for n in re.findall(r"^orvane_requests_total\{[^}]*\} (\S+)$", text, re.M))
    return total


def wrk_run(port, prefix, count, run, share=1):
    """wrk at `connections // share` connections; its rate, p50 and p99 (ms) and errors."""
    command = [wrk, "-t2", f"-c{connections // share}", f"-d{seconds}s", "--timeout", "5s", "--latency",
               "-s", script, f"http://127.0.0.1:{port}/", "--", prefix, str(count), REST, run]
    return subprocess.Popen(command, stdout=subprocess.PIPE, text=True)


def result(process):
    r = wrk_result(process.communicate(timeout=seconds + 60)[0])
    return r["rate"], r["p50"], r["p99"], r["errors"]


work = tempfile.mkdtemp(prefix="orvane-cache-bench-")
os.chmod(work, 0o755)  # nginx's workers may run as another user
script = os.path.join(work, "pictures.lua")
with open(script, "w") as f:
    f.write(SCRIPT)
instances, nginx = [], None
try:
    instances = [start_instance() for _ in range(2)]
    ports = [port for _, port, _ in instances]
    outputs = [metrics for _, _, metrics in instances]
    with socket.socket() as free:
        free.bind(("127.0.0.1", 0))
        front = free.getsockname()[1]
    # As many nginx workers as the instances have network threads.
    nginx = start_nginx(work, ports, front, os.path.join(work, "cache"), workers=2 * int(threads),
                        access_log=False)
    for n in range(PICTURES):  # kept by nginx and by the instance that answered
        urllib.request.urlopen(f"http://127.0.0.1:{front}/uniforms-app/uniform.png?id=CAPT%20Bench{n}{REST}").read()
        for port in ports:
            urllib.request.urlopen(f"http://127.0.0.1:{port}/uniform.png?id=CAPT%20Bench{n}{REST}").read()

    runs = {}  # (requests, way in): the results of each round
    for turn in range(rounds):
        for what, count in ((f"{PICTURES} pictures asked again", PICTURES), ("every picture new", 0)):
            before = reached(outputs)
            through = result(wrk_run(front, "/uniforms-app", count, f"n{turn}"))
            runs.setdefault((what, "through nginx's cache"), []).append(through + (reached(outputs) - before,))
            straight = [result(p) for p in [wrk_run(port, "", count, f"s{turn}x{i}", share=2)
                                            for i, port in enumerate(ports)]]
            runs.setdefault((what, "straight to the instances"), []).append(
                (sum(r[0] for r in straight), max(r[1] for r in straight), max(r[2] for r in straight),
                 sum(r[3] for r in straight), None))
finally:
    if nginx:
        nginx.send_signal(signal.SIGQUIT)
        nginx.wait(timeout=15)
    for process, _, _ in instances:
        process.terminate()
        process.wait(timeout=15)
    shutil.rmtree(work, ignore_errors=True)



def median(values):
    return sorted(values)[len(values) // 2]


print(f"wrk {connections} connections, {seconds} s each, medians of {rounds} rounds; two instances with "
      f"--threads {threads} {' '.join(cache_mb)}; {os.cpu_count()} processors")
print("| requests | way in | per second | p50 ms | p99 ms | errors and 5xx | reached the instances |")
print("| --- | --- | --- | --- | --- | --- | --- |")
for (what, way), results in runs.items():
    rate, p50, p99 = (median([r[i] for r in results]) for i in range(3))
    errors, got = sum(r[3] for r in results), results[0][4]
    reach = "all" if got is None else str(int(median([r[4] for r in results])))
    print(f"| {what} | {way} | {rate:.0f} | {p50:.1f} | {p99:.1f} | {errors} | {reach} |")

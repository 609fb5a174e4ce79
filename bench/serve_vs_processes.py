#!/usr/bin/env python3
"""orvane-serve under load from wrk on 127.0.0.1, against the same requests served one process
per request (orvane-compose per request, as a site would do it today), in the same run.

The sample uniform with ten medals and Show all Medals. With wrk at 64 connections: distinct
pictures per second (the ID line's name differs in every request, so nothing comes from the
response cache) and cached ones (one URL), with p50 and p99 latency, as BMP and as PNG. Then as
many orvane-compose workers in parallel as there are processors, each in its own folder (the
composer's scratch files in temp/ would collide), writing to tmpfs. Then the server's resident
memory before and after a long run of LONG_REQUESTS distinct requests. Last, a fresh server's
peak memory while 300 slow phones each read their own 4x BMP.

Usage: bench/serve_vs_processes.py BUILD_DIR [SECONDS] [LONG_REQUESTS] [--before OTHER_BUILD_DIR]
                                   [--rounds N]
       (SECONDS per measurement, default 10; LONG_REQUESTS default 200000; a million:
        bench/serve_vs_processes.py build 10 1000000)

With --before, the four rates of the server of OTHER_BUILD_DIR (say, a build of the code before a
change) are measured in the same run, in turn with BUILD_DIR's (this, that, that, this), and
compared (--rounds N: N times over); the rest is measured for BUILD_DIR only.
"""
import os
import re
import selectors
import signal
import socket
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from served import open_server, said, start_server, stop_server  # noqa: E402
from wrk_script import DONE, THREAD_NUMBERS, wrk_result  # noqa: E402

args = sys.argv[1:]
before_build, rounds = None, 1
if "--before" in args:
    at = args.index("--before")
    before_build = os.path.abspath(args[at + 1])
    del args[at:at + 2]
if "--rounds" in args:
    at = args.index("--rounds")
    rounds = int(args[at + 1])
    del args[at:at + 2]
build = os.path.abspath(args[0] if args else "build")
seconds = int(args[1]) if len(args) > 1 else 10
long_requests = int(args[2]) if len(args) > 2 else 200_000
connections, wrk_threads = 64, 2
serve = os.path.join(build, "bin", "orvane-serve")
compose = os.path.join(build, "bin", "orvane-compose")
sample = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "sample")
wrk = shutil.which("wrk")
if not wrk:
    sys.exit("wrk is not installed (apt-get install wrk)")
cores = os.cpu_count() or 1

MEDALS = "[valor][svc]x2[campaign][merit][lsc]x3[wound][service]"  # ten medals with all=1
UNIFORM = "Fleet Dress"
work = tempfile.mkdtemp(prefix="orvane-serve-bench-")
# Outputs of the composer workers on tmpfs, so that the disk is not what is measured.
shm = tempfile.mkdtemp(prefix="orvane-serve-bench-", dir="/dev/shm") \
    if os.path.isdir("/dev/shm") else os.path.join(work, "out")
os.makedirs(shm, exist_ok=True)


def query(name, kind):
    return f"/uniform.{kind}?" + urllib.parse.urlencode(
        {"id": f"FA {name}", "uniform": UNIFORM, "medals": MEDALS, "all": "1"},
        quote_via=urllib.parse.quote)



# Every request another officer: the thread's number and its own counter in the name.
DISTINCT = THREAD_NUMBERS + r"""
local serial = 0
function init(args)
  kind = args[1]
  limit = tonumber(args[2]) or 0
  rest = args[3]
end
function request()
  serial = serial + 1
  if limit > 0 and serial > limit then wrk.thread:stop() end
  local k = kind
  if k == "mix" then k = (serial % 2 == 0) and "png" or "bmp" end
  return wrk.format("GET", "/uniform." .. k .. "?id=FA%20Officer" .. tid .. "x" .. serial .. rest)
end
""" + DONE

distinct_lua = os.path.join(work, "distinct.lua")
with open(distinct_lua, "w") as f:
    f.write(DISTINCT)
cached_lua = os.path.join(work, "cached.lua")
with open(cached_lua, "w") as f:
    f.write(DONE)
rest = "&" + query("x", "bmp").split("&", 1)[1]  # everything after the ID line


def run_wrk(url, script, args=(), duration=None):
    cmd = [wrk, f"-t{wrk_threads}", f"-c{connections}", f"-d{duration or seconds}s",
           "--timeout", "5s", "--latency", "-s", script, url]
    if args:
        cmd += ["--", *args]
    return wrk_result(subprocess.run(cmd, capture_output=True, text=True,
                                     timeout=(duration or seconds) + 60, check=True).stdout)


def run_wrk_count(url, script, args, bound):
    """wrk until its threads have made their share of the requests (they stop themselves; wrk
    itself would wait out -d), then SIGINT, on which wrk reports; -d bounds it anyway."""
    cmd = [wrk, f"-t{wrk_threads}", f"-c{connections}", f"-d{bound}s", "--timeout", "5s",
           "--latency", "-s", script, url, "--", *args]
    process = subprocess.Popen(cmd, stdout=subprocess.PIPE, text=True)
    running = False
    while process.poll() is None:
        time.sleep(0.2)
        try:
            threads = len(os.listdir(f"/proc/{process.pid}/task"))
        except FileNotFoundError:
            break
        if threads > 1:
            running = True
        elif running:
            process.send_signal(signal.SIGINT)
            break
    return wrk_result(process.communicate(timeout=bound + 60)[0])


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        return int(re.search(r"^VmRSS:\s+(\d+) kB", f.read(), re.M).group(1))


# The server over a copy of the sample, without temp/: it never writes.
served = os.path.join(work, "served")
shutil.copytree(sample, served, ignore=shutil.ignore_patterns("temp"))


def rates(program):
    """The four rows of the server `program`, on a fresh one."""
    process, url = start_server(program, os.path.join(served, "data.ini"), served)
    try:
        measured = []
        for kind in ("bmp", "png"):
            measured.append((f"distinct {kind.upper()}",
                             run_wrk(url + "/", distinct_lua, (kind, "0", rest))))
            measured.append((f"cached {kind.upper()}", run_wrk(url + query("Drennic", kind), cached_lua)))
        return measured
    finally:
        stop_server(process)


compared = []  # (build, rows) in the order measured
if before_build:
    that = os.path.join(before_build, "bin", "orvane-serve")
    for program in (serve, that, that, serve) * rounds:
        compared.append((program, rates(program)))

server = open_server([serve, "--listen", "127.0.0.1:0", "--data", os.path.join(served, "data.ini"),
                      "--root", served])
try:
    line = said(server, "Listening on ")
    base = re.match(r"Listening on (http://127\.0\.0\.1:\d+)/", line)
    if not base:
        sys.exit(f"orvane-serve did not start: {line!r}")
    base = base.group(1)
    rss_start = rss_kib(server.pid)
    for kind, want in (("bmp", "image/bmp"), ("png", "image/png")):
        with urllib.request.urlopen(base + query("Drennic", kind), timeout=10) as r:
            assert r.status == 200 and r.headers["Content-Type"] == want, (kind, r.status)

    rows = []
    for kind in ("bmp", "png"):
        rows.append((f"distinct {kind.upper()}",
                     run_wrk(base + "/", distinct_lua, (kind, "0", rest))))
        rows.append((f"cached {kind.upper()}", run_wrk(base + query("Drennic", kind), cached_lua)))
    rss_warm = rss_kib(server.pid)

    # One process per request: each worker in its own folder of links to the sample's pictures.
    def worker(index, deadline, latencies):
        folder = os.path.join(work, f"worker{index}")
        os.makedirs(os.path.join(folder, "temp"))
        for entry in os.listdir(served):
            os.symlink(os.path.join(served, entry), os.path.join(folder, entry))
        out = os.path.join(shm, f"worker{index}.bmp")
        serial = 0
        while time.perf_counter() < deadline:
            serial += 1
            start = time.perf_counter()
            run = subprocess.run([compose, "--id", f"FA Officer{index}x{serial}", "--uniform",
                                  UNIFORM, "--medals", MEDALS, "--show-all", "--data",
                                  os.path.join(folder, "data.ini"), "--output", out],
                                 cwd=folder, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                 timeout=30)
            latencies.append(time.perf_counter() - start)
            if run.returncode != 0:
                failed.append(run.returncode)

    latencies, failed = [], []
    start = time.perf_counter()
    workers = [threading.Thread(target=worker, args=(i, start + seconds, latencies))
               for i in range(cores)]
    for t in workers:
        t.start()
    for t in workers:
        t.join()
    elapsed = time.perf_counter() - start
    latencies.sort()
    processes = {"rate": len(latencies) / elapsed, "requests": len(latencies),
                 "p50": latencies[len(latencies) // 2] * 1000,
                 "p99": latencies[min(len(latencies) - 1, len(latencies) * 99 // 100)] * 1000,
                 "errors": len(failed)}

    # The long run: distinct BMP and PNG in turn, bounded by count and by time.
    # Requests still on the wire when a thread stops are not counted: a connection's worth more.
    per_thread = -(-long_requests // wrk_threads) + connections // wrk_threads
    bound = max(120, long_requests // 200)
    samples = []  # (seconds since the start, VmRSS in KiB), once a second
    stop_sampling = threading.Event()

    def sample_rss():
        begin = time.monotonic()
        while not stop_sampling.wait(1.0):
            samples.append((time.monotonic() - begin, rss_kib(server.pid)))

    sampler = threading.Thread(target=sample_rss)
    sampler.start()
    long_run = run_wrk_count(base + "/", distinct_lua, ("mix", str(per_thread), rest), bound)
    stop_sampling.set()
    sampler.join()
    rss_end = rss_kib(server.pid)
    alive = server.poll() is None
finally:
    server.terminate()
    try:
        server.wait(timeout=15)
    except subprocess.TimeoutExpired:
        server.kill()
    shutil.rmtree(work, ignore_errors=True)
    shutil.rmtree(shm, ignore_errors=True)



def slow_readers(count=300, pause=3.0):
    """A fresh server's peak VmHWM while `count` phones each ask for their own 4x BMP of the
    sample (5.8 MB) and take none of it for `pause` seconds, then read it all; and the answers."""
    folder = os.path.join(tempfile.mkdtemp(prefix="orvane-serve-bench-"), "served")
    shutil.copytree(sample, folder, ignore=shutil.ignore_patterns("temp"))
    fresh = open_server([serve, "--listen", "127.0.0.1:0", "--data", os.path.join(folder, "data.ini"),
                         "--root", folder])
    answers = {}
    try:
        port = int(re.match(r"Listening on http://127\.0\.0\.1:(\d+)/", said(fresh, "Listening on ")).group(1))
        clients = []
        for n in range(count):
            c = socket.create_connection(("127.0.0.1", port), timeout=30)
            c.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16 * 1024)
            c.sendall(f"GET {query(f'Phone{n}', 'bmp')}&scale=4 HTTP/1.1\r\nHost: x\r\n"
                      "Connection: close\r\n\r\n".encode())
            clients.append(c)
        time.sleep(pause)
        selector = selectors.DefaultSelector()
        got = {}
        for c in clients:
            c.setblocking(False)
            selector.register(c, selectors.EVENT_READ)
            got[c] = [b"", 0]
        deadline = time.monotonic() + 120
        while selector.get_map() and time.monotonic() < deadline:
            for key, _ in selector.select(timeout=1):
                chunk = key.fileobj.recv(1 << 20)
                if not chunk:
                    selector.unregister(key.fileobj)
                    continue
                kept = got[key.fileobj]
                kept[0] += chunk[:4096] if len(kept[0]) < 4096 else b""
                kept[1] += len(chunk)
        with open(f"/proc/{fresh.pid}/status") as f:
            peak = int(re.search(r"^VmHWM:\s+(\d+) kB", f.read(), re.M).group(1))
        for head, total in got.values():
            status = head.split(b" ", 2)[1].decode() if head else "none"
            whole = b"\r\n\r\n" in head and total - head.index(b"\r\n\r\n") - 4 == int(
                re.search(rb"Content-Length: (\d+)", head, re.I).group(1))
            answers[(status, whole)] = answers.get((status, whole), 0) + 1
        for c in clients:
            c.close()
    finally:
        fresh.terminate()
        fresh.wait(timeout=15)
        shutil.rmtree(os.path.dirname(folder), ignore_errors=True)
    return peak, answers


slow_peak, slow_answers = slow_readers()

print(f"# orvane-serve on 127.0.0.1, {cores} processors, wrk -t{wrk_threads} -c{connections} "
      f"-d{seconds}s on the same machine; sample uniform, ten medals, all=1")
print(f"{'':32} {'per second':>11} {'p50 ms':>8} {'p99 ms':>8} {'errors':>7}")
for name, r in rows + [(f"orvane-compose x {cores} workers", processes)]:
    print(f"{name:32} {r['rate']:11.0f} {r['p50']:8.2f} {r['p99']:8.2f} {r['errors']:7d}")
ratio = rows[0][1]["rate"] / processes["rate"]
print(f"distinct BMP / process per request: {ratio:.0f} x (goal at least 50 x: "
      f"{'met' if ratio >= 50 else 'not met'})")
for name, r in rows:
    print(f"p99 under 10 ms, {name}: {'yes' if r['p99'] < 10 else 'no'} ({r['p99']:.2f} ms)")
# Bounded caches fill up and churn, so the RSS moves within a band; a leak shows as a band that
# rises: the second half of the run against the first.
kib = [k for _, k in samples] or [rss_end]
first, second = kib[:max(1, len(kib) // 2)], kib[len(kib) // 2:] or kib
first_mean, second_mean = sum(first) / len(first), sum(second) / len(second)
growth = second_mean / first_mean - 1
print(f"memory over {long_run['requests']} distinct requests, BMP and PNG in turn "
      f"({long_run['seconds']:.0f} s, {long_run['rate']:.0f}/s, {long_run['errors']} errors):")
print(f"  VmRSS {rss_start / 1024:.1f} MiB at start, {rss_warm / 1024:.1f} MiB after the "
      f"measurements (caches full); during the run {min(kib) / 1024:.1f} to "
      f"{max(kib) / 1024:.1f} MiB, mean {first_mean / 1024:.1f} MiB in the first half and "
      f"{second_mean / 1024:.1f} MiB in the second; {rss_end / 1024:.1f} MiB at the end: "
      + (f"flat ({growth * 100:+.0f} %)" if growth <= 0.1 else f"rising ({growth * 100:+.0f} %)")
      + ("" if alive else "; the server had stopped"))
print(f"300 slow readers of distinct 4x BMPs (5.8 MB each), default options: peak VmHWM "
      f"{slow_peak / 1024:.1f} MiB; answers (status, whole): {dict(sorted(slow_answers.items()))}")
if compared:
    print(f"\n# in the same run, in turn: this, that, that, this ({rounds} x); per second")
    print(f"# this: {serve}\n# that: {os.path.join(before_build, 'bin', 'orvane-serve')}")
    print(f"{'':16} {'that':>14} {'this':>14} {'this / that':>12}")
    for i, (name, _) in enumerate(compared[0][1]):
        def both(program):
            return [r[i][1]["rate"] for p, r in compared if p == program]
        mine, theirs = both(serve), both(os.path.join(before_build, "bin", "orvane-serve"))
        mean_mine, mean_theirs = sum(mine) / len(mine), sum(theirs) / len(theirs)
        print(f"{name:16} {' '.join(f'{r:6.0f}' for r in theirs):>14} "
              f"{' '.join(f'{r:6.0f}' for r in mine):>14} {mean_mine / mean_theirs:11.2f}x")

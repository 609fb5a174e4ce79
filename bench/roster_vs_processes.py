#!/usr/bin/env python3
"""A roster of ROWS rows of the sample data composed by one `orvane-compose --roster` run, against
the same rows run as ROWS separate `orvane-compose` processes, in the same run.

Usage: bench/roster_vs_processes.py BUILD_DIR [ROWS]
"""
import csv
import os
import shutil
import subprocess
import sys
import tempfile
import time

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
rows = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
compose = os.path.join(build, "bin", "orvane-compose")
sample = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "sample")
os.makedirs(os.path.join(sample, "temp"), exist_ok=True)
work = tempfile.mkdtemp(prefix="orvane_roster_bench_")

ranks = [("Fleet Dress", r) for r in ("ENS", "LT", "CDR", "CAPT", "FA")] + \
        [("Marine Field", r) for r in ("PVT", "SGT", "MAJ", "COL")]
medals = ["[valor]", "[svc]x2", "[campaign][merit]", "[lsc][wound][mom]", ""]
table = []
for i in range(rows):
    uniform, rank = ranks[i % len(ranks)]
    table.append({"id": f"{rank} Officer{i}", "uniform": uniform,
                  "medals": medals[i % len(medals)], "show_all": "1" if i % 2 else "0"})
roster = os.path.join(work, "roster.csv")
with open(roster, "w", newline="") as f:
    writer = csv.DictWriter(f, fieldnames=["id", "uniform", "medals", "show_all"])
    writer.writeheader()
    writer.writerows(table)

start = time.perf_counter()
subprocess.run([compose, "--roster", roster, "--output-dir", os.path.join(work, "batch")],
               cwd=sample, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
batch = time.perf_counter() - start

start = time.perf_counter()
for i, row in enumerate(table):
    args = [compose, "--id", row["id"], "--uniform", row["uniform"], "--medals", row["medals"],
            "--output", os.path.join(work, "single", f"{i}.bmp")]
    if row["show_all"] == "1":
        args.append("--show-all")
    os.makedirs(os.path.join(work, "single"), exist_ok=True)
    subprocess.run(args, cwd=sample, check=True, stdout=subprocess.DEVNULL)
single = time.perf_counter() - start

print(f"{rows} rows: roster {rows / batch:.0f} rows/s ({batch:.2f} s), separate processes "
      f"{rows / single:.0f} rows/s ({single:.2f} s), {single / batch:.1f} x")
shutil.rmtree(work)

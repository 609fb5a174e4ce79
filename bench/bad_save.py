#!/usr/bin/env python3
"""How soon a keeper's bad save shows: the time from an empty data.ini written over a good one to
/readyz saying the file on disk is not taken (and /metrics' orvane_data_file_taken 0), polling
every 5 ms, on 127.0.0.1.

Usage: bench/bad_save.py BUILD_DIR [SAVES]"""
import http.client
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

SAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "sample")


def readiness(port):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    connection.request("GET", "/readyz")
    said = json.loads(connection.getresponse().read())
    connection.close()
    return said


def main():
    build, saves = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 30
    folder = tempfile.mkdtemp(prefix="orvane-bad-save-")
    data = os.path.join(folder, "data.ini")
    with open(os.path.join(SAMPLE, "data.ini")) as f:
        good = f.read()
    with open(data, "w") as f:
        f.write(good)
    server = subprocess.Popen([os.path.join(build, "bin", "orvane-serve"), "--listen", "127.0.0.1:0",
                               "--data", data, "--root", SAMPLE],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    try:
        line = server.stderr.readline()
        while line and not line.startswith("Listening on "):
            line = server.stderr.readline()
        port = int(line.rsplit(":", 1)[1].strip(" /\n"))
        times = []
        for n in range(saves):
            with open(data, "w") as f:
                f.write(good + f"; save {n}\n")
            while "dataFile" in readiness(port):
                time.sleep(0.005)
            time.sleep(0.05)
            began = time.monotonic()
            open(data, "w").close()  # the bad save
            while "dataFile" not in readiness(port):
                time.sleep(0.005)
            times.append((time.monotonic() - began) * 1000)
    finally:
        server.terminate()
        server.wait()
        shutil.rmtree(folder)
    times.sort()
    print(f"bad save to /readyz saying so: {len(times)} saves, median {statistics.median(times):.2f} ms, "
          f"least {times[0]:.2f} ms, most {times[-1]:.2f} ms")


if __name__ == "__main__":
    main()

#!/usr/bin/python3
"""GoAccess, a log analyser that reads the combined log format, counts in orvane-serve's access log
the requests the test made, by status, and with the time field added, the time they took.

Usage: goaccess_test.py BIN_DIR SAMPLE_DIR (exits 77 when goaccess is not installed)
"""
import collections
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from server import Server, query, raw_exchange  # noqa: E402

GOACCESS = shutil.which("goaccess")
SAMPLE = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None

# GoAccess's COMBINED with the field the log adds: the seconds a request took.
TIMED = '%h %^[%d:%t %^] "%r" %s %b "%R" "%u" %T'


class GoAccessTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvane-goaccess-test-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def report(self, log, *format_options):
        out = os.path.join(self.dir, "report.json")
        run = subprocess.run([GOACCESS, log, *format_options, "--no-global-config", "-o", out],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stderr)
        with open(out) as f:
            return json.load(f)

    def test_goaccess_counts_the_requests_of_the_log(self):
        output = os.path.join(self.dir, "out.log")
        server = Server(os.path.join(SAMPLE, "data.ini"), SAMPLE, "--log", output=output)
        sent = collections.Counter()
        try:
            browser = {"User-Agent": "Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 Firefox/128.0",
                       "Referer": "https://club.example.org/roster"}
            for n in range(12):
                sent[server.get("/uniform.png?" + query(f"CAPT Log{n}", "Fleet Dress", "[valor]"), headers=browser)[0]] += 1
            for target, method, headers in [
                ("/uniform.png?" + query("CAPT Log0", "Fleet Dress", "[valor]"), "HEAD", browser),
                ("/uniform.png?" + query("", "Fleet Dress"), "GET", {}),  # 422
                ("/nowhere", "GET", {"User-Agent": 'quotes " and \\ backslash'}),
                ("/healthz", "POST", {}),  # 405
            ]:
                sent[server.get(target, method, headers)[0]] += 1
            etag = server.get("/uniforms")[1]["ETag"]
            sent[200] += 1
            sent[server.get("/uniforms", headers={"If-None-Match": etag})[0]] += 1  # 304
            raw_exchange(server.port, b"GET /x\x01\"y\x1b[2J\xe9 HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n")
            sent[404] += 1
        finally:
            server.process.send_signal(signal.SIGTERM)
            server.process.wait(timeout=30)
            server.stop()
        with open(output) as f:
            lines = f.read().splitlines()  # access-log lines alone
        log = os.path.join(self.dir, "access.log")
        with open(log, "w") as f:
            f.write("\n".join(lines) + "\n")
        self.assertEqual(len(lines), sum(sent.values()))

        for options in (["--log-format=COMBINED"],
                        ["--log-format=" + TIMED, "--date-format=%d/%b/%Y", "--time-format=%T"]):
            report = self.report(log, *options)
            general = report["general"]
            self.assertEqual((general["total_requests"], general["failed_requests"]), (len(lines), 0), options)
            counted = collections.Counter()
            for group in report["status_codes"]["data"]:
                for item in group["items"]:
                    counted[int(item["data"].split()[0])] += item["hits"]["count"]
            self.assertEqual(counted, sent, options)

        # The time field, in microseconds: what the lines say, request by request.
        took = sum(round(float(re.search(r" (\d+\.\d{3})$", line).group(1)) * 1000) for line in lines)
        self.assertEqual(sum(r["cumts"] for r in report["requests"]["data"]) +
                         sum(r["cumts"] for r in report["not_found"]["data"]) +
                         sum(r["cumts"] for r in report["static_requests"]["data"]), took * 1000)


if __name__ == "__main__":
    if not GOACCESS:
        print("SKIP: goaccess is not installed (apt-get install goaccess, as scripts/install-deps.sh does)")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)

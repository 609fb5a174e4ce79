#!/usr/bin/python3
"""/metrics of orvane-serve, on an address of its own: promtool finds no problem in it, it counts
the requests it was sent, and a real Prometheus, with a configuration and storage of its own on
127.0.0.1, scrapes it and answers the request counter from its query API.

Usage: prometheus_test.py BIN_DIR SAMPLE_DIR (exits 77 when prometheus or promtool is not installed)
"""
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from server import Server, free_port, query, stop_process  # noqa: E402

PROMETHEUS, PROMTOOL = shutil.which("prometheus"), shutil.which("promtool")
SAMPLE = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else None

CONFIG = """
global:
  scrape_interval: 1s
scrape_configs:
  - job_name: orvane
    static_configs:
      - targets: ["{target}"]
"""


def fetch(url):
    with urllib.request.urlopen(url, timeout=10) as reply:
        return reply.read().decode()


def samples(text):
    """{'name{labels}': value} of a page in Prometheus' text format."""
    return {m.group(1): float(m.group(2)) for m in re.finditer(r"^([a-z_]+(?:\{[^}]*\})?) (\S+)$", text, re.M)}


class PrometheusTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvane-prometheus-test-")
        self.started = time.time()
        self.server = Server(os.path.join(SAMPLE, "data.ini"), SAMPLE, "--threads", "2",
                             "--metrics-listen", "127.0.0.1:0")
        line = self.server.said_line()
        self.assertRegex(line, r"^Metrics on http://127\.0\.0\.1:\d+/metrics\n$")
        self.metrics = line.split(" on ", 1)[1].strip()

    def tearDown(self):
        self.server.stop()
        shutil.rmtree(self.dir, ignore_errors=True)

    def traffic(self):
        """Requests of each kind; how many of each route and status were sent."""
        pictures = ["/uniform.png?" + query(f"CAPT Metric{n}", "Fleet Dress", "[valor]") for n in range(10)]
        same = "/uniform.bmp?" + query("CAPT Same", "Fleet Dress", "[valor][merit]x2", True, scale="4")
        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            statuses = list(pool.map(lambda t: self.server.get(t)[0], pictures * 2 + [same] * 8))
        self.assertEqual(statuses, [200] * 28)
        self.assertEqual(self.server.get("/nowhere")[0], 404)
        self.assertEqual(self.server.get("/metrics")[0], 404)  # not among the clients' paths
        return {("/uniform.png", "200"): 20, ("/uniform.bmp", "200"): 8, ("other", "404"): 2}

    def counted_once_done(self, sent):
        """The page once it counts every request sent, or after 5 s. An exchange is counted when it is
        done, just after its last byte went out: the client may read the reply first."""
        deadline = time.monotonic() + 5
        while True:
            text = fetch(self.metrics)
            total = samples(text).get("orvane_request_duration_seconds_count", 0)
            if total >= sum(sent.values()) or time.monotonic() > deadline:
                return text
            time.sleep(0.02)

    def test_metrics_count_the_requests_and_promtool_finds_no_problem(self):
        sent = self.traffic()
        text = self.counted_once_done(sent)
        check = subprocess.run([PROMTOOL, "check", "metrics"], input=text, capture_output=True, text=True,
                               timeout=30)
        self.assertEqual((check.returncode, check.stdout + check.stderr), (0, ""))
        found = samples(text)
        counted = {(m.group(1), m.group(2)): v for k, v in found.items()
                   if (m := re.match(r'orvane_requests_total\{route="(.*)",status="(\d+)"\}', k))}
        self.assertEqual(counted, sent)
        total = sum(sent.values())
        self.assertEqual(found["orvane_request_duration_seconds_count"], total)
        self.assertEqual(found['orvane_request_duration_seconds_bucket{le="+Inf"}'], total)
        self.assertEqual(found["orvane_composition_seconds_count"], 11)  # each picture once
        self.assertEqual(found["orvane_encoding_seconds_count"], 11)
        self.assertGreater(found["orvane_composition_seconds_sum"], 0)
        # Each request of a uniform looked for its reply once; those not found composed it, or
        # waited for the same composition in flight.
        hits, misses = (found[f'orvane_cache_{kind}_total{{cache="replies"}}'] for kind in ("hits", "misses"))
        self.assertEqual(hits + misses, 28)
        self.assertGreaterEqual(misses - found["orvane_merged_requests_total"], 11)
        self.assertGreater(hits, 0)
        self.assertGreater(found['orvane_cache_hits_total{cache="pictures"}'], 0)
        self.assertGreater(found['orvane_cache_bytes{cache="replies"}'], 0)
        self.assertGreater(found["orvane_memory_used_bytes"], found['orvane_cache_bytes{cache="replies"}'])
        self.assertEqual(found["orvane_memory_limit_bytes"], 384 << 20)
        self.assertEqual(found["orvane_memory_refusals_total"], 0)
        self.assertEqual(found["orvane_work_waiting"], 0)
        self.assertEqual(found["orvane_data_file_reads_total"], 1)
        self.assertAlmostEqual(found["orvane_data_file_last_read_timestamp_seconds"], time.time(), delta=60)

    def test_the_process_and_its_version_are_told_as_client_libraries_tell_them(self):
        """The names the usual dashboards and alerts read, with what /proc says of the process."""
        self.traffic()
        found = samples(fetch(self.metrics))
        version = subprocess.run([os.path.join(os.path.abspath(sys.argv[1]), "orvane-serve"), "--version"],
                                 capture_output=True, text=True, timeout=30).stdout.split()[1]
        self.assertEqual(found[f'orvane_build_info{{version="{version}"}}'], 1)
        proc = f"/proc/{self.server.process.pid}"
        with open(proc + "/status") as f:
            status = dict(line.split()[:2] for line in f if line.startswith(("VmRSS:", "VmSize:")))
        with open(proc + "/limits") as f:
            limit = re.search(r"^Max open files +(\d+)", f.read(), re.M).group(1)
        held = len(os.listdir(proc + "/fd"))
        self.assertAlmostEqual(found["process_resident_memory_bytes"], int(status["VmRSS:"]) * 1024,
                               delta=int(status["VmRSS:"]) * 1024 / 4)
        self.assertAlmostEqual(found["process_virtual_memory_bytes"], int(status["VmSize:"]) * 1024,
                               delta=int(status["VmSize:"]) * 1024 / 10)
        self.assertLess(found["process_resident_memory_bytes"], found["process_virtual_memory_bytes"])
        self.assertEqual(found["process_max_fds"], int(limit))
        self.assertAlmostEqual(found["process_open_fds"], held, delta=4)  # the scrape's own connection
        self.assertGreater(found["process_open_fds"], 3)
        self.assertGreaterEqual(found["process_start_time_seconds"], self.started - 2)
        self.assertLessEqual(found["process_start_time_seconds"], time.time())
        self.assertGreater(found["process_cpu_seconds_total"], 0)  # it composed 11 uniforms
        self.assertLess(found["process_cpu_seconds_total"], (time.time() - self.started) * os.cpu_count())

    def test_prometheus_scrapes_the_metrics_and_answers_the_request_counter(self):
        sent = self.traffic()
        port = free_port()
        config = os.path.join(self.dir, "prometheus.yml")
        with open(config, "w") as f:
            f.write(CONFIG.format(target=urllib.parse.urlsplit(self.metrics).netloc))
        prometheus = subprocess.Popen([PROMETHEUS, "--config.file=" + config,
                                       "--storage.tsdb.path=" + os.path.join(self.dir, "data"),
                                       "--web.listen-address=127.0.0.1:%d" % port, "--log.level=warn"],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            asked = urllib.parse.quote('sum(orvane_requests_total{route="/uniform.png"})')
            answer = None
            deadline = time.monotonic() + 40
            while time.monotonic() < deadline:
                try:
                    answer = json.loads(fetch(f"http://127.0.0.1:{port}/api/v1/query?query={asked}"))
                    if answer["data"]["result"]:
                        break
                except OSError:
                    pass
                time.sleep(0.25)
            self.assertIsNotNone(answer, "Prometheus did not answer")
            self.assertEqual(answer["status"], "success")
            self.assertEqual(float(answer["data"]["result"][0]["value"][1]), sent[("/uniform.png", "200")])
            targets = json.loads(fetch(f"http://127.0.0.1:{port}/api/v1/targets"))["data"]["activeTargets"]
            self.assertEqual([t["health"] for t in targets], ["up"], targets)
        finally:
            stop_process(prometheus)
            prometheus.stderr.close()


if __name__ == "__main__":
    if not PROMETHEUS or not PROMTOOL:
        print("SKIP: prometheus is not installed (apt-get install prometheus, as scripts/install-deps.sh does)")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)

#!/usr/bin/python3
"""The example Prometheus configuration and alert rules that the server package ships: promtool
accepts both, the rules' unit tests pass (each alert fires on trouble only once its `for:` has
passed, and not for a healthy instance), every alert has such a test, the targets are the metrics
addresses the template unit gives its instances, and each metric the rules ask for is on a real
server's /metrics page.

Usage: alerts_test.py BIN_DIR SAMPLE_DIR SOURCE_DIR (exits 77 when promtool is not installed)
"""
import os
import re
import shutil
import subprocess
import sys
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from server import Server, free_port, wait_until_answering  # noqa: E402

PROMTOOL = shutil.which("promtool")
SAMPLE, SOURCE = os.path.abspath(sys.argv[2]), os.path.abspath(sys.argv[3])
EXAMPLES = os.path.join(SOURCE, "packaging", "examples")
RULES = os.path.join(EXAMPLES, "orvane-alerts.yml")
RULE_TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "orvane-alerts.test.yml")
PROMQL_WORDS = {"sum", "by", "rate", "histogram_quantile", "up", "le", "instance", "job", "status", "route"}


def read(path):
    with open(path) as f:
        return f.read()


def promtool(*args):
    run = subprocess.run([PROMTOOL, *args], capture_output=True, text=True, timeout=60)
    return run.returncode, run.stdout + run.stderr


class AlertsTest(unittest.TestCase):
    def test_promtool_accepts_the_configuration_and_the_rules(self):
        for args in (("check", "config", os.path.join(EXAMPLES, "prometheus.yml")),
                     ("check", "rules", RULES),
                     ("test", "rules", RULE_TESTS)):
            with self.subTest(args[:2]):
                status, said = promtool(*args)
                self.assertEqual(status, 0, said)

    def test_every_alert_has_a_test(self):
        alerts = set(re.findall(r"^\s*- alert: (\w+)$", read(RULES), re.M))
        tested = set(re.findall(r"^\s*alertname: (\w+)$", read(RULE_TESTS), re.M))
        self.assertEqual(len(alerts), 6)
        self.assertEqual(alerts - tested, set())

    def test_the_targets_are_the_instances_metrics_addresses(self):
        template = read(os.path.join(SOURCE, "packaging", "deb", "orvane-serve@.service"))
        listen = re.search(r" --listen 127\.0\.0\.1:%i --metrics-listen 127\.0\.0\.1:(\d*)%i ", template)
        self.assertIsNotNone(listen)
        targets = re.findall(r'"([^"]+)"', re.search(r"targets: \[(.*)\]", read(os.path.join(EXAMPLES, "prometheus.yml"))).group(1))
        self.assertGreater(len(targets), 1)
        for target in targets:
            self.assertRegex(target, r"^127\.0\.0\.1:" + listen.group(1) + r"\d{4}$")

    def test_the_rules_ask_for_metrics_the_server_serves(self):
        exprs = re.findall(r"expr: (?:\|\n((?:\s{10,}.*\n)+)|(.*)\n)", read(RULES))
        asked = set()
        for block, line in exprs:
            text = re.sub(r'\{[^}]*\}|"[^"]*"|\[[^]]*\]', "", block or line)
            asked |= {word for word in re.findall(r"[a-z_][a-z0-9_]*", text) if word not in PROMQL_WORDS}
        self.assertIn("orvane_memory_used_bytes", asked)
        port = free_port()
        server = Server(os.path.join(SAMPLE, "data.ini"), SAMPLE, "--threads", "1",
                        "--metrics-listen", f"127.0.0.1:{port}")
        try:
            wait_until_answering(port)
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=10) as reply:
                page = reply.read().decode()
        finally:
            server.stop()
        served = set(re.findall(r"^# TYPE (\S+) (\S+)$", page, re.M))
        names = {name for name, _ in served}
        names |= {name + "_bucket" for name, kind in served if kind == "histogram"}
        missing = asked - names
        self.assertEqual(missing, set())


if __name__ == "__main__":
    if not PROMTOOL:
        print("SKIP: promtool is not installed (Debian's prometheus package)")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)

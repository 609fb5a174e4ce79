#!/usr/bin/python3
"""The server's systemd units from the source tree, as an administrator meets them: the single
orvane-serve.service and the template orvane-serve@.service for several instances, named by their
ports. Each is verified and rated by systemd-analyze, its command line (the build's program in
place of /usr/bin's) runs and serves what docs/operators.md says it does, and the page quotes it.

Usage: units_test.py BIN_DIR SAMPLE_DIR SOURCE_DIR (exits 77 without systemd-analyze --offline)
"""
import http.client
import os
import re
import shlex
import shutil
import socket
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from nginx import OPERATORS, doc_block  # noqa: E402
from server import BIN, free_port, query, stop_process, wait_until_answering  # noqa: E402

SOURCE = os.path.abspath(sys.argv[3])
UNITS = os.path.join(SOURCE, "packaging", "deb")
# What docs/operators.md says is left of the exposure, ten times as systemd-analyze's
# --threshold counts it.
THRESHOLD = 11
METRICS_PREFIX = "1"  # an instance's metrics listen on its port with this before it


def exec_start(unit_text):
    lines = [line for line in unit_text.splitlines() if line.startswith("ExecStart=")]
    assert len(lines) == 1, lines
    return lines[0][len("ExecStart="):]


def instance_port():
    """A free port whose metrics port is free as well."""
    for _ in range(200):
        port = free_port()
        if not 1024 <= port <= 9999:
            port = 1024 + port % 8976
        try:
            for candidate in (port, int(METRICS_PREFIX + str(port))):
                with socket.socket() as s:
                    s.bind(("127.0.0.1", candidate))
            return port
        except OSError:
            continue
    raise RuntimeError("no free pair of ports")


def fetch(port, target):
    connection = http.client.HTTPConnection("127.0.0.1", port, timeout=30)
    try:
        connection.request("GET", target)
        reply = connection.getresponse()
        return reply.status, dict(reply.getheaders()), reply.read()
    finally:
        connection.close()


class UnitsTest(unittest.TestCase):
    # (file, the name it is analysed under, what %i stands for)
    UNITS = (("orvane-serve.service", "orvane-serve.service", None),
             ("orvane-serve@.service", "orvane-serve@8081.service", "8081"))

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvane-units-test-")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def unit(self, file):
        with open(os.path.join(UNITS, file)) as f:
            return f.read()

    def test_systemd_analyze_verifies_and_rates_each_unit(self):
        for file, name, _ in self.UNITS:
            with self.subTest(file):
                text = self.unit(file).replace("ExecStart=/usr/bin/orvane-serve ",
                                               f"ExecStart={BIN}/orvane-serve ")
                path = os.path.join(self.dir, name)
                with open(path, "w") as f:
                    f.write(text)
                verify = subprocess.run(["systemd-analyze", "verify", "--man=no", path],
                                        capture_output=True, text=True)
                self.assertEqual((verify.returncode, verify.stdout + verify.stderr), (0, ""))
                rating = subprocess.run(["systemd-analyze", "security", "--offline=yes",
                                         f"--threshold={THRESHOLD}", path], capture_output=True, text=True)
                self.assertEqual(rating.returncode, 0, rating.stdout.splitlines()[-1:] + [rating.stderr])

    def test_each_command_line_serves_what_the_docs_say(self):
        """Its program answers on its port, its metrics on the loopback interface, and pictures say
        --max-age 60, as the nginx cache in front expects."""
        for file, _, instance in self.UNITS:
            with self.subTest(file):
                command = exec_start(self.unit(file))
                self.assertIn(" --max-age 60 ", command)
                metrics = re.search(r" --metrics-listen (\S+) ", command)
                self.assertIsNotNone(metrics, command)
                self.assertTrue(metrics.group(1).startswith("127.0.0.1:"), command)
                port = instance_port()
                if instance:
                    self.assertEqual(metrics.group(1), f"127.0.0.1:{METRICS_PREFIX}%i")
                    command = command.replace("%i", str(port))
                else:
                    for old in ("127.0.0.1:8080 ", f"127.0.0.1:{METRICS_PREFIX}8080 "):
                        self.assertEqual(command.count(old), 1, command)
                    command = command.replace("127.0.0.1:18080 ", f"127.0.0.1:{METRICS_PREFIX}{port} ")
                    command = command.replace("127.0.0.1:8080 ", f"127.0.0.1:{port} ")
                args = shlex.split(command.replace("/usr/bin/orvane-serve", os.path.join(BIN, "orvane-serve")))
                # The packages' data and pictures are the sample's.
                args = [os.path.join(sys.argv[2], "data.ini") if a == "/etc/orvane-uniforms/data.ini" else
                        sys.argv[2] if a == "/usr/share/orvane-uniforms" else a for a in args]
                process = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                try:
                    wait_until_answering(port)
                    self.assertEqual(fetch(port, "/healthz")[0], 200)
                    status, headers, _ = fetch(port, "/uniform.png?" + query("FA Unit", "Fleet Dress"))
                    self.assertEqual(status, 200)
                    self.assertIn("max-age=60,", headers["Cache-Control"])
                    status, _, body = fetch(int(METRICS_PREFIX + str(port)), "/metrics")
                    self.assertEqual(status, 200)
                    self.assertIn(b"orvane_requests_total", body)
                finally:
                    stop_process(process)
                self.assertEqual(process.returncode, 0)

    def test_the_docs_drop_ins_keep_the_units_confinement(self):
        """`systemctl edit` as the page shows it: systemd reads each drop-in without a complaint,
        and the unit with it is rated as well as without."""
        # The first a control: it shows that systemd-analyze reads a drop-in beside the unit.
        for heading, file, name in ((None, "orvane-serve.service", "orvane-serve.service"),
                                    ("### A systemd unit", "orvane-serve.service", "orvane-serve.service"),
                                    ("### Log files and their rotation", "orvane-serve@.service",
                                     "orvane-serve@8081.service")):
            with self.subTest(heading):
                if heading:
                    drop_in = doc_block(OPERATORS, "ini", heading)
                    self.assertEqual(drop_in.count("\nExecStart=\n"), 1)  # the packaged command line cleared first
                else:
                    drop_in, heading = "[Service]\nNoSuchSetting=1\n", "control"
                folder = os.path.join(self.dir, heading.strip("# ").replace(" ", "-"))
                os.makedirs(os.path.join(folder, name + ".d"))
                with open(os.path.join(folder, name), "w") as f:
                    f.write(self.unit(file))
                with open(os.path.join(folder, name + ".d", "override.conf"), "w") as f:
                    f.write(drop_in)
                rating = subprocess.run(["systemd-analyze", "security", "--offline=yes", f"--threshold={THRESHOLD}",
                                         os.path.join(folder, name)], capture_output=True, text=True)
                self.assertEqual(rating.returncode, 0, rating.stdout.splitlines()[-1:])
                if heading == "control":
                    self.assertIn("NoSuchSetting", rating.stderr)
                else:
                    self.assertEqual(rating.stderr, "")

    def test_the_docs_quote_each_command_line(self):
        with open(os.path.join(SOURCE, "docs", "operators.md")) as f:
            page = f.read()
        for file, _, _ in self.UNITS:
            with self.subTest(file):
                command = exec_start(self.unit(file)).replace("/usr/bin/orvane-serve", "orvane-serve")
                self.assertIn(f"`{command}`", page.replace("\n", " "))


if __name__ == "__main__":
    help_text = subprocess.run(["systemd-analyze", "security", "--help"], capture_output=True, text=True).stdout \
        if shutil.which("systemd-analyze") else ""
    if "--offline" not in help_text:
        print("SKIP: systemd-analyze with security --offline is not installed")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)

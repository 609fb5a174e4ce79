#!/usr/bin/python3
"""The server package's logrotate file, as logrotate reads it: its own check finds no problem,
and a rotation in a folder of its own, with a state file of its own, moves each instance's log
aside without copying it, compresses it one rotation later, and signals the instances once per
rotation, by patterns that name both units.

Usage: logrotate_test.py SOURCE_DIR (exits 77 when logrotate is not installed)
"""
import fnmatch
import gzip
import os
import shlex
import shutil
import subprocess
import sys
import tempfile
import unittest

SOURCE = os.path.abspath(sys.argv[1])
CONFIG = os.path.join(SOURCE, "packaging", "deb", "orvane-serve.logrotate")
LOGROTATE = shutil.which("logrotate") or shutil.which("/usr/sbin/logrotate")
LOGS = "/var/log/orvane-serve/"


def config_text():
    with open(CONFIG) as f:
        return f.read()


def signal_command(text):
    """The postrotate command line that signals the instances."""
    body = text.split("postrotate\n", 1)[1].split("endscript", 1)[0]
    lines = [line.strip() for line in body.splitlines() if line.strip()]
    assert len(lines) == 1, lines
    return lines[0]


class LogrotateTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvane-logrotate-test-")
        self.state = os.path.join(self.dir, "state")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def logrotate(self, config, *options):
        run = subprocess.run([LOGROTATE, "--state", self.state, *options, config],
                             capture_output=True, text=True, timeout=60)
        self.assertEqual(run.returncode, 0, run.stdout + run.stderr)
        self.assertNotRegex(run.stdout + run.stderr, r"(?im)^error")
        return run.stdout + run.stderr

    def test_logrotate_reads_the_file_without_a_problem(self):
        said = self.logrotate(CONFIG, "--debug")
        self.assertIn(LOGS + "*.log", said)

    def test_the_signal_reaches_both_units_main_processes(self):
        words = shlex.split(signal_command(config_text()).split(">", 1)[0])
        self.assertEqual(words[:4], ["systemctl", "kill", "--signal=HUP", "--kill-whom=main"])
        patterns = words[4:]
        for unit in sorted(os.listdir(os.path.join(SOURCE, "packaging", "deb"))):
            if unit.endswith(".service"):
                name = unit.replace("@.", "@8081.")
                self.assertTrue(any(fnmatch.fnmatchcase(name, p) for p in patterns), (name, patterns))
        self.assertFalse(any(fnmatch.fnmatchcase("orvane-serve-other.service", p) for p in patterns))

    def test_a_rotation_moves_each_log_aside_and_signals_once(self):
        logs = os.path.join(self.dir, "logs")
        os.mkdir(logs)
        signals = os.path.join(self.dir, "signals")
        text = config_text()
        self.assertEqual(text.count(LOGS), 1)
        text = text.replace(LOGS, logs + "/").replace(signal_command(text), f"echo HUP >>{signals}")
        config = os.path.join(self.dir, "orvane-serve")
        with open(config, "w") as f:
            f.write(text)
        os.chmod(config, 0o644)

        def write(name, line):
            with open(os.path.join(logs, name), "a") as f:
                f.write(line + "\n")

        for port in (8081, 8082):
            write(f"{port}.log", f"first {port}")
        self.logrotate(config, "--force")
        # Moved, not copied: the server makes the new file when the signal has it reopen its log.
        self.assertEqual(sorted(os.listdir(logs)), ["8081.log.1", "8082.log.1"])
        with open(os.path.join(logs, "8081.log.1")) as f:
            self.assertEqual(f.read(), "first 8081\n")
        with open(signals) as f:
            self.assertEqual(f.read(), "HUP\n")

        for port in (8081, 8082):
            write(f"{port}.log", f"second {port}")
        self.logrotate(config, "--force")
        self.assertEqual(sorted(os.listdir(logs)), ["8081.log.1", "8081.log.2.gz", "8082.log.1", "8082.log.2.gz"])
        with gzip.open(os.path.join(logs, "8082.log.2.gz"), "rt") as f:
            self.assertEqual(f.read(), "first 8082\n")
        with open(signals) as f:
            self.assertEqual(f.read(), "HUP\nHUP\n")

        # Nothing to rotate, nothing signalled.
        self.logrotate(config)
        with open(signals) as f:
            self.assertEqual(f.read(), "HUP\nHUP\n")


if __name__ == "__main__":
    if not LOGROTATE:
        print("SKIP: logrotate is not installed")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)

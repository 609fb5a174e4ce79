#!/usr/bin/python3
"""What the operator has of orvane-serve besides its pages: --version, --check, the signals a unit
and logrotate send, a log stream of requests alone, and a limit on open files too low to serve.

Usage: operator_test.py BIN_DIR SAMPLE_DIR
"""
import os
import re
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from server import BIN, SAMPLE, Server  # noqa: E402

SERVE, COMPOSE = os.path.join(BIN, "orvane-serve"), os.path.join(BIN, "orvane-compose")
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
COMBINED = r'^127\.0\.0\.1 - - \[[^]]+\] "GET [^"]+ HTTP/1\.1" \d{3} \d+ "-" "[^"]*" \d+\.\d{3}$'


def project_version():
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        return re.search(r"^project\(\S+ VERSION (\S+)", f.read(), re.M).group(1)


def run(*command, preexec_fn=None):
    return subprocess.run(command, capture_output=True, text=True, timeout=60, preexec_fn=preexec_fn)


def wait_for(condition, seconds=10):
    end = time.monotonic() + seconds
    while not condition() and time.monotonic() < end:
        time.sleep(0.05)
    return condition()


class Club:
    """A copy of the sample, which a test may change."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="orvane-operator-test-")
        self.root = os.path.join(self.dir, "pictures")
        shutil.copytree(SAMPLE, self.root)
        self.data = os.path.join(self.root, "data.ini")

    def edit(self, old, new):
        with open(self.data) as f:
            text = f.read()
        assert old in text, old
        with open(self.data, "w") as f:
            f.write(text.replace(old, new, 1))

    def remove(self):
        shutil.rmtree(self.dir, ignore_errors=True)


class VersionTest(unittest.TestCase):
    def test_the_version_is_the_projects(self):
        for option in ("--version", "-V"):
            with self.subTest(option=option):
                said = run(SERVE, option)
                self.assertEqual((said.returncode, said.stdout, said.stderr),
                                 (0, f"orvane-serve {project_version()}\n", ""))


class CheckTest(unittest.TestCase):
    def setUp(self):
        self.club = Club()

    def tearDown(self):
        self.club.remove()

    def test_the_check_is_the_composers_word_for_word(self):
        broken = os.path.join(self.club.dir, "broken.ini")
        shutil.copy(self.club.data, broken)
        with open(broken, "a") as f:
            f.write("\n[UniformTypes]\nBroken Dress=nowhere\n[fleet]\nranks=ens,lt,cdr,capt,fa,adm\n")
        cases = [
            ("the sample", self.club.data, self.club.root, 0),
            ("problems", broken, self.club.root, 1),
            ("no folder of pictures", self.club.data, os.path.join(self.club.dir, "nowhere"), 2),
        ]
        for what, data, root, status in cases:
            with self.subTest(what):
                composer = run(COMPOSE, "--check", "--data", data, "--root", root)
                server = run(SERVE, "--check", "--listen", "127.0.0.1:0", "--data", data, "--root", root)
                self.assertEqual(composer.returncode, status, composer.stdout + composer.stderr)
                self.assertEqual((server.returncode, server.stdout, server.stderr),
                                 (composer.returncode, composer.stdout, composer.stderr))
        self.assertRegex(run(COMPOSE, "--check", "--data", broken, "--root", self.club.root).stdout,
                         r"(?m)^problem: ")

    def test_wrong_options_are_a_usage_error_before_any_check(self):
        for options in (["--threads", "0"], ["--log", "--log-file", "x.log"], ["--listen", "nowhere"]):
            with self.subTest(options=options):
                said = run(SERVE, "--check", "--data", self.club.data, "--root", self.club.root, *options)
                self.assertEqual(said.returncode, 64, said.stderr)
                self.assertEqual(said.stdout, "")
                self.assertTrue(said.stderr.startswith("orvane-serve: "), said.stderr)


class SignalTest(unittest.TestCase):
    def setUp(self):
        self.club = Club()

    def tearDown(self):
        self.club.remove()

    def said(self, server, start):
        """The next line the server says on standard error that begins with `start`."""
        while line := server.said_line():
            if line.startswith(start):
                return line
        self.fail(f"the server did not say {start!r}")

    def test_usr1_usr2_and_hup_leave_it_serving(self):
        server = Server(self.club.data, self.club.root)
        try:
            for sent in (signal.SIGUSR1, signal.SIGUSR2, signal.SIGHUP, signal.SIGUSR1):
                with self.subTest(signal=sent.name):
                    server.process.send_signal(sent)
                    time.sleep(0.2)
                    self.assertIsNone(server.process.poll())
                    self.assertEqual(server.get("/healthz")[0], 200)
            self.assertEqual(server.process.poll(), None)
        finally:
            server.stop()
        self.assertEqual(server.process.returncode, 0, server.errors)  # SIGTERM drained it

    def test_hup_makes_an_edit_of_the_data_file_live_at_once(self):
        server = Server(self.club.data, self.club.root)
        try:
            self.assertNotIn(b"Fleet Mess", server.get("/uniforms")[2])
            self.club.edit("Marine Field=marines\n", "Marine Field=marines\nFleet Mess=fleet\n")
            server.process.send_signal(signal.SIGHUP)
            said = self.said(server, "orvane-serve: SIGHUP: ")
            self.assertEqual(said, f"orvane-serve: SIGHUP: data file {self.club.data} read again and taken\n")
            self.assertIn(b"Fleet Mess", server.get("/uniforms")[2])
        finally:
            server.stop()

    def test_hup_reopens_the_log_file_that_logrotate_renamed(self):
        log = os.path.join(self.club.dir, "access.log")
        server = Server(self.club.data, self.club.root, "--log-file", log)
        try:
            server.get("/healthz")
            self.assertTrue(wait_for(lambda: os.path.getsize(log) > 0))
            os.rename(log, log + ".1")
            server.get("/uniforms")  # into the renamed file still, until the signal
            server.process.send_signal(signal.SIGHUP)
            self.assertEqual(self.said(server, "orvane-serve: SIGHUP: reopened"),
                             f"orvane-serve: SIGHUP: reopened the log file {log}\n")
            server.get("/healthz?after")
            out = server.output_once_stopped()
        finally:
            server.stop()
        with open(log + ".1") as f:
            old = f.read().splitlines()
        with open(log) as f:
            new = f.read().splitlines()
        self.assertEqual([line.split('"')[1] for line in old], ["GET /healthz HTTP/1.1", "GET /uniforms HTTP/1.1"])
        self.assertEqual([line.split('"')[1] for line in new], ["GET /healthz?after HTTP/1.1"])
        for line in old + new:
            self.assertRegex(line, COMBINED)
        self.assertEqual(os.stat(log).st_mode & 0o777, 0o640 & ~current_umask())
        self.assertEqual(out, "")  # the log went to the file alone

    def test_a_log_file_that_cannot_be_opened_stops_it_at_start(self):
        missing = os.path.join(self.club.dir, "no-folder", "access.log")
        said = run(SERVE, "--listen", "127.0.0.1:0", "--data", self.club.data, "--root", self.club.root,
                   "--log-file", missing)
        self.assertEqual(said.returncode, 2)
        self.assertEqual(said.stderr, f"orvane-serve: cannot open the log file {missing}: No such file or directory\n")


def current_umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


class LogStreamTest(unittest.TestCase):
    def test_the_log_stream_holds_requests_alone(self):
        """GoAccess and fail2ban take every line of the stream for a request."""
        server = Server(os.path.join(SAMPLE, "data.ini"), SAMPLE, "--log", "--metrics-listen", "127.0.0.1:0")
        try:
            self.assertRegex(server.said_line(), r"^Metrics on http://127\.0\.0\.1:\d+/metrics\n$")
            for target in ("/healthz", "/uniforms", "/nowhere"):
                server.get(target)
            lines = server.output_once_stopped().splitlines()
        finally:
            server.stop()
        self.assertEqual(len(lines), 3, lines)
        for line in lines:
            self.assertRegex(line, COMBINED)
        self.assertRegex(server.errors, r"(?m)^Listening on http://127\.0\.0\.1:\d+/\n")


def open_files(limit):
    return lambda: resource.setrlimit(resource.RLIMIT_NOFILE, (limit, limit))


class OpenFilesTest(unittest.TestCase):
    def start(self, *options):
        process = subprocess.Popen([SERVE, "--listen", "127.0.0.1:0", "--data", os.path.join(SAMPLE, "data.ini"),
                                    "--root", SAMPLE, *options], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   text=True, preexec_fn=open_files(64))
        try:
            return process.wait(timeout=20), process.stderr.read()
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            return None, process.stderr.read()
        finally:
            process.stdout.close()
            process.stderr.close()

    def test_too_few_open_files_for_a_working_server_stop_it_at_start(self):
        beside = 32 + 4 * 8  # the standard streams, the socket, and each of the 4 threads' descriptors
        status, said = self.start("--threads", "4")
        self.assertEqual((status, said),
                         (2, "orvane-serve: the limit on open files (64) leaves room for 0 connections; raise "
                             f"LimitNOFILE or ulimit -n to at least {beside + 2048}\n"))

    def test_a_server_asked_for_as_few_connections_as_fit_starts(self):
        server = Server(os.path.join(SAMPLE, "data.ini"), SAMPLE, "--threads", "2", "--max-connections", "8",
                        preexec_fn=open_files(64))
        try:
            self.assertEqual(server.get("/healthz")[0], 200)
        finally:
            server.stop()
        self.assertNotIn("--max-connections", server.errors)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

#!/usr/bin/python3
"""Two orvane-serve instances behind a real nginx configured as docs/operators.md shows, all on
127.0.0.1, restarted one after the other by the page's own loop while clients keep asking:
no client sees a 5xx or a failed connection. The loop's `systemctl restart` is answered by the
test as systemd answers it for the units (SIGTERM, wait for the exit, start anew), and `curl`
asks the new instance whether it is ready.

Usage: rolling_restart_test.py BIN_DIR SAMPLE_DIR [READY_PATH] (READY_PATH: what the loop asks,
default /readyz; exits 77 when nginx or curl is not installed)
"""
import http.client
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from nginx import NGINX, OPERATORS, doc_block, start_nginx  # noqa: E402
from server import BIN, free_port, query, stop_process, wait_until_answering  # noqa: E402
from sample_folder import Folder  # noqa: E402

READY_PATH = sys.argv[3] if len(sys.argv) > 3 else "/readyz"
STOP_TIMEOUT = 15  # the units' TimeoutStopSec
CLIENTS = 6
LOAD_BEFORE = LOAD_AFTER = 1.0  # seconds of load around the restarts
LOOP_TIMEOUT = 150  # the page's loop waits a minute at most for each instance
ROUNDS = 2  # the loop run again at once: the first instance's second stop follows the second's start

# `systemctl` on the loop's PATH: it hands its command to the test and exits as systemctl would.
SYSTEMCTL = """#!/usr/bin/python3
import socket, sys
with socket.socket(socket.AF_UNIX) as s:
    s.connect({socket!r})
    s.sendall((" ".join(sys.argv[1:]) + "\\n").encode())
    sys.exit(0 if s.makefile().readline() == "done\\n" else 1)
"""


class Instances:
    """The instances, on fixed ports as the units have them, and what systemd does for
    `systemctl restart orvane-serve@PORT`."""

    def __init__(self, folder, ports, socket_path):
        self.folder, self.ports = folder, ports
        self.processes = {port: self.start(port) for port in ports}
        self.events = []  # (what, port), in order
        self.listener = socket.socket(socket.AF_UNIX)
        self.listener.bind(socket_path)
        self.listener.listen()
        self.thread = threading.Thread(target=self.answer, daemon=True)
        self.thread.start()

    def start(self, port):
        return subprocess.Popen([os.path.join(BIN, "orvane-serve"), "--listen", f"127.0.0.1:{port}",
                                 "--data", self.folder.data, "--root", self.folder.root, "--threads", "2",
                                 "--max-age", "60"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def answer(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return  # closed: the test is over
            with connection:
                command = connection.makefile().readline().split()
                done = self.restart(command)
                connection.sendall(b"done\n" if done else b"failed\n")

    def restart(self, command):
        if len(command) != 2 or command[0] != "restart" or not command[1].startswith("orvane-serve@"):
            self.events.append(("unknown", " ".join(command)))
            return False
        port = int(command[1].split("@", 1)[1].removesuffix(".service"))
        old = self.processes[port]
        stop_process(old, signal.SIGTERM, timeout=STOP_TIMEOUT)
        self.events.append(("stopped", port, old.returncode))
        # Type=exec: systemctl returns once the program runs, before it listens.
        self.processes[port] = self.start(port)
        self.events.append(("started", port))
        return True

    def close(self):
        self.listener.close()
        for process in self.processes.values():
            stop_process(process)


class Load:
    """Clients asking nginx steadily, each on a connection of its own kept open, for pictures
    nobody asked for before (which only an instance can make), the page and the uniform list."""

    def __init__(self, port):
        self.port = port
        self.running = True
        self.requests = 0
        self.errors = []  # (target, status or exception)
        self.lock = threading.Lock()
        self.threads = [threading.Thread(target=self.client, args=(n,)) for n in range(CLIENTS)]
        for thread in self.threads:
            thread.start()

    def client(self, n):
        connection = None
        k = 0
        while self.running:
            k += 1
            target = ("/uniform.png?" + query(f"SGT Roll{n}x{k}", "Marine Field", "[merit]"),
                      "/healthz", "/uniforms", "/")[k % 4]
            outcome = None
            try:
                connection = connection or http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
                connection.request("GET", "/uniforms-app" + target)
                reply = connection.getresponse()
                reply.read()
                if reply.status >= 500:
                    outcome = reply.status
            except (OSError, http.client.HTTPException) as e:
                outcome = repr(e)
                connection.close()
                connection = None
            with self.lock:
                self.requests += 1
                if outcome is not None:
                    self.errors.append((target, outcome))
        if connection:
            connection.close()

    def stop(self):
        self.running = False
        for thread in self.threads:
            thread.join()


class RollingRestartTest(unittest.TestCase):
    def setUp(self):
        self.folder = Folder()
        self.dir = tempfile.mkdtemp(prefix="orvane-restart-test-")
        os.chmod(self.dir, 0o755)  # nginx's workers may run as another user
        self.ports = [free_port(), free_port()]
        self.instances = Instances(self.folder, self.ports, os.path.join(self.dir, "systemd.sock"))
        for port in self.ports:
            wait_until_answering(port)
        self.port = free_port()
        self.nginx = start_nginx(self.dir, self.ports, self.port, os.path.join(self.dir, "cache"))
        os.mkdir(os.path.join(self.dir, "bin"))
        systemctl = os.path.join(self.dir, "bin", "systemctl")
        with open(systemctl, "w") as f:
            f.write(SYSTEMCTL.format(socket=os.path.join(self.dir, "systemd.sock")))
        os.chmod(systemctl, 0o755)

    def tearDown(self):
        stop_process(self.nginx, signal.SIGQUIT, timeout=10)
        self.nginx.stderr.close()
        self.instances.close()
        shutil.rmtree(self.dir, ignore_errors=True)
        self.folder.remove()

    def the_pages_loop(self):
        loop = doc_block(OPERATORS, "sh", "### Restarting the instances one by one")
        for old, new in (("for port in 8081 8082; do", f"for port in {self.ports[0]} {self.ports[1]}; do"),
                         ("http://127.0.0.1:$port/readyz", f"http://127.0.0.1:$port{READY_PATH}")):
            self.assertEqual(loop.count(old), 1, old)  # the page has changed: say here how to run it
            loop = loop.replace(old, new)
        return loop

    def test_restarting_one_by_one_fails_no_request(self):
        loop = self.the_pages_loop()
        load = Load(self.port)
        try:
            time.sleep(LOAD_BEFORE)
            started = time.monotonic()
            for _ in range(ROUNDS):
                run = subprocess.run(["sh", "-ec", loop], capture_output=True, text=True, timeout=LOOP_TIMEOUT,
                                     env=dict(os.environ, PATH=os.path.join(self.dir, "bin") + os.pathsep
                                              + os.environ["PATH"]))
                self.assertEqual((run.returncode, run.stderr), (0, ""))
            took = time.monotonic() - started
            time.sleep(LOAD_AFTER)
        finally:
            load.stop()
        first, second = self.ports
        self.assertEqual(self.instances.events, [("stopped", first, 0), ("started", first),
                                                 ("stopped", second, 0), ("started", second)] * ROUNDS)
        print(f"{load.requests} requests during {took:.1f} s of {ROUNDS} rounds of restarts and {LOAD_BEFORE + LOAD_AFTER:.0f} s "
              f"around them: {len(load.errors)} errors", file=sys.stderr)
        self.assertGreater(load.requests, 100)
        with open(os.path.join(self.dir, "error.log"), errors="replace") as f:
            log = f.read()
        self.assertEqual(len(load.errors), 0, (load.errors[:10], log[-3000:]))
        self.assertNotIn("no live upstreams", log)
        for port in self.ports:  # both new instances serve
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
            connection.request("GET", "/healthz")
            self.assertEqual(connection.getresponse().status, 200)
            connection.close()


if __name__ == "__main__":
    if not NGINX or not shutil.which("curl"):
        print("SKIP: nginx or curl is not installed (apt-get install nginx-light curl)")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)

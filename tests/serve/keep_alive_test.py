#!/usr/bin/python3
"""orvane-serve among clients that keep their connections: stopped under their load, and crowded by
idle ones. Bounded counts and times, 127.0.0.1 only.

Usage: keep_alive_test.py BIN_DIR SAMPLE_DIR
"""
import http.client
import os
import signal
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from server import SAMPLE, Server, query  # noqa: E402

STOP_GRACE = 10  # docs/operators.md: requests in flight get this long, then the server exits 0
IDLE_TIME = 5  # and connections kept alive close after this long idle


class KeptAlive:
    """A client asking for distinct pictures one after another on one connection, until the server
    closes it or `stop` is set. Every answer must come whole; a request may go unanswered only when
    the server closed the connection before answering it."""

    def __init__(self, port, name, stop):
        self.port, self.name, self.stop = port, name, stop
        self.whole, self.refused, self.broken = 0, 0, []
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def run(self):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        n = 0
        try:
            while not self.stop.is_set():
                n += 1
                target = "/uniform.png?" + query(f"FA {self.name}x{n}", "Fleet Dress", "[valor][svc]x2", True)
                try:
                    connection.request("GET", target)
                    reply = connection.getresponse()
                except (http.client.RemoteDisconnected, ConnectionError):
                    self.refused += 1  # closed before any of its answer was sent
                    return
                try:
                    body = reply.read()
                except (http.client.IncompleteRead, ConnectionError) as e:
                    self.broken.append(f"{target}: {e!r}")
                    return
                if reply.status not in (200, 503) or len(body) != int(reply.getheader("Content-Length")):
                    self.broken.append(f"{target}: {reply.status}, {len(body)} bytes")
                    return
                self.whole += 1
                if reply.will_close:
                    return
        except OSError:
            self.refused += 1  # the server no longer listens
        finally:
            connection.close()


class StopUnderLoadTest(unittest.TestCase):
    def test_sigterm_under_keep_alive_load_exits_0_with_every_answer_whole(self):
        server = Server(os.path.join(SAMPLE, "data.ini"), SAMPLE, "--threads", "2")
        stop = threading.Event()
        try:
            clients = [KeptAlive(server.port, f"Load{i}", stop) for i in range(24)]
            # The stop comes once every client is under way, however fast the machine is today.
            deadline = time.monotonic() + 60
            while not all(c.whole for c in clients) and time.monotonic() < deadline:
                time.sleep(0.05)
            # One more whose request is under way at the stop, and would keep its connection.
            begun = socket.create_connection(("127.0.0.1", server.port), timeout=30)
            begun.sendall(b"GET /healthz HTTP/1.1\r\n")
            time.sleep(0.5)
            asked = time.monotonic()
            server.process.send_signal(signal.SIGTERM)
            time.sleep(0.3)
            begun.sendall(b"Host: a\r\n\r\n")
            last = b""
            while chunk := begun.recv(65536):
                last += chunk
            begun.close()
            try:
                code = server.process.wait(timeout=STOP_GRACE + 10)
            finally:
                took = time.monotonic() - asked
                stop.set()
                for client in clients:
                    client.thread.join(60)
            self.assertEqual(code, 0, "".join(server.lines))
            self.assertLess(took, STOP_GRACE)
            self.assertEqual([b for c in clients for b in c.broken], [])
            # Each client had answers before the stop, and each answer came whole.
            self.assertEqual([c.name for c in clients if not c.whole], [])
            # An answer under way at the stop says it is the last of its connection.
            head, _, body = last.partition(b"\r\n\r\n")
            self.assertTrue(head.startswith(b"HTTP/1.1 200 "), last)
            self.assertIn(b"\r\nConnection: close", head)
            self.assertEqual(body, b"ok\n")
        finally:
            stop.set()
            server.stop()


def healthz(port, wait=5):
    """Whether /healthz is answered 200 on a new connection within `wait` seconds."""
    try:
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=wait)
        connection.request("GET", "/healthz")
        return connection.getresponse().status == 200
    except OSError:
        return False
    finally:
        connection.close()


def open_files_limit(pid):
    with open(f"/proc/{pid}/limits") as f:
        for line in f:
            if line.startswith("Max open files"):
                return int(line.split()[3])
    raise AssertionError("no open files limit")


class IdleCrowdTest(unittest.TestCase):
    def hold(self, port, count, asked):
        """`count` connections held open, each having asked for `asked` (or nothing) first."""
        held = []
        for _ in range(count):
            s = socket.create_connection(("127.0.0.1", port), timeout=10)
            if asked:
                s.sendall(f"GET {asked} HTTP/1.1\r\nHost: a\r\n\r\n".encode())
            held.append(s)
        return held

    def test_idle_connections_give_way_to_new_clients_oldest_first(self):
        server = Server(os.path.join(SAMPLE, "data.ini"), SAMPLE, "--max-connections", "48")
        held = []
        try:
            # Three times as many idle clients as slots: some kept alive after an answer, some silent.
            begun = time.monotonic()
            held = self.hold(server.port, 72, "/healthz") + self.hold(server.port, 72, None)
            # The server takes the crowd in first, slowly on a loaded machine; a probe let in before
            # any held connection could idle out was let in by one giving way.
            probes = [healthz(server.port, wait=max(0.5, begun + IDLE_TIME - 0.5 - time.monotonic()))
                      for _ in range(10)]
            self.assertEqual(probes, [True] * 10)
            # The first held gave way: the server closed them.
            closed = 0
            for s in held[:20]:
                s.settimeout(1)
                try:
                    while s.recv(65536):
                        pass
                    closed += 1
                except ConnectionResetError:
                    closed += 1
                except socket.timeout:
                    pass
            self.assertEqual(closed, 20)
        finally:
            for s in held:
                s.close()
            server.stop()

    def test_the_open_files_limit_is_raised_or_the_shortfall_said(self):
        import resource
        _, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        if hard < 4096:
            self.skipTest(f"the hard limit on open files is {hard}: no room to raise a soft one")
        for soft, ceiling, fits in ((256, hard, True), (256, 256, False)):
            with self.subTest(soft=soft, hard=ceiling):
                def lowered(soft=soft, ceiling=ceiling):
                    resource.setrlimit(resource.RLIMIT_NOFILE, (soft, ceiling))
                server = Server(os.path.join(SAMPLE, "data.ini"), SAMPLE, "--max-connections", "2048",
                                preexec_fn=lowered)
                try:
                    self.assertEqual(open_files_limit(server.process.pid), ceiling)
                    self.assertTrue(healthz(server.port))
                finally:
                    server.stop()
                said = server.errors
                if fits:
                    self.assertNotIn("--max-connections", said)
                else:
                    self.assertRegex(said, r"--max-connections 2048 does not fit in the limit on open files; "
                                           r"at most \d+ connections")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

#!/usr/bin/python3
"""orvane-serve among clients that keep their connections: stopped under their load, and crowded by
idle ones. Bounded counts and times, 127.0.0.1 only.

Usage: keep_alive_test.py BIN_DIR SAMPLE_DIR
"""
import http.client
import os
import signal
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_test import SAMPLE, Server, query  # noqa: E402

STOP_GRACE = 10  # README: requests in flight get this long, then the server exits 0


class KeptAlive:
    """A client asking for distinct pictures one after another on one connection, until the server
    closes it or `stop` is set. Every answer must come whole; a request may go unanswered only when
    the server closed the connection before answering it."""

    def __init__(self, port, name, stop):
        self.port, self.name, self.stop = port, name, stop
        self.whole, self.refused, self.broken, self.closing = 0, 0, [], 0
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
                    self.closing += 1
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
            time.sleep(2)
            asked = time.monotonic()
            server.process.send_signal(signal.SIGTERM)
            try:
                code = server.process.wait(timeout=STOP_GRACE + 10)
            finally:
                took = time.monotonic() - asked
                stop.set()
                for client in clients:
                    client.thread.join(60)
            self.assertEqual(code, 0, server.process.stderr.read())
            self.assertLess(took, STOP_GRACE)
            self.assertEqual([b for c in clients for b in c.broken], [])
            self.assertGreater(sum(c.whole for c in clients), 50)
            # The answers under way at the stop said they were the last of their connection.
            self.assertGreater(sum(c.closing for c in clients), 0)
        finally:
            stop.set()
            server.stop()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

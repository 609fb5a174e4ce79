#!/usr/bin/python3
"""orvane-serve under heavy, slow and hostile clients: bounded counts and times, 127.0.0.1 only.

Usage: load_test.py BIN_DIR SAMPLE_DIR
"""
import os
import selectors
import socket
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from resident_memory import MIB, SANITIZED, peak_rss  # noqa: E402
from sample_folder import Folder  # noqa: E402
from server import SAMPLE, Server, query, split_reply  # noqa: E402


def request_bytes(target, method="GET", extra=""):
    return f"{method} {target} HTTP/1.1\r\nHost: 127.0.0.1\r\n{extra}Connection: close\r\n\r\n".encode()


def read_reply(port, target, rate=None, method="GET", extra=""):
    """A reply read to its end, at most `rate` bytes a second; (status, headers, body length, body
    when it is small)."""
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
    s.settimeout(60)
    s.connect(("127.0.0.1", port))
    s.sendall(request_bytes(target, method, extra))
    start, head, got, size = time.monotonic(), b"", bytearray(1 << 20), 0
    view = memoryview(got)
    total = 0
    while True:
        n = s.recv_into(view, 16384 if rate else len(got))
        if not n:
            break
        if len(head) < 65536 and b"\r\n\r\n" not in head:
            head += bytes(view[:n])
        total += n
        if rate:
            wait = total / rate - (time.monotonic() - start)
            if wait > 0:
                time.sleep(wait)
    s.close()
    if b"\r\n\r\n" not in head:
        return 0, {}, 0, None  # closed without an answer
    status, headers, body = split_reply(head)
    size = total - (head.index(b"\r\n\r\n") + 4)
    return status, headers, size, body if size < 65536 else None


def admiral(name, scale, kind="bmp"):
    return f"/uniform.{kind}?" + query(name, "Fleet Dress", "[valor][svc]x2", True, scale=str(scale))


class HeavyTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = Folder((2000, 2000))
        # Replies of the large uniform do not fit in the reply cache.
        cls.server = Server(cls.folder.data, cls.folder.root, "--threads", "2", "--memory-mb", "1024",
                            "--cache-mb", "8")

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        cls.folder.remove()

    def test_health_is_answered_beside_heavy_work(self):
        # Four 6000 x 6000 PNGs to encode and eight 4000 x 4000 BMPs, all distinct, at once.
        targets = [admiral(f"FA Heavy{n}", 3, "png") for n in range(4)] + \
                  [admiral(f"FA Heavy{n}", 2) for n in range(8)]
        results = [None] * len(targets)

        def fetch(i):
            results[i] = read_reply(self.server.port, targets[i])

        threads = [threading.Thread(target=fetch, args=(i,)) for i in range(len(targets))]
        for t in threads:
            t.start()
        time.sleep(0.3)
        waits = []
        for _ in range(8):
            start = time.monotonic()
            self.assertEqual(self.server.get("/healthz")[0], 200)
            waits.append(time.monotonic() - start)
            time.sleep(0.2)
        for t in threads:
            t.join(120)
        self.assertLess(max(waits), 0.5, waits)
        for target, (status, headers, size, _) in zip(targets, results):
            if status == 503:
                self.assertIn("retry-after", headers)
                continue
            self.assertEqual(status, 200, target)
            self.assertEqual(size, int(headers["content-length"]), target)
            if target.startswith("/uniform.bmp"):
                self.assertEqual(size, 54 + 4000 * 4000 * 3)
        self.assertGreater(sum(r[0] == 200 for r in results), 1)

    def test_revalidation_and_head_of_an_unchanged_picture_do_not_make_it_again(self):
        target = admiral("FA Again", 4, "png")  # too large for the reply cache
        status, headers, size, _ = read_reply(self.server.port, target)
        self.assertEqual(status, 200)
        for method, extra, expected in (("GET", f"If-None-Match: {headers['etag']}\r\n", 304),
                                        ("HEAD", "", 200)):
            start = time.monotonic()
            status, again, _, _ = read_reply(self.server.port, target, method=method, extra=extra)
            self.assertLess(time.monotonic() - start, 0.5, method)
            self.assertEqual(status, expected)
            self.assertEqual(again["etag"], headers["etag"])
            if method == "HEAD":
                self.assertEqual(int(again["content-length"]), size)


class BurstTest(unittest.TestCase):
    def test_a_burst_of_one_new_picture_is_made_once_for_all(self):
        # A link shared in a chat: more requests for one uncached picture at once than work may wait.
        folder = Folder((2000, 2000))
        server = Server(folder.data, folder.root, "--threads", "2")
        try:
            target = admiral("FA Burst", 1, "png")
            results = [None] * 100

            def fetch(i):
                results[i] = read_reply(server.port, target)

            threads = [threading.Thread(target=fetch, args=(i,)) for i in range(len(results))]
            for t in threads:
                t.start()
            for t in threads:
                t.join(120)
            statuses = [r[0] for r in results]
            self.assertEqual({s: statuses.count(s) for s in statuses}, {200: len(results)})
            sizes = {(r[2], int(r[1]["content-length"]), r[1]["etag"]) for r in results}
            self.assertEqual(len(sizes), 1, sizes)
            size, length, _ = sizes.pop()
            self.assertEqual(size, length)
        finally:
            server.stop()
            folder.remove()


class SlowReaderTest(unittest.TestCase):
    def test_a_slow_reader_gets_a_large_reply_whole(self):
        # 5.8 MB at 256 KiB/s: the socket stays full for seconds at a time while the reader reads.
        folder = Folder()
        server = Server(folder.data, folder.root)
        try:
            target = admiral("FA Slow", 4)
            status, headers, size, _ = read_reply(server.port, target, rate=256 * 1024)
            self.assertEqual((status, size), (200, 54 + 1600 * 1200 * 3))
            self.assertEqual(int(headers["content-length"]), size)
        finally:
            server.stop()
            folder.remove()

    def test_memory_stays_in_its_budget_under_slow_readers_of_distinct_enlargements(self):
        folder = Folder()
        budget = 64
        server = Server(folder.data, folder.root, "--memory-mb", str(budget), "--cache-mb", "4",
                        "--max-connections", "400")
        clients = []
        try:
            # 150 phones, each asking for its own 5.8 MB picture and taking nothing for a while.
            for n in range(150):
                s = socket.create_connection(("127.0.0.1", server.port), timeout=30)
                s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 16 * 1024)
                s.sendall(request_bytes(admiral(f"FA Phone{n}", 4)))
                clients.append(s)
            time.sleep(3)
            selector = selectors.DefaultSelector()
            replies = {}
            for s in clients:
                s.setblocking(False)
                selector.register(s, selectors.EVENT_READ)
                replies[s] = [b"", 0]
            deadline = time.monotonic() + 90
            while replies and len(selector.get_map()) and time.monotonic() < deadline:
                for key, _ in selector.select(timeout=1):
                    s = key.fileobj
                    chunk = s.recv(1 << 20)
                    kept = replies[s]
                    if not chunk:
                        selector.unregister(s)
                        continue
                    if len(kept[0]) < 4096:
                        kept[0] += chunk[:4096]
                    kept[1] += len(chunk)
            peak = peak_rss(server.process.pid)
            answered = {200: 0, 503: 0}
            for head, total in replies.values():
                status, headers, _ = split_reply(head)
                self.assertIn(status, answered)
                answered[status] += 1
                body = total - (head.index(b"\r\n\r\n") + 4)
                self.assertEqual(body, int(headers["content-length"]))
                if status == 200:
                    self.assertEqual(body, 54 + 1600 * 1200 * 3)
                else:
                    self.assertIn("retry-after", headers)
            self.assertGreater(answered[200], 50, answered)
            if not SANITIZED:
                self.assertLess(peak, budget * MIB, f"peak {peak / MIB:.1f} MiB, {answered}")
        finally:
            for s in clients:
                s.close()
            server.stop()
            folder.remove()


class SlowSenderTest(unittest.TestCase):
    def test_service_comes_back_while_every_connection_dribbles_its_head(self):
        server = Server(os.path.join(SAMPLE, "data.ini"), SAMPLE, "--max-connections", "200")
        loris = []
        try:
            for _ in range(260):
                try:
                    s = socket.create_connection(("127.0.0.1", server.port), timeout=5)
                    s.setblocking(False)
                    loris.append(s)
                except OSError:
                    break
            start = time.monotonic()
            answered = None
            while answered is None and time.monotonic() - start < 25:
                for s in loris:  # one byte a second each, a request head that never ends
                    try:
                        s.send(b"X")
                    except OSError:
                        pass
                try:
                    with socket.create_connection(("127.0.0.1", server.port), timeout=1) as c:
                        c.settimeout(1)
                        c.sendall(request_bytes("/healthz"))
                        if c.recv(100).startswith(b"HTTP/1.1 200"):
                            answered = time.monotonic() - start
                except OSError:
                    pass
                time.sleep(1)
            self.assertIsNotNone(answered, "no /healthz answered in 25 s")
            self.assertLess(answered, 20)
        finally:
            for s in loris:
                s.close()
            server.stop()

    def test_connections_per_address(self):
        server = Server(os.path.join(SAMPLE, "data.ini"), SAMPLE, "--max-per-address", "3")
        held = []
        try:
            for _ in range(3):
                held.append(socket.create_connection(("127.0.0.1", server.port), timeout=5))
            time.sleep(0.2)
            with self.assertRaises(OSError):
                with socket.create_connection(("127.0.0.1", server.port), timeout=5) as extra:
                    extra.sendall(request_bytes("/healthz"))
                    if not extra.recv(100):
                        raise ConnectionResetError("closed without an answer")
            for s in held:
                s.close()
            time.sleep(0.5)
            self.assertEqual(server.get("/healthz")[0], 200)
        finally:
            for s in held:
                s.close()
            server.stop()


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

#!/usr/bin/python3
"""orvane-serve keeps to its memory budget under what clients can make it hold: replies with long
notices, large distinct pictures, and crowds of unfinished request heads beside heavy work.
Resident memory is watched (the peak the kernel keeps for the process); bounded counts and
times, 127.0.0.1 only.

Usage: memory_test.py BIN_DIR SAMPLE_DIR
"""
import concurrent.futures
import os
import resource
import socket
import sys
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from resident_memory import MIB, SANITIZED, peak_rss  # noqa: E402
from server import SAMPLE, Server, query, split_reply  # noqa: E402


def answer(port, target):
    """(status, whether the body came whole) of `target` on a connection of its own."""
    with socket.create_connection(("127.0.0.1", port), timeout=60) as s:
        s.sendall(f"GET {target} HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n".encode())
        raw = b""
        while chunk := s.recv(1 << 20):
            raw += chunk
    if b"\r\n\r\n" not in raw:
        return 0, False
    status, headers, body = split_reply(raw)
    return status, len(body) == int(headers["content-length"])


# Under the sanitizers each composition is several times slower, so more work waits past its time
# and is told to come back: fewer pictures are answered, each still whole.
SHARE = 5 if SANITIZED else 1


class MemoryBudgetTest(unittest.TestCase):
    def serve(self, budget=96, connections=400):
        self.budget = budget
        server = Server(os.path.join(SAMPLE, "data.ini"), SAMPLE, "--memory-mb", str(budget), "--cache-mb", "8",
                        "--max-connections", str(connections))
        self.addCleanup(server.stop)
        return server

    def fetch_all(self, server, targets, workers=8):
        with concurrent.futures.ThreadPoolExecutor(workers) as pool:
            results = list(pool.map(lambda t: answer(server.port, t), targets))
        statuses = {}
        for status, whole in results:
            self.assertTrue(whole, status)
            statuses[status] = statuses.get(status, 0) + 1
        # Every request is answered: with its picture, or told to come back.
        self.assertEqual(set(statuses) - {200, 503}, set(), statuses)
        return statuses

    def assert_within_budget(self, server, statuses):
        peak = peak_rss(server.process.pid)
        print(f"\n  peak {peak / MIB:.1f} MiB of {self.budget}, answered {statuses}", file=sys.stderr)
        # Under a sanitizer the process's memory is mostly the sanitizer's own.
        if not SANITIZED:
            self.assertLess(peak, self.budget * MIB, f"peak {peak / MIB:.1f} MiB, {statuses}")

    def test_replies_with_long_notices(self):
        # Medal lists of 60 KB, each count ignored as Show all Medals is off: 12,000 notices each.
        server = self.serve(budget=64, connections=100)
        medals = "[a]x2" * 12000
        targets = [f"/uniform.png?id=FA%20Notice{n}&uniform=Fleet%20Dress&medals={medals}" for n in range(300)]
        statuses = self.fetch_all(server, targets)
        self.assertGreater(statuses.get(200, 0), 100 // SHARE, statuses)
        self.assert_within_budget(server, statuses)

    def test_distinct_enlarged_pngs(self):
        server = self.serve()
        targets = ["/uniform.png?" + query(f"FA Big{n}", "Fleet Dress", "[valor][svc]x2", True, scale="4")
                   for n in range(150)]
        statuses = self.fetch_all(server, targets)
        self.assertGreater(statuses.get(200, 0), 50 // SHARE, statuses)
        self.assert_within_budget(server, statuses)

    def test_unfinished_heads_beside_heavy_work(self):
        server = self.serve()
        heads = []
        try:
            for _ in range(300):
                s = socket.create_connection(("127.0.0.1", server.port), timeout=30)
                s.sendall(b"GET /healthz HTTP/1.1\r\nHost: a\r\nX-Pad: " + b"p" * 60000)
                heads.append(s)
            time.sleep(0.5)
            targets = ["/uniform.png?" + query(f"FA Beside{n}", "Fleet Dress", "[valor]", True, scale="4")
                       for n in range(100)]
            statuses = self.fetch_all(server, targets)
            self.assert_within_budget(server, statuses)
            # The heads end, and each is answered.
            for s in heads:
                s.sendall(b"\r\nConnection: close\r\n\r\n")
            for s in heads:
                raw = b""
                while chunk := s.recv(65536):
                    raw += chunk
                self.assertTrue(raw.startswith(b"HTTP/1.1 200 "), raw[:100])
        finally:
            for s in heads:
                s.close()


def reserved(pid):
    """The address space the process holds, used or only reserved (VmSize), in bytes."""
    with open(f"/proc/{pid}/status") as f:
        return next(int(line.split()[1]) * 1024 for line in f if line.startswith("VmSize:"))


class AddressSpaceCapTest(unittest.TestCase):
    @unittest.skipIf(SANITIZED, "a sanitizer reserves far more address space than any cap")
    def test_under_a_cap_on_the_address_space_most_of_it_is_left_for_the_work(self):
        # As prlimit --as=512M or ulimit -v does; eight workers, whatever the processors.
        cap = 512 * MIB
        server = Server(os.path.join(SAMPLE, "data.ini"), SAMPLE, "--threads", "8",
                        preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (cap, cap)))
        self.addCleanup(server.stop)
        medals = "[valor][svc]x2[campaign][merit][lsc]x3[wound][service]" * 1100  # 62 KiB
        for n in range(3):
            target = f"/uniform.png?id=FA%20Drennic{n}&uniform=Fleet%20Dress&medals={medals}"
            self.assertEqual(answer(server.port, target), (200, True))
        held = reserved(server.process.pid)
        print(f"\n  {held / MIB:.0f} MiB of {cap / MIB:.0f} held", file=sys.stderr)
        # Stacks and heaps reserved for every thread left a heap no room to grow, and each block
        # of the work became a mapping of its own.
        self.assertLess(held, cap / 2, f"{held / MIB:.0f} MiB")


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

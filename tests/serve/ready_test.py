#!/usr/bin/python3
"""orvane-serve keeps the last good data file: a save that is empty or composes no uniform is not
taken, /readyz and /metrics say so, and a file rewritten in place while requests run is never
read half-written. All on 127.0.0.1, bounded in time.

Usage: ready_test.py BIN_DIR SAMPLE_DIR
"""
import concurrent.futures
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sample_folder import Folder  # noqa: E402
from server import BIN, SAMPLE, Server, free_port, query  # noqa: E402

PICTURE = "/uniform.bmp?" + query("FA X", "Fleet Dress", "[valor]")


def save_in_place(path, text):
    """As many editors save: the file cut to nothing, then written anew."""
    with open(path, "w") as f:
        f.write(text)


def metrics(port):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}/metrics", timeout=10) as reply:
        text = reply.read().decode()
    return {m.group(1): float(m.group(2)) for m in re.finditer(r"^([a-z_]+) (\S+)$", text, re.M)}


class ReadyTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvane-ready-test-")
        self.data = os.path.join(self.dir, "data.ini")
        with open(os.path.join(SAMPLE, "data.ini")) as f:
            self.good = f.read()
        self.addCleanup(shutil.rmtree, self.dir, ignore_errors=True)

    def serve(self, root=SAMPLE):
        self.metrics_port = free_port()
        server = Server(self.data, root, "--metrics-listen", f"127.0.0.1:{self.metrics_port}")
        self.addCleanup(server.stop)
        return server

    def ready(self, server):
        status, headers, body = server.get("/readyz")
        self.assertEqual(headers["Cache-Control"], "no-store")
        self.assertEqual(headers["Content-Type"], "application/json")
        return status, json.loads(body)

    def problems(self):
        run = subprocess.run([os.path.join(BIN, "orvane-compose"), "--check", "--data", self.data, "--root", SAMPLE],
                             capture_output=True, text=True, timeout=60)
        return int(re.search(r"(\d+) problems?", run.stdout + run.stderr).group(1))

    def test_a_bad_save_keeps_the_last_good_data_file(self):
        save_in_place(self.data, self.good)
        server = self.serve()
        self.assertEqual(metrics(self.metrics_port)["orvane_ready"], 1, "read at the start")
        self.assertEqual(self.ready(server), (200, {"ready": True}))
        status, headers, picture = server.get(PICTURE)
        self.assertEqual(status, 200)
        tag = headers["ETag"]
        self.assertEqual(metrics(self.metrics_port)["orvane_ready"], 1)

        saves = [("", "it is empty"),
                 (self.good.replace("dir=", "dir=gone/"),
                  "no uniform composes (Fleet Dress: the picture gone/")]
        for text, reason in saves:
            with self.subTest(reason=reason):
                save_in_place(self.data, text)
                # Still ready on the last good version: every instance reads the same file, and
                # pulling them all for a bad save would take the site down.
                status, said = self.ready(server)
                self.assertEqual((status, said["ready"]), (200, True))
                self.assertTrue(said["dataFile"].startswith("the data file on disk is not taken: " + reason), said)
                self.assertTrue(said["dataFile"].endswith("; serving the last good one"), said)
                status, headers, body = server.get(PICTURE)
                self.assertEqual((status, headers["ETag"], body == picture), (200, tag, True))
                self.assertEqual(server.get("/healthz")[0], 200)
                seen = metrics(self.metrics_port)
                self.assertEqual((seen["orvane_data_file_taken"], seen["orvane_ready"]), (0, 1))
                self.assertGreater(seen["orvane_data_file_last_good_timestamp_seconds"], 0)
                self.assertEqual(seen["orvane_data_file_problems"], self.problems())
                self.assertGreater(seen["orvane_data_file_problems"], 0)

        save_in_place(self.data, self.good.replace("Version=1.0", "Version=2.0"))
        self.assertEqual(self.ready(server), (200, {"ready": True}))
        seen = metrics(self.metrics_port)
        self.assertEqual((seen["orvane_data_file_taken"], seen["orvane_ready"],
                          seen["orvane_data_file_problems"]), (1, 1, 0))
        server.stop()
        refusals = [line for line in server.errors.splitlines() if " not taken: " in line]
        self.assertEqual(len(refusals), 2, server.errors)
        self.assertRegex(refusals[0], r"^orvane-serve: data file " + re.escape(self.data) +
                         r" not taken: it is empty; still serving the one read at \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")

    def test_without_a_good_data_file_it_starts_and_says_why(self):
        cases = [("an empty data file", "", SAMPLE, "no data file taken: it is empty"),
                 ("no pictures", self.good, os.path.join(self.dir, "nowhere"),
                  "no data file taken: no uniform composes (Fleet Dress: the picture ")]
        for what, text, root, reason in cases:
            with self.subTest(what):
                save_in_place(self.data, text)
                server = self.serve(root)
                status, said = self.ready(server)
                self.assertEqual(status, 503)
                self.assertTrue(said["reason"].startswith(reason), said)
                self.assertEqual(server.get("/healthz")[0], 200)
                status, headers, body = server.get(PICTURE)
                self.assertEqual(status, 503)
                self.assertNotIn("Retry-After", headers)
                answer = json.loads(body)
                self.assertEqual(answer["failureKind"], "dataFile")
                self.assertIn(reason.split(": ", 1)[1], answer["message"])
                self.assertEqual(metrics(self.metrics_port)["orvane_ready"], 0)
                server.stop()

        # Once a good one is saved, it is served.
        save_in_place(self.data, self.good)
        server = self.serve()
        save_in_place(self.data, "")
        self.assertIn("dataFile", self.ready(server)[1])
        save_in_place(self.data, self.good + "; saved again\n")
        self.assertEqual(self.ready(server), (200, {"ready": True}))
        self.assertEqual(server.get(PICTURE)[0], 200)

    def test_a_file_rewritten_in_place_is_never_read_half_written(self):
        versions = [self.good, self.good.replace("Version=1.0", "Version=2.0").replace("fa.riptop=100",
                                                                                        "fa.riptop=97")]
        self.assertNotEqual(versions[0], versions[1])
        save_in_place(self.data, versions[0])
        server = self.serve()
        known = set()
        for text in versions:
            save_in_place(self.data + "~", text)
            os.replace(self.data + "~", self.data)
            status, headers, body = server.get(PICTURE)
            self.assertEqual(status, 200)
            known.add((headers["ETag"], body))
        self.assertEqual(len(known), 2)

        stop = threading.Event()

        def rewrite():
            n = 0
            while not stop.is_set():
                save_in_place(self.data, versions[n % 2])
                n += 1
                time.sleep(0.002)
            return n

        def ask(_):
            answers = []
            deadline = time.monotonic() + 3
            while time.monotonic() < deadline:
                status, headers, body = server.get(PICTURE)
                answers.append((status, headers.get("ETag"), body))
            return answers

        with concurrent.futures.ThreadPoolExecutor(5) as pool:
            writer = pool.submit(rewrite)
            asked = [answer for answers in pool.map(ask, range(4)) for answer in answers]
            stop.set()
            saves = writer.result()
        self.assertGreater(saves, 50)
        self.assertGreater(len(asked), 50)
        for status, tag, body in asked:
            self.assertEqual(status, 200, body[:200])
            self.assertIn((tag, body), known)

    def test_a_picture_the_whole_budget_cannot_hold_is_refused_for_good(self):
        # The admiral's 3000 x 2000 uniform, decoded and copied: 36 MB, past all of 32 MiB.
        folder = Folder((3000, 2000))
        self.addCleanup(folder.remove)
        self.metrics_port = free_port()
        server = Server(folder.data, folder.root, "--memory-mb", "32", "--cache-mb", "4", "--max-connections", "16",
                        "--metrics-listen", f"127.0.0.1:{self.metrics_port}")
        self.addCleanup(server.stop)
        for n in range(2):
            status, headers, body = server.get("/uniform.bmp?" + query(f"FA Big{n}", "Fleet Dress"))
            self.assertEqual(status, 500, body[:200])
            self.assertNotIn("Retry-After", headers)
            self.assertEqual(json.loads(body)["failureKind"], "tooLarge")
        self.assertEqual(server.get("/uniform.bmp?" + query("capt X", "Fleet Dress"))[0], 200)
        seen = metrics(self.metrics_port)
        self.assertEqual((seen["orvane_too_large_total"], seen["orvane_memory_refusals_total"]), (2, 0))
        self.assertEqual(self.ready(server), (200, {"ready": True}), "the server itself can compose")


if __name__ == "__main__":
    sys.argv[1:] = []
    unittest.main(verbosity=2)

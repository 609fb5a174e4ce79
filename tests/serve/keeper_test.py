#!/usr/bin/python3
"""orvane-serve --keeper as a real process on 127.0.0.1: the keeper's contact sheet at /keeper, and
its data at /keeper.json, whose version (its ETag) changes after an edit of the data file and of a
picture and is answered 304 while nothing changed; without --keeper both are 404, and with it or
without the members' answers are the same.

Usage: keeper_test.py BIN_DIR SAMPLE_DIR
"""
import base64
import hashlib
import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from server import BIN, SAMPLE, Server, query  # noqa: E402

# Long enough for any file system's time stamps to tell two saves apart.
SETTLE_SECONDS = 0.05


def sheet_data(page):
    """The data a sheet draws itself from, out of its page."""
    found = re.search(rb'<script type="application/json" id="sheet-data">(.*?)</script>', page, re.S)
    assert found, "the page holds no data"
    return json.loads(found.group(1))


def png_rows(data):
    """The header and the filtered rows of a PNG file: the same for the same pixels, whichever
    deflate made the file (the server and the composer each link their own)."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    at, header, idat = 8, None, b""
    while at < len(data):
        length, kind = struct.unpack_from(">I4s", data, at)
        if kind == b"IHDR":
            header = data[at + 8:at + 8 + length]
        elif kind == b"IDAT":
            idat += data[at + 8:at + 8 + length]
        at += 12 + length
    return header, zlib.decompress(idat)


def with_pixels(data):
    """The sheet's data with each picture as its pixels."""
    prefix = "data:image/png;base64,"
    assert all(p.startswith(prefix) for p in data["pictures"])
    return dict(data, pictures=[png_rows(base64.b64decode(p[len(prefix):])) for p in data["pictures"]])


def card(data, uniform, rank):
    for u in data["uniforms"]:
        if u["name"] == uniform:
            return next(c for c in u["cards"] if c["rank"] == rank)
    raise AssertionError(f"no card {uniform}, {rank}")


def policy_of(header):
    policy = {}
    for directive in header.split(";"):
        name, *sources = directive.split()
        policy[name] = set(sources)
    return policy


class KeeperTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="orvane-keeper-test-")
        cls.root = os.path.join(cls.dir, "pictures")
        shutil.copytree(SAMPLE, cls.root, ignore=shutil.ignore_patterns("temp"))
        cls.data = os.path.join(cls.dir, "data.ini")
        shutil.copy(os.path.join(SAMPLE, "data.ini"), cls.data)
        # Answers that may be kept a minute: the keeper's are asked about again all the same.
        cls.keeper = Server(cls.data, cls.root, "--keeper", "--max-age", "60")
        cls.public = Server(cls.data, cls.root, "--max-age", "60")

    @classmethod
    def tearDownClass(cls):
        cls.keeper.stop()
        cls.public.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def version(self):
        status, headers, body = self.keeper.get("/keeper.json")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "application/json")
        data = json.loads(body)
        self.assertEqual(headers["ETag"], '"%s"' % data["follow"]["version"])
        return headers["ETag"], data

    def edited(self, before, edit):
        """The version and data after `edit`, once the server tells another version than `before`."""
        time.sleep(SETTLE_SECONDS)
        edit()
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            status, headers, _ = self.keeper.get("/keeper.json", headers={"If-None-Match": before})
            if status == 200:
                return self.version()
            self.assertEqual(status, 304)
            time.sleep(0.05)
        self.fail("the version did not change after the edit")

    def test_without_the_switch_the_keeper_paths_are_not_found(self):
        for target in ("/keeper", "/keeper.json", "/keeper?x=1"):
            with self.subTest(target=target):
                status, headers, body = self.public.get(target)
                self.assertEqual((status, body), (404, b"Not found\n"))
                self.assertEqual(self.public.get("/nothing")[1]["Content-Type"], headers["Content-Type"])

    def test_the_page_is_the_sheet_with_a_policy_of_its_own(self):
        status, headers, page = self.keeper.get("/keeper")
        self.assertEqual(status, 200)
        self.assertEqual(headers["Content-Type"], "text/html; charset=utf-8")
        self.assertEqual(headers["X-Content-Type-Options"], "nosniff")
        self.assertEqual(headers["Cache-Control"], "private, no-cache")
        self.assertEqual(self.keeper.get("/keeper.json")[1]["Cache-Control"], "private, no-cache")
        self.assertIn("max-age=60", self.keeper.get("/uniforms")[1]["Cache-Control"])

        def hashes(element):
            found = re.findall(rb"<%s\b[^>]*>(.*?)</%s" % (element, element), page, re.S | re.I)
            return {"'sha256-%s'" % base64.b64encode(hashlib.sha256(text).digest()).decode() for text in found}

        self.assertEqual(policy_of(headers["Content-Security-Policy"]), {
            "default-src": {"'none'"},
            "script-src": hashes(b"script"),
            "style-src": hashes(b"style"),
            "connect-src": {"'self'"},
            "img-src": {"data:"},
            "base-uri": {"'none'"},
            "form-action": {"'none'"},
            "frame-ancestors": {"'none'"},
        })
        # The page's own policy lets it ask its server, and nothing else.
        meta = re.search(rb'http-equiv="Content-Security-Policy" content="([^"]*)"', page).group(1).decode()
        self.assertEqual(policy_of(meta)["connect-src"], {"'self'"})
        self.assertFalse(re.search(rb"https?:", page, re.I))

        # The same sheet as --check --sheet writes, but for the page following its server.
        out = os.path.join(self.dir, "sheet.html")
        subprocess.run([os.path.join(BIN, "orvane-compose"), "--check", "--sheet", out, "--data", self.data,
                        "--root", self.root], capture_output=True, check=True, timeout=60)
        with open(out, "rb") as f:
            from_disk = f.read()
        served = sheet_data(page)
        etag, data = self.version()
        self.assertEqual(served, data)
        follow = served.pop("follow")
        self.assertEqual(follow, {"address": "keeper.json", "version": etag.strip('"')})
        self.assertEqual(with_pixels(served), with_pixels(sheet_data(from_disk)))
        meta = re.search(rb'http-equiv="Content-Security-Policy" content="([^"]*)"', from_disk).group(1).decode()
        self.assertEqual(policy_of(meta)["connect-src"], {"'none'"})

    def test_the_medals_asked_for_are_drawn(self):
        etag, data = self.version()
        status, headers, body = self.keeper.get("/keeper.json?medals=%5Blsc%5Dx4", headers={"If-None-Match": etag})
        self.assertEqual(status, 200)
        chosen = json.loads(body)
        self.assertEqual(chosen["medalList"], "[lsc]x4")
        self.assertNotEqual(headers["ETag"], etag)
        self.assertEqual(self.keeper.get("/keeper.json?medals=%5Blsc%5Dx4",
                                         headers={"If-None-Match": headers["ETag"]})[0], 304)
        page = self.keeper.get("/keeper?medals=%5Bvalor%5D")[2]
        self.assertEqual(sheet_data(page)["medalList"], "[valor]")
        # The sheet's own sample again, as before.
        self.assertEqual(self.keeper.get("/keeper.json", headers={"If-None-Match": etag})[0], 304)

    def test_not_modified_until_the_data_file_or_a_picture_changes(self):
        etag, data = self.version()
        for _ in range(3):
            status, headers, body = self.keeper.get("/keeper.json", headers={"If-None-Match": etag})
            self.assertEqual((status, body, headers["ETag"]), (304, b"", etag))
        status, headers, _ = self.keeper.get("/keeper", headers={"If-None-Match": self.keeper.get("/keeper")[1]["ETag"]})
        self.assertEqual(status, 304)

        # Saved again as it was: the same version.
        with open(self.data, "rb") as f:
            ini = f.read()
        time.sleep(SETTLE_SECONDS)
        with open(self.data, "wb") as f:
            f.write(ini)
        self.assertEqual(self.keeper.get("/keeper.json", headers={"If-None-Match": etag})[0], 304)

        # The data file: the rip moves where the new value puts it.
        left = card(data, "Fleet Dress", "fa")["rip"]["left"]
        self.assertIn(b"fa.ripleft=%d\n" % left["value"], ini)

        def move_rip():
            with open(self.data, "wb") as f:
                f.write(ini.replace(b"fa.ripleft=%d\n" % left["value"], b"fa.ripleft=%d\n" % (left["value"] - 7), 1))

        etag2, data2 = self.edited(etag, move_rip)
        self.assertNotEqual(etag2, etag)
        moved = card(data2, "Fleet Dress", "fa")["rip"]
        self.assertEqual((moved["box"][0], moved["left"]["value"]), (left["value"] - 7, left["value"] - 7))
        self.assertEqual(self.keeper.get("/keeper.json", headers={"If-None-Match": etag2})[0], 304)

        # A picture: the rip's own file, made anew at another size.
        rip_file = os.path.join(self.root, "fleet", "rips", self.rip_name("fleet", "fa"))
        width = moved["box"][2] + 3

        def new_rip():
            subprocess.run([os.path.join(BIN, "orvane-make-photo"), str(width), str(moved["box"][3]), rip_file],
                           check=True, capture_output=True, timeout=60)

        etag3, data3 = self.edited(etag2, new_rip)
        self.assertNotIn(etag3, (etag, etag2))
        self.assertEqual(card(data3, "Fleet Dress", "fa")["rip"]["box"][2], width)
        # The page holds the same as its data.
        page = self.keeper.get("/keeper")[2]
        self.assertEqual(sheet_data(page), data3)

        # A picture the data file names but that is missing, once it is there.
        with open(self.data, "rb") as f:
            ini = f.read()

        def name_missing():
            with open(self.data, "wb") as f:
                f.write(ini.replace(b"fa.rip=", b"fa.rip=later-", 1))

        etag4, data4 = self.edited(etag3, name_missing)
        self.assertEqual(card(data4, "Fleet Dress", "fa")["ending"], "failure")
        etag5, data5 = self.edited(etag4, lambda: shutil.copy(rip_file, os.path.join(
            os.path.dirname(rip_file), "later-" + os.path.basename(rip_file))))
        self.assertEqual(card(data5, "Fleet Dress", "fa")["ending"], "picture")

    def rip_name(self, division, rank):
        with open(self.data, "rb") as f:
            found = re.search(rb"\n%s\.rip=([^\r\n;]+)" % rank.encode(), f.read().split(b"[%s]" % division.encode(), 1)[1])
        return found.group(1).strip().decode()

    def test_the_members_answers_are_the_same_with_or_without_the_switch(self):
        targets = ["/", "/uniforms", "/medals", "/medal.png?code=valor", "/rules", "/healthz", "/favicon.ico",
                   "/nothing", "/uniform.png?" + query("FA Drennic", "Fleet Dress", "[valor][svc]x2", True),
                   "/uniform.bmp?" + query("SGT Hollis", "Marine Field"), "/uniform.png?" + query("", "Fleet Dress")]
        for target in targets:
            for method, headers in (("GET", {}), ("GET", {"Accept-Encoding": "gzip"}), ("HEAD", {})):
                with self.subTest(target=target, method=method, headers=headers):
                    a = self.keeper.get(target, method=method, headers=headers)
                    b = self.public.get(target, method=method, headers=headers)
                    drop = ("Date",)
                    self.assertEqual((a[0], {k: v for k, v in a[1].items() if k not in drop}, a[2]),
                                     (b[0], {k: v for k, v in b[1].items() if k not in drop}, b[2]))


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

#!/usr/bin/python3
"""orvane-serve --keeper as a real process on 127.0.0.1: the keeper's contact sheet at /keeper, and
its data at /keeper.json, whose version (its ETag) changes after an edit of the data file and of a
picture and is answered 304 while nothing changed; without --keeper both are 404, and with it or
without the members' answers are the same. Every keeper answer is refused at a Host not the
server's own and to a page of another site; --keeper off loopback is refused at start. With
--keeper-writes the sheet previews, applies and undoes its moves in data.ini, with the page's token
and Origin alone, and is refused when the file changed, cannot be written, or would read worse.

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
from sample_folder import Folder  # noqa: E402
from server import BIN, SAMPLE, Server, query, raw_exchange, split_reply  # noqa: E402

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


KEEPER_ROUTES = ("/keeper", "/keeper.json")
WRITE_ROUTES = ("/keeper/preview", "/keeper/apply", "/keeper/undo")


def token_of(page):
    found = re.search(rb'<meta name="keeper-token" content="([0-9a-f]+)">', page)
    return found.group(1).decode() if found else None


class KeeperAccessTest(unittest.TestCase):
    """Who may ask the keeper's routes, and where the server may listen with them."""

    @classmethod
    def setUpClass(cls):
        cls.folder = Folder()
        cls.root, cls.data = cls.folder.root, cls.folder.data
        cls.reader = Server(cls.data, cls.root, "--keeper")
        cls.writer = Server(cls.data, cls.root, "--keeper", "--keeper-writes")

    @classmethod
    def tearDownClass(cls):
        cls.reader.stop()
        cls.writer.stop()
        cls.folder.remove()

    def test_a_host_not_the_servers_own_is_refused_on_every_keeper_route(self):
        for server in (self.reader, self.writer):
            port = server.port
            for host in ("evil.example", f"evil.example:{port}", f"127.0.0.1:{port + 1}", "127.0.0.1",
                         f"10.0.0.1:{port}", f"localhost.evil.example:{port}"):
                routes = [("GET", r) for r in KEEPER_ROUTES]
                if server is self.writer:
                    routes += [("POST", r) for r in WRITE_ROUTES]
                for method, route in routes:
                    with self.subTest(host=host, route=route, writes=server is self.writer):
                        status, headers, body = server.get(route, method=method, headers={
                            "Host": host, "Origin": "http://" + host}, body=b"{}" if method == "POST" else None)
                        self.assertEqual(status, 421)
                        self.assertTrue(headers["Content-Type"].startswith("text/plain"))
                        self.assertIn(b"address it listens on", body)
                        self.assertNotIn("Access-Control-Allow-Origin", headers)
            # The names of loopback, with the port, are the server's own.
            for host in (f"127.0.0.1:{port}", f"localhost:{port}", f"LocalHost:{port}", f"[::1]:{port}"):
                for route in KEEPER_ROUTES:
                    with self.subTest(host=host, route=route):
                        status, headers, _ = server.get(route, headers={"Host": host})
                        self.assertEqual(status, 200)
                        self.assertNotIn("Access-Control-Allow-Origin", headers)
            # The members' answers are for any Host, as before.
            self.assertEqual(server.get("/uniforms", headers={"Host": "evil.example"})[0], 200)

    def test_a_page_of_another_site_is_refused(self):
        for route in KEEPER_ROUTES:
            with self.subTest(route=route):
                status, _, body = self.reader.get(route, headers={"Sec-Fetch-Site": "cross-site"})
                self.assertEqual((status, body), (403, b"The keeper's sheet answers no page of another site\n"))
                self.assertEqual(self.reader.get(route, headers={"Sec-Fetch-Site": "same-origin"})[0], 200)

    def test_without_writes_the_page_holds_no_token_and_there_is_no_write_route(self):
        page = self.reader.get("/keeper")[2]
        self.assertIsNone(token_of(page))
        self.assertIsNotNone(token_of(self.writer.get("/keeper")[2]))
        origin = f"http://127.0.0.1:{self.reader.port}"
        for route in WRITE_ROUTES:
            for method in ("POST", "GET"):
                with self.subTest(route=route, method=method):
                    status, _, body = self.reader.get(route, method=method, body=b"{}" if method == "POST" else None,
                                                      headers={"Origin": origin, "X-Keeper-Token": "0" * 32})
                    self.assertEqual((status, body), (404, b"Not found\n"))

    def start(self, *options):
        return subprocess.run([os.path.join(BIN, "orvane-serve"), "--data", self.data, "--root", self.root,
                               *options], capture_output=True, text=True, timeout=30)

    def test_the_keeper_off_loopback_is_refused_at_start(self):
        refused = [
            (("--listen", "0.0.0.0:0", "--keeper"), "--keeper-anywhere"),
            (("--listen", "[::]:0", "--keeper"), "--keeper-anywhere"),
            (("--listen", "0.0.0.0:0", "--keeper", "--keeper-anywhere", "--keeper-writes"), "loopback"),
            (("--listen", "127.0.0.1:0", "--keeper-writes"), "goes with --keeper"),
            (("--listen", "127.0.0.1:0", "--keeper-anywhere"), "goes with --keeper"),
        ]
        for options, said in refused:
            with self.subTest(options=options):
                run = self.start(*options)
                self.assertEqual(run.returncode, 64)
                self.assertIn("orvane-serve: ", run.stderr.splitlines()[0])
                self.assertIn(said, run.stderr.splitlines()[0])
                self.assertEqual(run.stdout, "")
        # Said outright, it starts; and the sheet then answers only at the address it listens on.
        process = subprocess.Popen([os.path.join(BIN, "orvane-serve"), "--listen", "0.0.0.0:0", "--keeper",
                                    "--keeper-anywhere", "--data", self.data, "--root", self.root],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            line = process.stderr.readline()
            self.assertTrue(line.startswith("Listening on http://0.0.0.0:"), line)
            port = int(line.rsplit(":", 1)[1].strip(" /\n"))
            connection = __import__("http.client").client.HTTPConnection("127.0.0.1", port, timeout=30)
            connection.request("GET", "/keeper", headers={"Host": f"127.0.0.1:{port}"})
            self.assertEqual(connection.getresponse().status, 421)
            connection.close()
        finally:
            process.terminate()
            process.wait(timeout=20)
            process.stdout.close()
            process.stderr.close()


class KeeperWritesTest(unittest.TestCase):
    """--keeper-writes: the sheet's moves written into data.ini, and undone."""

    @classmethod
    def setUpClass(cls):
        cls.folder = Folder()
        cls.root, cls.data = cls.folder.root, cls.folder.data
        with open(cls.data, "rb") as f:
            cls.sample = f.read()

    @classmethod
    def tearDownClass(cls):
        cls.folder.remove()

    def setUp(self):
        self.save(self.sample)
        self.server = Server(self.data, self.root, "--keeper", "--keeper-writes")
        self.addCleanup(self.server.stop)
        self.token = token_of(self.server.get("/keeper")[2])
        self.assertRegex(self.token, "^[0-9a-f]{32}$")

    def save(self, data):
        time.sleep(SETTLE_SECONDS)
        with open(self.data, "wb") as f:
            f.write(data)

    def on_disk(self):
        with open(self.data, "rb") as f:
            return f.read()

    def version(self):
        status, _, body = self.server.get("/keeper.json")
        self.assertEqual(status, 200)
        return json.loads(body)["follow"]["version"]

    def headers(self, **more):
        origin = f"http://127.0.0.1:{self.server.port}"
        headers = {"Origin": origin, "X-Keeper-Token": self.token, "Content-Type": "application/json"}
        headers.update(more)
        return {k: v for k, v in headers.items() if v is not None}

    def ask(self, route, changes=(), version=None, headers=None, body=None):
        if body is None:
            body = json.dumps({"version": self.version() if version is None else version,
                               "changes": [{"section": s, "key": k, "value": v} for s, k, v in changes]})
        status, got, reply = self.server.get(route, method="POST", headers=headers or self.headers(),
                                             body=body.encode() if isinstance(body, str) else body)
        if got.get("Content-Type") == "application/json":
            return status, json.loads(reply)
        return status, reply.decode()

    def line_of(self, data, text):
        return data.split(b"\n").index(text) + 1

    def test_a_write_needs_the_pages_token_and_origin(self):
        port = self.server.port
        refused = {
            "no token": self.headers(**{"X-Keeper-Token": None}),
            "another token": self.headers(**{"X-Keeper-Token": "0" * 32}),
            "a token of another length": self.headers(**{"X-Keeper-Token": self.token + "0"}),
            "no Origin": self.headers(Origin=None),
            "another Origin": self.headers(Origin="http://evil.example"),
            "the Origin of another port": self.headers(Origin=f"http://127.0.0.1:{port + 1}"),
            "the Origin over https": self.headers(Origin=f"https://127.0.0.1:{port}"),
            "the Origin of the null page": self.headers(Origin="null"),
            "another site's fetch": self.headers(**{"Sec-Fetch-Site": "cross-site"}),
        }
        before = self.on_disk()
        for name, headers in refused.items():
            for route in WRITE_ROUTES:
                with self.subTest(name, route=route):
                    status, reply = self.ask(route, [("fleet", "fa.riptop", "91")], headers=headers)
                    self.assertEqual(status, 403)
                    self.assertIsInstance(reply, str)
        self.assertEqual(self.on_disk(), before)
        # Refused from its head: the server holds no body for a page that may not write.
        head = (f"POST /keeper/apply HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nOrigin: http://evil.example\r\n"
                f"X-Keeper-Token: {self.token}\r\nContent-Length: 1000000\r\n\r\n")
        status, _, _ = split_reply(raw_exchange(port, head.encode()))
        self.assertEqual(status, 403)
        for route in WRITE_ROUTES:
            for method in ("GET", "HEAD", "PUT"):
                with self.subTest(route=route, method=method):
                    status, headers, _ = self.server.get(route, method=method, headers=self.headers())
                    self.assertEqual(status, 405)
                    self.assertEqual(headers["Allow"], "POST")

    def test_malformed_and_overlong_bodies_are_refused(self):
        version = self.version()
        for body in ("", "{", "[]", '{"version": 1}', '{"changes": []}', '{"version": "%s", "changes": {}}' % version,
                     '{"version": "%s", "changes": [{"section": "fleet", "key": "fa.riptop"}]}' % version,
                     '{"version": "%s", "changes": [{"section": "fleet", "key": "fa.riptop", "value": 1.5}]}' % version,
                     '{"version": "%s", "changes": [], "more": 1}' % version,
                     '{"version": "%s", "changes": []} x' % version,
                     '{"version": "%s", "changes": [{"section": "fleet", "key": "fa.riptop", "value": "1\\n[x]"}]}'
                     % version):
            with self.subTest(body=body):
                status, reply = self.ask("/keeper/preview", body=body)
                self.assertEqual(status, 400)
                self.assertIn("refused", reply)
        # Refused from its head, before the body is sent.
        head = (f"POST /keeper/apply HTTP/1.1\r\nHost: 127.0.0.1:{self.server.port}\r\n"
                f"Origin: http://127.0.0.1:{self.server.port}\r\nX-Keeper-Token: {self.token}\r\n")
        for framing, body in ((f"Content-Length: {(1 << 20) + 1}\r\n\r\n", b"{"),):
            with self.subTest(framing=framing):
                status, _, reply = split_reply(raw_exchange(self.server.port, (head + framing).encode() + body))
                self.assertEqual((status, reply), (413, b"The request's body is too large\n"))
        self.assertEqual(self.on_disk(), self.sample)

    def test_the_preview_shows_the_lines_and_writes_nothing(self):
        line = self.line_of(self.sample, b"fa.riptop=100")
        status, reply = self.ask("/keeper/preview", [("fleet", "fa.riptop", 91), ("FLEET", "FA.RIPLEFT", "240"),
                                                     ("fleet", "fa.medalnew", "3")])
        self.assertEqual(status, 200, reply)
        self.assertEqual(reply["written"], False)
        self.assertEqual(reply["lines"][0], {"oldLine": line, "newLine": line, "before": "fa.riptop=100",
                                             "after": "fa.riptop=91", "note": "", "section": "fleet"})
        # Names in any letter case, as the reader matches them; a value as it is gives no line; a key
        # not written goes after the last of its rank.
        self.assertEqual(reply["lines"][1:], [
            {"oldLine": line + 1, "newLine": line + 1, "before": "fa.ripleft=236", "after":
             "fa.ripleft=240", "note": "", "section": "fleet"},
            {"oldLine": 0, "newLine": self.line_of(self.sample, b"fa.ripleft=236") + 1, "before": "",
             "after": "fa.medalnew=3", "note": "", "section": "fleet"}])
        status, reply = self.ask("/keeper/preview", [("fleet", "fa.riptop", "100")])
        self.assertEqual((status, reply["lines"]), (200, []))
        self.assertEqual(self.on_disk(), self.sample)

    def test_an_apply_changes_only_its_lines_and_an_undo_puts_the_bytes_back(self):
        # Comments, CRLF line ends and a byte-order mark all stay as they are.
        text = b"\xef\xbb\xbf; the club's own notes\r\n" + self.sample.replace(
            b"\n", b"\r\n").replace(b"[fleet]\r\n", b"[fleet]\r\n; placed by hand\r\n", 1)
        self.save(text)
        line = text.split(b"\r\n").index(b"fa.riptop=100") + 1
        status, reply = self.ask("/keeper/apply", [("fleet", "fa.riptop", 91)])
        self.assertEqual(status, 200, reply)
        self.assertEqual(reply["written"], True)
        self.assertEqual(reply["lines"], [{"oldLine": line, "newLine": line, "before": "fa.riptop=100",
                                           "after": "fa.riptop=91", "note": "", "section": "fleet"}])
        self.assertEqual(self.on_disk(), text.replace(b"\r\nfa.riptop=100\r\n", b"\r\nfa.riptop=91\r\n", 1))
        with open(self.data + "~", "rb") as f:
            self.assertEqual(f.read(), text)
        # The sheet follows what was written.
        data = json.loads(self.server.get("/keeper.json")[2])
        self.assertEqual(card(data, "Fleet Dress", "fa")["rip"]["top"]["value"], 91)

        status, reply = self.ask("/keeper/undo", body="{}")
        self.assertEqual((status, reply["undone"]), (200, True))
        self.assertEqual(self.on_disk(), text)
        status, reply = self.ask("/keeper/undo", body="{}")
        self.assertEqual(status, 409)
        self.assertIn("no apply to undo", reply["refused"])
        self.server.stop()
        told = [l for l in self.server.errors.splitlines() if self.data in l]
        self.assertEqual(told, [f"orvane-serve: wrote {self.data}: line {line} fa.riptop=91",
                                f"orvane-serve: undid the last write of {self.data}: line {line} fa.riptop=91"])

    def test_a_file_changed_since_the_sheet_was_drawn_is_not_written(self):
        version = self.version()
        changed = self.sample + b"; saved in the editor meanwhile\n"
        self.save(changed)
        for route in ("/keeper/preview", "/keeper/apply"):
            with self.subTest(route=route):
                status, reply = self.ask(route, [("fleet", "fa.riptop", 91)], version=version)
                self.assertEqual(status, 409)
                self.assertIn("changed on disk since the sheet was drawn", reply["refused"])
        self.assertEqual(self.on_disk(), changed)
        status, reply = self.ask("/keeper/apply", [("fleet", "fa.riptop", 91)], version="0" * 32)
        self.assertEqual(status, 409)

    def test_an_undo_is_refused_once_the_file_changed_since_the_apply(self):
        self.assertEqual(self.ask("/keeper/apply", [("fleet", "fa.riptop", 91)])[0], 200)
        edited = self.on_disk() + b"; saved in the editor after the apply\n"
        self.save(edited)
        status, reply = self.ask("/keeper/undo", body="{}")
        self.assertEqual(status, 409)
        self.assertIn("changed on disk since the last apply", reply["refused"])
        self.assertEqual(self.on_disk(), edited)

    def test_a_change_that_reads_worse_is_not_written(self):
        status, reply = self.ask("/keeper/apply", [("fleet", "fa.riptop", 100000)])
        self.assertEqual(status, 409, reply)
        self.assertIn("problems", reply["refused"])
        self.assertEqual(self.on_disk(), self.sample)

    def test_a_read_only_folder_is_refused_with_what_to_do_instead(self):
        if os.geteuid() != 0:
            os.chmod(self.root, 0o555)
            self.addCleanup(os.chmod, self.root, 0o755)
        else:
            # Root writes a folder of mode 0555 all the same: the server runs as nobody instead,
            # who may read the folder and not write it.
            os.chmod(self.folder.dir, 0o755)
            self.server.stop()
            self.server = Server(self.data, self.root, "--keeper", "--keeper-writes",
                                 preexec_fn=lambda: (os.setgid(65534), os.setuid(65534)))
            self.addCleanup(self.server.stop)
            self.token = token_of(self.server.get("/keeper")[2])
        status, reply = self.ask("/keeper/apply", [("fleet", "fa.riptop", 91)])
        self.assertEqual(status, 409, reply)
        self.assertIn("Copy all moved lines", reply["refused"])
        self.assertIn("as a user who may write " + self.root, reply["refused"])
        self.assertEqual(self.on_disk(), self.sample)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

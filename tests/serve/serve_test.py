#!/usr/bin/python3
"""orvane-serve as a real process on a free port of 127.0.0.1, driven by a real HTTP client.

Usage: serve_test.py BIN_DIR SAMPLE_DIR
"""
import base64
import concurrent.futures
import hashlib
import http.client
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pictures import bmp_pixels, enlarged, png_pixels, ppm_pixels  # noqa: E402
from server import BIN, SAMPLE, Server, query, raw_exchange  # noqa: E402

TEN_MEDALS = "[valor][svc]x2[campaign][merit][lsc]x3[wound][service]"


class ServeTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="orvane-serve-test-")
        cls.root = os.path.join(cls.dir, "pictures")
        shutil.copytree(SAMPLE, cls.root)
        os.makedirs(os.path.join(cls.root, "temp"), exist_ok=True)
        cls.data = os.path.join(cls.dir, "data.ini")
        shutil.copy(os.path.join(SAMPLE, "data.ini"), cls.data)
        cls.server = Server(cls.data, cls.root)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def compose(self, id_line, uniform, medals="", show_all=False):
        """The file orvane-compose saves for the same inputs, or its exit code and message."""
        out = os.path.join(self.dir, "composed.bmp")
        command = [os.path.join(BIN, "orvane-compose"), "--id", id_line, "--uniform", uniform, "--medals", medals,
                   "--data", self.data, "--output", out] + (["--show-all"] if show_all else [])
        run = subprocess.run(command, cwd=self.root, capture_output=True, timeout=60)
        if run.returncode != 0:
            return run.returncode, run.stderr.decode()
        with open(out, "rb") as f:
            return 0, f.read()

    def test_pictures_equal_the_composers_files(self):
        cases = [
            ("FA Drennic", "Fleet Dress", TEN_MEDALS, True),
            ("FA Drennic", "Fleet Dress", TEN_MEDALS, False),
            ("capt Hale", "Fleet Service", "[merit]x4[nosuch]", True),
            ("SGT Hollis", "Marine Field", "", False),
            ("sgt Öhlund", "Marine Field", "é[valor]×2[lsc]", True),
        ]
        for id_line, uniform, medals, show_all in cases:
            with self.subTest(id=id_line, medals=medals, all=show_all):
                code, composed = self.compose(id_line, uniform, medals, show_all)
                self.assertEqual(code, 0, composed)
                q = query(id_line, uniform, medals, show_all)
                status, headers, body = self.server.get("/uniform.bmp?" + q)
                self.assertEqual((status, headers["Content-Type"]), (200, "image/bmp"))
                self.assertEqual(body, composed)
                status, headers, png = self.server.get("/uniform.png?" + q)
                self.assertEqual((status, headers["Content-Type"]), (200, "image/png"))
                self.assertEqual(png_pixels(png), bmp_pixels(composed))
                status, _, big = self.server.get("/uniform.png?" + q + "&scale=3")
                self.assertEqual(status, 200)
                self.assertEqual(png_pixels(big), enlarged(*bmp_pixels(composed), 3))
        status, _, big = self.server.get("/uniform.bmp?" + query("FA X", "Fleet Dress", scale="2"))
        self.assertEqual(bmp_pixels(big), enlarged(*bmp_pixels(self.compose("FA X", "Fleet Dress")[1]), 2))

    def test_every_outcome_but_a_picture_is_422_with_the_windows_text(self):
        # The field of the form each is about, for the page to mark.
        cases = [
            (query("", "Fleet Dress"), "error", "No ID Line Specified", "id"),
            (query("FA X", ""), "error", "No Uniform Style Specified", "uniform"),
            (query("FA X", "Nothing"), "error", "Error in Division Type", "uniform"),
            (query("zz X", "Fleet Dress"), "error", "Invalid Rank Specified", "id"),
            # A piece of a rank code of the ranks line: the ID line's, though the data file has no
            # pictures for it.
            (query("C X", "Fleet Dress"), "error", "INI Data file error. (UNIFORM)\r\nConsult FA Drennic", "id"),
            (query("FA X", "Fleet Dress", "[valor]2[svc]"), "message", "Error: Check ID Line", "medals"),
            (query("FA X", "Fleet Dress", "[valor]x2 ", True), "failure", "'2 ' is not a valid integer value.",
             "medals"),
            (query("FA X", "Fleet Dress", "[valor]\u00d7\u00d7"), "failure", "'\u00d7' is not a valid integer value.",
             "medals"),
        ]
        for q, kind, message, field in cases:
            with self.subTest(q=q):
                status, headers, body = self.server.get("/uniform.png?" + q)
                self.assertEqual((status, headers["Content-Type"]), (422, "application/json"))
                # A failure says of which kind it is: a count that does not convert.
                typed = {"failureKind": "conversion"} if kind == "failure" else {}
                self.assertEqual(json.loads(body), {"kind": kind, "message": message, "field": field, **typed})

    def test_notices_of_the_same_run_beside_the_picture(self):
        def notices(*inputs):
            status, headers, _ = self.server.get("/uniform.png?" + query(*inputs))
            self.assertEqual(status, 200)
            text = headers.get("Orvane-Notices")
            return text and json.loads(urllib.parse.unquote(text))

        self.assertIsNone(notices("FA X", "Fleet Dress", "[valor][svc]x2", True))
        self.assertEqual(notices("FA X", "Fleet Dress", "[valour][svc]x2[VALOUR][\u00e9]x3"),
                         {"fallbackCodes": ["valour", "\u00e9"], "countsIgnored": [{"code": "svc", "count": 2},
                                                                           {"code": "\u00e9", "count": 3}],
                          "medalsOutside": 0, "medalsCut": 0})
        # Nineteen medals on the sample uniform: rows of three beyond its bottom are not shown.
        many = notices("FA X", "Fleet Dress", "[valor]x19", True)
        self.assertGreater(many["medalsOutside"], 0)
        self.assertEqual((many["fallbackCodes"], many["countsIgnored"]), ([], []))
        # From the cache too, and the BMP says the same.
        self.assertEqual(notices("FA X", "Fleet Dress", "[valor]x19", True), many)
        status, headers, _ = self.server.get("/uniform.bmp?" + query("FA X", "Fleet Dress", "[valor]x19", True))
        self.assertEqual(json.loads(urllib.parse.unquote(headers["Orvane-Notices"])), many)

    def test_notices_stay_small_however_many_codes_the_list_holds(self):
        # However long the list, the header fits what proxies keep for an answer's headers (nginx:
        # 4 KiB for all of them) and what the server can send: the first entries are named, the rest
        # counted.
        unknown = [f"c{n}" for n in range(3000)]
        cases = [("".join(f"[{code}]" for code in unknown), "fallbackCodes", unknown),
                 ("[valor]x2" * 3000, "countsIgnored", [{"code": "valor", "count": 2}] * 3000),
                 ("[" + "z" * 20000 + "][valour]", "fallbackCodes", ["z" * 20000, "valour"]),
                 ('["\\\u00e9]' * 2 + "".join(f"[\u00e9{n}\"]" for n in range(2000)), "fallbackCodes",
                  ['"\\\u00e9'] + [f"\u00e9{n}\"" for n in range(2000)])]
        for medals, field, named in cases:
            with self.subTest(medals=medals[:40], entries=len(named)):
                status, headers, _ = self.server.get("/uniform.png?" + query("FA X", "Fleet Dress", medals))
                self.assertEqual(status, 200)
                text = headers["Orvane-Notices"]
                self.assertLessEqual(len(text), 2600)
                said = json.loads(urllib.parse.unquote(text))
                shown = said[field]
                if len(named[0]) < 100:
                    self.assertGreater(len(shown), 10)
                self.assertEqual(shown, named[:len(shown)])
                self.assertEqual(said.get(field + "LeftOut", 0), len(named) - len(shown))

    def test_data_file_problems_missing_and_damaged_pictures(self):
        data = os.path.join(self.dir, "broken.ini")
        with open(os.path.join(SAMPLE, "data.ini")) as f:
            text = f.read()
        text = text.replace("dir=marines\n", "").replace("[Medals]\n", "[Medals]\nnone=none.jpg\nbad=bad.jpg\nplain=plain.jpg\n")
        text = text.replace("[UniformTypes]\n", "[UniformTypes]\nHuge=huge\nBad Top=badtop\n")
        text += "[huge]\nranks=fa\ndir=huge\nfa.uniform=big.jpg\nfa.rip=big.jpg\n"
        text += "[badtop]\nranks=fa\ndir=fleet\nfa.uniform=fa.jpg\nfa.rip=fa.jpg\nfa.riptop=zz\n"
        os.makedirs(os.path.join(self.root, "huge/uniforms"), exist_ok=True)
        os.makedirs(os.path.join(self.root, "huge/rips"), exist_ok=True)
        big = os.path.join(self.root, "huge/uniforms/big.jpg")
        subprocess.run([os.path.join(BIN, "orvane-make-photo"), "4001", "4000", big], check=True)
        shutil.copy(big, os.path.join(self.root, "huge/rips/big.jpg"))
        with open(data, "w") as f:
            f.write(text)
        with open(os.path.join(self.root, "medals/bad.jpg"), "wb") as f:
            f.write(b"\xff\xd8\xff\xe0 this is no picture")
        with open(os.path.join(self.root, "medals/plain.jpg"), "wb") as f:
            f.write(b"plain text")
        server = Server(data, self.root)
        try:
            # (query, kind, message, the failure's kind and picture)
            cases = [
                (query("sgt X", "Marine Field"), "error", "INI Data file error. (DIR)\r\nConsult FA Drennic", None),
                (query("FA X", "Fleet Dress", "[none]"), "failure", "Cannot open file medals/none.jpg.",
                 ("file", "medals/none.jpg")),
                (query("FA X", "Fleet Dress", "[bad]"), "failure", None, ("picture", "medals/bad.jpg")),
                (query("FA X", "Fleet Dress", "[plain]"), "failure", None, ("notJpeg", "medals/plain.jpg")),
                # Within the picture limit at its own size, over it at twice its size.
                (query("FA X", "Huge", scale="2"), "failure", "The uniform is too large to enlarge 2 times.", None),
                # A number of the data file that does not convert.
                (query("FA X", "Bad Top"), "failure", "'zz' is not a valid integer value.", ("conversion", None)),
            ]
            for q, kind, message, failure in cases:
                with self.subTest(q=q):
                    status, _, body = server.get("/uniform.bmp?" + q)
                    outcome = json.loads(body)
                    self.assertEqual((status, outcome["kind"]), (422, kind))
                    self.assertNotIn("field", outcome, "the data file's problems are no field's")
                    if failure:
                        self.assertEqual((outcome.get("failureKind"), outcome.get("picture")), failure)
                    if message:
                        self.assertEqual(outcome["message"], message)
                    else:
                        self.assertRegex(outcome["message"], r"^JPEG error #\d+\.$")
        finally:
            server.stop()

    def test_a_fifo_in_place_of_a_picture_reads_as_a_file_that_cannot_be_opened(self):
        data = os.path.join(self.dir, "fifo.ini")
        with open(os.path.join(SAMPLE, "data.ini")) as f:
            text = f.read()
        text = text.replace("[UniformTypes]\n", "[UniformTypes]\nPiped=piped\n")
        text += "[piped]\nranks=fa\ndir=piped\nfa.uniform=fa.jpg\nfa.rip=fa.jpg\n"
        with open(data, "w") as f:
            f.write(text)
        for folder in ("uniforms", "rips"):
            os.makedirs(os.path.join(self.root, "piped", folder), exist_ok=True)
            path = os.path.join(self.root, "piped", folder, "fa.jpg")
            if not os.path.exists(path):
                os.mkfifo(path)
        server = Server(data, self.root, "--threads", "1")
        try:
            # Two in a row: a reader held by the first would leave none for the second.
            for _ in range(2):
                status, _, body = server.get("/uniform.bmp?" + query("FA X", "Piped"))
                outcome = json.loads(body)
                self.assertEqual((status, outcome["kind"]), (422, "failure"))
                self.assertEqual(outcome["message"], "Cannot open file piped/uniforms/fa.jpg.")
            self.assertEqual(server.get("/uniform.bmp?" + query("FA X", "Fleet Dress"))[0], 200)
        finally:
            server.stop()
        self.assertEqual(server.process.returncode, 0, server.errors)

    def test_uniform_list_health_page_and_http_methods(self):
        status, headers, body = self.server.get("/uniforms")
        self.assertEqual(status, 200)
        fleet, marines = ["ens", "lt", "cdr", "capt", "fa"], ["pvt", "sgt", "maj", "col"]
        self.assertEqual(json.loads(body), {"caption": "Orvane Uniforms - 2026-12-16 (ver 1.0)",
                                            "uniforms": ["Fleet Dress", "Fleet Service", "Marine Field"],
                                            "ranks": {"Fleet Dress": fleet, "Fleet Service": fleet,
                                                      "Marine Field": marines},
                                            # The names [RankNames] gives, of every rank of a uniform.
                                            "rankNames": {"ens": "Ensign", "lt": "Lieutenant", "cdr": "Commander",
                                                          "capt": "Captain", "fa": "Fleet Admiral",
                                                          "pvt": "Private", "sgt": "Sergeant", "maj": "Major",
                                                          "col": "Colonel"}})
        self.assertEqual(self.server.get("/healthz")[:1], (200,))
        status, headers, body = self.server.get("/")
        self.assertEqual((status, headers["Content-Type"]), (200, "text/html; charset=utf-8"))
        self.assertIn(b"Create Uniform", body)
        self.assertEqual(self.server.get("/nothing")[0], 404)
        status, headers, body = self.server.get("/uniform.bmp?" + query("FA X", "Fleet Dress"), method="HEAD")
        self.assertEqual((status, body), (200, b""))
        self.assertEqual(headers["Content-Length"], "360054")
        for method in ("POST", "PUT", "DELETE", "PATCH"):
            status, headers, _ = self.server.get("/uniform.bmp", method=method, body=b"x" * 10)
            self.assertEqual((status, headers.get("Allow")), (405, "GET, HEAD"), method)
        for bad in ("scale=5", "scale=0", "scale=x", "all=maybe"):
            self.assertEqual(self.server.get("/uniform.bmp?" + query("FA X", "Fleet Dress") + "&" + bad)[0], 400)
        status, _, body = self.server.get("/uniform.bmp?" + query("FA X", "Fleet Dress") + "&all=maybe")
        self.assertEqual((status, body), (400, b"all is one of yes/no, y/n, true/false, on/off, 1/0, or x for yes\n"))

    def test_the_rules_the_page_follows_are_those_the_server_keeps(self):
        status, headers, body = self.server.get("/rules")
        self.assertEqual((status, headers["Content-Type"]), (200, "application/json"))
        # The page asks for pictures up to the largest scale: the server draws that and no more.
        largest = json.loads(body)["largestScale"]
        for scale, status in ((largest, 200), (largest + 1, 400)):
            target = "/uniform.png?" + query("FA X", "Fleet Dress") + "&scale=%d" % scale
            self.assertEqual(self.server.get(target)[0], status, scale)

    def test_medals_to_pick_and_their_pictures(self):
        data = os.path.join(self.dir, "medals.ini")
        with open(os.path.join(SAMPLE, "data.ini")) as f:
            text = f.read()
        # Codes as the data file may write them: a second spelling of one code (the first wins, as
        # when drawing), a code without a file and one marked missing (neither can be drawn), a code
        # that needs escaping in an address, and ranks lines of every shape.
        text = text.replace("[Medals]\n", "[Medals]\nStar & Bar=merit.jpg\n").replace(
            "lsc=longservice.jpg\n", "lsc=longservice.jpg\nVALOR=wound.jpg\nnofile=\nmarked=ERROR\ngone=gone.jpg\n") + (
            "[UniformTypes]\nOdd=odd\nNone=nowhere\n[odd]\nranks=fa, va;AD x9z-fa\n"
            "[MedalNames]\nSTAR & BAR=Star and Bar\nmom=\n")
        with open(data, "w") as f:
            f.write(text)
        server = Server(data, self.root)
        try:
            status, headers, body = server.get("/medals")
            self.assertEqual((status, headers["Content-Type"]), (200, "application/json"))
            medals = json.loads(body)["medals"]
            self.assertEqual([m["code"] for m in medals],
                             ["Star & Bar", "mom", "valor", "svc", "service", "campaign", "merit", "wound", "lsc",
                              "gone"])
            self.assertEqual(medals[0]["picture"], "medal.png?code=Star%20%26%20Bar")
            # Names where [MedalNames] gives them, looked up in lower case; none for the others.
            self.assertEqual({m["code"]: m.get("name") for m in medals[:4]},
                             {"Star & Bar": "Star and Bar", "mom": None, "valor": "Medal of Valor",
                              "svc": "Service Ribbon"})
            self.assertEqual((medals[-1]["width"], medals[-1]["height"]), (None, None))
            for medal in medals[:-1]:
                status, headers, png = server.get("/" + medal["picture"])
                self.assertEqual((status, headers["Content-Type"]), (200, "image/png"), medal["code"])
                width, height, rows = png_pixels(png)
                self.assertEqual((width, height), (medal["width"], medal["height"]))
                # The picture as djpeg decodes the medal's file; grey ones in the window's 236 greys.
                jpeg = {"Star & Bar": "merit", "svc": "service", "lsc": "longservice"}.get(medal["code"],
                                                                                           medal["code"])
                djpeg = ["djpeg", "-pnm", os.path.join(self.root, "medals", jpeg + ".jpg")]
                decoded = subprocess.run(djpeg, capture_output=True, check=True).stdout
                if decoded.startswith(b"P5"):
                    decoded = subprocess.run(djpeg[:2] + ["-colors", "236"] + djpeg[2:], capture_output=True,
                                             check=True).stdout
                self.assertEqual((width, height, rows), ppm_pixels(decoded), medal["code"])
                self.assertEqual(server.get("/" + medal["picture"], headers={"If-None-Match": headers["ETag"]})[0],
                                 304)
            self.assertEqual(server.get("/medal.png?code=VALOR")[2], server.get("/medal.png?code=valor")[2])
            for code in ("nosuch", "nofile", "marked", ""):
                self.assertEqual(server.get("/medal.png?code=" + code)[0], 404, code)
            for code in ("nofile", "marked"):
                status, _, body = server.get("/uniform.png?" + query("FA X", "Fleet Dress", f"[{code}]"))
                self.assertEqual((status, json.loads(body)["kind"]), (422, "failure"), code)
            status, _, body = server.get("/medal.png?code=gone")
            self.assertEqual((status, json.loads(body)), (422, {"kind": "failure",
                                                                "message": "Cannot open file medals/gone.jpg."}))
            ranks = json.loads(server.get("/uniforms")[2])["ranks"]
            self.assertEqual((ranks["Odd"], ranks["None"]), (["fa", "va", "x9z"], []))
        finally:
            server.stop()

    def test_page_compressed_when_accepted_its_icon_and_description(self):
        _, headers, plain = self.server.get("/")
        self.assertNotIn("Content-Encoding", headers)
        self.assertEqual(headers["Vary"], "Accept-Encoding")
        self.assertIn(b'<meta name="description" content="', plain)
        self.assertIn(b'<link rel="icon" href="favicon.ico">', plain)
        for accept, compressed in [("gzip", True), ("gzip, deflate, br, zstd", True), ("br;q=1.0, GZIP;q=0.5", True),
                                   ("*", True), ("gzip;q=0", False), ("deflate", False), ("gzip;q=0.000, *", False),
                                   ("*;q=0, gzip", True), ("identity", False), ("", False)]:
            with self.subTest(accept=accept):
                status, headers, body = self.server.get("/", headers={"Accept-Encoding": accept})
                self.assertEqual(status, 200)
                self.assertEqual(headers.get("Content-Encoding"), "gzip" if compressed else None)
                self.assertEqual(zlib.decompress(body, 31) if compressed else body, plain)
                self.assertIn("Content-Security-Policy", headers)
        self.assertLess(len(self.server.get("/", headers={"Accept-Encoding": "gzip"})[2]), len(plain) // 2)
        status, headers, icon = self.server.get("/favicon.ico")
        self.assertEqual((status, headers["Content-Type"]), (200, "image/x-icon"))
        reserved, kind, count = struct.unpack_from("<HHH", icon)
        self.assertEqual((reserved, kind), (0, 1))
        sizes = []
        for i in range(count):
            width, height, _, _, _, bits, length, offset = struct.unpack_from("<BBBBHHII", icon, 6 + 16 * i)
            self.assertEqual(icon[offset:offset + 8], b"\x89PNG\r\n\x1a\n")
            self.assertEqual(struct.unpack_from(">II", icon, offset + 16), (width, height))
            self.assertLessEqual(offset + length, len(icon))
            sizes.append(width)
        self.assertEqual(sizes, [16, 32, 48])

    def test_not_modified_while_no_file_changed(self):
        q = "/uniform.png?" + query("FA Drennic", "Fleet Dress", "[valor][merit]", True)
        status, headers, _ = self.server.get(q)
        etag = headers["ETag"]
        self.assertEqual(self.server.get(q, headers={"If-None-Match": etag})[0], 304)
        self.assertEqual(self.server.get(q, headers={"If-None-Match": '"other", W/' + etag})[0], 304)
        self.assertEqual(self.server.get(q, headers={"If-None-Match": '"other"'})[0], 200)
        self.assertNotEqual(self.server.get(q.replace("merit", "wound"))[1]["ETag"], etag)
        # A touch changes no byte: the picture is read again, and is the same.
        for path in (os.path.join(self.root, "medals/merit.jpg"), os.path.join(self.root, "fleet/uniforms/fa.jpg"),
                     self.data):
            stat = os.stat(path)
            os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns + 1_000_000_000))
            with self.subTest(touched=os.path.basename(path)):
                status, headers, _ = self.server.get(q, headers={"If-None-Match": etag})
                self.assertEqual(status, 304)
                self.assertEqual(headers["ETag"], etag)

    def test_not_modified_says_the_length_of_the_picture_and_sends_no_body(self):
        q = "/uniform.bmp?" + query("FA Drennic", "Fleet Dress", "[valor]", True)
        connection = http.client.HTTPConnection("127.0.0.1", self.server.port, timeout=30)
        try:
            connection.request("GET", q)
            reply = connection.getresponse()
            body, etag = reply.read(), reply.getheader("ETag")
            connection.request("GET", q, headers={"If-None-Match": etag})
            reply = connection.getresponse()
            self.assertEqual((reply.status, reply.read()), (304, b""))
            self.assertIn(reply.getheader("Content-Length"), (None, str(len(body))))
            self.assertEqual(reply.getheader("ETag"), etag)
            # The same connection goes on: nothing was sent after the 304's headers.
            connection.request("GET", "/healthz")
            reply = connection.getresponse()
            self.assertEqual((reply.status, reply.read()), (200, b"ok\n"))
        finally:
            connection.close()

    def test_request_lines_and_hosts(self):
        listed = self.server.get("/uniforms")[2]
        cases = [
            (b"GET /uniforms HTTP/1.1\r\nConnection: close\r\n\r\n", 400),
            (b"GET /uniforms HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 200),
            (b"GET /uniforms HTTP/1.0\r\n\r\n", 200),
            (b"GET http://a.example/uniforms HTTP/1.1\r\nHost: a.example\r\nConnection: close\r\n\r\n", 200),
            (b"GET HTTPS://a.example:8080/uniforms HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 200),
            (b"GET http://a.example HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 200),  # the page
            (b"GET http://a.example/nothing HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n", 404),
            # One Host, and a sound one.
            (b"GET /uniforms HTTP/1.1\r\nHost: a\r\nHost: a\r\nConnection: close\r\n\r\n", 400),
            (b"GET /uniforms HTTP/1.1\r\nHost: a\r\nhost: b\r\nConnection: close\r\n\r\n", 400),
            (b"GET /uniforms HTTP/1.0\r\nHost: a\r\nHost: b\r\n\r\n", 400),
            (b"GET /uniforms HTTP/1.1\r\nHost: a b\r\nConnection: close\r\n\r\n", 400),
            (b"GET /uniforms HTTP/1.1\r\nHost: a:8x\r\nConnection: close\r\n\r\n", 400),
            # A later minor version is taken as the highest known, 1.1; another major is refused.
            (b"GET /uniforms HTTP/1.9\r\nHost: a\r\nConnection: close\r\n\r\n", 200),
            (b"GET /uniforms HTTP/1.9\r\nConnection: close\r\n\r\n", 400),
            (b"GET /uniforms HTTP/2.0\r\nHost: a\r\nConnection: close\r\n\r\n", 505),
            (b"GET /uniforms HTTP/3.1\r\nHost: a\r\nConnection: close\r\n\r\n", 505),
            (b"GET /uniforms HTTP/0.9\r\nHost: a\r\nConnection: close\r\n\r\n", 505),
        ]
        for request, status in cases:
            with self.subTest(request=request):
                reply = raw_exchange(self.server.port, request)
                head, _, body = reply.partition(b"\r\n\r\n")
                self.assertTrue(head.startswith(b"HTTP/1.1 %d " % status), reply[:300])
                self.assertEqual(head.count(b"HTTP/1.1"), 1, reply[:300])
                if status == 200 and b"uniforms" in request:
                    self.assertEqual(body, listed)

    def test_query_arguments_in_any_letter_case_and_the_first_of_a_name(self):
        plain = self.server.get("/uniform.bmp?" + query("FA X", "Fleet Dress", "[valor]x2", True))
        self.assertEqual(plain[0], 200)
        for q in ["ID=FA%20X&Uniform=Fleet%20Dress&MEDALS=%5Bvalor%5Dx2&All=1",
                  "id=FA%20X&id=zz%20Y&uniform=Fleet%20Dress&medals=%5Bvalor%5Dx2&all=1&all=0"]:
            with self.subTest(q=q):
                status, _, body = self.server.get("/uniform.bmp?" + q)
                self.assertEqual(status, 200)
                self.assertEqual(body, plain[2])

    def test_a_body_that_could_be_read_two_ways_is_refused_and_its_connection_closed(self):
        # What follows the head would be the next request for a reader taking the other length.
        smuggled = b"GET /uniforms HTTP/1.1\r\nHost: a\r\n\r\n"
        n = len(smuggled)
        head = b"GET /healthz HTTP/1.1\r\nHost: a\r\n"
        cases = [
            (head + b"Content-Length: 0\r\nContent-Length: %d\r\n\r\n" % n, 400),  # duplicated
            (head + b"Content-Length: %d\r\nContent-Length: %d\r\n\r\n" % (n, n), 400),
            (head + b"Content-Length: 0\r\n %d\r\n\r\n" % n, 400),  # folded
            (head + b"Content-Length: %d\r\n\r\n" % n, 400),  # a GET with a body
            (b"HEAD /healthz HTTP/1.1\r\nHost: a\r\nContent-Length: %d\r\n\r\n" % n, 400),
            (head + b"Transfer-Encoding: chunked\r\n\r\n%x\r\n" % n + smuggled + b"\r\n0\r\n\r\n", 400),
            (head + b"Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", 400),
            (b"POST /healthz HTTP/1.1\r\nHost: a\r\nContent-Length: 0\r\nContent-Length: %d\r\n\r\n" % n, 400),
            (head + b"Content-Length: 0\r\nConnection: close\r\n\r\n", 200),  # no body, said plainly
        ]
        for request, status in cases:
            with self.subTest(request=request):
                reply = raw_exchange(self.server.port, request + smuggled)
                self.assertTrue(reply.startswith(b"HTTP/1.1 %d " % status), reply[:300])
                self.assertEqual(reply.count(b"HTTP/1.1 "), 1, reply[:600])
                if status == 400:
                    self.assertIn(b"\r\nConnection: close\r\n", reply.partition(b"\r\n\r\n")[0])

    def test_a_nul_in_a_count_is_kept_in_the_message(self):
        status, _, body = self.server.get("/uniform.png?" + query("FA X", "Fleet Dress", "[valor]x2\x003", True))
        self.assertEqual(status, 422)
        self.assertIn(b"\\u0000", body)
        self.assertEqual(json.loads(body), {"kind": "failure", "message": "'2\x003' is not a valid integer value.",
                                            "field": "medals", "failureKind": "conversion"})

    def test_every_answer_is_not_sniffed_and_the_page_runs_only_its_own_code(self):
        for target in ("/", "/uniforms", "/healthz", "/nothing", "/uniform.bmp?" + query("FA X", "Fleet Dress"),
                       "/uniform.png?" + query("FA X", "Fleet Dress"), "/uniform.png?" + query("FA X", "Nothing"),
                       "/uniform.png?scale=9"):
            with self.subTest(target=target):
                self.assertEqual(self.server.get(target)[1].get("X-Content-Type-Options"), "nosniff")
        self.assertEqual(self.server.get("/", method="POST")[1].get("X-Content-Type-Options"), "nosniff")

        status, headers, page = self.server.get("/")
        self.assertNotIn("Content-Security-Policy", self.server.get("/uniforms")[1])
        policy = {}
        for directive in headers["Content-Security-Policy"].split(";"):
            name, *sources = directive.split()
            policy[name] = set(sources)

        def hashes(element):
            found = re.findall(rb"<%s\b[^>]*>(.*?)</%s" % (element, element), page, re.S | re.I)
            self.assertTrue(found, element)
            return {"'sha256-%s'" % base64.b64encode(hashlib.sha256(text).digest()).decode() for text in found}

        self.assertEqual(policy, {
            "default-src": {"'none'"},
            "script-src": hashes(b"script"),
            "style-src": hashes(b"style"),
            "connect-src": {"'self'"},
            "img-src": {"'self'", "blob:"},
            "base-uri": {"'none'"},
            "form-action": {"'self'"},
            "frame-ancestors": {"'self'"},
        })

    def test_tags_come_from_what_the_files_hold(self):
        base = tempfile.mkdtemp(prefix="tags-", dir=self.dir)
        root, data = os.path.join(base, "pictures"), os.path.join(base, "data.ini")
        shutil.copytree(SAMPLE, root)
        shutil.copy(os.path.join(SAMPLE, "data.ini"), data)
        # Copies of the same files elsewhere, as rsync -t makes them: their times, inodes of their own.
        other_root, other_data = os.path.join(base, "other"), os.path.join(base, "other.ini")
        shutil.copytree(root, other_root)
        shutil.copy2(data, other_data)
        q = "/uniform.png?" + query("FA Drennic", "Fleet Dress", "[valor][merit]", True)

        def edit_keeping_the_time(path, change):
            stat = os.stat(path)
            with open(path, "r+b") as f:
                old = f.read()
                f.seek(0)
                f.write(change(old))
            os.utime(path, ns=(stat.st_atime_ns, stat.st_mtime_ns))
            self.assertEqual(os.stat(path).st_size, stat.st_size)

        server, other = Server(data, root), Server(other_data, other_root)
        try:
            tags = {target: server.get(target)[1]["ETag"] for target in ("/uniforms", q)}
            for target, tag in tags.items():
                self.assertEqual(other.get(target)[1]["ETag"], tag, target)  # servers agree
            # Copies deployed at another time, as an unpacked archive or a plain cp makes them.
            for folder, _, names in os.walk(other_root):
                for name in names:
                    os.utime(os.path.join(folder, name), ns=(1_000_000_000, 1_000_000_000))
            os.utime(other_data, ns=(2_000_000_000, 2_000_000_000))
            for target, tag in tags.items():
                status, headers, _ = other.get(target, headers={"If-None-Match": tag})
                self.assertEqual((status, headers["ETag"]), (304, tag), target)

            edit_keeping_the_time(data, lambda b: b.replace(b"Version=1.0", b"Version=1.1"))
            status, headers, body = server.get("/uniforms", headers={"If-None-Match": tags["/uniforms"]})
            self.assertEqual(status, 200)
            self.assertIn("(ver 1.1)", json.loads(body)["caption"])
            self.assertNotEqual(headers["ETag"], tags["/uniforms"])
            self.assertEqual(server.get(q, headers={"If-None-Match": tags[q]})[0], 200)  # the data file is an input

            tags[q] = server.get(q)[1]["ETag"]
            medal = os.path.join(root, "medals/merit.jpg")
            edit_keeping_the_time(medal, lambda b: b[:len(b) // 2] + bytes([b[len(b) // 2] ^ 1]) + b[len(b) // 2 + 1:])
            status, headers, _ = server.get(q, headers={"If-None-Match": tags[q]})
            self.assertEqual(status, 200)
            self.assertNotEqual(headers["ETag"], tags[q])
        finally:
            server.stop()
            other.stop()

    def test_uniform_names_that_show_the_same_each_choose_their_own(self):
        data = os.path.join(self.dir, "twins.ini")
        with open(os.path.join(SAMPLE, "data.ini"), "rb") as f:
            text = f.read()
        latin1, utf8 = "\u00d6land".encode("latin-1"), "\u00d6land".encode()
        # The third is a name of its own that the web would otherwise give the second.
        text = text.replace(b"Marine Field=marines\n", b"Marine Field=marines\n" + latin1 + b"=fleet\n" + utf8 +
                            b"=marines\n" + utf8 + b" (2)=fleet\n")
        with open(data, "wb") as f:
            f.write(text)
        server = Server(data, self.root)
        try:
            listed = json.loads(server.get("/uniforms")[2])["uniforms"]
            self.assertEqual(listed[3:], ["\u00d6land", "\u00d6land (3)", "\u00d6land (2)"])
            for shown, written in zip(listed[3:], (latin1, utf8, "\u00d6land (2)".encode())):
                with self.subTest(shown=shown):
                    out = os.path.join(self.dir, "twin.bmp")
                    run = subprocess.run([os.path.join(BIN, "orvane-compose"), "--id", "capt X", "--uniform", written,
                                          "--data", data, "--output", out], cwd=self.root, capture_output=True)
                    status, _, body = server.get("/uniform.bmp?" + query("capt X", shown))
                    if run.returncode == 0:
                        with open(out, "rb") as f:
                            self.assertEqual((status, body), (200, f.read()))
                    else:
                        self.assertEqual(status, 422)
                        self.assertIn(json.loads(body)["message"], run.stderr.decode())
        finally:
            server.stop()

    def test_limits_of_the_request(self):
        long_query = "/uniform.bmp?id=" + "x" * (65 * 1024)
        self.assertEqual(self.server.get(long_query)[0], 414)
        self.assertEqual(self.server.get("/uniform.bmp?id=" + "x" * (300 * 1024))[0], 414)
        self.assertEqual(self.server.get("/uniforms", headers={"X-Big": "y" * (100 * 1024)})[0], 431)
        # Counts of any size finish at once, whatever the layout skips.
        status, _, body = self.server.get("/uniform.bmp?" + query("FA X", "Fleet Dress", "[valor]x$7FFFFFFF" * 50,
                                                                   True))
        self.assertEqual(status, 200)

    def test_a_changed_data_file_is_read_again(self):
        data = os.path.join(self.dir, "changing.ini")
        shutil.copy(os.path.join(SAMPLE, "data.ini"), data)
        server = Server(data, self.root)
        try:
            q = "/uniform.bmp?" + query("FA X", "Fleet Dress")
            self.assertEqual(server.get(q)[0], 200)
            with open(data) as f:
                text = f.read()
            with open(data, "w") as f:
                f.write(text.replace("Version=1.0", "Version=2.0").replace("Fleet Dress=fleet\n", "Parade=fleet\n"))
            status, _, body = server.get(q)
            self.assertEqual((status, json.loads(body)["message"]), (422, "Error in Division Type"))
            listed = json.loads(server.get("/uniforms")[2])
            self.assertEqual(listed["uniforms"][0], "Parade")
            self.assertIn("(ver 2.0)", listed["caption"])
            self.assertEqual(server.get("/uniform.bmp?" + query("FA X", "Parade"))[0], 200)
        finally:
            server.stop()

    def test_concurrent_requests_each_get_their_own_picture(self):
        inputs = [("FA Drennic", "Fleet Dress", TEN_MEDALS), ("SGT Hollis", "Marine Field", "[lsc]x2"),
                  ("capt Hale", "Fleet Service", "[merit]"), ("pvt Jones", "Marine Field", "")]
        expected = {i: self.compose(*inputs[i], True)[1] for i in range(len(inputs))}

        def fetch(n):
            i = n % len(inputs)
            # A name of its own each time, so that most pictures are composed, not taken from the cache.
            id_line = inputs[i][0] + ("" if n % 3 else str(n))
            status, _, body = self.server.get("/uniform.bmp?" + query(id_line, *inputs[i][1:], True))
            return status == 200 and body == expected[i]

        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            results = list(pool.map(fetch, range(400)))
        self.assertTrue(all(results), results.count(False))

    def test_idle_connections_do_not_stop_service(self):
        idle = []
        try:
            for _ in range(1000):
                idle.append(socket.create_connection(("127.0.0.1", self.server.port), timeout=10))
            idle[0].sendall(b"GET /healthz HTTP/1.1\r\nHo")  # slow: never finishes its request
            self.assertEqual(self.server.get("/healthz")[0], 200)
        finally:
            for s in idle:
                s.close()


class CacheControlTest(unittest.TestCase):
    def test_max_age_lets_caches_keep_pictures_and_lists_and_never_the_pages(self):
        picture = "/uniform.png?" + query("FA Keep", "Fleet Dress", "[valor]")
        kept = "public, max-age=60, stale-while-revalidate=60, stale-if-error=86400"
        cases = [  # target, Cache-Control without --max-age, with --max-age 60
            (picture, "no-cache", kept),
            (picture.replace(".png", ".bmp"), "no-cache", kept),
            ("/uniforms", "no-cache", kept),
            ("/medals", "no-cache", kept),
            ("/medal.png?code=valor", "no-cache", kept),
            ("/", "no-cache", "no-cache"),
            # The keeper's sheet shows an edit at once, whatever --max-age says, and no shared cache
            # keeps it.
            ("/keeper", "private, no-cache", "private, no-cache"),
            ("/keeper.json", "private, no-cache", "private, no-cache"),
        ]
        servers = [Server(os.path.join(SAMPLE, "data.ini"), SAMPLE, "--keeper", *extra)
                   for extra in ([], ["--max-age", "60"])]
        try:
            for target, *expected in cases:
                for server, said in zip(servers, expected):
                    status, headers, _ = server.get(target)
                    self.assertEqual((status, headers.get("Cache-Control")), (200, said), target)
                    if "ETag" in headers:  # and a revalidation says it again
                        status, again, _ = server.get(target, headers={"If-None-Match": headers["ETag"]})
                        self.assertEqual((status, again.get("Cache-Control")), (304, said), target)
            # What is no answer to keep says nothing of keeping it.
            status, headers, _ = servers[1].get("/uniform.png?" + query("", "Fleet Dress"))
            self.assertEqual((status, headers.get("Cache-Control")), (422, None))
        finally:
            for server in servers:
                server.stop()


class LogTest(unittest.TestCase):
    def test_the_log_is_combined_with_the_time_taken_and_escapes_control_bytes_and_quotes(self):
        server = Server(os.path.join(SAMPLE, "data.ini"), SAMPLE, "--log")
        try:
            raw_exchange(server.port, b"GET /x\x01\"y\\\x1b[2J\x7f\xe9 HTTP/1.1\r\nHost: a\r\nConnection: close\r\n"
                                      b"User-Agent: a\"b\x1b\r\nReferer: http://c/\"\r\n\r\n")
            raw_exchange(server.port, b"GET /healthz HTTP/1.0\r\n\r\n")
            lines = server.output_once_stopped().splitlines()
        finally:
            server.stop()
        self.assertEqual(len(lines), 2, lines)
        # The combined log format, as nginx writes it, with $request_time after it.
        combined = r'^127\.0\.0\.1 - - \[\d\d/[A-Z][a-z]{2}/\d{4}:\d\d:\d\d:\d\d [+-]\d{4}\] "(.*)" (\d+) (\d+) "(.*)" "(.*)" (\d+\.\d{3})$'
        fields = [re.match(combined, line).groups() for line in lines]
        self.assertEqual(fields[0][:5], ("GET /x\\x01\\x22y\\x5C\\x1B[2J\\x7F\\xE9 HTTP/1.1", "404", "10",
                                         "http://c/\\x22", "a\\x22b\\x1B"))
        self.assertEqual(fields[1][:5], ("GET /healthz HTTP/1.0", "200", "3", "-", "-"))
        self.assertLess(float(fields[1][5]), 1)
        self.assertTrue(all(" " <= c <= "~" for line in lines for c in line), lines)


    def test_the_log_tells_what_each_client_was_answered_or_why_not(self):
        folder = tempfile.mkdtemp(prefix="orvane-log-test-")
        root = os.path.join(folder, "pictures")
        shutil.copytree(SAMPLE, root)
        # A large uniform, slow to encode, before which the others wait for the only worker.
        subprocess.run([os.path.join(BIN, "orvane-make-photo"), "2000", "2000",
                        os.path.join(root, "fleet", "uniforms", "fa.jpg")], check=True)
        server = Server(os.path.join(root, "data.ini"), root, "--log", "--threads", "1")
        try:
            raw_exchange(server.port, b"GET /uniforms HTTP/1.1\r\nHost: a\r\nX-Big: " + b"y" * (100 * 1024) +
                         b"\r\n\r\n")
            raw_exchange(server.port, b"GET /healthz HTTP/1.1\r\nHost: a\r\nContent-Length: 1, 1\r\n\r\nx")
            raw_exchange(server.port, b"GET /healthz HTTP/1.1\r\nHost: a\r\nContent-Length: 3\r\n\r\nabc")
            # Clients that leave while their pictures wait to be made.
            pictures = ["/uniform.png?" + query("FA Slow", "Fleet Dress", scale="2")] + \
                       ["/uniform.png?" + query(f"capt Gone{n}", "Fleet Dress") for n in range(3)]
            clients = []
            for target in pictures:
                client = socket.create_connection(("127.0.0.1", server.port), timeout=30)
                client.sendall(f"GET {target} HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n".encode())
                clients.append(client)
            time.sleep(0.05)
            for client in clients[1:]:
                client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                client.close()
            reply = b""
            while chunk := clients[0].recv(1 << 20):
                reply += chunk
            clients[0].close()
            self.assertTrue(reply.startswith(b"HTTP/1.1 200 "))
            time.sleep(1)
            lines = server.output_once_stopped().splitlines()
        finally:
            server.stop()
            shutil.rmtree(folder, ignore_errors=True)
        statuses = [line.split('" ')[1].split()[0] for line in lines]
        self.assertEqual(statuses[:3], ["431", "400", "400"], lines[:3])
        self.assertEqual(sorted(statuses[3:]), ["200", "499", "499", "499"], [line[-40:] for line in lines[3:]])


class ClientAddressTest(unittest.TestCase):
    """The client behind a trusted proxy: logged and counted as itself. 127.0.0.1 plays the proxy,
    127.0.0.2 a client that connects itself."""

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="orvane-proxy-test-")
        cls.root = os.path.join(cls.dir, "pictures")
        shutil.copytree(SAMPLE, cls.root)
        # A reply too large for the sockets' buffers: a client that reads none of it keeps its
        # request in flight.
        subprocess.run([os.path.join(BIN, "orvane-make-photo"), "2000", "2000",
                        os.path.join(cls.root, "fleet", "uniforms", "fa.jpg")], check=True)
        cls.log = os.path.join(cls.dir, "access.log")
        cls.server = Server(os.path.join(cls.root, "data.ini"), cls.root, "--log", "--max-per-address", "1",
                            "--trusted-proxy", "127.0.0.1", "--trusted-proxy", "10.0.0.0/8",
                            "--trusted-proxy", "fd00::/8", output=cls.log)

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.dir, ignore_errors=True)

    def connect(self, source="127.0.0.1"):
        client = socket.create_connection(("127.0.0.1", self.server.port), timeout=30, source_address=(source, 0))
        self.addCleanup(client.close)
        return client

    def status(self, forwarded_for=None, target="/healthz", source="127.0.0.1"):
        headers = b"".join(b"X-Forwarded-For: %s\r\n" % value.encode() for value in forwarded_for or [])
        client = self.connect(source)
        reply = b""
        try:
            client.sendall(b"GET %s HTTP/1.1\r\nHost: a\r\n%sConnection: close\r\n\r\n" % (target.encode(), headers))
            while chunk := client.recv(1 << 16):
                reply += chunk
        except ConnectionResetError:  # closed unanswered, before or after the request came
            pass
        return int(reply.split(b" ", 2)[1]) if reply else None

    def logged_clients(self, count):
        """The client addresses of the last `count` lines of the log, once they are there."""
        for _ in range(200):
            with open(self.log) as f:
                lines = f.read().splitlines()
            if len(lines) >= count:
                break
            time.sleep(0.025)
        return [line.split(" ", 1)[0] for line in lines[-count:]]

    def test_the_log_names_the_client_the_proxies_name(self):
        with open(self.log) as f:
            before = len(f.read().splitlines())
        cases = [
            (["203.0.113.9"], "127.0.0.1", "203.0.113.9"),
            (["198.51.100.7, 203.0.113.9, 10.1.2.3"], "127.0.0.1", "203.0.113.9"),
            (["198.51.100.7", "203.0.113.9", "10.1.2.3"], "127.0.0.1", "203.0.113.9"),  # one list
            (["2001:DB8::1, fd12::3"], "127.0.0.1", "2001:db8::1"),
            (["bogus, 203.0.113.9"], "127.0.0.1", "203.0.113.9"),
            (["203.0.113.9, bogus"], "127.0.0.1", "127.0.0.1"),
            (["203.0.113.9:80"], "127.0.0.1", "127.0.0.1"),
            (["\x01;\"x"], "127.0.0.1", "127.0.0.1"),
            ([], "127.0.0.1", "127.0.0.1"),
            (["203.0.113.9"], "127.0.0.2", "127.0.0.2"),  # not a trusted proxy
        ]
        for forwarded_for, source, _ in cases:
            self.assertEqual(self.status(forwarded_for, source=source), 200, forwarded_for)
        self.assertEqual(self.logged_clients(before + len(cases))[before:], [c[2] for c in cases])

    def test_max_per_address_counts_the_forwarded_clients_requests_in_flight(self):
        big = "/uniform.bmp?" + query("FA Big", "Fleet Dress", scale="2")
        held = self.connect()
        held.sendall(b"GET %s HTTP/1.1\r\nHost: a\r\nX-Forwarded-For: 203.0.113.20\r\n\r\n" % big.encode())
        self.assertTrue(held.recv(16).startswith(b"HTTP/1.1 200"))
        # Its reply is in flight: the same client may have no other; others may, through the same
        # proxy, on as many connections as it likes.
        self.assertEqual(self.status(["203.0.113.20"]), 429)
        self.assertEqual(self.status(["198.51.100.1, 203.0.113.20, 10.0.0.1"]), 429)
        with concurrent.futures.ThreadPoolExecutor(4) as pool:
            others = list(pool.map(lambda n: self.status([f"203.0.113.{30 + n}"]), range(4)))
        self.assertEqual(others, [200] * 4)
        held.close()
        for _ in range(200):
            if self.status(["203.0.113.20"]) == 200:
                break
            time.sleep(0.05)
        else:
            self.fail("the client's request in flight was never let go")

    def test_clients_that_connect_themselves_are_counted_by_connection(self):
        first = self.connect("127.0.0.2")
        first.sendall(b"GET /healthz HTTP/1.1\r\nHost: a\r\n\r\n")
        self.assertTrue(first.recv(1 << 16).startswith(b"HTTP/1.1 200"))
        # Its connection kept open: a second from the same address is closed unanswered.
        self.assertIsNone(self.status(source="127.0.0.2"))
        self.assertEqual(self.status(source="127.0.0.3"), 200)
        first.close()
        for _ in range(200):
            if self.status(source="127.0.0.2") == 200:
                break
            time.sleep(0.05)
        else:
            self.fail("the closed connection was never let go")


class MetricsHostTest(unittest.TestCase):
    def test_metrics_answer_only_the_hosts_of_their_address_and_the_names_given(self):
        server = Server(os.path.join(SAMPLE, "data.ini"), SAMPLE, "--metrics-listen", "127.0.0.1:0",
                        "--metrics-host-name", "metrics.example", "--metrics-host-name", "Scrape.Example")
        try:
            line = server.said_line()
            self.assertTrue(line.startswith("Metrics on http://127.0.0.1:"), line)
            port = int(line.rsplit(":", 1)[1].split("/")[0])
            cases = [
                (f"127.0.0.1:{port}", 200), (f"localhost:{port}", 200), (f"[::1]:{port}", 200),
                ("metrics.example", 200), ("METRICS.example:9100", 200), ("scrape.example:80", 200),
                ("127.0.0.1", 421), (f"127.0.0.1:{port + 1}", 421), ("evil.example", 421),
                (f"metrics.example.evil.example:{port}", 421), ("metrics.example:x", 400),
            ]
            for host, status in cases:
                with self.subTest(host=host):
                    reply = raw_exchange(port, f"GET /metrics HTTP/1.1\r\nHost: {host}\r\n"
                                               f"Connection: close\r\n\r\n".encode())
                    self.assertTrue(reply.startswith(b"HTTP/1.1 %d " % status), reply[:200])
                    if status == 200:
                        self.assertIn(b"orvane_requests_total", reply)
            self.assertTrue(raw_exchange(port, b"GET /metrics HTTP/1.0\r\n\r\n").startswith(b"HTTP/1.1 421 "))
        finally:
            server.stop()


class StopTest(unittest.TestCase):
    def test_sigterm_finishes_requests_in_flight_then_stops(self):
        server = Server(os.path.join(SAMPLE, "data.ini"), SAMPLE)
        try:
            # A request whose headers are still coming when the stop is asked for.
            client = socket.create_connection(("127.0.0.1", server.port), timeout=30)
            client.sendall(("GET /uniform.bmp?" + query("FA X", "Fleet Dress", "[valor]") +
                            " HTTP/1.1\r\nHost: 127.0.0.1\r\n").encode())
            time.sleep(0.2)
            server.process.send_signal(signal.SIGTERM)
            time.sleep(0.2)
            with self.assertRaises(OSError):  # no new connections meanwhile
                socket.create_connection(("127.0.0.1", server.port), timeout=5).close()
            client.sendall(b"Connection: close\r\n\r\n")
            reply = b""
            while chunk := client.recv(1 << 16):
                reply += chunk
            client.close()
            self.assertTrue(reply.startswith(b"HTTP/1.1 200 OK\r\n"), reply[:100])
            self.assertEqual(len(reply.split(b"\r\n\r\n", 1)[1]), 360054)
            self.assertEqual(server.process.wait(timeout=30), 0)
        finally:
            server.stop()

    def test_usage(self):
        serve = os.path.join(BIN, "orvane-serve")
        self.assertEqual(subprocess.run([serve, "--help"], capture_output=True).returncode, 0)
        for bad in (["--bogus"], ["--listen"], ["--listen", "nowhere"], ["--threads", "0"]):
            self.assertEqual(subprocess.run([serve, *bad], capture_output=True).returncode, 64, bad)
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            run = subprocess.run([serve, "--listen", f"127.0.0.1:{port}"], capture_output=True, timeout=10)
            self.assertEqual(run.returncode, 2)
            self.assertIn(b"cannot listen on 127.0.0.1:", run.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)

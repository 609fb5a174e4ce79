#!/usr/bin/python3
"""Two orvane-serve instances behind a real nginx, configured as docs/operators.md shows (the
configuration is taken from that page itself), all on 127.0.0.1: failover, and the cache in front.

Usage: nginx_test.py BIN_DIR SAMPLE_DIR (exits 77 when nginx is not installed)
"""
import concurrent.futures
import hashlib
import http.client
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from nginx import CACHE, NGINX, OPERATORS, doc_block, nginx_parts, start_nginx  # noqa: E402
from sample_folder import Folder  # noqa: E402
from server import Server, free_port, query, stop_process  # noqa: E402

class Behind(unittest.TestCase):
    """Two instances with OPTIONS behind nginx configured as the operators' page shows."""
    OPTIONS = ()
    ADMIRAL = None  # the size of the admiral's uniform, when it is to be large

    def setUp(self):
        self.folder = Folder(self.ADMIRAL)
        self.dir = tempfile.mkdtemp(prefix="orvane-nginx-test-")
        os.chmod(self.dir, 0o755)  # nginx's workers may run as another user
        self.logs = [os.path.join(self.dir, f"instance{n}.log") for n in range(2)]
        self.servers = [Server(self.folder.data, self.folder.root, "--threads", "2", *self.OPTIONS, output=log)
                        for log in self.logs]
        self.port = free_port()
        self.cache = os.path.join(self.dir, "cache")
        self.nginx = start_nginx(self.dir, [server.port for server in self.servers], self.port, self.cache)

    def tearDown(self):
        stop_process(self.nginx, signal.SIGQUIT, timeout=10)
        self.nginx.stderr.close()
        for server in self.servers:
            server.stop()
        shutil.rmtree(self.dir, ignore_errors=True)
        self.folder.remove()

    def get(self, target):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
        try:
            connection.request("GET", "/uniforms-app" + target)
            reply = connection.getresponse()
            body = reply.read()
            return reply.status, dict(reply.getheaders()), body
        finally:
            connection.close()

    def error_log(self):
        with open(os.path.join(self.dir, "error.log"), errors="replace") as f:
            return f.read()


class NginxTest(Behind):
    ADMIRAL = (2000, 2000)

    def test_heavy_requests_do_not_mark_an_instance_down(self):
        heavy = ["/uniform.png?" + query(f"FA Heavy{n}", "Fleet Dress", "[valor]", True, scale="3")
                 for n in range(16)]
        with concurrent.futures.ThreadPoolExecutor(16) as pool:
            results = list(pool.map(self.get, heavy))
        for status, headers, body in results:
            self.assertIn(status, (200, 503))
            if status == 200:
                self.assertEqual(len(body), int(headers["Content-Length"]))
                self.assertTrue(body.startswith(b"\x89PNG"))
            else:
                self.assertIn("Retry-After", headers)
        self.assertGreater(sum(r[0] == 200 for r in results), 1, [r[:2] for r in results if r[0] != 200])
        log = self.error_log()
        for sign in ("temporarily disabled", "no live upstreams", "upstream timed out",
                     "prematurely closed"):
            self.assertNotIn(sign, log)
        for n in range(10):
            self.assertEqual(self.get("/healthz")[0], 200)

    def test_a_killed_instance_fails_no_request(self):
        def fetch(n):
            status, headers, body = self.get("/uniform.png?" + query(f"SGT Load{n}", "Marine Field", "[merit]"))
            return status == 200 and len(body) == int(headers["Content-Length"]) and body.startswith(b"\x89PNG")

        with concurrent.futures.ThreadPoolExecutor(8) as pool:
            first = pool.map(fetch, range(150))
            time.sleep(0.3)
            self.servers[0].process.kill()  # kill -9, under load
            results = list(first) + list(pool.map(fetch, range(150, 300)))
        self.assertEqual(results.count(False), 0, self.error_log()[-2000:])


def reached(log, path):
    """The statuses of the requests for `path` in an instance's access log."""
    with open(log) as f:
        return [int(m.group(2)) for m in re.finditer(r'"GET (\S+)[^"\n]*" (\d{3}) ', f.read())
                if m.group(1).split("?")[0] == path]


class CacheTest(Behind):
    MAX_AGE = 2
    OPTIONS = ("--max-age", str(MAX_AGE), "--log")

    def reached(self, path="/uniform.png", composed=0):
        """The statuses the instances logged for `path`, once at least `composed` of them are 200:
        an instance writes its line after the answer has gone, so the line may lag the answer."""
        deadline = time.monotonic() + 10
        while True:
            statuses = sum((reached(log, path) for log in self.logs), [])
            if statuses.count(200) >= composed or time.monotonic() > deadline:
                return statuses
            time.sleep(0.02)

    def test_the_cache_carries_the_load_and_outlives_the_instances(self):
        pictures = ["/uniform.png?" + query(f"CAPT Cache{n}", "Fleet Dress", "[valor]") for n in range(200)]

        def client(first):  # one connection kept open, 1,000 requests over all the pictures
            connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=60)
            seen = []
            try:
                for k in range(1000):
                    target = pictures[(first * 7 + k) % len(pictures)]
                    connection.request("GET", "/uniforms-app" + target)
                    reply = connection.getresponse()
                    seen.append((target, reply.status, hashlib.sha256(reply.read()).hexdigest()))
            finally:
                connection.close()
            return seen

        start = time.monotonic()
        with concurrent.futures.ThreadPoolExecutor(20) as pool:
            results = sum(pool.map(client, range(20)), [])
        took = time.monotonic() - start
        self.assertEqual(len(results), 20000)
        self.assertEqual({status for _, status, _ in results}, {200})
        bodies = {}
        for target, _, digest in results:
            self.assertEqual(bodies.setdefault(target, digest), digest, target)
        statuses = self.reached(composed=len(pictures))
        # Each picture is composed once; what else reaches an instance is a revalidation, at most
        # one per picture and max-age.
        self.assertEqual(statuses.count(200), len(pictures))
        self.assertEqual(set(statuses), {200, 304} if 304 in statuses else {200})
        self.assertLessEqual(statuses.count(304), len(pictures) * (took / self.MAX_AGE + 1))
        print(f"20,000 requests in {took:.1f} s reached the instances {len(statuses)} times "
              f"({statuses.count(304)} revalidations)", file=sys.stderr)

        for server in self.servers:
            server.process.kill()  # kill -9, both
            server.process.wait()
        for target in pictures:
            status, headers, body = self.get(target)
            self.assertEqual((status, hashlib.sha256(body).hexdigest()), (200, bodies[target]), target)

    def test_an_update_shows_within_max_age_and_emptying_the_cache_at_once(self):
        picture = "/uniform.png?" + query("CAPT Update", "Fleet Dress", "[valor][merit]")
        before = self.get(picture)[2]
        self.assertEqual(self.get(picture)[2], before)
        self.assertEqual(self.reached(composed=1), [200])  # the second from the cache

        # nginx counts a copy's age in whole seconds, so the copy stored just now stays fresh for
        # max-age and up to one second more; an edit this much later shows within max-age + 1 s
        # even when the store came at the start of a second, with room for the update itself.
        time.sleep(0.2)
        with open(self.folder.data) as f:
            data = f.read()
        assert data.count("capt.riptop=100") == 1
        edited = self.folder.data + ".new"
        with open(edited, "w") as f:
            f.write(data.replace("capt.riptop=100", "capt.riptop=120"))
        os.rename(edited, self.folder.data)  # as the operators' page says an update is made
        edited_at = time.monotonic()
        now = self.servers[0].get(picture)[2]
        self.assertNotEqual(now, before)
        while (body := self.get(picture)[2]) == before and time.monotonic() - edited_at < self.MAX_AGE + 2:
            time.sleep(0.01)
        shown_after = time.monotonic() - edited_at
        self.assertEqual(body, now)
        self.assertLessEqual(shown_after, self.MAX_AGE + 1)
        print(f"the edit showed {shown_after:.2f} s after it, with max-age {self.MAX_AGE}", file=sys.stderr)

        # Emptied as the operators' page says, the cache asks an instance at the next request.
        whole = self.reached(composed=3).count(200)  # before, straight from an instance, and after
        command = doc_block(OPERATORS, "sh", "What a data update costs")
        self.assertEqual(command.count(CACHE), 1)
        subprocess.run(["sh", "-c", command.replace(CACHE, self.cache)], check=True)
        self.assertEqual(self.get(picture)[2], now)
        self.assertEqual(self.reached(composed=whole + 1).count(200), whole + 1)


class DebianLayoutTest(unittest.TestCase):
    """The page's two parts put where it says on a Debian machine, around Debian's own nginx.conf
    and default site, in a folder of their own: `nginx -t` accepts them without a warning."""
    ETC = "/etc/nginx/"

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="orvane-nginx-debian-")
        os.chmod(self.dir, 0o755)

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def test_nginx_accepts_the_parts_inside_debians_configuration(self):
        if not os.path.exists(self.ETC + "nginx.conf") or not os.path.exists(self.ETC + "sites-available/default"):
            self.skipTest("no Debian nginx configuration in /etc/nginx")
        http, locations = nginx_parts()
        self.assertNotRegex(locations, r"\bserver\s*\{|\bserver_name\b")  # inside the site's own block
        cache_parent = os.path.dirname(CACHE)
        if shutil.which("dpkg"):
            shipped = subprocess.run(["dpkg", "-L", "nginx-common"], capture_output=True, text=True).stdout
            self.assertIn(cache_parent + "\n", shipped)  # a folder the package makes, not the operator
        etc = os.path.join(self.dir, "etc", "nginx") + "/"
        for folder in ("conf.d", "snippets", "sites-enabled", "modules-enabled"):
            os.makedirs(etc + folder)
        for folder in ("log", cache_parent.lstrip("/")):
            os.makedirs(os.path.join(self.dir, folder))
        shutil.copy(self.ETC + "mime.types", etc)

        def write(name, text):
            with open(etc + name, "w") as f:
                f.write(text)

        with open(self.ETC + "nginx.conf") as f:
            main = f.read().replace(self.ETC, etc).replace("/var/log/nginx/", self.dir + "/log/")
        main = re.sub(r"(?m)^pid .*;$", f"pid {self.dir}/nginx.pid;", main)
        if os.geteuid() != 0:
            main = re.sub(r"(?m)^user .*;$", "", main)  # only a master run as root changes users
        write("nginx.conf", main)
        self.assertEqual(http.count(f"proxy_cache_path {CACHE} "), 1)
        write("conf.d/orvane.conf", http.replace(f"proxy_cache_path {CACHE} ", f"proxy_cache_path {self.dir}{CACHE} "))
        # nginx's own temporary folders, in place of Debian's under /var/lib/nginx.
        write("conf.d/temp-paths.conf", "".join(f"{kind}_temp_path {self.dir}/{kind};\n"
                                                for kind in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi")))
        write("snippets/orvane.conf", locations)
        with open(self.ETC + "sites-available/default") as f:
            site = f.read()
        end = site.index("\n}", site.index("server_name _;"))  # the default server's block
        write("sites-enabled/default", site[:end] + "\n\tinclude snippets/orvane.conf;" + site[end:])

        test = subprocess.run([NGINX, "-t", "-p", self.dir, "-e", os.path.join(self.dir, "log", "error.log"),
                               "-c", etc + "nginx.conf"], capture_output=True, text=True, timeout=60)
        said = test.stdout + test.stderr
        self.assertEqual(test.returncode, 0, said)
        self.assertIn("test is successful", said)
        self.assertNotRegex(said, r"\[(warn|emerg|alert|crit|error)\]")
        self.assertTrue(os.path.isdir(self.dir + CACHE))  # made by nginx itself


if __name__ == "__main__":
    if not NGINX:
        print("SKIP: nginx is not installed (apt-get install nginx-light, as scripts/install-deps.sh does)")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)

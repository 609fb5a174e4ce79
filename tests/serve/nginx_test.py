#!/usr/bin/python3
"""Two orvane-serve instances behind a real nginx, configured as README shows, all on 127.0.0.1.

Usage: nginx_test.py BIN_DIR SAMPLE_DIR (exits 77 when nginx is not installed)
"""
import concurrent.futures
import http.client
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from serve_test import Server, query  # noqa: E402
from load_test import Folder  # noqa: E402

NGINX = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)

# The README's upstream and location, on loopback ports.
CONFIG = """
daemon off;
worker_processes 1;
pid {dir}/nginx.pid;
error_log {dir}/error.log info;
events {{ worker_connections 1024; }}
http {{
    access_log {dir}/access.log;
    client_body_temp_path {dir}/body;
    proxy_temp_path {dir}/proxy;
    fastcgi_temp_path {dir}/fastcgi;
    uwsgi_temp_path {dir}/uwsgi;
    scgi_temp_path {dir}/scgi;

    upstream orvane {{
        server 127.0.0.1:{first} max_fails=3 fail_timeout=10s;
        server 127.0.0.1:{second} max_fails=3 fail_timeout=10s;
        keepalive 32;
    }}
    server {{
        listen 127.0.0.1:{port};
        location /uniforms-app/ {{
            proxy_pass http://orvane/;
            proxy_http_version 1.1;
            proxy_set_header Connection "";
            proxy_next_upstream error timeout http_502;
            proxy_read_timeout 10s;
        }}
    }}
}}
"""


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class NginxTest(unittest.TestCase):
    def setUp(self):
        self.folder = Folder((2000, 2000))  # the admiral's uniform is large
        self.servers = [Server(self.folder.data, self.folder.root, "--threads", "2") for _ in range(2)]
        self.dir = tempfile.mkdtemp(prefix="orvane-nginx-test-")
        os.chmod(self.dir, 0o755)  # nginx's workers may run as another user
        self.port = free_port()
        with open(os.path.join(self.dir, "nginx.conf"), "w") as f:
            f.write(CONFIG.format(dir=self.dir, first=self.servers[0].port, second=self.servers[1].port,
                                  port=self.port))
        self.nginx = subprocess.Popen([NGINX, "-p", self.dir, "-e", os.path.join(self.dir, "error.log"),
                                       "-c", os.path.join(self.dir, "nginx.conf")],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        for _ in range(100):
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)
        else:
            self.fail("nginx did not start: " + self.nginx.stderr.read().decode())

    def tearDown(self):
        self.nginx.send_signal(signal.SIGQUIT)
        try:
            self.nginx.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.nginx.kill()
            self.nginx.wait()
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


if __name__ == "__main__":
    if not NGINX:
        print("SKIP: nginx is not installed (apt-get install nginx-light, as scripts/install-deps.sh does)")
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)

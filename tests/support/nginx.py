"""nginx configured as the operators' page shows, its configuration taken from that page itself so
that the two cannot drift apart, run on 127.0.0.1 from a folder of its own: for the tests and the
benchmarks.
"""
import os
import shutil
import socket
import subprocess
import time

NGINX = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)
SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
OPERATORS = "docs/operators.md"
SECTION = "### Several instances behind a load balancer"
CACHE = "/var/lib/nginx/orvane"  # the page's cache folder

# What nginx needs around the page's configuration to run in a folder of its own.
FRAME = """
daemon off;
worker_processes {workers};
pid {dir}/nginx.pid;
error_log {dir}/error.log info;
events {{ worker_connections 4096; }}
http {{
    access_log {access_log};
    client_body_temp_path {dir}/body;
    proxy_temp_path {dir}/proxy;
    fastcgi_temp_path {dir}/fastcgi;
    uwsgi_temp_path {dir}/uwsgi;
    scgi_temp_path {dir}/scgi;
{config}
}}
"""


def doc_blocks(page, language, after, count):
    """The first `count` blocks of `language` in `page` (a path in the source) after the heading
    `after`."""
    with open(os.path.join(SOURCE, page)) as f:
        text = f.read()
    text = text[text.index(after):]
    blocks = []
    for _ in range(count):
        block, text = text.split(f"```{language}\n", 1)[1].split("```\n", 1)
        blocks.append(block)
    return blocks


def doc_block(page, language, after):
    """The first block of `language` in `page` after the heading `after`."""
    return doc_blocks(page, language, after, 1)[0]


def nginx_parts():
    """The operators' page's nginx configuration: what goes in the `http` block, and what goes
    inside the site's `server` block."""
    return doc_blocks(OPERATORS, "nginx", SECTION, 2)


def nginx_config(ports, port, cache):
    """The operators' page's nginx configuration, with its two instances on loopback `ports`, its
    locations in a site listening on `port`, and the cache in `cache`."""
    http, locations = nginx_parts()
    first, second = ports
    for old, new in (("server 127.0.0.1:8081 ", f"server 127.0.0.1:{first} "),
                     ("server 127.0.0.1:8082 ", f"server 127.0.0.1:{second} "),
                     (f"proxy_cache_path {CACHE} ", f"proxy_cache_path {cache} ")):
        assert http.count(old) == 1, old  # the page has changed: say here how to run it
        http = http.replace(old, new)
    return http + f"server {{\n    listen 127.0.0.1:{port};\n" + locations + "}\n"


def start_nginx(folder, ports, port, cache, workers=1, access_log=True):
    """nginx in `folder` in front of the instances on `ports`, once it takes connections."""
    with open(os.path.join(folder, "nginx.conf"), "w") as f:
        f.write(FRAME.format(dir=folder, workers=workers, config=nginx_config(ports, port, cache),
                             access_log=os.path.join(folder, "access.log") if access_log else "off"))
    nginx = subprocess.Popen([NGINX, "-p", folder, "-e", os.path.join(folder, "error.log"),
                              "-c", os.path.join(folder, "nginx.conf")],
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    for _ in range(100):
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return nginx
        except OSError:
            time.sleep(0.05)
    nginx.kill()
    raise RuntimeError("nginx did not start: " + nginx.communicate()[1].decode())

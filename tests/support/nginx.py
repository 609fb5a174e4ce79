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
CACHE = "/var/cache/nginx/orvane"  # the page's cache folder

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


def doc_block(page, language, after):
    """The first block of `language` in `page` (a path in the source) after the heading `after`."""
    with open(os.path.join(SOURCE, page)) as f:
        text = f.read()
    text = text[text.index(after):]
    return text.split(f"```{language}\n", 1)[1].split("```\n", 1)[0]


def nginx_config(ports, port, cache):
    """The operators' page's nginx configuration, with its two instances on loopback `ports`, listening on
    `port`, and the cache in `cache`."""
    config = doc_block(OPERATORS, "nginx", SECTION)
    first, second = ports
    for old, new in (("server 10.0.0.11:8080 ", f"server 127.0.0.1:{first} "),
                     ("server 10.0.0.12:8080 ", f"server 127.0.0.1:{second} "),
                     ("listen 443 ssl;", f"listen 127.0.0.1:{port};"),
                     (f"proxy_cache_path {CACHE} ", f"proxy_cache_path {cache} ")):
        assert config.count(old) == 1, old  # the page has changed: say here how to run it
        config = config.replace(old, new)
    return config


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

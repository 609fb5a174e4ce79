"""The container image, as a container runtime would run it.

scripts/make-image.sh builds the image from the Debian packages; the test reads the image's
configuration (user, port, stop signal, command line), checks that the root file system is small
and holds no documentation, manuals or package lists, then unpacks it with umoci and runs the
image's own command line in it under chroot as the image's user, with only the address changed to
127.0.0.1 and a free port: the server answers /healthz, /readyz and the uniform that the tested
build's orvane-compose saves, byte for byte, and stops on the image's stop signal within its
drain. With an empty data file in the same place, /readyz answers 503 and /healthz 200.

Usage: image_test.py SOURCE_DIR BIN_DIR DEB_DIR
Exit 77 (skipped) where it cannot run: not root, or mmdebstrap, umoci or the packages missing.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

USER = "10001:10001"
IMAGE_COMMAND = ["/usr/bin/orvane-serve", "--listen", "0.0.0.0:8080",
                 "--data", "/srv/orvane/data/data.ini", "--root", "/srv/orvane/pictures", "--log"]
# Beyond this, what the image holds has grown by more than a library or two.
MAX_ROOT_BYTES = 24 << 20
# The server's drain, and the wait for a start or a stop beyond which it has hung.
STOP_GRACE = 10
START_LIMIT = 20
# The devices every container runtime makes in the container's /dev.
DEVICES = [("null", 1, 3), ("zero", 1, 5), ("full", 1, 7), ("random", 1, 8), ("urandom", 1, 9),
           ("tty", 5, 0)]
UNIFORM = {"id": "FA Drennic", "uniform": "Fleet Dress", "medals": "[valor][svc]x2[campaign][lsc]",
           "all": "1"}


def skip(why):
    print("SKIP: " + why)
    sys.exit(77)


def fail(why):
    print("FAIL: " + why)
    sys.exit(1)


def project_version(source_dir):
    with open(os.path.join(source_dir, "CMakeLists.txt"), encoding="utf-8") as f:
        found = re.search(r"project\(OrvaneOfficerUniforms VERSION ([0-9.]+)", f.read())
    return found.group(1)


def blob(layout, digest):
    algorithm, value = digest.split(":")
    return os.path.join(layout, "blobs", algorithm, value)


def image_config(layout, tag):
    with open(os.path.join(layout, "index.json"), encoding="utf-8") as f:
        index = json.load(f)
    manifests = [m for m in index["manifests"]
                 if m.get("annotations", {}).get("org.opencontainers.image.ref.name") == tag]
    if len(manifests) != 1:
        fail(f"the layout has {len(manifests)} images tagged {tag}")
    with open(blob(layout, manifests[0]["digest"]), encoding="utf-8") as f:
        manifest = json.load(f)
    with open(blob(layout, manifest["config"]["digest"]), encoding="utf-8") as f:
        config = json.load(f)
    layers = sum(layer["size"] for layer in manifest["layers"])
    return config, layers


def check_archive_name(archive, version):
    """`podman load` names the image after the archive's one reference."""
    with tarfile.open(archive) as packed:
        index = json.load(packed.extractfile("./index.json"))
    names = [m.get("annotations", {}).get("org.opencontainers.image.ref.name")
             for m in index["manifests"]]
    if names != [f"localhost/orvane-serve:{version}"]:
        fail(f"the archive names its images {names}, not localhost/orvane-serve:{version}")


def check_config(config):
    c = config["config"]
    expected = {"User": USER, "Entrypoint": IMAGE_COMMAND, "StopSignal": "SIGTERM",
                "ExposedPorts": {"8080/tcp": {}}}
    for key, value in expected.items():
        if c.get(key) != value:
            fail(f"the image's {key} is {c.get(key)!r}, not {value!r}")
    if c.get("Cmd"):
        fail(f"the image has a Cmd, {c['Cmd']!r}: arguments given to a container replace it")
    print("ok: the image runs " + " ".join(IMAGE_COMMAND) + " as " + USER +
          ", exposes 8080/tcp and stops on SIGTERM")


def tree_bytes(root):
    total = 0
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if not os.path.islink(path):
                total += os.lstat(path).st_size
    return total


def check_root(rootfs):
    size = tree_bytes(rootfs)
    if size > MAX_ROOT_BYTES:
        fail(f"the root file system holds {size} bytes, more than {MAX_ROOT_BYTES}")
    unwanted = []
    for folder in ["usr/share/man", "usr/share/locale", "usr/share/info", "var/lib/apt/lists",
                   "var/cache/apt", "etc/apt"]:
        if os.path.exists(os.path.join(rootfs, folder)):
            unwanted.append("/" + folder)
    for folder, _, files in os.walk(os.path.join(rootfs, "usr/share/doc")):
        unwanted += [os.path.join(folder, f)[len(rootfs):] for f in files if f != "copyright"]
    if unwanted:
        fail("the image holds " + ", ".join(unwanted[:10]))
    with open(os.path.join(rootfs, "var/lib/dpkg/status"), encoding="utf-8") as f:
        packages = re.findall(r"^Package: (\S+)$", f.read(), re.M)
    for package in ["orvane-serve", "orvane-uniforms-data", "libmicrohttpd12", "libc6"]:
        if package not in packages:
            fail(f"the image's package list lacks {package}: {packages}")
    for package in packages:
        if "qt" in package or package in ("orvane-uniforms", "dpkg", "apt", "bash", "coreutils"):
            fail(f"the image holds the package {package}")
    print(f"ok: the root file system holds {size} bytes in {len(packages)} packages, "
          "without documentation, manuals or package lists")
    return size


def make_devices(rootfs):
    for name, major, minor in DEVICES:
        path = os.path.join(rootfs, "dev", name)
        os.mknod(path, 0o20666, os.makedev(major, minor))
        os.chmod(path, 0o666)


class Server:
    """The image's command line in its root file system, as the image's user."""

    def __init__(self, rootfs, command, log_path):
        self.log_path = log_path
        self.log = open(log_path, "wb")
        uid, gid = USER.split(":")
        self.started = time.monotonic()
        self.process = subprocess.Popen(
            [shutil.which("chroot"), f"--userspec={uid}:{gid}", rootfs] + command,
            stdout=self.log, stderr=subprocess.STDOUT, env={}, stdin=subprocess.DEVNULL)
        self.url = self._wait_for_address()

    def output(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def _wait_for_address(self):
        deadline = time.monotonic() + START_LIMIT
        while time.monotonic() < deadline:
            found = re.search(r"^Listening on (http://\S+/)", self.output(), re.M)
            if found:
                return found.group(1)
            if self.process.poll() is not None:
                fail("the server ended: " + self.output())
            time.sleep(0.005)
        self.stop()
        fail("the server did not listen: " + self.output())

    def get(self, path):
        try:
            with urllib.request.urlopen(self.url + path, timeout=10) as r:
                return r.status, r.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def first_answer(self, path):
        """Seconds from the start to the first 200 at `path`."""
        deadline = self.started + START_LIMIT
        while time.monotonic() < deadline:
            try:
                status, body = self.get(path)
                if status == 200:
                    return time.monotonic() - self.started
                # Not ready yet is 503; anything else will not turn into a 200.
                if status != 503:
                    self.stop()
                    fail(f"/{path} answered {status} {body!r}")
            except OSError:
                pass
            time.sleep(0.005)
        fail(f"{path} did not answer 200: " + self.output())

    def stop(self):
        """Sends the image's stop signal; the exit status and the seconds it took."""
        sent = time.monotonic()
        self.process.send_signal(signal.SIGTERM)
        try:
            status = self.process.wait(timeout=STOP_GRACE + 5)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            fail("the server did not stop within its drain: " + self.output())
        self.log.close()
        return status, time.monotonic() - sent


def check_readyz(server, expected):
    status, body = server.get("readyz")
    if status != expected:
        fail(f"/readyz answered {status} {body!r}, not {expected}")
    answer = json.loads(body)
    if answer.get("ready") is not (expected == 200):
        fail(f"/readyz answered {body!r}")
    if expected != 200 and not answer.get("reason"):
        fail(f"/readyz says no reason: {body!r}")


def main():
    source_dir, bin_dir, deb_dir = (os.path.realpath(a) for a in sys.argv[1:])
    if os.geteuid() != 0:
        skip("builds the image with mmdebstrap as root, and runs it under chroot: needs root")
    for tool in ["mmdebstrap", "umoci", "chroot"]:
        if not shutil.which(tool):
            skip(f"{tool} is not installed (scripts/install-deps.sh installs it)")
    version = project_version(source_dir)
    if not os.path.exists(os.path.join(deb_dir, f"orvane-serve_{version}_" +
                                       subprocess.check_output(["dpkg", "--print-architecture"],
                                                               text=True).strip() + ".deb")):
        skip(f"no packages in {deb_dir} (packaging_build_test makes them)")

    work = tempfile.mkdtemp(prefix="orvane_image_test_")
    servers = []
    try:
        built = time.monotonic()
        made = subprocess.run([os.path.join(source_dir, "scripts/make-image.sh"), deb_dir, work],
                              capture_output=True, text=True)
        if made.returncode != 0:
            fail("make-image.sh: " + made.stderr)
        layout, archive = made.stdout.split()
        print(f"ok: make-image.sh built the image in {time.monotonic() - built:.0f} s")
        config, layers = image_config(layout, version)
        check_config(config)
        check_archive_name(archive, version)
        bundle = os.path.join(work, "bundle")
        subprocess.run(["umoci", "unpack", "--image", f"{layout}:{version}", bundle], check=True,
                       capture_output=True)
        rootfs = os.path.join(bundle, "rootfs")
        size = check_root(rootfs)
        print(f"size: {size / 2**20:.1f} MiB unpacked, {layers / 2**20:.1f} MiB compressed, "
              f"the archive {os.path.getsize(archive) / 2**20:.1f} MiB")

        # The runtime's own view of the image: its command line, user and folder.
        with open(os.path.join(bundle, "config.json"), encoding="utf-8") as f:
            process = json.load(f)["process"]
        if process["args"] != IMAGE_COMMAND or (process["user"]["uid"], process["user"]["gid"]) \
                != (10001, 10001):
            fail(f"umoci unpacks another process: {process}")
        make_devices(rootfs)
        command = ["127.0.0.1:0" if a == "0.0.0.0:8080" else a for a in IMAGE_COMMAND]

        reference = os.path.join(work, "reference.bmp")
        subprocess.run([os.path.join(bin_dir, "orvane-compose"), "--id", UNIFORM["id"],
                        "--uniform", UNIFORM["uniform"], "--medals", UNIFORM["medals"],
                        "--show-all", "--output", reference],
                       cwd=os.path.join(source_dir, "sample"), check=True, capture_output=True)
        server = Server(rootfs, command, os.path.join(work, "serve.log"))
        servers.append(server)
        first = server.first_answer("readyz")
        status, body = server.get("healthz")
        if status != 200:
            fail(f"/healthz answered {status} {body!r}")
        check_readyz(server, 200)
        query = urllib.parse.urlencode(UNIFORM, quote_via=urllib.parse.quote)
        status, picture = server.get("uniform.bmp?" + query)
        with open(reference, "rb") as f:
            if status != 200 or picture != f.read():
                fail(f"the image's server answers {status} and another picture than the composer")
        status, png = server.get("uniform.png?" + query)
        if status != 200 or not png.startswith(b"\x89PNG\r\n\x1a\n"):
            fail(f"uniform.png answered {status} {png[:16]!r}")
        exit_status, stopped = server.stop()
        if exit_status != 0:
            fail(f"the server exited {exit_status} on SIGTERM: " + server.output())
        print(f"ok: as {USER} in the image's root, the server answers /healthz, /readyz, the "
              "composer's picture, and stops on SIGTERM")
        print(f"time to first answer: {first * 1000:.0f} ms (from the start to the first 200 at "
              f"/readyz); stopped in {stopped * 1000:.0f} ms")

        # A broken ConfigMap: the data file is there, and empty.
        with open(os.path.join(rootfs, "srv/orvane/data/data.ini"), "w", encoding="utf-8"):
            pass
        broken = Server(rootfs, command, os.path.join(work, "broken.log"))
        servers.append(broken)
        broken.first_answer("healthz")
        check_readyz(broken, 503)
        exit_status, _ = broken.stop()
        if exit_status != 0:
            fail(f"the server with an empty data file exited {exit_status}: " + broken.output())
        print("ok: with an empty data file /healthz answers 200 and /readyz 503")
        print("PASS: the image")
    finally:
        # A failed check leaves no server behind.
        for s in servers:
            if s.process.poll() is None:
                s.process.kill()
                s.process.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

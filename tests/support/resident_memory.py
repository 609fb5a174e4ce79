"""The memory the server's process holds, as the kernel counts it."""
import os
import subprocess

from server import BIN

MIB = 1 << 20
# Under AddressSanitizer or ThreadSanitizer the process's own memory is mostly the sanitizer's.
SANITIZED = any(lib in subprocess.run(["ldd", os.path.join(BIN, "orvane-serve")], capture_output=True).stdout
                for lib in (b"libasan", b"libtsan"))


def peak_rss(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    raise AssertionError("no VmHWM")

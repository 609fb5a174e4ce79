"""Starting and stopping an orvane-serve for a benchmark: on a free port of 127.0.0.1, its address
read from the line it prints once it listens (on standard error; builds from before that printed it
on standard output, and a baseline may be one)."""
import re
import subprocess
import sys


def open_server(command):
    """orvane-serve run as `command`, both its streams read from process.stdout."""
    return subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)


def said(process, start):
    """The first line `process` (from open_server) says that begins with `start`; empty when it ends
    first."""
    for line in process.stdout:
        if line.startswith(start):
            return line
    return ""


def start_server(command, data, root, *options):
    """(the process, its base URL) of `command` (orvane-serve, or a command line that runs it)."""
    command = [command] if isinstance(command, str) else list(command)
    process = open_server(command + ["--listen", "127.0.0.1:0", "--data", data, "--root", root, *options])
    found = re.match(r"Listening on (http://127\.0\.0\.1:\d+)/", said(process, "Listening on "))
    if not found:
        process.kill()
        sys.exit(f"{' '.join(command)} did not start")
    return process, found.group(1)


def stop_server(process):
    process.terminate()
    try:
        process.wait(timeout=15)
    except subprocess.TimeoutExpired:
        process.kill()

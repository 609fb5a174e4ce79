"""Starting and stopping an orvane-serve for a benchmark: on a free port of 127.0.0.1, its address
read from the line it prints once it listens."""
import re
import subprocess
import sys


def start_server(command, data, root, *options):
    """(the process, its base URL) of `command` (orvane-serve, or a command line that runs it)."""
    command = [command] if isinstance(command, str) else list(command)
    process = subprocess.Popen(command + ["--listen", "127.0.0.1:0", "--data", data, "--root", root,
                                          *options],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    found = re.match(r"Listening on (http://127\.0\.0\.1:\d+)/", process.stdout.readline())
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

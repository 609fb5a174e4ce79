"""orvane-serve as a real process on a free port of 127.0.0.1, and the client's side of its
exchanges. The tests that use it are run as `script BIN_DIR SAMPLE_DIR ...`: BIN_DIR holds
orvane-serve."""
import http.client
import os
import queue
import signal
import socket
import subprocess
import sys
import threading
import time
import urllib.parse

BIN, SAMPLE = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def stop_process(process, stop=signal.SIGTERM, timeout=20):
    """Asks `process` to stop, and kills it if it has not after `timeout` seconds."""
    if process.poll() is None:
        process.send_signal(stop)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def wait_until_answering(port, seconds=20):
    """Waits until something takes connections on `port` of 127.0.0.1, as a server started
    without saying when it listens does."""
    deadline = time.monotonic() + seconds
    while True:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1).close()
            return
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.02)


class Server:
    """orvane-serve on a port of its own choosing, stopped when the test is done."""

    def __init__(self, data, root, *extra, output=None, preexec_fn=None):
        """`output`: a file for its standard output (its access log), read by the test while it runs."""
        out = open(output, "w") if output else subprocess.PIPE
        self.process = subprocess.Popen([os.path.join(BIN, "orvane-serve"), "--listen", "127.0.0.1:0", "--data", data,
                                         "--root", root, *extra], stdout=out, stderr=subprocess.PIPE, text=True,
                                        preexec_fn=preexec_fn)
        self.errors = ""  # what it said on standard error, once stopped
        if output:
            out.close()
            self.process.stdout = open(output)
        # Standard error is read as it comes, so that the test can wait for what the server says.
        self.said, self.lines = queue.Queue(), []
        self.reader = threading.Thread(target=self.read_errors, daemon=True)
        self.reader.start()
        line = self.said_line()
        while line and not line.startswith("Listening on "):
            line = self.said_line()
        if not line.startswith("Listening on http://127.0.0.1:"):
            stop_process(self.process)
            raise AssertionError("orvane-serve did not start: " + "".join(self.lines))
        self.port = int(line.rsplit(":", 1)[1].strip(" /\n"))

    def read_errors(self):
        for line in self.process.stderr:
            self.lines.append(line)
            self.said.put(line)
        self.said.put("")  # the end

    def said_line(self, timeout=20):
        """The next line it says on standard error; empty when it says none in `timeout` seconds, or
        has ended."""
        try:
            line = self.said.get(timeout=timeout)
        except queue.Empty:
            return ""
        if not line:
            self.said.put(line)  # for whoever asks next
        return line

    def output_once_stopped(self):
        """Asks it to stop, waits until it has, and returns what it wrote on standard output."""
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(timeout=30)
        return self.process.stdout.read()

    def stop(self):
        stop_process(self.process)
        self.reader.join(30)
        self.errors = "".join(self.lines)
        self.process.stdout.close()
        self.process.stderr.close()

    def get(self, target, method="GET", headers=None, body=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        try:
            connection.request(method, target, body=body, headers=headers or {})
            reply = connection.getresponse()
            return reply.status, dict(reply.getheaders()), reply.read()
        finally:
            connection.close()


def query(id_line, uniform, medals="", show_all=False, **more):
    fields = {"id": id_line, "uniform": uniform, "medals": medals}
    if show_all:
        fields["all"] = "1"
    fields.update(more)
    return urllib.parse.urlencode(fields, quote_via=urllib.parse.quote)


def raw_exchange(port, request):
    """All the bytes the server sends for `request`, sent as it is, until it closes the connection."""
    with socket.create_connection(("127.0.0.1", port), timeout=30) as s:
        s.sendall(request)
        s.shutdown(socket.SHUT_WR)
        reply = b""
        while chunk := s.recv(1 << 16):
            reply += chunk
        return reply


def split_reply(raw):
    """(status, headers with lower-case names, body) of a whole reply read to the end."""
    head, _, body = raw.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = dict(line.split(": ", 1) for line in lines[1:] if ": " in line)
    return int(lines[0].split()[1]), {k.lower(): v for k, v in headers.items()}, body

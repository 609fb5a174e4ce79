#!/usr/bin/env python3
"""The way one new PNG request takes through orvane-serve's code: the source files whose code
runs for it, and the calls by which control passes from one stage of the request to another.

The server runs under callgrind with one network thread and one worker on the sample data set,
collecting only while the request is in flight (one request before it warms the caches). The
stages are the four a reader follows: the adapter (libmicrohttpd's callbacks and what keeps the
connections), the routes, the renderer and Create Uniform (compose/, the window's own
command). The foundations below them (text, files, the data file, imaging) and the types that
cross between stages are called from anywhere, like the standard library; calls into them are not
hand-offs. A hand-off is a call from a function of one stage into a function of another, counted
once for each ordered pair of stages; the functions each enters are listed.

Usage: bench/request_path.py BUILD_DIR [--all-files]
       (--all-files lists every file of the project whose code ran, not only the server's)
"""
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import urllib.request

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAYERS = sorted(d for d in os.listdir(os.path.join(ROOT, "src"))
                if os.path.isdir(os.path.join(ROOT, "src", d)))

# The files of each stage; any other file of src/ is a foundation or a type the stages share.
STAGES = {
    "adapter": ["serve/http/http_server", "serve/http/same_work", "serve/http/work_queue",
                "serve/http/slow_client_watch", "serve/http/replies", "serve/http/body_framing"],
    "routes": ["serve/site/routes"],
    "renderer": ["serve/site/renderer", "serve/site/outcome_reply", "serve/site/notices_header"],
    "create_uniform": ["compose/"],
}
# Generic containers, whatever layer holds them.
SHARED = ["compose/lru_cache.hpp"]


def project_file(path):
    """The path under src/ of one of the project's files, as the debug information names it (the
    build's own folder or ccache's may stand before it); None for any other file."""
    m = re.search(r"/src/((?:%s)/(?:[^/]+/)*[^/]+)$" % "|".join(LAYERS), os.path.normpath(path or "/"))
    return m.group(1) if m else None


def stage_of(relative):
    if not relative or relative in SHARED:
        return None
    for stage, prefixes in STAGES.items():
        for prefix in prefixes:
            if relative.startswith(prefix + ".") or (prefix.endswith("/") and
                                                     relative.startswith(prefix)):
                return stage
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def get(port, target):
    with urllib.request.urlopen(f"http://127.0.0.1:{port}{target}", timeout=120) as r:
        r.read()
        return r.status


def picture(name):
    return "/uniform.png?" + urllib.parse.urlencode(
        {"id": f"FA {name}", "uniform": "Fleet Dress",
         "medals": "[valor][svc]x2[campaign][merit][lsc]x3[wound][service]", "all": "1"},
        quote_via=urllib.parse.quote)


def trace(build):
    work = tempfile.mkdtemp(prefix="orvane-request-path-")
    out = os.path.join(work, "callgrind.out")
    port = free_port()
    server = subprocess.Popen(
        ["valgrind", "--tool=callgrind", "--instr-atstart=no",
         f"--callgrind-out-file={out}", os.path.join(build, "bin", "orvane-serve"),
         "--listen", f"127.0.0.1:{port}", "--threads", "1",
         "--data", os.path.join(ROOT, "sample", "data.ini"), "--root", os.path.join(ROOT, "sample")],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 120
        while True:
            try:
                get(port, "/healthz")
                break
            except OSError:
                if time.monotonic() > deadline or server.poll() is not None:
                    sys.exit("orvane-serve did not start under valgrind")
                time.sleep(0.5)
        get(port, picture("Warm"))
        control = ["callgrind_control", str(server.pid)]
        quiet = {"check": True, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
        subprocess.run(control + ["--instr=on"], **quiet)
        subprocess.run(control + ["--zero"], **quiet)
        get(port, picture("Traced"))
        subprocess.run(control + ["--dump"], **quiet)
        subprocess.run(control + ["--instr=off"], **quiet)
    finally:
        server.terminate()
        server.wait(timeout=120)
    dumps = sorted(f for f in os.listdir(work) if f.startswith("callgrind.out"))
    # The dump asked for holds the request; the last one, written at exit, holds nothing.
    dumped = [os.path.join(work, f) for f in dumps if f != "callgrind.out"]
    text = open(dumped[-1] if dumped else out, encoding="utf-8", errors="replace").read()
    shutil.rmtree(work, ignore_errors=True)
    return text


def parse(text):
    """Files with code that ran, the file each function that ran is defined in, and the calls as
    (caller, callee) with their counts."""
    names = {"fl": {}, "fn": {}}
    ran, calls, defined, called = set(), {}, {}, {}
    fn_file = code_file = fn = None
    callee = callee_file = None
    pending_call = False
    compressed = re.compile(r"^\((\d+)\)(?: (.*))?$")

    def name(kind, value):
        m = compressed.match(value)
        if not m:
            return value
        table = names[kind]
        if m.group(2) is not None:
            table[m.group(1)] = m.group(2)
        return table.get(m.group(1), m.group(1))

    for line in text.splitlines():
        key, _, value = line.partition("=")
        if key in ("fl", "fi", "fe"):
            path = name("fl", value)
            code_file = path
            if key == "fl":
                fn_file = path
        elif key == "fn":
            fn = name("fn", value)
            code_file = fn_file
            defined[fn] = fn_file
        elif key in ("cfi", "cfl"):
            callee_file = name("fl", value)
        elif key == "cfn":
            callee = name("fn", value)
        elif key == "calls":
            pending_call = True
            count = int(value.split()[0])
        elif line[:1].isdigit() or line[:1] in "+-*":
            if pending_call:
                called.setdefault(callee, callee_file)
                edge = (fn, callee)
                calls[edge] = calls.get(edge, 0) + count
                pending_call = False
                callee_file = None
            else:
                fields = line.split()
                if len(fields) > 1 and fields[1] != "0" and code_file:
                    ran.add(code_file)
    # A function that ran is where its own code is; one only called, where its caller says.
    return ran, {**called, **defined}, calls


def short(function):
    """A function's name without its parameters and namespaces, for reading."""
    depth, name = 0, ""
    for c in function.replace("(anonymous namespace)::", ""):
        if c == "(" and depth == 0 and name and not name.endswith("operator"):
            break
        depth += c in "<"
        depth -= c in ">"
        name += c
    return re.sub(r"orvane::(\w+::)?", "", name)


def stage_calls(defined, calls):
    """(caller's stage and name, callee's stage and name, the functions between) of every call by
    which a function of one stage reaches one of another, directly or through functions of none
    (std::function's invoker, the types both sides share)."""
    stage = {f: stage_of(project_file(path)) for f, path in defined.items()}
    # What lies between two stages: the project's shared code and the standard library's templates
    # (std::function's invoker), never another library, whose stubs would join unrelated calls.
    between = {f for f, path in defined.items()
               if project_file(path) or (path or "").startswith("/usr/include/c++/")}
    callees = {}
    for caller, callee in calls:
        callees.setdefault(caller, set()).add(callee)
    found = set()
    for start in [f for f in callees if stage.get(f)]:
        stack = [(callee, ()) for callee in callees[start]]
        seen = set()
        while stack:
            function, via = stack.pop()
            if function in seen:
                continue
            seen.add(function)
            if stage.get(function):
                found.add(((stage[start], start), (stage[function], function), via))
            elif function in between and len(via) < 6:
                stack.extend((c, via + (function,)) for c in callees.get(function, ()))
    return found


def main():
    args = sys.argv[1:]
    all_files = "--all-files" in args
    args = [a for a in args if a != "--all-files"]
    build = os.path.abspath(args[0] if args else "build")
    if not shutil.which("valgrind"):
        sys.exit("valgrind is not installed (apt-get install valgrind)")
    ran, defined, calls = parse(trace(build))
    project = sorted({project_file(p) for p in ran} - {None})
    serve = [p for p in project if p.startswith("serve/")]
    below = [p for p in project if not p.startswith("serve/")]
    print(f"files of the server whose code ran: {len(serve)}")
    for p in serve:
        print(f"  {p}  ({stage_of(p) or 'shared'})")
    print(f"files below the server whose code ran: {len(below)}"
          f" ({sum(1 for p in below if p.startswith('compose/'))} of them Create Uniform's)")
    if all_files:
        for p in below:
            print(f"  {p}")
    handoffs = {}
    for (a, _), (b, callee), via in stage_calls(defined, calls):
        if a != b:
            entries = handoffs.setdefault((a, b), {})
            if callee not in entries or len(via) < len(entries[callee]):
                entries[callee] = via
    print(f"hand-offs between stages: {len(handoffs)}")
    for (a, b), edges in sorted(handoffs.items()):
        print(f"  {a} -> {b}")
        for callee, via in sorted(edges.items()):
            print(f"      {short(callee)}" +
                  (f"  (through {' -> '.join(short(v) for v in via)})" if via else ""))


if __name__ == "__main__":
    main()

"""The parts of the server benchmarks' wrk scripts they share: a setup() that gives each thread its
number (`tid`), so that threads make requests of their own, and a done() that prints one line,
read back by wrk_result."""
import re
import sys

THREAD_NUMBERS = r"""
local threads = 0
function setup(thread)
  threads = threads + 1
  thread:set("tid", threads)
end
"""

# done() prints one line the script reads: requests, seconds, p50 and p99 in microseconds, errors.
DONE = r"""
function done(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("RESULT %d %.6f %d %d %d\n", summary.requests, summary.duration / 1e6,
    latency:percentile(50), latency:percentile(99),
    e.connect + e.read + e.write + e.status + e.timeout))
end
"""


def wrk_result(out):
    """{rate, requests, seconds, p50, p99 (ms), errors} of wrk's output; exits when there is none."""
    found = re.search(r"^RESULT (\d+) ([\d.]+) (\d+) (\d+) (\d+)$", out, re.M)
    if not found:
        sys.exit(f"wrk gave no result:\n{out}")
    n, secs, p50, p99, errors = found.groups()
    return {"rate": int(n) / float(secs), "requests": int(n), "seconds": float(secs),
            "p50": int(p50) / 1000, "p99": int(p99) / 1000, "errors": int(errors)}

#!/usr/bin/env python3
"""`orvane-compose --check --sheet` on a club of 50 uniforms of 10 ranks each and 300 medals: the
time and peak memory of the run, against `--check` alone, and the size of the page; with Selenium
and chromium, the time the page takes to draw itself from disk.

The data set: each uniform its own division; each rank its own uniform and rip file, copies of the
sample's (so drawn like a real uniform), with its own rip placement, so that no two of the 500
pictures are equal and none is shared on the page; 300 medals of their own pictures, 28 x 40,
made by orvane-make-photo with a seed each.

Then orvane-serve --keeper on the same club, on 127.0.0.1: the time of the first /keeper (the
sheet made), of /keeper.json answered 304 while nothing changed (what the open page asks five times a
second), of the new version after an edit of data.ini, and the server's peak memory.

Last, with chromium, the open live page on that club and on the sample: the time from a save of
data.ini, and of a picture, until the page shows it, split into the wait for the page's next
question, the server's answer and the page's drawing.

Usage: bench/sheet_bench.py BUILD_DIR [ROUNDS]
"""
import http.client
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from served import open_server, said  # noqa: E402

UNIFORMS, RANKS, MEDALS = 50, 10, 300

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
bin_dir = os.path.join(build, "bin")
sample = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "sample")


def make_data_set(root):
    pictures = sorted((division, name) for division in ("fleet", "marines")
                      for name in os.listdir(os.path.join(sample, division, "uniforms")))
    lines = ["[Uniforms]", "Version=1.0", "Date=2026-12-16", "[UniformTypes]"]
    lines += [f"Uniform {u}=div{u}" for u in range(UNIFORMS)]
    for u in range(UNIFORMS):
        division = f"div{u}"
        for folder in ("uniforms", "rips"):
            os.makedirs(os.path.join(root, division, folder))
        ranks = [f"r{r}x" for r in range(RANKS)]
        lines += [f"[{division}]", "ranks=" + ",".join(ranks), "ranks.substrings=known",
                  f"dir={division}", "medals.left=110", "medals.top=90"]
        for r, rank in enumerate(ranks):
            source_division, name = pictures[(u * RANKS + r) % len(pictures)]
            for folder in ("uniforms", "rips"):
                shutil.copy(os.path.join(sample, source_division, folder, name),
                            os.path.join(root, division, folder, f"{rank}.jpg"))
            lines += [f"{rank}.uniform={rank}.jpg", f"{rank}.rip={rank}.jpg",
                      f"{rank}.riptop={90 + r}", f"{rank}.ripleft={200 + u}"]
    os.makedirs(os.path.join(root, "medals"))
    lines.append("[Medals]")
    for m in range(MEDALS):
        subprocess.run([os.path.join(bin_dir, "orvane-make-photo"), "28", "40",
                        os.path.join(root, "medals", f"m{m}.jpg"), str(m + 2)], check=True)
        lines.append(f"m{m}=m{m}.jpg")
    shutil.copy(os.path.join(sample, "medals", "mom.jpg"), os.path.join(root, "medals", "mom.jpg"))
    with open(os.path.join(root, "data.ini"), "w") as f:
        f.write("\n".join(lines) + "\n")


def timed(args):
    """(wall seconds, peak resident MiB) of one run of the composer."""
    start = time.perf_counter()
    child = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.perf_counter() - start
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        sys.exit(f"{args} failed with {child.returncode}")
    return wall, usage.ru_maxrss / 1024


def median(values):
    return sorted(values)[len(values) // 2]


def keeper_figures(root, polls=200):
    """orvane-serve --keeper on the club: (first /keeper s, median 304 ms, remade after an edit s,
    page MB, peak resident MiB)."""
    server = open_server([os.path.join(bin_dir, "orvane-serve"), "--keeper", "--listen", "127.0.0.1:0",
                          "--data", os.path.join(root, "data.ini"), "--root", root])
    try:
        port = int(said(server, "Listening on ").rsplit(":", 1)[1].strip(" /\n"))

        def get(target, etag=None):
            connection = http.client.HTTPConnection("127.0.0.1", port, timeout=300)
            try:
                start = time.perf_counter()
                connection.request("GET", target, headers={"If-None-Match": etag} if etag else {})
                reply = connection.getresponse()
                body = reply.read()
                return time.perf_counter() - start, reply.status, reply.getheader("ETag"), body
            finally:
                connection.close()

        first, status, _, page = get("/keeper")
        assert status == 200, status
        _, _, etag, _ = get("/keeper.json")
        polls = [get("/keeper.json", etag) for _ in range(polls)]
        assert all(status == 304 for _, status, _, _ in polls)
        data = os.path.join(root, "data.ini")
        with open(data) as f:
            text = f.read()
        time.sleep(0.05)
        with open(data, "w") as f:
            f.write(text.replace("r0x.riptop=90", "r0x.riptop=91", 1))
        remade, status, _, _ = get("/keeper.json", etag)
        assert status == 200, status
        with open(f"/proc/{server.pid}/status") as f:
            peak = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:")) / 1024
        return first, median([s for s, _, _, _ in polls]) * 1e3, remade, len(page) / 1e6, peak
    finally:
        server.terminate()
        server.wait(timeout=30)
        server.stdout.close()


def chromium():
    from selenium import webdriver
    options = webdriver.ChromeOptions()
    options.binary_location = "/usr/bin/chromium"
    for flag in ("--headless=new", "--disable-gpu", "--no-first-run", "--window-size=1280,1024",
                 "--disable-dev-shm-usage") + (("--no-sandbox",) if os.geteuid() == 0 else ()):
        options.add_argument(flag)
    return webdriver.Chrome(options=options)


def browser_seconds(page):
    try:
        from selenium.webdriver.support.ui import WebDriverWait
    except ImportError:
        return None
    driver = chromium()
    try:
        driver.set_page_load_timeout(300)
        start = time.perf_counter()
        driver.get("file://" + page)
        WebDriverWait(driver, 300).until(lambda d: d.execute_script(
            "return document.body.dataset.ready === 'true'"))
        return time.perf_counter() - start
    finally:
        driver.quit()


# The page's times, in its own clock: when each /keeper.json was asked and answered, and when the
# page showed a new version.
WATCH = """
window.benchShown = [];
new MutationObserver(() => window.benchShown.push(performance.timeOrigin + performance.now()))
  .observe(document.body, {attributes: true, attributeFilter: ["data-version"]});
"""
SHOWN = """
const edit = arguments[0], shown = window.benchShown.find(t => t > edit);
const asked = performance.getEntriesByType("resource").filter(e => e.name.includes("/keeper.json"))
  .map(e => [performance.timeOrigin + e.startTime, performance.timeOrigin + e.responseEnd])
  .filter(([start]) => start > edit && start < shown);
return shown === undefined ? null : [shown, asked.length ? asked[asked.length - 1] : null];
"""


def follow_figures(root, edits=3):
    """The open live page on the club at `root`: for a save of data.ini and of a picture, the median
    of `edits` (seconds until shown, of which waiting for the question, the answer, the drawing)."""
    try:
        from selenium.webdriver.support.ui import WebDriverWait
    except ImportError:
        return None
    server = open_server([os.path.join(bin_dir, "orvane-serve"), "--keeper", "--listen", "127.0.0.1:0",
                          "--data", os.path.join(root, "data.ini"), "--root", root])
    driver = chromium()
    try:
        port = int(said(server, "Listening on ").rsplit(":", 1)[1].strip(" /\n"))
        driver.set_page_load_timeout(300)
        driver.set_script_timeout(300)
        driver.get(f"http://127.0.0.1:{port}/keeper")
        WebDriverWait(driver, 300).until(lambda d: d.execute_script(
            "return document.body.dataset.ready === 'true'"))
        driver.execute_script("performance.setResourceTimingBufferSize(100000);" + WATCH)
        data = os.path.join(root, "data.ini")
        with open(data) as f:
            text = f.read()
        # The first rip placed, in the first division: its value and its picture are edited.
        lines = text.splitlines()
        rip = next(line for line in lines if ".riptop=" in line)
        key, value = rip.split("=")
        rank = key.split(".")[0]
        section = lines[:lines.index(rip)]
        dir_name = next(line for line in reversed(section) if line.startswith("dir=")).split("=")[1]
        rip_name = next(line for line in lines if line.startswith(rank + ".rip=")).split("=")[1]
        picture = os.path.join(root, dir_name, "rips", rip_name)
        with open(picture, "rb") as f:
            picture_bytes = f.read()

        def save_data(i):
            with open(data, "w") as f:
                f.write(text.replace(rip, f"{key}={int(value) + 1 + i}", 1))

        def save_picture(i):
            # A picture written anew, as an editor saves it: another file renamed over it.
            with open(picture + "~", "wb") as f:
                f.write(picture_bytes + bytes(i + 1))
            os.replace(picture + "~", picture)

        figures = {}
        for what, save in (("data.ini", save_data), ("a picture", save_picture)):
            times = []
            for i in range(edits):
                time.sleep(0.7 + 0.13 * i)  # at another moment between two questions each time
                edit = time.time() * 1e3
                save(i)
                shown = WebDriverWait(driver, 300, poll_frequency=0.02).until(
                    lambda d: d.execute_script(SHOWN, edit))
                at, asked = shown
                if asked:
                    times.append(((at - edit) / 1e3, (asked[0] - edit) / 1e3,
                                  (asked[1] - asked[0]) / 1e3, (at - asked[1]) / 1e3))
                else:
                    times.append(((at - edit) / 1e3, 0, 0, 0))
            figures[what] = [median([t[k] for t in times]) for k in range(4)] + [max(t[0] for t in times)]
        return figures
    finally:
        driver.quit()
        server.terminate()
        server.wait(timeout=30)
        server.stdout.close()


def print_follow(name, figures):
    if figures is None:
        return
    for what, (total, wait, answer, drawing, worst) in figures.items():
        print(f"  the live page on {name} shows a save of {what} after {total:.2f} s (median; "
              f"at most {worst:.2f} s): the next question {wait:.2f} s, its answer {answer:.2f} s, "
              f"drawing {drawing:.2f} s")


work = tempfile.mkdtemp(prefix="orvane_sheet_bench_")
try:
    root = os.path.join(work, "club")
    make_data_set(root)
    compose = [os.path.join(bin_dir, "orvane-compose"), "--check", "--data",
               os.path.join(root, "data.ini"), "--root", root]
    page = os.path.join(work, "sheet.html")
    check = [timed(compose) for _ in range(rounds)]
    sheet = [timed(compose + ["--sheet", page]) for _ in range(rounds)]
    size = os.path.getsize(page)
    print(f"{UNIFORMS} uniforms x {RANKS} ranks, {MEDALS} medals, median of {rounds}:")
    print(f"  --check alone:   {median([w for w, _ in check]):6.2f} s, peak {max(m for _, m in check):5.0f} MiB")
    print(f"  --check --sheet: {median([w for w, _ in sheet]):6.2f} s, peak {max(m for _, m in sheet):5.0f} MiB")
    print(f"  the page:        {size / 1e6:6.1f} MB ({size / (UNIFORMS * RANKS) / 1e3:.0f} kB a picture)")
    first, poll, remade, megabytes, peak = keeper_figures(root)
    print(f"  orvane-serve --keeper: the first /keeper {first:.2f} s ({megabytes:.1f} MB), "
          f"/keeper.json 304 in {poll:.2f} ms (median of 200), made anew after an edit "
          f"{remade:.2f} s; peak {peak:.0f} MiB")
    drawn = browser_seconds(page)
    if drawn is not None:
        print(f"  chromium draws it from disk in {drawn:.1f} s")
    print_follow("this club", follow_figures(root, rounds))
    small = os.path.join(work, "sample")
    shutil.copytree(sample, small, ignore=shutil.ignore_patterns("temp"))
    print_follow("the sample", follow_figures(small, max(rounds, 5)))
finally:
    shutil.rmtree(work, ignore_errors=True)

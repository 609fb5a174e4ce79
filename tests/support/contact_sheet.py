"""The keeper's contact sheet in headless chromium, for its tests: what a data file and its pictures
must make the sheet show, the sheet as the tests read it, and the main of a test of it."""
import json
import os
import re
import sys

import browser
from browser import AXE, WAIT_SECONDS, read_axe, run_watched, start_chromium
from failure import check
from pictures import jpeg_size
from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait


# --- the data file, read by the program's rules (first key wins, names in any letter case) ------

def read_data_file(path):
    """{section: {key: (value, line)}} with sections and keys in lower case, and the section
    names and keys in file order."""
    sections, order = {}, {}
    current = None
    with open(path, "rb") as f:
        for number, raw in enumerate(f.read().split(b"\n"), 1):
            line = raw.decode("latin-1").strip(" \t\r")
            if not line or line.startswith(";"):
                continue
            if line.startswith("["):
                current = line[1:].split("]")[0].strip(" \t").lower()
                sections.setdefault(current, {})
                order.setdefault(current, [])
                continue
            if current is None or "=" not in line or not line.split("=")[0].strip(" \t"):
                continue
            key, value = (part.strip(" \t") for part in line.split("=", 1))
            if len(value) >= 2 and value[0] in "\"'" and value[-1] == value[0]:
                value = value[1:-1]
            if key.lower() not in sections[current]:
                sections[current][key.lower()] = (value, number)
                order[current].append(key)
    return sections, order


class DataSet:
    """What the sheet of a data file and its pictures must show."""

    def __init__(self, root):
        self.root = root
        self.sections, self.order = read_data_file(os.path.join(root, "data.ini"))

    def value(self, section, key, default=None):
        return self.sections.get(section.lower(), {}).get(key.lower(), (default, 0))

    def cards(self):
        """[(uniform, division, rank)] in the order of the page."""
        found = []
        for uniform in self.order["uniformtypes"]:
            division = self.value("UniformTypes", uniform)[0]
            ranks = self.value(division, "ranks", "")[0]
            seen = []
            for rank in re.findall("[a-z0-9]+", ranks):
                if rank not in seen:
                    seen.append(rank)
                    found.append((uniform, division, rank))
        return found

    def medals(self):
        return self.order["medals"]

    def rip_box(self, division, rank):
        left = int(self.value(division, rank + ".ripleft", "110")[0])
        top = int(self.value(division, rank + ".riptop", "130")[0])
        folder = self.value(division, "dir")[0]
        w, h = jpeg_size(os.path.join(self.root, folder, "rips", self.value(division, rank + ".rip")[0]))
        return [left, top, w, h]

    def line(self, section, key):
        return self.value(section, key)[1]


# --- the browser ------------------------------------------------------------------------------

def start_browser(profile):
    """Chromium as the members' page test starts it, with the log of every request it makes."""
    options = webdriver.ChromeOptions()
    flags = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
             "--force-device-scale-factor=1", "--window-size=1280,1024", f"--user-data-dir={profile}",
             "--allow-file-access-from-files"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    for flag in flags:
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    return start_chromium(options)


CARDS = """
return [...document.querySelectorAll(".card")].map(c => {
  const frame = c.querySelector(".frame");
  const f = frame && frame.getBoundingClientRect();
  const box = k => {
    const b = c.querySelector(".box." + k);
    if (!b) return null;
    const r = b.getBoundingClientRect();
    return [r.left - f.left, r.top - f.top, r.width, r.height];
  };
  return {uniform: c.dataset.uniform, rank: c.dataset.rank, id: c.id,
          rip: frame && box("rip"), medal: frame && box("medal"),
          ripOff: !!c.querySelector(".box.rip.off"), view: !!c.querySelector(".view"),
          stopped: (c.querySelector(".stopped") || {}).textContent || null,
          findings: [...c.querySelectorAll(".findings li")].map(l => l.textContent)};
});
"""

class Sheet:
    def __init__(self, driver, path):
        self.driver, self.path = driver, path
        self.url = "file://" + path

    def open(self):
        self.driver.get_log("performance")  # what came before is not this page's
        self.driver.get(self.url)
        WebDriverWait(self.driver, WAIT_SECONDS).until(
            lambda d: d.execute_script("return document.body.dataset.ready === 'true'"),
            "the sheet did not draw itself")

    def requests(self):
        """What the page asked for (the browser's own pages ask for theirs in the same log)."""
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            params = message.get("params", {})
            if message["method"] == "Network.requestWillBeSent" and params.get("documentURL") == self.url:
                urls.append(params["request"]["url"])
        return urls

    def cards(self):
        return self.driver.execute_script(CARDS)

    def card(self, uniform, rank):
        return self.driver.find_element(By.CSS_SELECTOR, f'.card[data-rank="{rank}"][data-uniform="{uniform}"]')

    def paste(self, card, kind="rip"):
        """The note and the lines that `card` offers for its rip's box, or its medals' ("medal")."""
        block = card.find_element(By.CSS_SELECTOR, f".paste.{kind}-lines")
        if not block.is_displayed():
            return None, None
        return (block.find_element(By.TAG_NAME, "p").text,
                block.find_element(By.TAG_NAME, "pre").get_attribute("textContent"))

    def audit(self, axe, state):
        browser.audit(self, axe, state)


def expect_every_card(sheet, data):
    shown = sheet.cards()
    want = [(u, r) for u, _, r in data.cards()]
    got = [(c["uniform"], c["rank"]) for c in shown]
    check(got == want, f"the sheet shows {got}, not every uniform in every rank {want}")
    return {(c["uniform"], c["rank"]): c for c in shown}


def expect_boxes(cards, data):
    first = data.medals()[0]
    medal = list(jpeg_size(os.path.join(data.root, "medals", data.value("Medals", first)[0])))
    for uniform, division, rank in data.cards():
        c = cards[(uniform, rank)]
        want = data.rip_box(division, rank)
        check(c["rip"] == want, f"{uniform} {rank}: the rip's box is at {c['rip']}, not {want}")
        left = int(data.value(division, "medals.left", "110")[0])
        top = int(data.value(division, "medals.top", "90")[0])
        check(c["medal"] == [left, top] + medal,
              f"{uniform} {rank}: the first medal's box is at {c['medal']}, not {[left, top] + medal}")


def main_of(run, usage, prefix, passed):
    """The main of a test of the sheet in chromium: run(bin_dir, sample, axe, work) in a scratch
    folder of `prefix`, under the watchdog; `passed` said when it passes."""
    if len(sys.argv) not in (3, 4):
        print(usage)
        return 64
    bin_dir, sample = (os.path.abspath(a) for a in sys.argv[1:3])
    axe = read_axe(sys.argv[3] if len(sys.argv) == 4 else AXE)

    def body(work):
        run(bin_dir, sample, axe, work)
        return passed
    return run_watched(prefix, body)

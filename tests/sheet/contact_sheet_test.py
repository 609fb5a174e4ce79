#!/usr/bin/python3
"""The keeper's contact sheet, written by orvane-compose --check --sheet and opened from disk in a
real browser (Debian's chromium, headless, through chromium-driver and Selenium): with the sample
and with a data file of mistakes, it shows every uniform in every rank its ranks name, the pictures
the composer makes, the boxes where the data file places the rip and the first medal; a drag, the
arrow keys and the zoom give the exact lines to paste, and Copy puts them on the clipboard; each
problem and warning stands beside the picture it concerns; the page asks for nothing but itself,
and axe-core finds no violation of WCAG 2.2 A and AA in it, light or dark.

Usage: contact_sheet_test.py BIN_DIR SAMPLE_DIR [AXE_JS]
BIN_DIR holds orvane-compose and orvane-make-photo; AXE_JS defaults to where
scripts/install-deps.sh installs the pinned axe-core.
Exit codes: 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver, Selenium or axe-core).
"""
import base64
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "serve"))
import page_test  # noqa: E402  (skips by itself without chromium or Selenium)
from page_test import Failure, bmp_pixels, check  # noqa: E402
from page_audit import RUN_AXE, TAGS  # noqa: E402
from selenium import webdriver  # noqa: E402
from selenium.common.exceptions import WebDriverException  # noqa: E402
from selenium.webdriver.chrome.service import Service  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select, WebDriverWait  # noqa: E402

AXE = "/usr/local/lib/orvane-tests/node_modules/axe-core/axe.min.js"
LATIN1_UNIFORM = b"Garde \xe9t\xe9"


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


def jpeg_size(path):
    """(width, height) from a JPEG file's frame header."""
    with open(path, "rb") as f:
        data = f.read()
    at = 2
    while at < len(data):
        marker, length = data[at + 1], struct.unpack_from(">H", data, at + 2)[0]
        if 0xC0 <= marker <= 0xCF and marker not in (0xC4, 0xC8, 0xCC):
            height, width = struct.unpack_from(">HH", data, at + 5)
            return width, height
        at += 2 + length
    raise Failure(f"{path} has no frame header")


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


# --- the browser --------------------------------------------------------------------------------

def start_browser(profile):
    """Chromium as the members' page test starts it, with the log of every request it makes."""
    options = webdriver.ChromeOptions()
    options.binary_location = page_test.CHROMIUM
    flags = ["--headless=new", "--disable-gpu", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
             "--force-device-scale-factor=1", "--window-size=1280,1024", f"--user-data-dir={profile}",
             "--allow-file-access-from-files"]
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    for flag in flags:
        options.add_argument(flag)
    options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
    service = Service(page_test.CHROMEDRIVER, popen_kw={"start_new_session": True})
    try:
        driver = webdriver.Chrome(service=service, options=options)
    except WebDriverException as e:
        if service.process:
            page_test.kill_group(service.process)
        page_test.skip(f"chromium cannot start: {(e.msg or str(e)).strip().splitlines()[0]}")
    driver.set_page_load_timeout(page_test.WAIT_SECONDS)
    driver.set_script_timeout(page_test.WAIT_SECONDS)
    return driver, service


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

POINT_AT = """
const [card, x, y] = arguments;
const frame = card.querySelector(".frame"), r = frame.getBoundingClientRect();
frame.dispatchEvent(new PointerEvent("pointermove", {clientX: r.left + x, clientY: r.top + y, bubbles: true}));
return card.querySelector(".pointer").textContent;
"""


class Sheet:
    def __init__(self, driver, path):
        self.driver, self.path = driver, path
        self.url = "file://" + path

    def open(self):
        self.driver.get_log("performance")  # what came before is not this page's
        self.driver.get(self.url)
        WebDriverWait(self.driver, page_test.WAIT_SECONDS).until(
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

    def paste(self, card):
        block = card.find_element(By.CSS_SELECTOR, ".paste")
        if not block.is_displayed():
            return None, None
        return (block.find_element(By.TAG_NAME, "p").text,
                block.find_element(By.TAG_NAME, "pre").get_attribute("textContent"))

    def audit(self, axe, state):
        d = self.driver
        if not d.execute_script("return typeof axe !== 'undefined'"):
            d.execute_script(axe)
        violations = d.execute_async_script(RUN_AXE, TAGS)
        check(not violations, f"{state}: {violations}")


def compose_sheet(bin_dir, root, out, *extra):
    run = subprocess.run([os.path.join(bin_dir, "orvane-compose"), "--check", "--sheet", out,
                          "--data", os.path.join(root, "data.ini"), "--root", root, *extra],
                         capture_output=True, text=True, timeout=120)
    check(run.stdout.endswith(f"Saved to: {out}\n"), f"the sheet was not written: {run.stdout!r} {run.stderr!r}")
    with open(out, "rb") as f:
        page = f.read()
    check(not re.search(rb"https?:", page, re.I), "the sheet names an address elsewhere")
    return run


def expect_every_card(sheet, data):
    shown = sheet.cards()
    want = [(u, r) for u, _, r in data.cards()]
    got = [(c["uniform"], c["rank"]) for c in shown]
    check(got == want, f"the sheet shows {got}, not every uniform in every rank {want}")
    return {(c["uniform"], c["rank"]): c for c in shown}


def expect_only_itself(sheet):
    urls = sheet.requests()
    check(sheet.url in urls, f"the request log does not show the page itself: {urls}")
    others = [u for u in urls if u != sheet.url and not u.startswith("data:")]
    check(not others, f"the sheet asked for {others}")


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


def expect_members_picture(sheet, bin_dir, root, work, card_id, uniform, rank, medals):
    out = os.path.join(work, "members.bmp")
    run = subprocess.run([os.path.join(bin_dir, "orvane-compose"), "--id", rank, "--uniform", uniform,
                          "--medals", medals, "--data", os.path.join(root, "data.ini"), "--root", root,
                          "--output", out], capture_output=True, text=True, timeout=30)
    check(run.returncode == 0, f"orvane-compose failed: {run.stderr}")
    with open(out, "rb") as f:
        width, height, rgb = bmp_pixels(f.read())
    # Read back as the members' page test reads its picture.
    sheet.driver.execute_script("document.querySelector(`#${arguments[0]} .frame > img`).id = 'uniform-picture'",
                                card_id)
    got = sheet.driver.execute_async_script(page_test.READ_PICTURE)
    check((got["width"], got["height"]) == (width, height), f"{card_id}: the picture is not {width} x {height}")
    check(base64.b64decode(got["rgb"]) == rgb, f"{card_id}: the picture is not the one members get")


def test_placing(sheet, data, axe):
    """Drags, arrow keys, zoom and Copy on the first card of the sample."""
    d = sheet.driver
    uniform, division, rank = data.cards()[0]
    card = sheet.card(uniform, rank)
    rip = card.find_element(By.CSS_SELECTOR, ".box.rip")
    medal = card.find_element(By.CSS_SELECTOR, ".box.medal")
    left, top = data.rip_box(division, rank)[:2]
    lines = (data.line(division, rank + ".riptop"), data.line(division, rank + ".ripleft"))
    check(sheet.paste(card) == (None, None), "lines to paste before anything moved")

    ActionChains(d).click_and_hold(rip).move_by_offset(7, -3).release().perform()
    note, text = sheet.paste(card)
    check(text == f"{rank}.riptop={top - 3}\n{rank}.ripleft={left + 7}", f"after a drag: {text!r}")
    check(f"[{division}], in place of lines {lines[0]} and {lines[1]}" in note, f"the note says {note!r}")

    rip.send_keys(Keys.ARROW_LEFT, Keys.ARROW_LEFT, Keys.ARROW_DOWN)
    ActionChains(d).key_down(Keys.SHIFT).send_keys(Keys.ARROW_DOWN).key_up(Keys.SHIFT).perform()
    check(sheet.paste(card)[1] == f"{rank}.riptop={top + 8}\n{rank}.ripleft={left + 5}",
          f"after the arrow keys: {sheet.paste(card)[1]!r}")
    check(d.switch_to.active_element == rip, "the rip's box lost the focus")

    medals_left = int(data.value(division, "medals.left")[0])
    medals_top = int(data.value(division, "medals.top")[0])
    ActionChains(d).click_and_hold(medal).move_by_offset(-4, 6).release().perform()
    want = (f"{rank}.riptop={top + 8}\n{rank}.ripleft={left + 5}\n"
            f"medals.left={medals_left - 4}\nmedals.top={medals_top + 6}")
    check(sheet.paste(card)[1] == want, f"after moving both: {sheet.paste(card)[1]!r}")

    d.execute_cdp_cmd("Browser.grantPermissions", {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    card.find_element(By.XPATH, ".//button[text()='Copy the lines']").click()
    copied = d.execute_async_script("navigator.clipboard.readText().then(arguments[0], e => arguments[0]('! ' + e));")
    check(copied == want, f"Copy put {copied!r} on the clipboard")
    sheet.audit(axe, "lines to paste shown")

    card.find_element(By.XPATH, ".//button[text()='Put back']").click()
    check(sheet.paste(card) == (None, None), "Put back left lines to paste")
    check(sheet.cards()[0]["rip"][:2] == [left, top], "Put back did not put the rip's box back")

    # At 2 x every picture pixel is two pixels of the page.
    Select(d.find_element(By.ID, "zoom")).select_by_value("2")
    rip = sheet.card(uniform, rank).find_element(By.CSS_SELECTOR, ".box.rip")
    ActionChains(d).click_and_hold(rip).move_by_offset(8, 4).release().perform()
    check(sheet.paste(card)[1] == f"{rank}.riptop={top + 2}\n{rank}.ripleft={left + 4}",
          f"a drag at 2 x: {sheet.paste(card)[1]!r}")

    # The pointer's place on the picture, in its pixels, at 1 x and at 2 x: a point in the middle
    # of a picture pixel, as the page may lie on fractions of its pixels.
    for scale in (1, 2):
        Select(d.find_element(By.ID, "zoom")).select_by_value(str(scale))
        pointer = d.execute_script(POINT_AT, card, 30 * scale + scale / 2, 20 * scale + scale / 2)
        check(pointer == "x 30, y 20", f"at {scale} x the pointer is told as {pointer!r}")
    Select(d.find_element(By.ID, "zoom")).select_by_value("1")


def make_mistakes(sample, root, bin_dir):
    """The sample with a keeper's mistakes in it, each with the text it must show and where."""
    shutil.copytree(sample, root, ignore=shutil.ignore_patterns("temp"))
    subprocess.run([os.path.join(bin_dir, "orvane-make-photo"), "480", "360",
                    os.path.join(root, "fleet", "uniforms", "lt-big.jpg")], check=True, capture_output=True)
    path = os.path.join(root, "data.ini")
    with open(path, "rb") as f:
        ini = f.read()
    for old, new in ((b"fa.ripleft=236", b"fa.ripleft=430"),
                     (b"sgt.riptop=100", b"sgt.riptop=-10"),
                     (b"lt.uniform=lt.jpg", b"lt.uniform=lt-big.jpg"),
                     (b"capt.uniform=capt.jpg", b"capt.uniform=nosuch.jpg"),
                     (b"cdr.ripleft=236", b"cdr.ripleft=236\ncdr.riptop=120"),
                     (b"wound=wound.jpg", b"wound=Wound.jpg"),
                     (b"lsc=longservice.jpg", b"lsc longservice.jpg"),
                     (b"Marine Field=marines", b"Marine Field=marines\n" + LATIN1_UNIFORM + b"=marines")):
        check(old in ini, f"the sample has no {old!r}")
        ini = ini.replace(old, new, 1)
    marines = ini.index(b"[marines]")
    ini = ini[:marines] + ini[marines:].replace(b"medals.top=90", b"medals.top=280", 1)
    with open(path, "wb") as f:
        f.write(ini)
    data = DataSet(root)
    fa, sgt = data.line("fleet", "fa.ripleft"), data.line("marines", "sgt.riptop")
    top, cdr = data.line("marines", "medals.top"), data.line("fleet", "cdr.riptop")
    garde = LATIN1_UNIFORM.decode("latin-1")
    # (uniform, rank or None for the uniform's heading, "medal:" code, or "" for the data file,
    #  the text beside it)
    where = [
        ("Fleet Dress", "fa", f"[fleet] fa.ripleft: 430 puts the rip wholly right of the uniform, which is 400 wide (line {fa})"),
        ("Fleet Service", "fa", f"[fleet] fa.ripleft: 430 puts the rip wholly right of the uniform, which is 400 wide (line {fa})"),
        ("Marine Field", "sgt", f"[marines] sgt.riptop: -10 puts 10 of the rip's 24 rows above the uniform (line {sgt})"),
        (garde, "sgt", f"[marines] sgt.riptop: -10 puts 10 of the rip's 24 rows above the uniform (line {sgt})"),
        ("Marine Field", "col", "[marines] medals.top: 280 leaves no room for one medal of the tallest "
         f"(medals/mom.jpg, 40 high) on the uniform, which is 300 high (line {top})"),
        ("Fleet Dress", "lt", "[fleet] lt.uniform: picture fleet/uniforms/lt-big.jpg is 480 x 360: the window's "
         f"400 x 300 view cuts off its right 80 columns and its bottom 60 rows (line {data.line('fleet', 'lt.uniform')})"),
        ("Fleet Dress", "lt", "[fleet] lt.uniform: picture fleet/uniforms/lt-big.jpg is 480 x 360, the rest of "
         f"[fleet] 400 x 300 (line {data.line('fleet', 'lt.uniform')})"),
        ("Fleet Dress", "capt", "[fleet] capt.uniform: picture fleet/uniforms/nosuch.jpg is missing or cannot be "
         f"opened (line {data.line('fleet', 'capt.uniform')})"),
        ("Fleet Dress", "cdr", f"[fleet] cdr.riptop: written 2 times with different values (lines {cdr}: 100, "),
        ("medal:", "wound", "[Medals] wound: picture medals/Wound.jpg is missing or cannot be opened; "
         f"medals/wound.jpg differs only in letter case (line {data.line('Medals', 'wound')})"),
        ("", None, "ignored, as it has no \"=\": lsc longservice.jpg"),
        (garde, None, "[UniformTypes] Garde \\xE9t\\xE9 is not UTF-8: the window shows it garbled"),
    ]
    return data, where


def test_mistakes(sheet, data, where, axe):
    cards = expect_every_card(sheet, data)
    expect_only_itself(sheet)
    shown = lambda selector: [e.text for e in sheet.driver.find_elements(By.CSS_SELECTOR, selector)]
    for uniform, rank, text in where:
        if uniform == "medal:":
            found = shown(f'.medal-grid li[data-code="{rank}"] .findings li')
        elif uniform == "":
            found = shown("#data-file .findings li")
        elif rank is None:
            headings = sheet.driver.find_elements(By.CSS_SELECTOR, ".uniform")
            section = next(s for s in headings if s.find_element(By.TAG_NAME, "h2").text.startswith(uniform))
            found = [e.text for e in section.find_elements(By.CSS_SELECTOR, ":scope > .findings li")]
        else:
            found = cards[(uniform, rank)]["findings"]
        check(any(text in f for f in found), f"{uniform or 'the data file'} {rank or ''}: {text!r} is not "
              f"beside its picture, which shows {found}")
    capt = cards[("Fleet Dress", "capt")]
    check(capt["stopped"] == "Members get a failure box: Cannot open file fleet/uniforms/nosuch.jpg.",
          f"the rank whose uniform is missing shows {capt['stopped']!r}")
    check(cards[("Fleet Dress", "lt")]["view"], "the window's view is not marked on the larger uniform")
    check(not cards[("Fleet Dress", "ens")]["view"], "the window's view is marked on a uniform it shows whole")

    # A rip wholly off the picture is shown at its edge, and moves from there.
    fa = cards[("Fleet Dress", "fa")]
    check(fa["ripOff"] and fa["rip"][0] == 400 - 64, f"the rip off the picture is shown at {fa['rip']}")
    card = sheet.card("Fleet Dress", "fa")
    card.find_element(By.CSS_SELECTOR, ".box.rip").send_keys(Keys.ARROW_LEFT)
    check(sheet.paste(card)[1] == "fa.riptop=100\nfa.ripleft=335", f"moved back: {sheet.paste(card)[1]!r}")
    sheet.audit(axe, "the data file of mistakes")


def run(bin_dir, sample, axe, work):
    driver, service = start_browser(os.path.join(work, "profile"))
    try:
        out = os.path.join(work, "sample.html")
        check(compose_sheet(bin_dir, sample, out).returncode == 0, "the sample has problems")
        data = DataSet(sample)
        sheet = Sheet(driver, out)
        sheet.open()
        expect_only_itself(sheet)
        cards = expect_every_card(sheet, data)
        expect_boxes(cards, data)
        first = cards[data.cards()[0][0], data.cards()[0][2]]
        medals = "".join(f"[{m}]" for m in data.medals()[:3])
        expect_members_picture(sheet, bin_dir, sample, work, first["id"], first["uniform"], first["rank"], medals)
        for scheme in ("light", "dark"):
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                   {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
            sheet.audit(axe, f"the sample, {scheme}")
        driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})
        test_placing(sheet, data, axe)

        # The medals the keeper names, each as often as its count says.
        compose_sheet(bin_dir, sample, out, "--medals", "[lsc]x4", "--show-all")
        sheet.open()
        lsc = jpeg_size(os.path.join(sample, "medals", "longservice.jpg"))
        area = driver.execute_script("const r = document.querySelector('.area').getBoundingClientRect();"
                                     "return [r.width, r.height];")
        check(area == [3 * lsc[0], 2 * lsc[1]], f"four medals in rows of three take {area}")

        mistakes = os.path.join(work, "mistakes")
        data, where = make_mistakes(sample, mistakes, bin_dir)
        out = os.path.join(work, "mistakes.html")
        check(compose_sheet(bin_dir, mistakes, out).returncode == 1, "the mistakes were not problems")
        sheet = Sheet(driver, out)
        sheet.open()
        test_mistakes(sheet, data, where, axe)
    finally:
        page_test.close_browser(driver, service)


def main_of(run, usage, prefix, passed):
    """The main of a test of the sheet in chromium: run(bin_dir, sample, axe, work) in a scratch
    folder of `prefix`, under the watchdog; `passed` said when it passes."""
    if len(sys.argv) not in (3, 4):
        print(usage)
        return 64
    bin_dir, sample = (os.path.abspath(a) for a in sys.argv[1:3])
    axe_path = sys.argv[3] if len(sys.argv) == 4 else AXE
    if not os.path.isfile(axe_path):
        page_test.skip(f"axe-core is not at {axe_path} (scripts/install-deps.sh installs it)")
    with open(axe_path) as f:
        axe = f.read()
    signal.signal(signal.SIGALRM, page_test.on_watchdog)
    signal.alarm(page_test.WHOLE_RUN_SECONDS)
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        run(bin_dir, sample, axe, work)
        print(passed)
        return 0
    except (WebDriverException, Failure, TimeoutError) as e:
        print(f"FAIL: {page_test.failure_text(e)}")
        return 1
    finally:
        signal.alarm(0)
        shutil.rmtree(work, ignore_errors=True)


def main():
    return main_of(run, __doc__, "orvane-sheet-test-",
                   "contact sheet test passed: the sample and a data file of mistakes, from disk")


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/python3
"""The keeper's contact sheet served live by orvane-serve --keeper, in a real browser (Debian's
chromium, headless, through chromium-driver and Selenium): after an edit of data.ini and after one
of a picture, the open page draws itself anew by itself, with the new values and sizes, at the same
scroll position and with the keyboard on the same box; it asks for nothing but its own page and
its data, and axe-core finds no violation of WCAG 2.2 A and AA in it. Served with --keeper-writes, a
box moved with the keyboard is applied: the lines are shown first, written into data.ini once
confirmed, and the last apply is undone, the file byte for byte as before.

Usage: keeper_page_test.py BIN_DIR SAMPLE_DIR [AXE_JS]
BIN_DIR holds orvane-serve and orvane-make-photo.
Exit codes: 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver, Selenium or axe-core).
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import contact_sheet as sheets  # noqa: E402  (skips by itself without chromium or Selenium)
from browser import WAIT_SECONDS, close_browser  # noqa: E402
from contact_sheet import DataSet, Sheet  # noqa: E402
from failure import check  # noqa: E402
from pictures import jpeg_size  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402
from server import Server  # noqa: E402

FOCUSED = """
const box = document.activeElement, card = box.closest(".card");
return card ? [card.dataset.uniform, card.dataset.rank, box.dataset.kind] : null;
"""


class LiveSheet(Sheet):
    def __init__(self, driver, url):
        super().__init__(driver, "")
        self.url = url

    def version(self):
        return self.driver.execute_script("return document.body.dataset.version")

    def expected_rip(self, uniform, rank, root):
        """Whether the rip's box shows where the data file places it now."""
        data = DataSet(root)
        division = data.value("UniformTypes", uniform)[0]
        shown = {(c["uniform"], c["rank"]): c for c in self.cards()}
        return shown[(uniform, rank)]["rip"] == data.rip_box(division, rank)

    def scrolled(self):
        return self.driver.execute_script("return [window.scrollX, window.scrollY]")

    def after(self, edit, what):
        """The seconds from `edit` until the page shows another version."""
        before = self.version()
        time.sleep(0.05)  # a save the file system's time stamps tell apart from the last
        start = time.monotonic()
        edit()
        # Asked often, so that the time printed is the page's, not the wait's.
        WebDriverWait(self.driver, WAIT_SECONDS, poll_frequency=0.02).until(
            lambda d: self.version() != before, f"the page did not draw itself anew after {what}")
        return time.monotonic() - start


def replace_in(path, old, new):
    with open(path, "rb") as f:
        text = f.read()
    check(old in text, f"{path} has no {old!r}")
    with open(path, "wb") as f:
        f.write(text.replace(old, new, 1))


DIFF = """
return [...document.querySelectorAll("#apply-dialog tbody tr")].map(
  r => [...r.cells].map(c => c.textContent));
"""


def apply_and_undo(driver, sample, axe, work):
    """A box moved with the keyboard, applied after its lines are shown, and the apply undone."""
    root = os.path.join(work, "writes")
    shutil.copytree(sample, root, ignore=shutil.ignore_patterns("temp"))
    data_file = os.path.join(root, "data.ini")
    # As a keeper's editor may leave it: a byte-order mark, CRLF, comments.
    with open(data_file, "rb") as f:
        before = b"\xef\xbb\xbf; kept by the club\r\n" + f.read().replace(b"\n", b"\r\n")
    with open(data_file, "wb") as f:
        f.write(before)
    server = Server(data_file, root, "--keeper", "--keeper-writes")
    try:
        sheet = LiveSheet(driver, f"http://127.0.0.1:{server.port}/keeper")
        sheet.open()
        find = lambda id: driver.find_element("id", id)  # noqa: E731
        wait = lambda test, what: WebDriverWait(driver, WAIT_SECONDS).until(lambda d: test(), what)  # noqa: E731
        check(not find("apply-open").is_enabled(), "Apply is enabled with nothing moved")
        top = int(DataSet(root).value("fleet", "fa.riptop")[0])
        box = sheet.card("Fleet Dress", "fa").find_element("css selector", ".box.rip")
        box.send_keys(Keys.ARROW_UP, Keys.ARROW_UP, Keys.ARROW_UP)
        wait(lambda: find("apply-open").is_enabled(), "Apply is not enabled after a move")
        copy = find("keeper-apply").find_element("css selector", "pre").get_attribute("textContent")
        check(f"fa.riptop={top - 3}" in copy.split("\n"), f"the moved lines to copy are {copy!r}")

        shown = sheet.version()
        find("apply-open").click()
        wait(lambda: find("apply-dialog").get_attribute("open") is not None, "the lines were not shown")
        line = before.split(b"\r\n").index(b"fa.riptop=%d" % top) + 1
        rows = driver.execute_script(DIFF)
        check(rows == [["[fleet]", str(line), str(line), f"fa.riptop={top}", f"fa.riptop={top - 3}", ""]],
              f"the dialog shows {rows}")
        focused = driver.execute_script("return document.activeElement.id")
        check(focused == "apply-write", f"the keyboard is on {focused!r}, not in the dialog")
        with open(data_file, "rb") as f:
            check(f.read() == before, "data.ini was written before the keeper confirmed")
        sheet.audit(axe, "the lines to write, shown")

        find("apply-write").click()
        wait(lambda: "Written to" in find("apply-result").text, "the result of the write is not shown")
        with open(data_file, "rb") as f:
            written = f.read()
        want = before.replace(b"\nfa.riptop=%d\r\n" % top, b"\nfa.riptop=%d\r\n" % (top - 3), 1)
        check(written == want, "data.ini is not the one it was with the one line changed")
        check(driver.execute_script("return document.activeElement.id") == "apply-result",
              "the keyboard did not go to the result")
        # The sheet follows what was written: drawn anew, the box is where the file now puts it.
        wait(lambda: sheet.version() != shown and sheet.expected_rip("Fleet Dress", "fa", root),
             "the sheet did not draw the written value")

        find("apply-undo").click()
        wait(lambda: "undone" in find("apply-result").text, "the undo's result is not shown")
        with open(data_file, "rb") as f:
            check(f.read() == before, "the undo did not put data.ini back byte for byte")
        wait(lambda: sheet.version() == shown and sheet.expected_rip("Fleet Dress", "fa", root),
             "the sheet did not draw the undone value")

        # A save from elsewhere while the lines are shown: the dialog closes, and nothing is written.
        box = sheet.card("Fleet Dress", "fa").find_element("css selector", ".box.rip")
        box.send_keys(Keys.ARROW_UP)
        wait(lambda: find("apply-open").is_enabled(), "Apply is not enabled after a move")
        find("apply-open").click()
        wait(lambda: find("apply-dialog").get_attribute("open") is not None, "the lines were not shown")
        saved = before + b"; saved in an editor\r\n"
        with open(data_file, "wb") as f:
            f.write(saved)
        wait(lambda: find("apply-dialog").get_attribute("open") is None,
             "the dialog stayed open on a sheet drawn anew")
        check("were not written" in find("apply-result").text, "the closed dialog is not explained")
        # Boxes moved and not applied, gone with a save: the page says so.
        box = sheet.card("Fleet Dress", "fa").find_element("css selector", ".box.rip")
        box.send_keys(Keys.ARROW_UP)
        wait(lambda: find("apply-open").is_enabled(), "Apply is not enabled after a move")
        with open(data_file, "wb") as f:
            f.write(before)
        wait(lambda: "went back" in find("apply-result").text, "the moves lost are not told")
        with open(data_file, "rb") as f:
            check(f.read() == before, "data.ini was written by the page")
    finally:
        server.stop()


def run(bin_dir, sample, axe, work):
    root = os.path.join(work, "club")
    shutil.copytree(sample, root, ignore=shutil.ignore_patterns("temp"))
    data_file = os.path.join(root, "data.ini")
    server = Server(data_file, root, "--keeper")
    driver, service = sheets.start_browser(os.path.join(work, "profile"))
    try:
        base = f"http://127.0.0.1:{server.port}"
        sheet = LiveSheet(driver, base + "/keeper")
        sheet.open()
        status, headers, _ = server.get("/keeper.json")
        check(headers["ETag"] == f'"{sheet.version()}"', f"the page shows {sheet.version()}, not {headers['ETag']}")
        data = DataSet(root)
        cards = sheets.expect_every_card(sheet, data)
        sheets.expect_boxes(cards, data)

        # The keeper is further down, on a box of a card of the second uniform.
        uniform, rank = "Fleet Service", "fa"
        driver.execute_script("arguments[0].focus()", sheet.card(uniform, rank).find_element(
            "css selector", ".box.rip"))
        driver.execute_script("window.scrollTo(0, document.getElementById('uniform-1').offsetTop + 40)")
        scrolled = sheet.scrolled()
        check(scrolled[1] > 0, "the page is not long enough to scroll")

        # The data file: the rip moves where the new value puts it.
        top = int(data.value("fleet", "fa.riptop")[0])
        seconds = {"data.ini": sheet.after(
            lambda: replace_in(data_file, b"fa.riptop=%d\n" % top, b"fa.riptop=%d\n" % (top - 9)), "data.ini")}
        data = DataSet(root)
        cards = sheets.expect_every_card(sheet, data)
        sheets.expect_boxes(cards, data)
        rip = cards[(uniform, rank)]["rip"]
        check(rip[1] == top - 9, f"the rip's box is at {rip} after fa.riptop={top - 9}")
        check(sheet.scrolled() == scrolled, f"scrolled to {sheet.scrolled()}, not kept at {scrolled}")
        check(driver.execute_script(FOCUSED) == [uniform, rank, "rip"],
              f"the keyboard is on {driver.execute_script(FOCUSED)}")
        told = driver.find_element("id", "status").get_attribute("textContent")
        check("drawn anew" in told, f"the status says {told!r}")

        # A picture: the rip made anew, wider.
        rip_file = os.path.join(root, "fleet", "rips", data.value("fleet", "fa.rip")[0])
        width, height = jpeg_size(rip_file)
        seconds["a picture"] = sheet.after(lambda: subprocess.run(
            [os.path.join(bin_dir, "orvane-make-photo"), str(width + 6), str(height), rip_file],
            check=True, capture_output=True, timeout=60), "a picture")
        cards = sheets.expect_every_card(sheet, data)
        sheets.expect_boxes(cards, data)
        rip = cards[(uniform, rank)]["rip"]
        check(rip[2] == width + 6, f"the rip's box is {rip} after its picture became {width + 6} wide")
        check(sheet.scrolled() == scrolled, f"scrolled to {sheet.scrolled()}, not kept at {scrolled}")

        # The medals the keeper types, drawn on every rank by the server.
        field = driver.find_element("id", "medal-list")
        check(field.get_attribute("value") == "".join(f"[{m}]" for m in data.medals()[:3]),
              f"the field shows {field.get_attribute('value')!r}")
        lsc = jpeg_size(os.path.join(root, "medals", data.value("Medals", "lsc")[0]))
        field.clear()
        field.send_keys("[lsc]x4", Keys.ENTER)
        WebDriverWait(driver, WAIT_SECONDS).until(
            lambda d: "[lsc]x4" in d.find_element("id", "about").text, "the page did not show the medals typed")
        medal = sheet.cards()[0]["medal"]
        check(medal[2:] == list(lsc), f"the first medal's box is {medal} with the medals [lsc]x4")

        # Nothing changed: the page stays as it is, and asks only its own server for its data.
        version = sheet.version()
        time.sleep(1.5)
        check(sheet.version() == version, "the page was drawn anew with nothing changed")
        asked = {url for url in sheet.requests() if not url.startswith("data:image/png;base64,")}
        check(asked <= {base + "/keeper", base + "/keeper.json", base + "/keeper.json?medals=%5Blsc%5Dx4"}
              and base + "/keeper.json" in asked,
              f"the page asked for {sorted(asked)}")
        for scheme in ("light", "dark"):
            driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                   {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
            sheet.audit(axe, f"the live sheet after the edits, {scheme}")
        print("drawn anew after " + ", ".join(f"{what}: {s:.2f} s" for what, s in seconds.items()))
        apply_and_undo(driver, sample, axe, work)
    finally:
        close_browser(driver, service)
        server.stop()


if __name__ == "__main__":
    sys.exit(sheets.main_of(run, __doc__, "orvane-keeper-page-test-",
                            "keeper page test passed: the live sheet follows data.ini and a picture"))

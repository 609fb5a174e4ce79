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
import os
import re
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import browser  # noqa: E402  (skips by itself without chromium or Selenium)
from contact_sheet import DataSet, Sheet, expect_boxes, expect_every_card, main_of, start_browser  # noqa: E402
from failure import check  # noqa: E402
from pictures import bmp_pixels, jpeg_size  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

LATIN1_UNIFORM = b"Garde \xe9t\xe9"

POINT_AT = """
const [card, x, y] = arguments;
const frame = card.querySelector(".frame"), r = frame.getBoundingClientRect();
frame.dispatchEvent(new PointerEvent("pointermove", {clientX: r.left + x, clientY: r.top + y, bubbles: true}));
return card.querySelector(".pointer").textContent;
"""


def compose_sheet(bin_dir, root, out, *extra):
    run = subprocess.run([os.path.join(bin_dir, "orvane-compose"), "--check", "--sheet", out,
                          "--data", os.path.join(root, "data.ini"), "--root", root, *extra],
                         capture_output=True, text=True, timeout=120)
    check(run.stdout.endswith(f"Saved to: {out}\n"), f"the sheet was not written: {run.stdout!r} {run.stderr!r}")
    with open(out, "rb") as f:
        page = f.read()
    check(not re.search(rb"https?:", page, re.I), "the sheet names an address elsewhere")
    return run


def expect_only_itself(sheet):
    urls = sheet.requests()
    check(sheet.url in urls, f"the request log does not show the page itself: {urls}")
    others = [u for u in urls if u != sheet.url and not u.startswith("data:")]
    check(not others, f"the sheet asked for {others}")


def expect_members_picture(sheet, bin_dir, root, work, card_id, uniform, rank, medals):
    out = os.path.join(work, "members.bmp")
    run = subprocess.run([os.path.join(bin_dir, "orvane-compose"), "--id", rank, "--uniform", uniform,
                          "--medals", medals, "--data", os.path.join(root, "data.ini"), "--root", root,
                          "--output", out], capture_output=True, text=True, timeout=30)
    check(run.returncode == 0, f"orvane-compose failed: {run.stderr}")
    with open(out, "rb") as f:
        width, height, rows = bmp_pixels(f.read())
    # Read back as the members' page test reads its picture.
    sheet.driver.execute_script("document.querySelector(`#${arguments[0]} .frame > img`).id = 'uniform-picture'",
                                card_id)
    got = sheet.driver.execute_async_script(browser.READ_PICTURE)
    check((got["width"], got["height"]) == (width, height), f"{card_id}: the picture is not {width} x {height}")
    check(base64.b64decode(got["rgb"]) == b"".join(rows), f"{card_id}: the picture is not the one members get")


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
        browser.close_browser(driver, service)


def main():
    return main_of(run, __doc__, "orvane-sheet-test-",
                   "contact sheet test passed: the sample and a data file of mistakes, from disk")


if __name__ == "__main__":
    sys.exit(main())

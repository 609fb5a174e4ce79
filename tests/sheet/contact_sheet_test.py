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

# A mouse's place is a whole pixel of the page, and the browser paints the picture from the nearest
# whole pixel to its place: the picture is moved to a fraction of a pixel that rounds down, and the
# pointer put on the first page pixel that shows picture pixel (x, y).
POINT_AT_WHOLE = """
const [card, x, y, scale] = arguments;
const frame = card.querySelector(".frame");
const top = frame.getBoundingClientRect().top;
card.style.marginTop = `${(1.3 - (top - Math.floor(top))) % 1}px`;
const r = frame.getBoundingClientRect();
const at = {clientX: Math.round(r.left) + x * scale, clientY: Math.round(r.top) + y * scale, bubbles: true};
frame.dispatchEvent(new PointerEvent("pointermove", at));
card.style.marginTop = "";
return [card.querySelector(".pointer").textContent, r.top];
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


def expect_each_key_once(sheet):
    """Every key that the page offers to paste, in one place only."""
    offered = sheet.driver.execute_script(
        "return [...document.querySelectorAll('.paste:not([hidden])')].map(b => "
        "[b.querySelector('p').textContent.match(/\\[([^\\]]*)\\]/)[1], b.querySelector('pre').textContent])")
    keys = [(section.lower(), line.split("=")[0].lower()) for section, text in offered for line in text.split("\n")]
    check(len(keys) == len(set(keys)), f"a key is offered more than once: {offered}")
    return offered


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
    # The rip's lines and the medals' are offered apart, each key once: pasting both writes none twice.
    want = f"{rank}.riptop={top + 8}\n{rank}.ripleft={left + 5}"
    want_medals = f"medals.left={medals_left - 4}\nmedals.top={medals_top + 6}"
    check(sheet.paste(card)[1] == want, f"the rip's lines after moving both: {sheet.paste(card)[1]!r}")
    check(sheet.paste(card, "medal")[1] == want_medals,
          f"the medals' lines after moving both: {sheet.paste(card, 'medal')[1]!r}")
    expect_each_key_once(sheet)

    d.execute_cdp_cmd("Browser.grantPermissions", {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    block = card.find_element(By.CSS_SELECTOR, ".paste.rip-lines")
    block.find_element(By.XPATH, ".//button[text()='Copy the lines']").click()
    copied = d.execute_async_script("navigator.clipboard.readText().then(arguments[0], e => arguments[0]('! ' + e));")
    check(copied == want, f"Copy put {copied!r} on the clipboard")
    # Told beside the button, where the keeper looks, as well as to a screen reader.
    told = block.find_element(By.CSS_SELECTOR, ".copied")
    check(told.is_displayed() and told.text == "Copied", f"beside the button: {told.text!r}")
    check("Copied: " in d.find_element(By.ID, "status").get_attribute("textContent"), "the live region was not told")
    sheet.audit(axe, "lines to paste shown")

    for block in card.find_elements(By.CSS_SELECTOR, ".paste"):
        block.find_element(By.XPATH, ".//button[text()='Put back']").click()
    check(sheet.paste(card) == (None, None), "Put back left lines to paste")
    check(sheet.paste(card, "medal") == (None, None), "Put back left the medals' lines to paste")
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
        pointer, top = d.execute_script(POINT_AT_WHOLE, card, 30, 20, scale)
        check(pointer == "x 30, y 20", f"at {scale} x, the picture at {top}, a mouse's whole pixel is told as {pointer!r}")
    Select(d.find_element(By.ID, "zoom")).select_by_value("1")


# The pixels an image shows, drawn at its own size, and the rectangle of the composed picture.
IMAGE_PIXELS = """
const [img, rect] = arguments;
const canvas = document.createElement("canvas");
const [x, y, w, h] = rect || [0, 0, img.naturalWidth, img.naturalHeight];
canvas.width = w;
canvas.height = h;
const g = canvas.getContext("2d");
g.drawImage(img, x, y, w, h, 0, 0, w, h);
return Array.from(g.getImageData(0, 0, w, h).data).join(",");
"""

RECT = "const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.width, r.height];"


def test_rip_while_moving(sheet, data):
    """A moved rip's box shows the rip's own picture, not what lay at its old place."""
    d = sheet.driver
    uniform, division, rank = data.cards()[0]
    card = sheet.card(uniform, rank)
    rip = card.find_element(By.CSS_SELECTOR, ".box.rip")
    box = data.rip_box(division, rank)
    ActionChains(d).click_and_hold(rip).move_by_offset(-60, 25).release().perform()
    ghost = rip.find_element(By.TAG_NAME, "img")
    natural = d.execute_script("return [arguments[0].naturalWidth, arguments[0].naturalHeight]", ghost)
    check(natural == box[2:], f"the moved rip's box shows a picture of {natural}, not the rip's {box[2:]}")
    composed = card.find_element(By.CSS_SELECTOR, ".frame > img")
    check(d.execute_script(IMAGE_PIXELS, ghost) == d.execute_script(IMAGE_PIXELS, composed, box),
          "the moved rip's box does not show the rip")
    check(d.execute_script(RECT, ghost) == d.execute_script(RECT, rip), "the rip's picture does not fill its box")
    card.find_element(By.XPATH, ".//button[text()='Put back']").click()


def test_off_the_picture(sheet, data):
    """Lines that put a box off the picture come with the checker's problem beside them."""
    uniform, division, rank = data.cards()[0]
    card = sheet.card(uniform, rank)
    top, rip_height = data.rip_box(division, rank)[1], data.rip_box(division, rank)[3]
    rip = card.find_element(By.CSS_SELECTOR, ".box.rip")
    ActionChains(sheet.driver).click_and_hold(rip).move_by_offset(0, -(top + rip_height + 20)).release().perform()
    value = int(sheet.paste(card)[1].split("\n")[0].split("=")[1])
    check(value == -rip_height - 20, f"the rip was not dragged off the picture: {value}")
    warnings = [w.text for w in card.find_elements(By.CSS_SELECTOR, ".paste.rip-lines .findings li")]
    want = f"Problem: [{division}] {rank}.riptop: {value} puts the rip wholly above the uniform"
    check(warnings == [want], f"beside the lines: {warnings}, not {want!r}")
    # Back onto its edge, from where it is shown: cut there.
    rip.send_keys(*[Keys.ARROW_UP] * 4)
    warnings = [w.text for w in card.find_elements(By.CSS_SELECTOR, ".paste.rip-lines .findings li")]
    want = f"Problem: [{division}] {rank}.riptop: -4 puts 4 of the rip's {rip_height} rows above the uniform"
    check(warnings == [want], f"cut at the edge: {warnings}, not {want!r}")
    card.find_element(By.XPATH, ".//button[text()='Put back']").click()
    check(not card.find_elements(By.CSS_SELECTOR, ".paste.rip-lines .findings li:not([hidden])")
          or not card.find_element(By.CSS_SELECTOR, ".paste.rip-lines").is_displayed(), "warnings left after Put back")


def test_labels_of_one_card(sheet, data, axe):
    """Each card's keys and values can be hidden alone, beside the switch for all of them."""
    d = sheet.driver
    (u1, _, r1), (u2, _, r2) = data.cards()[:2]
    first, second = sheet.card(u1, r1), sheet.card(u2, r2)
    toggle = first.find_element(By.CSS_SELECTOR, "input.card-labels")
    label = first.find_element(By.CSS_SELECTOR, f'label[for="{toggle.get_attribute("id")}"]')
    check(label.text == "Keys and values on this picture", f"the card's switch is named {label.text!r}")
    label.click()
    check(not any(t.is_displayed() for t in first.find_elements(By.CSS_SELECTOR, ".tag")), "the card's tags still show")
    check(all(t.is_displayed() for t in second.find_elements(By.CSS_SELECTOR, ".tag")), "another card's tags went too")
    sheet.audit(axe, "one card's labels hidden")
    toggle.send_keys(Keys.SPACE)
    check(all(t.is_displayed() for t in first.find_elements(By.CSS_SELECTOR, ".tag")), "the card's tags did not come back")


def test_many_at_once(sheet, data, axe):
    """The medals of a division section move on every rank of it; selected boxes move together."""
    d = sheet.driver
    uniform, division, rank = data.cards()[1]
    ours = [(u, r) for u, dv, r in data.cards() if dv == division]
    check(len({u for u, _ in ours}) > 1, "the sample has no division of two uniforms")
    left = int(data.value(division, "medals.left")[0])
    top = int(data.value(division, "medals.top")[0])
    card = sheet.card(uniform, rank)
    ActionChains(d).click_and_hold(card.find_element(By.CSS_SELECTOR, ".box.medal")).move_by_offset(5, -2).release().perform()
    cards = {(c["uniform"], c["rank"]): c for c in sheet.cards()}
    for u, r in ours:
        check(cards[(u, r)]["medal"][:2] == [left + 5, top - 2], f"{u} {r}: the medals are at {cards[(u, r)]['medal']}")
    others = [(u, r) for u, dv, r in data.cards() if dv != division]
    for u, r in others:
        check(cards[(u, r)]["medal"][:2] == [int(data.value(dv, "medals.left")[0]) for dv in [data.value("UniformTypes", u)[0]]] +
              [int(data.value(data.value("UniformTypes", u)[0], "medals.top")[0])], f"{u} {r}: another section's medals moved")
    offered = expect_each_key_once(sheet)
    check(offered == [[division, f"medals.left={left + 5}\nmedals.top={top - 2}"]], f"offered: {offered}")
    # The same rip on the other uniform of the section is the same keys: it moves along.
    other = next(u for u, r in ours if u != uniform and r == rank)
    ActionChains(d).click_and_hold(card.find_element(By.CSS_SELECTOR, ".box.rip")).move_by_offset(3, 3).release().perform()
    ActionChains(d).click_and_hold(sheet.card(other, rank).find_element(By.CSS_SELECTOR, ".box.rip")).move_by_offset(1, 0).release().perform()
    expect_each_key_once(sheet)
    rip_left, rip_top = data.rip_box(division, rank)[:2]
    check(sheet.paste(sheet.card(other, rank))[1] == f"{rank}.riptop={rip_top + 3}\n{rank}.ripleft={rip_left + 4}",
          f"the rip moved on both: {sheet.paste(sheet.card(other, rank))[1]!r}")
    for block in d.find_elements(By.CSS_SELECTOR, ".paste:not([hidden])"):
        block.find_element(By.XPATH, ".//button[text()='Put back']").click()
    check(not expect_each_key_once(sheet), "lines left after Put back")

    # Shift-click two boxes, then move them by the arrow keys as one.
    (u1, d1, r1), (u2, d2, r2) = data.cards()[:2]
    a = sheet.card(u1, r1).find_element(By.CSS_SELECTOR, ".box.rip")
    b = sheet.card(u2, r2).find_element(By.CSS_SELECTOR, ".box.rip")
    ActionChains(d).key_down(Keys.SHIFT).click(a).click(b).key_up(Keys.SHIFT).perform()
    check([a.get_attribute("aria-pressed"), b.get_attribute("aria-pressed")] == ["true", "true"], "not both selected")
    b.send_keys(Keys.ARROW_RIGHT, Keys.ARROW_RIGHT)
    for u, dv, r in ((u1, d1, r1), (u2, d2, r2)):
        x, y = data.rip_box(dv, r)[:2]
        got = sheet.paste(sheet.card(u, r))[1]
        check(got == f"{r}.riptop={y}\n{r}.ripleft={x + 2}", f"{u} {r} after moving the selection: {got!r}")
    ActionChains(d).click_and_hold(a).move_by_offset(0, 4).release().perform()
    got = sheet.paste(sheet.card(u2, r2))[1]
    check(got.startswith(f"{r2}.riptop={data.rip_box(d2, r2)[1] + 4}\n"), f"a drag of the selection: {got!r}")
    sheet.audit(axe, "two boxes selected")
    b.send_keys(Keys.ESCAPE)
    check(a.get_attribute("aria-pressed") == "false", "Escape did not clear the selection")
    for block in d.find_elements(By.CSS_SELECTOR, ".paste:not([hidden])"):
        block.find_element(By.XPATH, ".//button[text()='Put back']").click()

    # Every rank of a uniform by its button, and the keyboard.
    section = d.find_element(By.CSS_SELECTOR, "#uniform-0")
    section.find_element(By.XPATH, ".//button[text()='Select all ranks of this uniform']").click()
    d.switch_to.active_element.send_keys(Keys.ARROW_DOWN)
    first_uniform = [(u, dv, r) for u, dv, r in data.cards() if u == data.cards()[0][0]]
    for u, dv, r in first_uniform:
        c = sheet.card(u, r)
        if not c.find_elements(By.CSS_SELECTOR, ".box.rip"):
            continue
        y = data.rip_box(dv, r)[1]
        check(sheet.paste(c)[1].startswith(f"{r}.riptop={y + 1}\n"), f"{u} {r}: {sheet.paste(c)[1]!r}")
    expect_each_key_once(sheet)
    d.find_element(By.ID, "clear-selection").click()
    for block in d.find_elements(By.CSS_SELECTOR, ".paste:not([hidden])"):
        block.find_element(By.XPATH, ".//button[text()='Put back']").click()


# The picture pixel in the middle of a card's loupe, read from what it shows there, and the same
# pixel of the card's picture.
LOUPE_MIDDLE = """
const card = arguments[0], loupe = card.querySelector(".loupe"), spot = loupe.querySelector(".spot");
const img = loupe.querySelector("img"), l = loupe.getBoundingClientRect(), i = img.getBoundingClientRect();
const s = spot.getBoundingClientRect(), zoom = i.width / img.naturalWidth;
const x = Math.floor((s.left + s.width / 2 - i.left) / zoom), y = Math.floor((s.top + s.height / 2 - i.top) / zoom);
return {x, y, zoom, shown: l.width > 0 && getComputedStyle(loupe).display !== "none"};
"""


def test_loupe(sheet, data, axe):
    """The loupe shows, enlarged, the picture pixel under the pointer, or at the corner of the box moved
    by the arrow keys."""
    d = sheet.driver
    uniform, division, rank = data.cards()[0]
    card = sheet.card(uniform, rank)
    check(not d.execute_script(LOUPE_MIDDLE, card)["shown"], "the loupe shows before it is asked for")
    d.find_element(By.CSS_SELECTOR, 'label[for="loupe"]').click()
    d.execute_script(POINT_AT, card, 30.5, 20.5)
    seen = d.execute_script(LOUPE_MIDDLE, card)
    check(seen["shown"] and seen["zoom"] >= 2, f"the loupe is {seen}")
    check((seen["x"], seen["y"]) == (30, 20), f"the loupe is on {seen}, not the pointer's pixel 30, 20")
    left, top = data.rip_box(division, rank)[:2]
    card.find_element(By.CSS_SELECTOR, ".box.rip").send_keys(Keys.ARROW_RIGHT)
    seen = d.execute_script(LOUPE_MIDDLE, card)
    check((seen["x"], seen["y"]) == (left + 1, top), f"after an arrow key the loupe is on {seen}")
    sheet.audit(axe, "the loupe shown")
    card.find_element(By.XPATH, ".//button[text()='Put back']").click()
    d.find_element(By.ID, "loupe").click()


# A click on picture pixel (x, y) of a card, in the middle of the pixel, given to what lies there
# on the page, as a pointer's would be.
CLICK_AT = """
const [card, x, y] = arguments;
const img = card.querySelector(".frame > img");
img.scrollIntoView({block: "center"});
const r = img.getBoundingClientRect(), scale = r.width / img.naturalWidth;
const at = {clientX: r.left + (x + 0.5) * scale, clientY: r.top + (y + 0.5) * scale, bubbles: true};
const target = document.elementFromPoint(at.clientX, at.clientY);
target.dispatchEvent(new PointerEvent("pointermove", at));
target.dispatchEvent(new PointerEvent("click", at));  // as Chrome makes it: its place not rounded
return target.className || target.tagName;
"""

# (box, its pixel put on the point, how the point is given, the point, zoom). "keys" moves the
# crosshair from where it starts, past the edge where the point is on it; "pointer" is a real
# move and click of the mouse.
PLACINGS = [
    ("rip", "corner", "click", (120, 80), 1),
    ("rip", "centre", "click", (150, 90), 1),
    ("rip", "centre", "keys", (240, 121), 1),
    ("medal", "corner", "keys", (40, 63), 1),
    ("medal", "centre", "click", (71, 140), 2),
    ("medal", "centre", "pointer", (200, 150), 1),
    ("rip", "centre", "click", (399, 299), 1),  # the last pixel: the rip goes partly off the picture
    ("rip", "corner", "keys", (0, 299), 1),
    ("medal", "corner", "keys", (0, 0), 1),
    ("medal", "centre", "click", (0, 299), 2),
]


def centre_of(size):
    """The pixel the sheet calls a box's centre: the left or upper of the two middle ones of an even side."""
    return [(size[0] - 1) // 2, (size[1] - 1) // 2]


def crosshair_at(card):
    said = card.find_element(By.CSS_SELECTOR, ".placing-note").text
    found = re.search(r"The crosshair is on x (\d+), y (\d+)\.", said)
    check(found, f"the placing note does not say where the crosshair is: {said!r}")
    return int(found.group(1)), int(found.group(2))


def start_placing(sheet, card, kind, how):
    """Chooses the box's pixel and presses "at a point…"; the note that says so is shown."""
    Select(card.find_element(By.CSS_SELECTOR, f".point-of[id$='-{kind}-point']")).select_by_value(how)
    button = card.find_element(By.CSS_SELECTOR, f'.place-at[data-kind="{kind}"]')
    check(button.accessible_name == f"Place {'the rip' if kind == 'rip' else 'the first medal'} at a point…",
          f"the button is named {button.accessible_name!r}")
    button.click()
    check(button.get_attribute("aria-pressed") == "true", "the button does not say that it is placing")
    note = card.find_element(By.CSS_SELECTOR, ".placing-note")
    word = "centre" if how == "centre" else "top-left corner"
    check(note.is_displayed() and f"'s {word}: click the point" in note.text, f"the note says {note.text!r}")
    return button


def press_to(sheet, card, point):
    """The arrow keys from the crosshair to the point, ten at a time with Shift, then Enter."""
    d = sheet.driver
    start = crosshair_at(card)
    keys = []
    for delta, less, more, edge in ((point[0] - start[0], Keys.ARROW_LEFT, Keys.ARROW_RIGHT, point[0] == 0),
                                    (point[1] - start[1], Keys.ARROW_UP, Keys.ARROW_DOWN, point[1] == 0)):
        key = less if delta < 0 else more
        tens, ones = divmod(abs(delta), 10)
        keys += [(True, key)] * (tens + (1 if edge else 0)) + [(False, key)] * ones
    chain = ActionChains(d)
    for shift, key in keys:
        chain = chain.key_down(Keys.SHIFT).send_keys(key).key_up(Keys.SHIFT) if shift else chain.send_keys(key)
    chain.perform()
    check(crosshair_at(card) == tuple(point), f"the crosshair is on {crosshair_at(card)}, not {point}")
    d.switch_to.active_element.send_keys(Keys.ENTER)


def point_and_click(sheet, card, point):
    """A real move of the mouse to the point and a click; the pixel the page saw is the point."""
    img = card.find_element(By.CSS_SELECTOR, ".frame > img")
    width, height = sheet.driver.execute_script("return [arguments[0].width, arguments[0].height]", img)
    ActionChains(sheet.driver).move_to_element_with_offset(img, point[0] - width // 2, point[1] - height // 2).perform()
    seen = card.find_element(By.CSS_SELECTOR, ".pointer").text
    got = tuple(int(v) for v in re.fullmatch(r"x (\d+), y (\d+)", seen).groups())
    check(abs(got[0] - point[0]) <= 1 and abs(got[1] - point[1]) <= 1, f"the pointer is on {seen}, not near {point}")
    check(crosshair_at(card) == got, f"the crosshair is on {crosshair_at(card)}, not under the pointer {got}")
    ActionChains(sheet.driver).click().perform()
    return got


def expect_placed(sheet, card, kind, how, point, size, names, scale):
    """The lines offered put the box's pixel on the point to the pixel, and so does the box."""
    ax, ay = centre_of(size) if how == "centre" else [0, 0]
    left, top = point[0] - ax, point[1] - ay
    want = (f"{names[0]}={top}\n{names[1]}={left}" if kind == "rip" else f"{names[1]}={left}\n{names[0]}={top}")
    got = sheet.paste(card, kind)[1]
    check(got == want, f"{kind}'s {how} on {point}: the lines are {got!r}, not {want!r}")
    box = next(c for c in sheet.cards() if c["id"] == card.get_attribute("id"))[kind]
    check(box == [v * scale for v in [left, top] + list(size)], f"{kind}'s {how} on {point} at {scale} x: the box is at {box}")
    active = sheet.driver.switch_to.active_element
    check(active.get_attribute("data-kind") == kind and "box" in active.get_attribute("class"),
          "the keyboard is not on the placed box")
    check(not card.find_element(By.CSS_SELECTOR, ".placing-note").is_displayed(), "the placing note stays")


def test_place_at_a_point(sheet, data, sizes, axe=None):
    """Each box's corner or centre put on a point by a click or by the keys; `sizes` is the rip's
    and the first medal's size on the first card."""
    d = sheet.driver
    uniform, division, rank = data.cards()[0]
    card = sheet.card(uniform, rank)
    names = {"rip": (f"{rank}.riptop", f"{rank}.ripleft"), "medal": ("medals.top", "medals.left")}
    for kind, how, by, point, scale in PLACINGS:
        Select(d.find_element(By.ID, "zoom")).select_by_value(str(scale))
        start_placing(sheet, card, kind, how)
        if by == "keys":
            press_to(sheet, card, point)
        elif by == "pointer":
            point = point_and_click(sheet, card, point)
        else:
            hit = d.execute_script(CLICK_AT, card, *point)
            check(hit == "IMG", f"the click on the picture went to {hit!r}, not the picture")
        expect_placed(sheet, card, kind, how, point, sizes[kind], names[kind], scale)
        expect_each_key_once(sheet)
        card.find_element(By.CSS_SELECTOR, f".paste.{kind}-lines").find_element(
            By.XPATH, ".//button[text()='Put back']").click()
    Select(d.find_element(By.ID, "zoom")).select_by_value("1")
    if axe is None:
        return

    # Escape, or the button again, stops without moving anything.
    for stop in ("Escape", "button"):
        button = start_placing(sheet, card, "rip", "centre")
        if axe and stop == "Escape":
            sheet.audit(axe, "a box waiting for its point")
        d.switch_to.active_element.send_keys(Keys.ARROW_RIGHT)
        if stop == "Escape":
            d.switch_to.active_element.send_keys(Keys.ESCAPE)
        else:
            button.click()
        check(button.get_attribute("aria-pressed") == "false", f"{stop} did not stop the placing")
        check(not card.find_element(By.CSS_SELECTOR, ".placing-note").is_displayed(), f"the note stays after {stop}")
        check("stopped: nothing moved" in d.find_element(By.ID, "status").get_attribute("textContent"),
              f"{stop}: the status does not say that placing stopped")
        d.execute_script(CLICK_AT, card, 10, 10)
        check(sheet.paste(card) == (None, None), f"a click after {stop} placed the rip")

    # Placed on one card, the medals of its section move on every card; a selected rip goes along
    # with the rip placed, by the same offset.
    ours = [(u, r) for u, dv, r in data.cards() if dv == division]
    start_placing(sheet, card, "medal", "corner")
    d.execute_script(CLICK_AT, card, 50, 60)
    for u, r in ours:
        got = next(c for c in sheet.cards() if (c["uniform"], c["rank"]) == (u, r))["medal"][:2]
        check(got == [50, 60], f"{u} {r}: the medals are at {got}, not placed with the first card's")
    card.find_element(By.CSS_SELECTOR, ".paste.medal-lines").find_element(By.XPATH, ".//button[text()='Put back']").click()
    u2, d2, r2 = data.cards()[1]
    other = sheet.card(u2, r2).find_element(By.CSS_SELECTOR, ".box.rip")
    ActionChains(d).key_down(Keys.SHIFT).click(card.find_element(By.CSS_SELECTOR, ".box.rip")).click(other) \
        .key_up(Keys.SHIFT).perform()
    left, top = data.rip_box(division, rank)[:2]
    start_placing(sheet, card, "rip", "corner")
    d.execute_script(CLICK_AT, card, left + 5, top - 7)
    x2, y2 = data.rip_box(d2, r2)[:2]
    got = sheet.paste(sheet.card(u2, r2))[1]
    check(got == f"{r2}.riptop={y2 - 7}\n{r2}.ripleft={x2 + 5}", f"the selected rip after the placing: {got!r}")
    d.find_element(By.ID, "clear-selection").click()
    for block in d.find_elements(By.CSS_SELECTOR, ".paste:not([hidden])"):
        block.find_element(By.XPATH, ".//button[text()='Put back']").click()


def make_odd(sample, root, bin_dir):
    """The sample with the first card's rip and the first medal of odd width and height."""
    shutil.copytree(sample, root, ignore=shutil.ignore_patterns("temp"))
    for size, path in (((33, 17), ("fleet", "rips", "ens.jpg")), ((27, 39), ("medals", "mom.jpg"))):
        subprocess.run([os.path.join(bin_dir, "orvane-make-photo"), *map(str, size), os.path.join(root, *path)],
                       check=True, capture_output=True)
    return DataSet(root)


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

    # A key written twice: which line each pasted line replaces, and that the other is not read.
    card = sheet.card("Fleet Dress", "cdr")
    card.find_element(By.CSS_SELECTOR, ".box.rip").send_keys(Keys.ARROW_UP)
    top, left = data.line("fleet", "cdr.riptop"), data.line("fleet", "cdr.ripleft")
    note = sheet.paste(card)[0]
    for said in (f"cdr.riptop on line {top}", f"cdr.ripleft on line {left}",
                 f"cdr.riptop is written again on line {left + 1}, which the program ignores"):
        check(said in note, f"the note does not say {said!r}: {note!r}")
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
        test_rip_while_moving(sheet, data)
        test_off_the_picture(sheet, data)
        test_labels_of_one_card(sheet, data, axe)
        test_many_at_once(sheet, data, axe)
        test_loupe(sheet, data, axe)
        medal = jpeg_size(os.path.join(sample, "medals", data.value("Medals", data.medals()[0])[0]))
        test_place_at_a_point(sheet, data, {"rip": data.rip_box(*data.cards()[0][1:])[2:], "medal": medal}, axe)

        # The medals the keeper names, each as often as its count says.
        compose_sheet(bin_dir, sample, out, "--medals", "[lsc]x4", "--show-all")
        sheet.open()
        lsc = jpeg_size(os.path.join(sample, "medals", "longservice.jpg"))
        area = driver.execute_script("const r = document.querySelector('.area').getBoundingClientRect();"
                                     "return [r.width, r.height];")
        check(area == [3 * lsc[0], 2 * lsc[1]], f"four medals in rows of three take {area}")

        odd = make_odd(sample, os.path.join(work, "odd"), bin_dir)
        compose_sheet(bin_dir, odd.root, out)
        sheet.open()
        test_place_at_a_point(sheet, odd, {"rip": [33, 17], "medal": [27, 39]})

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

#!/usr/bin/python3
"""The members' page of orvane-serve in a real browser (Debian's chromium, headless, through
chromium-driver and Selenium): typed inputs, a chosen uniform and Create show the picture the
composer saves, pixel for pixel, read back through a canvas; each kind of message shows as the
window's box, with its field marked; the page works from the keyboard alone and at 200 % zoom.
Medals picked from the club's list compose what typing them does; the notices of the run are told
beside the picture; a link with inputs restores the form and the picture, Back and Forward step
through the uniforms, the last inputs are offered again; Copy link and Copy picture code fill the
clipboard; phones get whole device pixels per picture pixel with the picture in view; printing
shows the picture and the ID line alone; the dark scheme follows the system's.

Usage: page_test.py ORVANE_SERVE ORVANE_COMPOSE SAMPLE_DIR
Exit codes: 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or Selenium, or chromium
cannot start).
"""
import base64
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from failure import check  # noqa: E402
# members_page skips the test by itself without chromium or Selenium.
from members_page import TEN_MEDALS, TITLE, address_inputs, form_inputs, run_session, wait  # noqa: E402
from selenium.webdriver.common.action_chains import ActionChains  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

FETCH_DOWNLOAD = """
const done = arguments[arguments.length - 1];
const a = document.getElementById(arguments[0]);
fetch(a.href).then(r => r.arrayBuffer()).then(buffer => {
  const bytes = new Uint8Array(buffer);
  let text = "";
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
  done({name: a.download, href: a.getAttribute("href"), body: btoa(text)});
}).catch(e => done({error: String(e)}));
"""

# Every element of the page inside the viewport's width, and nothing to scroll sideways.
OVERFLOW = """
const root = document.documentElement;
const outside = [];
for (const e of document.querySelectorAll("main, main *")) {
  const r = e.getBoundingClientRect();
  if (r.width === 0 && r.height === 0) continue;
  if (r.left < -0.5 || r.right > root.clientWidth + 0.5) outside.push((e.id || e.tagName) + " " + Math.round(r.left) + ".." + Math.round(r.right));
}
return {scrollWidth: root.scrollWidth, clientWidth: root.clientWidth, outside};
"""


# --- the cases ----------------------------------------------------------------------------------

# (what, ID line, medals, uniform, Show all Medals, kind, box title, text as shown)
MESSAGES = [
    ("empty ID line", "", "[valor]", "Fleet Dress", False,
     "error", "Error", "No ID Line Specified"),
    ("no uniform chosen", "FA Drennic", "", None, False,
     "error", "Error", "No Uniform Style Specified"),
    ("rank not in the division", "PVT Drennic", "", "Fleet Dress", False,
     "error", "Error", "Invalid Rank Specified"),
    ("data file without dir", "FA Drennic", "", "Broken Dress", False,
     "error", "Error", "INI Data file error. (DIR)\nConsult FA Drennic"),
    ("count that does not convert", "FA Drennic", "[valor]zz[svc]", "Fleet Dress", True,
     "message", TITLE, "Error: Check ID Line"),
    ("last count with a trailing blank", "FA Drennic", "[valor]x2 ", "Fleet Dress", True,
     "failure", TITLE, "'2 ' is not a valid integer value."),
]

# The field each message is about: marked, and given the focus.
MESSAGE_FIELDS = {"empty ID line": "id", "no uniform chosen": "uniform", "rank not in the division": "id",
                  "data file without dir": None, "count that does not convert": "medals",
                  "last count with a trailing blank": "medals"}

# (what, ID line, medals, uniform, Show all Medals, the notices beside the picture)
NOTICES = [
    ("a code not among the club's medals", "FA Drennic", "[valour][svc][VALOUR]", "Fleet Dress", True,
     ["[valour] is not one of the club's medals: the fallback medal is drawn instead."]),
    ("counts without Show all Medals", "FA Drennic", "[svc]x2[merit][lsc]x3", "Fleet Dress", False,
     ["Counts are drawn only with Show all Medals: [svc]x2 and [lsc]x3 are drawn once."]),
    ("nineteen medals on the sample", "FA Drennic", "[valor]x19", "Fleet Dress", True, None),
    ("nothing to say", "FA Drennic", TEN_MEDALS, "Fleet Dress", True, []),
]

# (what, ID line, medals, uniform, Show all Medals)
PICTURES = [
    ("ten medals, all shown", "FA Drennic", TEN_MEDALS, "Fleet Dress", True),
    ("counts ignored without Show all Medals", "CAPT Arlen", "[svc]x3[merit]", "Fleet Service",
     False),
    ("a name beyond ASCII", "CAPT Иванов", "[merit]", "Fleet Service", False),
]


def test_caption_and_labels(page):
    page.open()
    d = page.driver
    listed = d.execute_async_script(
        "const done = arguments[0]; fetch('uniforms').then(r => r.json()).then(done);")
    check(page.element("caption").text == listed["caption"], "the data file's caption is not shown")
    names = [o.text for o in Select(page.element("uniform")).options][1:]
    check(names == listed["uniforms"], f"the uniform list is {names}, not {listed['uniforms']}")
    labels = d.execute_script("""
        return ["id", "medals", "uniform", "all"].map(id => {
          const l = document.getElementById(id).labels;
          return l.length === 1 ? l[0].textContent.trim() : null;
        });""")
    check(labels == ["ID Line:", "Medals:", "Uniform:", "Show all Medals"],
          f"labels tied to the fields: {labels}")
    check(page.element("create").text == "Create Uniform", "the button is not Create Uniform")


def test_pictures(page, composer):
    for what, id_line, medals, uniform, show_all in PICTURES:
        page.open()
        page.fill(id_line, medals, uniform, show_all)
        page.element("create").click()
        want = composer.bmp(id_line, uniform, medals, show_all)
        page.expect_picture(want, 1, what)
        got = page.driver.execute_async_script(FETCH_DOWNLOAD, "download-bmp")
        check("error" not in got, f"{what}: the download cannot be fetched: {got.get('error')}")
        check(got["href"].startswith("uniform.bmp?"), f"{what}: the download is {got['href']}")
        check(base64.b64decode(got["body"]) == want,
              f"{what}: the BMP download differs from the composer's file")
        # Named as the roster names the same uniform's file.
        name = composer.saved_name(id_line, uniform)
        check(got["name"] == name + ".bmp",
              f"{what}: the download is named {got['name']}")
        # The first download, PNG, has the same pixels.
        got = page.driver.execute_async_script(FETCH_DOWNLOAD, "download")
        check(got["href"].startswith("uniform.png?") and got["name"] == name + ".png",
              f"{what}: the PNG download is {got['href']} named {got['name']}")
        check(base64.b64decode(got["body"])[:8] == b"\x89PNG\r\n\x1a\n", f"{what}: the PNG download is no PNG")


def test_messages(page):
    for what, id_line, medals, uniform, show_all, kind, title, text in MESSAGES:
        page.open()
        page.fill(id_line, medals, uniform, show_all)
        page.element("create").click()
        check(page.outcome() == "message", f"{what}: no message shown")
        m = page.message()
        check(m["kind"] == kind, f"{what}: shown as {m['kind']}, not {kind}")
        check(m["title"] == title, f"{what}: the box says {m['title']!r}, not {title!r}")
        check(m["text"].replace("\r\n", "\n") == text,
              f"{what}: the message is {m['text']!r}, not {text!r}")
        check(m["shown"] == text, f"{what}: the message shows as {m['shown']!r}")
        check(m["icon"] == (kind != "message"), f"{what}: the critical icon is wrong for {kind}")
        check(not m["picture"], f"{what}: a picture beside the message")
        field = MESSAGE_FIELDS[what]
        invalid = [f for f in ("id", "medals", "uniform") if page.element(f).get_attribute("aria-invalid") == "true"]
        check(invalid == ([field] if field else []), f"{what}: marked as wrong: {invalid}, not {field}")
        focused = page.driver.switch_to.active_element.get_attribute("id")
        check(not field or focused == field, f"{what}: the focus is on {focused!r}, not {field!r}")


def test_keyboard(page, composer):
    page.open(forget=True)
    d = page.driver
    keys = ActionChains(d)
    steps = [(Keys.TAB, "id", "SGT Hollis"), (Keys.TAB, "medals", "[lsc][wound]x2"),
             (Keys.TAB, "picker-toggle", None), (Keys.TAB, "uniform", "Marine"), (Keys.TAB, "rank", None),
             (Keys.TAB, "all", Keys.SPACE), (Keys.TAB, "create", None)]
    for move, want, typed in steps:
        ActionChains(d).send_keys(move).perform()
        focused = d.switch_to.active_element.get_attribute("id")
        check(focused == want, f"Tab reached {focused!r}, not {want!r}")
        if typed:
            ActionChains(d).send_keys(typed).perform()
    check(Select(page.element("uniform")).first_selected_option.text == "Marine Field",
          "typing on the list did not choose Marine Field")
    check(page.element("all").is_selected(), "Space did not tick Show all Medals")
    keys.send_keys(Keys.ENTER).perform()
    page.expect_picture(composer.bmp("SGT Hollis", "Marine Field", "[lsc][wound]x2", True), 1,
                        "keyboard only")
    focused = d.switch_to.active_element.get_attribute("id")
    check(focused == "create", f"the focus went to {focused!r} after Create")
    # Enter in a field creates too.
    page.element("id").send_keys(Keys.BACK_SPACE * 20)
    page.element("id").send_keys(Keys.ENTER)
    check(page.outcome() == "message" and page.message()["text"] == "No ID Line Specified",
          "Enter in the ID line did not create")
    check(not page.element("picture").is_displayed(), "the older picture stays beside a message")


def test_zoom_200(page, composer):
    """200 % zoom of a 1280 pixel wide window: 640 CSS pixels at 2 device pixels each."""
    d = page.driver
    d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                      {"width": 640, "height": 512, "deviceScaleFactor": 2, "mobile": False})
    try:
        page.open()
        check(d.execute_script("return devicePixelRatio") == 2, "the zoom is not 200 %")
        # An unbroken message as long as a line, which has to wrap.
        long_count = "[valor]x" + "7" * 150 + " "
        page.fill("FA Drennic", long_count, "Fleet Dress", True)
        page.element("create").click()
        check(page.outcome() == "message", "no message for the long count")
        for state in ("with a long message", "with the picture"):
            if state == "with the picture":
                page.fill("FA Drennic", TEN_MEDALS, "Fleet Dress", True)
                page.element("create").click()
                page.expect_picture(composer.bmp("FA Drennic", "Fleet Dress", TEN_MEDALS, True),
                                    2, "at 200 %")
            o = d.execute_script(OVERFLOW)
            check(o["scrollWidth"] <= o["clientWidth"],
                  f"at 200 % {state}: {o['scrollWidth']} CSS pixels wide in {o['clientWidth']}")
            check(not o["outside"], f"at 200 % {state}, cut off: {o['outside'][:5]}")
    finally:
        d.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def medals_text(page):
    return page.element("medals").get_attribute("value")


def test_picker(page, composer):
    """Two medals and a count picked from the club's list compose what typing them does."""
    page.open(forget=True)
    d = page.driver
    page.fill("FA Drennic", "", "Fleet Dress", True)
    toggle = page.element("picker-toggle")
    check(toggle.get_attribute("aria-expanded") == "false" and not page.element("picker").is_displayed(),
          "the picker is open before it is asked for")
    toggle.click()
    check(toggle.get_attribute("aria-expanded") == "true", "the picker's button does not say it is open")
    check(d.switch_to.active_element.get_attribute("id") == "medal-filter", "the focus is not in the filter")
    listed = d.execute_async_script(
        "const done = arguments[0]; fetch('medals').then(r => r.json()).then(done);")["medals"]
    choices = d.execute_script("""
        return [...document.querySelectorAll('#medal-choices li')].map(li => {
          const img = li.querySelector('img'), b = li.querySelector('button');
          return {code: li.dataset.code, name: b.textContent.trim(), loaded: img.complete && img.naturalWidth,
                  width: img.width, height: img.height, alt: img.alt};
        });""")
    check([c["code"] for c in choices] == [m["code"] for m in listed],
          f"the picker lists {[c['code'] for c in choices]}, not the club's medals")
    for c, m in zip(choices, listed):
        # The medal's name where the data file gives one, and its code.
        want = "Add " + (m["name"] + " " if m.get("name") else "") + c["code"]
        check(c["name"] == want, f"the button of {c['code']} is named {c['name']!r}, not {want!r}")
        check(c["loaded"] == m["width"] and (c["width"], c["height"]) == (m["width"], m["height"]),
              f"the picture of {c['code']} is not shown at its size")
        check(c["alt"] == "", f"the picture of {c['code']} is read out besides its code")
    # Filtering by typing; Enter takes the only medal left.
    ActionChains(d).send_keys("VAL").perform()
    shown = [e.get_attribute("data-code") for e in d.find_elements(By.CSS_SELECTOR, "#medal-choices li")
             if e.is_displayed()]
    check(shown == ["valor"], f"filtering by VAL shows {shown}")
    check(page.element("medal-filter-status").text == f"1 of {len(listed)} medals",
          f"the filter says {page.element('medal-filter-status').text!r}")
    ActionChains(d).send_keys(Keys.ENTER).perform()
    check(medals_text(page) == "[valor]", f"Enter in the filter made {medals_text(page)!r}")
    # Each change is said in a status region, for screen readers.
    said = lambda: page.element("medal-change").text
    check(page.element("medal-change").get_attribute("role") == "status" and
          said() == "[valor] added to the medal list.", f"adding valor said {said()!r}")
    # The picture may follow as a preview, but Create, which remembers the inputs, did not run.
    check(d.execute_script("return localStorage.length") == 0, "Enter in the filter created the uniform")
    # A count, then a medal chosen by keyboard from the list.
    page.element("medal-filter").send_keys(Keys.BACK_SPACE * 3)
    page.element("medal-count").clear()
    page.element("medal-count").send_keys("2")
    svc = d.find_element(By.CSS_SELECTOR, "#medal-choices li[data-code='svc'] button")
    d.execute_script("arguments[0].focus()", svc)
    ActionChains(d).send_keys(Keys.SPACE).perform()
    check(medals_text(page) == "[valor][svc]x2", f"picking svc twice made {medals_text(page)!r}")
    check(said() == "[svc]x2 added to the medal list.", f"adding svc twice said {said()!r}")
    page.element("create").click()
    page.expect_picture(composer.bmp("FA Drennic", "Fleet Dress", "[valor][svc]x2", True), 1, "picked medals")

    # Moving and removing edit the text; typing still works and the list follows it.
    def entries():
        return [e.text for e in d.find_elements(By.CSS_SELECTOR, "#chosen .entry")]
    check(entries() == ["[valor]", "[svc]x2"], f"the picker shows {entries()}")
    d.find_element(By.CSS_SELECTOR, "#chosen button[aria-label='Move [svc]x2 earlier']").click()
    check(medals_text(page) == "[svc]x2[valor]", f"moving svc earlier made {medals_text(page)!r}")
    check(said() == "[svc]x2 moved earlier.", f"moving svc earlier said {said()!r}")
    focused = d.switch_to.active_element
    check(focused.get_attribute("aria-label") == "Move [valor] later" or
          focused.get_attribute("aria-label") == "Move [svc]x2 later",
          f"the focus went to {focused.get_attribute('aria-label')!r} after moving")
    d.find_element(By.CSS_SELECTOR, "#chosen button[aria-label='Remove [valor]']").click()
    check(medals_text(page) == "[svc]x2", f"removing valor made {medals_text(page)!r}")
    check(said() == "[valor] removed from the medal list.", f"removing valor said {said()!r}")
    page.element("medals").send_keys("[lsc]")
    check(entries() == ["[svc]x2", "[lsc]"], f"after typing the picker shows {entries()}")
    # A count is offered without Show all Medals too: asking for one ticks it (see page_flow_test).
    page.element("all").click()
    check(page.element("medal-count").is_enabled(), "no count is offered without Show all Medals")
    page.element("medal-filter").send_keys(Keys.ESCAPE)
    check(not page.element("picker").is_displayed(), "Escape did not close the picker")
    check(d.switch_to.active_element.get_attribute("id") == "picker-toggle", "the focus did not go back")


def test_ranks(page):
    page.open(forget=True)
    page.fill("Drennic", "", "Marine Field", False)
    ranks = [o.text for o in Select(page.element("rank")).options][1:]
    check(ranks == ["PVT \u2013 Private", "SGT \u2013 Sergeant", "MAJ \u2013 Major", "COL \u2013 Colonel"],
          f"Marine Field offers the ranks {ranks}")
    Select(page.element("rank")).select_by_value("sgt")
    check(page.element("id").get_attribute("value") == "SGT Drennic",
          f"choosing SGT made the ID line {page.element('id').get_attribute('value')!r}")
    page.fill("FA Drennic", "", "Marine Field", False)
    check(Select(page.element("rank")).first_selected_option.get_attribute("value") == "",
          "a rank the uniform does not accept is shown as chosen")
    page.element("create").click()
    check(page.outcome() == "message" and page.message()["text"] == "Invalid Rank Specified",
          "no Invalid Rank Specified")
    notices = [e.text for e in page.driver.find_elements(By.CSS_SELECTOR, "#notices li")]
    check(notices == ["Marine Field accepts the ranks PVT, SGT, MAJ and COL."], f"the notices are {notices}")
    # The rank shown is the program's rank code: a line that starts with a blank has none.
    for id_line, shown in ((" FA Drennic", ""), ("FA Drennic", "fa"), ("FA,Drennic X", "")):
        page.fill(id_line, "", "Fleet Dress", False)
        chosen = Select(page.element("rank")).first_selected_option.get_attribute("value")
        check(chosen == shown, f"the ID line {id_line!r} shows the rank {chosen!r}, not {shown!r}")


def test_links_history_and_memory(page, composer):
    from urllib.parse import quote
    d = page.driver
    first = ("FA Drennic", "[valor][svc]x2", "Fleet Dress", True)
    second = ("CAPT Arlen", "[merit]", "Fleet Service", False)
    page.open("?id=" + quote(first[0]) + "&uniform=" + quote(first[2]) + "&medals=" + quote(first[1]) +
              "&all=1", forget=True)
    check(form_inputs(page) == first, f"the link filled the form with {form_inputs(page)}")
    page.expect_picture(composer.bmp(*first[:1], first[2], first[1], True), 1, "the linked uniform")
    # Show all Medals in any of the words the server takes for it.
    for word in ("Yes", "x", "ON"):
        page.open("?id=" + quote(first[0]) + "&uniform=" + quote(first[2]) + "&medals=" + quote(first[1]) +
                  "&all=" + word)
        check(form_inputs(page) == first, f"the link with all={word} filled the form with {form_inputs(page)}")
        page.expect_picture(composer.bmp(*first[:1], first[2], first[1], True), 1, f"the link with all={word}")
    page.fill(second[0], second[1], second[2], second[3])
    page.element("create").click()
    want_second = composer.bmp(second[0], second[2], second[1], False)
    page.expect_picture(want_second, 1, "the second uniform")
    check(address_inputs(page) == {"id": second[0], "uniform": second[2], "medals": second[1]},
          f"the address holds {address_inputs(page)}")
    d.back()
    wait(page, lambda: form_inputs(page) == first, f"Back left the form at {form_inputs(page)}")
    page.expect_picture(composer.bmp(first[0], first[2], first[1], True), 1, "Back")
    d.forward()
    wait(page, lambda: form_inputs(page) == second, f"Forward left the form at {form_inputs(page)}")
    page.expect_picture(want_second, 1, "Forward")

    # Copy link and Copy picture code, through the real clipboard.
    d.execute_cdp_cmd("Browser.grantPermissions", {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
    read_clipboard = "const done = arguments[0]; navigator.clipboard.readText().then(done, e => done('! ' + e));"
    page.element("copy-link").click()
    wait(page, lambda: page.element("copied").text == "The link is copied.", "Copy link said nothing")
    link = d.execute_async_script(read_clipboard)
    check(link == d.current_url, f"the copied link is {link!r}, not {d.current_url!r}")
    page.element("copy-code").click()
    wait(page, lambda: page.element("copied").text == "The picture code is copied.", "Copy picture code said nothing")
    code = d.execute_async_script(read_clipboard)
    base = page.url + "uniform.png?id=CAPT+Arlen&amp;uniform=Fleet+Service&amp;medals=%5Bmerit%5D"
    want = (f'<img src="{base}"\n     srcset="{base}&amp;scale=2 2x"\n'
            f'     width="400" height="300" alt="The uniform of CAPT Arlen">')
    check(code == want, f"the picture code is {code!r}")
    got = d.execute_async_script(FETCH_DOWNLOAD, "download-bmp")
    check(base64.b64decode(got["body"]) == want_second, "the BMP of the second uniform differs")

    # A visit without inputs in the address offers the last ones again, without composing.
    page.open()
    check(form_inputs(page) == second, f"the last inputs were not offered again: {form_inputs(page)}")
    check(not page.element("picture").is_displayed(), "a picture was composed unasked")


# Whole device pixels per picture pixel that fit a phone 375 CSS pixels wide: 400 picture pixels
# take 200 CSS pixels at 2, 267 at 3 (two device pixels each).
PHONES = [(2, 1), (3, 2)]


def test_phone(page, composer):
    d = page.driver
    want = composer.bmp("FA Drennic", "Fleet Dress", TEN_MEDALS, True)
    for ratio, scale in PHONES:
        d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                          {"width": 375, "height": 667, "deviceScaleFactor": ratio, "mobile": True})
        try:
            page.open(forget=True)
            page.fill("FA Drennic", TEN_MEDALS, "Fleet Dress", True)
            page.element("create").click()
            page.expect_picture(want, scale, f"a phone at {ratio}x")
            # The picture code names the picture's own size, whatever the screen.
            d.execute_cdp_cmd("Browser.grantPermissions",
                              {"permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
            page.element("copy-code").click()
            wait(page, lambda: page.element("copied").text == "The picture code is copied.", "no picture code")
            code = d.execute_async_script("navigator.clipboard.readText().then(arguments[0]);")
            check('width="400" height="300"' in code, f"at {ratio}x the picture code is {code!r}")
            in_view = ("const r = document.getElementById('uniform-picture').getBoundingClientRect();"
                       "return r.top >= 0 && r.bottom <= innerHeight && r.left >= 0 && r.right <= innerWidth;")
            wait(page, lambda: d.execute_script(in_view), f"at {ratio}x the picture is not scrolled into view")
            low = d.execute_script("""
                return [...document.querySelectorAll('button, a.button')]
                  .filter(b => b.getClientRects().length)
                  .map(b => [b.id || b.textContent.trim(), b.getBoundingClientRect().height])
                  .filter(([, h]) => h < 44);""")
            check(not low, f"at {ratio}x buttons lower than 44 CSS pixels: {low}")
            o = d.execute_script(OVERFLOW)
            check(o["scrollWidth"] <= o["clientWidth"], f"at {ratio}x the page scrolls sideways")
        finally:
            d.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def test_print_dark_and_caption(page, composer):
    d = page.driver
    page.open(forget=True)
    # The caption has its room before it arrives: the form does not move.
    moved = d.execute_script("""
        const caption = document.getElementById('caption'), form = document.getElementById('compose');
        const text = caption.textContent, before = form.getBoundingClientRect().top;
        caption.textContent = '';
        const empty = form.getBoundingClientRect().top;
        caption.textContent = text;
        return [before, empty];""")
    check(moved[0] == moved[1], f"the form moves from {moved[1]} to {moved[0]} when the caption arrives")
    page.fill("FA Drennic", "[valor]", "Fleet Dress", False)
    page.element("create").click()
    check(page.outcome() == "picture", "no picture to print")
    d.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": "print"})
    try:
        shown = d.execute_script("""
            return [...document.querySelectorAll('body *')].filter(e => e.getClientRects().length &&
              getComputedStyle(e).visibility !== 'hidden' && !e.children.length).map(e => e.id || e.tagName);""")
        check(shown == ["uniform-picture", "picture-id"], f"printing shows {shown}")
        check(page.element("picture-id").text == "FA Drennic", "the printed ID line is wrong")
    finally:
        d.execute_cdp_cmd("Emulation.setEmulatedMedia", {"media": ""})
    d.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [{"name": "prefers-color-scheme", "value": "dark"}]})
    try:
        background = d.execute_script("return getComputedStyle(document.documentElement).backgroundColor")
        check(background == "rgb(27, 28, 30)", f"the dark scheme's background is {background}")
    finally:
        d.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


def test_notices(page, composer):
    """What the server noticed while drawing, told beside the picture it drew."""
    d = page.driver
    for what, id_line, medals, uniform, show_all, want in NOTICES:
        page.open(forget=True)
        page.fill(id_line, medals, uniform, show_all)
        page.element("create").click()
        page.expect_picture(composer.bmp(id_line, uniform, medals, show_all), 1, what)
        shown = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#notices li")]
        check(page.element("notices").is_displayed() == bool(shown), f"{what}: the notices' box is wrong")
        if want is None:
            # The counts come from the run that drew the picture: as many as the server says.
            said = d.execute_async_script("""
                const done = arguments[arguments.length - 1];
                fetch('uniform.png?' + new URLSearchParams({id: arguments[0], uniform: arguments[1],
                    medals: arguments[2], all: '1'})).then(r => done(r.headers.get('Orvane-Notices')));""",
                id_line, uniform, medals)
            from urllib.parse import unquote
            import json
            said = json.loads(unquote(said))
            outside, cut = said["medalsOutside"], said["medalsCut"]
            check(outside > 0, f"{what}: the server noticed no medal outside the picture: {said}")
            medals_are = lambda n: f"{n} medal is" if n == 1 else f"{n} medals are"
            want = [f"{medals_are(outside)} beyond the edge of the picture and not shown."]
            if cut:
                want.append(f"{medals_are(cut)} cut off at the edge of the picture.")
            check(shown == want, f"{what}: the notices are {shown}, not {want}")
        else:
            check(shown == want, f"{what}: the notices are {shown}, not {want}")
    # A long list: its first entries are named and the others counted.
    page.open(forget=True)
    page.fill("FA Drennic", "", "Fleet Dress", False)
    d.execute_script("document.getElementById('medals').value = arguments[0]",
                     "".join(f"[c{n}]" for n in range(300)) + "[valor]x2" * 300)
    page.element("create").click()
    check(page.outcome() == "picture", "a long medal list shows no picture")
    shown = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#notices li")]
    more = next((i for i, text in enumerate(shown) if " more code" in text), len(shown) - 1)
    named = [f"[c{n}] is not one of the club's medals: the fallback medal is drawn instead." for n in range(more)]
    check(10 < more < len(shown) - 2 and shown[:more] == named and shown[more] ==
          f"{300 - more} more codes are not among the club's medals: the fallback medal is drawn for them too."
          and shown[more + 1].startswith("Counts are drawn only with Show all Medals: [valor]x2, [valor]x2,")
          and shown[more + 1].endswith(" more are drawn once.") and "beyond the edge" in shown[more + 2],
          f"the notices of a long list are {shown[:2]} ... {shown[-2:]} ({len(shown)} in all)")
    # Codes too long to name are counted all the same.
    d.execute_script("document.getElementById('medals').value = arguments[0]", "[" + "z" * 3000 + "]x2[" + "y" * 3000 + "]")
    page.element("create").click()
    check(page.outcome() == "picture", "a list of long codes shows no picture")
    shown = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#notices li")]
    want = ["2 codes are not among the club's medals: the fallback medal is drawn for them instead.",
            "Counts are drawn only with Show all Medals: 1 entry is drawn once."]
    check(shown == want, f"the notices of long codes are {shown}")
    # A message marks its field until the next Create.
    page.fill("", "[valor]", "Fleet Dress", False)
    page.element("create").click()
    check(page.outcome() == "message" and page.element("id").get_attribute("aria-invalid") == "true",
          "the empty ID line is not marked")
    check(not page.element("notices").is_displayed(), "older notices beside a message")
    page.fill("FA Drennic", "[valor]", "Fleet Dress", False)
    page.element("create").click()
    check(page.outcome() == "picture" and page.element("id").get_attribute("aria-invalid") is None,
          "the ID line stays marked after a picture")


def run_all(page, composer):
    for test in (lambda: test_caption_and_labels(page),
                 lambda: test_pictures(page, composer),
                 lambda: test_messages(page),
                 lambda: test_keyboard(page, composer),
                 lambda: test_zoom_200(page, composer),
                 lambda: test_picker(page, composer),
                 lambda: test_notices(page, composer),
                 lambda: test_ranks(page),
                 lambda: test_links_history_and_memory(page, composer),
                 lambda: test_phone(page, composer),
                 lambda: test_print_dark_and_caption(page, composer)):
        test()
    return (f"page test passed: {len(PICTURES) + len(NOTICES) + 8} pictures equal to the composer's, "
            f"{len(MESSAGES) + 3} messages, the picker, links and history, phones, print")


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 64
    serve, compose, sample = (os.path.abspath(a) for a in sys.argv[1:])
    return run_session("orvane-page-test-", serve, sample, run_all, compose)


if __name__ == "__main__":
    sys.exit(main())

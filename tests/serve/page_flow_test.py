#!/usr/bin/python3
"""The members' page as new members meet it, in headless Chromium on a desktop and on phones
(375 x 667 at device scale 2 and 3): each kind of message in view after Create, its field
described by it and the focus where the reason is seen.

Usage: page_flow_test.py ORVANE_SERVE ORVANE_COMPOSE SAMPLE_DIR
Exit codes: 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or Selenium).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser import AXE, audit  # noqa: E402  (skips by itself without chromium or Selenium)
from failure import check  # noqa: E402
from members_page import (BROKEN_UNIFORM, TEN_MEDALS, TITLE, Page, address_inputs, form_inputs,  # noqa: E402
                          run_session, wait)
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.common.keys import Keys  # noqa: E402
from selenium.webdriver.support.ui import Select  # noqa: E402

PHONES = (2, 3)

# A uniform whose picture is no JPEG, beside the broken one of the page test; its rank xo has no
# name.
PLAIN_UNIFORM = ("\n[UniformTypes]\nPlain Dress=plain\n\n[plain]\nranks=fa,xo\ndir=plain\nfa.uniform=fa.jpg\n"
                 "fa.rip=fa.jpg\nfa.riptop=1\nfa.ripleft=1\nmedals.left=1\nmedals.top=1\n")
EXTRA_FILES = {"plain/uniforms/fa.jpg": b"plain text", "plain/rips/fa.jpg": b"plain text"}

# (what, ID line, medals, uniform, Show all Medals, the window's text, the field, the page's lines)
EXPLAINED = [
    ("a piece of a rank code", "C Drennic", "", "Fleet Dress", False,
     "INI Data file error. (UNIFORM)\nConsult FA Drennic", "id",
     ["C is not a rank of Fleet Dress: its ranks line lets C in only as a piece of CDR and CAPT, and the data file "
      "has no pictures for it.", "Fleet Dress accepts the ranks ENS, LT, CDR, CAPT and FA."]),
    ("a longer piece", "Cap Smith", "", "Fleet Dress", False,
     "INI Data file error. (UNIFORM)\nConsult FA Drennic", "id",
     ["CAP is not a rank of Fleet Dress: its ranks line lets CAP in only as a piece of CAPT, and the data file "
      "has no pictures for it.", "Fleet Dress accepts the ranks ENS, LT, CDR, CAPT and FA."]),
    ("a blank after the last count", "FA Drennic", "[valor]x2 ", "Fleet Dress", True,
     "'2 ' is not a valid integer value.", "medals",
     ["The last entry, \u201c[valor]x2 \u201d, has a blank after its count, and the last count is read with it: "
      "remove the blank."]),
    ("a picture that is no JPEG", "FA Drennic", "", "Plain Dress", False, None, None,
     ["The picture plain/uniforms/fa.jpg is not a JPEG file: the club's keeper must replace it."]),
]

# (what, ID line, medals, uniform, Show all Medals, the field marked)
MESSAGES = [
    ("a rank the uniform does not accept", "PVT Hollis", "", "Fleet Dress", False, "id"),
    ("no uniform", "FA Drennic", "", None, False, "uniform"),
    ("a data file without dir", "FA Drennic", "", "Broken Dress", False, None),
    ("a count that does not convert", "FA Drennic", "[valor]zz[svc]", "Fleet Dress", True, "medals"),
    ("a count with a blank after it", "FA Drennic", "[valor]x2 ", "Fleet Dress", True, "medals"),
]

IN_VIEW = """
const r = document.getElementById(arguments[0]).getBoundingClientRect();
return r.height > 0 && r.top >= 0 && r.bottom <= innerHeight;"""


class FlowPage(Page):
    """The page, audited by axe-core in the light and the dark scheme in each state it reaches."""

    def __init__(self, page, axe):
        super().__init__(page.driver, page.url)
        self.axe, self.audits = axe, 0

    def medals(self):
        return self.element("medals").get_attribute("value")

    def audit(self, state):
        if not self.axe:
            return
        for scheme in ("dark", "light"):
            self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                        {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
            audit(self, self.axe, f"{scheme}, {state}")
            self.audits += 1
        self.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


def on_phone(d, ratio):
    d.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                      {"width": 375, "height": 667, "deviceScaleFactor": ratio, "mobile": True})


def test_messages_in_view(page):
    d = page.driver
    for ratio in PHONES:
        on_phone(d, ratio)
        try:
            for picker in (False, True):
                for what, id_line, medals, uniform, show_all, field in MESSAGES:
                    case = f"at {ratio}x{' with the picker open' if picker else ''}, {what}"
                    page.open(forget=True)
                    page.fill(id_line, medals, uniform, show_all)
                    if picker:
                        page.element("picker-toggle").click()
                    page.element("create").click()
                    check(page.outcome() == "message", f"{case}: no message")
                    check(d.execute_script(IN_VIEW, "message"), f"{case}: the message is not in view")
                    focused = d.switch_to.active_element.get_attribute("id")
                    if field:
                        described = (page.element(field).get_attribute("aria-describedby") or "").split()
                        check("message" in described, f"{case}: {field} is described by {described}")
                        check(page.element(field).get_attribute("aria-invalid") == "true",
                              f"{case}: {field} is not marked")
                        # The focus is on the field where it is in view with the reason, else on
                        # the reason itself.
                        want = field if d.execute_script(IN_VIEW, field) else "message"
                        check(focused == want, f"{case}: the focus is on {focused!r}, not {want!r}")
                    if ratio == PHONES[0] and not picker:
                        page.audit(case)
        finally:
            d.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def add(page, code):
    page.driver.find_element(By.CSS_SELECTOR, f"#medal-choices li[data-code='{code}'] button").click()


def set_count(page, text):
    page.element("medal-count").clear()
    if text:
        page.element("medal-count").send_keys(text)


def test_counts(page, composer):
    d = page.driver
    page.open(forget=True)
    page.fill("FA Drennic", "", "Fleet Dress", False)
    page.element("picker-toggle").click()
    count = page.element("medal-count")
    check(count.is_enabled(), "Count is not offered before Show all Medals is ticked")
    # A count asks for Show all Medals, and goes back to 1 after each add.
    set_count(page, "4")
    add(page, "campaign")
    check("Show all Medals is ticked" in page.element("medal-change").text,
          f"the tick is not said: {page.element('medal-change').text!r}")
    add(page, "merit")
    check(page.medals() == "[campaign]x4[merit]", f"Count 4, campaign and merit made {page.medals()!r}")
    check(page.element("all").is_selected(), "a count did not tick Show all Medals")
    check(count.get_attribute("value") == "1", f"the count stays {count.get_attribute('value')} after an add")
    # Counts out of 1 to 999 are refused, with the reason beside the field.
    for typed in ("0", "-3", "2.5", "1000"):
        set_count(page, typed)
        add(page, "valor")
        check(page.medals() == "[campaign]x4[merit]", f"the count {typed} made {page.medals()!r}")
        reason = page.element("medal-count-reason")
        check(reason.is_displayed() and reason.text.startswith(typed + " is not a count"),
              f"the count {typed} is refused with {reason.text!r}")
        check(count.get_attribute("aria-invalid") == "true" and
              "medal-count-reason" in count.get_attribute("aria-describedby").split(),
              f"the count {typed} is not marked and described by the reason")
        page.audit(f"the count {typed} refused")
    set_count(page, "999")
    check(not page.element("medal-count-reason").is_displayed(), "the reason stays after a good count")
    add(page, "valor")
    check(page.medals() == "[campaign]x4[merit][valor]x999", f"the count 999 made {page.medals()!r}")
    check(count.get_attribute("aria-invalid") is None, "a good count stays marked")
    page.element("create").click()
    page.expect_picture(composer.bmp("FA Drennic", "Fleet Dress", "[campaign]x4[merit][valor]x999", True),
                        1, "picked counts")


def test_explanations(page):
    d = page.driver
    for what, id_line, medals, uniform, show_all, text, field, lines in EXPLAINED:
        page.open(forget=True)
        page.fill(id_line, medals, uniform, show_all)
        page.element("create").click()
        check(page.outcome() == "message", f"{what}: no message")
        shown = page.message()["shown"]
        check(text is None or shown == text, f"{what}: the window's text is {shown!r}, not {text!r}")
        said = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#notices li")]
        check(said == lines, f"{what}: the page says {said}, not {lines}")
        marked = [f for f in ("id", "medals", "uniform") if page.element(f).get_attribute("aria-invalid") == "true"]
        check(marked == ([field] if field else []), f"{what}: marked {marked}, not {field}")
        if field:
            described = page.element(field).get_attribute("aria-describedby").split()
            check(described[:2] == ["message", "notices"], f"{what}: {field} is described by {described}")
        page.audit(what)


def clear_filter(page):
    page.element("medal-filter").send_keys(Keys.CONTROL, "a")
    page.element("medal-filter").send_keys(Keys.BACK_SPACE)


def test_names(page):
    d = page.driver
    page.open(forget=True)
    # The Rank list offers every uniform's ranks, with their names, before a uniform is chosen.
    ranks = [(o.get_attribute("value"), o.text) for o in Select(page.element("rank")).options][1:]
    want = [("ens", "ENS \u2013 Ensign"), ("lt", "LT \u2013 Lieutenant"), ("cdr", "CDR \u2013 Commander"),
            ("capt", "CAPT \u2013 Captain"), ("fa", "FA \u2013 Fleet Admiral"), ("pvt", "PVT \u2013 Private"),
            ("sgt", "SGT \u2013 Sergeant"), ("maj", "MAJ \u2013 Major"), ("col", "COL \u2013 Colonel"), ("xo", "XO")]
    check(ranks == want, f"before a uniform the Rank list offers {ranks}")
    Select(page.element("rank")).select_by_value("capt")
    check(page.element("id").get_attribute("value") == "CAPT ", "choosing a rank first did not start the ID line")
    page.element("picker-toggle").click()
    # The picker shows name and code, and filters by either.
    buttons = {li.get_attribute("data-code"): li.find_element(By.TAG_NAME, "button").get_attribute("textContent")
               for li in d.find_elements(By.CSS_SELECTOR, "#medal-choices li")}
    check(buttons["valor"] == "Add Medal of Valor valor" and buttons["mom"] == "Add mom",
          f"the picker shows {buttons['valor']!r} and {buttons['mom']!r}")
    for typed, shown in (("ribbon", ["svc"]), ("LSC", ["lsc"]), ("serv", ["svc", "service", "lsc"]), ("medal", None)):
        field = page.element("medal-filter")
        clear_filter(page)
        field.send_keys(typed)
        left = [li.get_attribute("data-code") for li in d.find_elements(By.CSS_SELECTOR, "#medal-choices li")
                if li.is_displayed()]
        if shown is None:
            shown = ["valor", "service", "campaign", "merit"]
        check(left == shown, f"filtering by {typed!r} leaves {left}")
    clear_filter(page)
    add(page, "valor")
    add(page, "mom")
    # The chosen list shows each medal's picture and name.
    chosen = d.execute_script("""
        return [...document.querySelectorAll('#chosen li')].map(li => {
          const img = li.querySelector('img'), name = li.querySelector('.name');
          return [li.querySelector('.entry').textContent, img && img.complete && img.naturalWidth > 0 ? img.getAttribute('src') : null,
                  name ? name.textContent : null];
        });""")
    check(chosen == [["[valor]", "medal.png?code=valor", "Medal of Valor"], ["[mom]", "medal.png?code=mom", None]],
          f"the chosen list shows {chosen}")
    page.audit("names in the picker and the chosen list")


def test_preview(page, composer):
    d = page.driver
    # A tab of its own, whose history is far from the 50 entries browsers keep.
    first = d.current_window_handle
    d.switch_to.new_window("tab")
    try:
        preview_in_tab(page, composer)
    finally:
        d.close()
        d.switch_to.window(first)


def preview_in_tab(page, composer):
    d = page.driver
    page.open(forget=True)
    entries = d.execute_script("return history.length")
    # Typed and picked, shown after a pause without Create: the picture Create shows.
    medals = "[valor][svc]x2"
    page.fill("FA Drennic", medals, "Fleet Dress", True)
    page.expect_picture(composer.bmp("FA Drennic", "Fleet Dress", medals, True), 1, "the preview")
    check(d.execute_script("return history.length") == entries, "the preview added a history entry")
    check(address_inputs(page) == {"id": "FA Drennic", "uniform": "Fleet Dress", "medals": medals,
                                   "all": "1"}, f"the address holds {address_inputs(page)}")
    check(d.execute_script("return localStorage.length") == 0, "the preview remembered the inputs")
    preview = d.execute_script("return document.getElementById('download').getAttribute('href')")
    page.element("create").click()
    page.expect_picture(composer.bmp("FA Drennic", "Fleet Dress", medals, True), 1, "Create after the preview")
    check(d.execute_script("return document.getElementById('download').getAttribute('href')") == preview,
          "Create fetched another picture than the preview")
    check(d.execute_script("return history.length") == entries + 1, "Create added no history entry")
    check(d.execute_script("return localStorage.length") == 1, "Create did not remember the inputs")
    # Typing again, then Back: the page before Create, not the preview's inputs.
    page.element("medals").send_keys("[merit]")
    wait(page, lambda: "merit" in address_inputs(page).get("medals", ""), "no preview of [merit]")
    check(d.execute_script("return history.length") == entries + 1, "the second preview added an entry")
    d.back()
    wait(page, lambda: address_inputs(page) == {}, f"Back went to {d.current_url}")

    # Medals about to fall off the picture are told in the picker before Create.
    page.open(forget=True)
    page.fill("FA Drennic", "", "Fleet Dress", True)
    page.element("picker-toggle").click()
    set_count(page, "19")
    add(page, "valor")
    wait(page, lambda: "beyond the edge of the picture" in page.element("medal-fit").text,
         f"the picker does not warn of medals off the picture: {page.element('medal-fit').text!r}")
    page.audit("the preview with medals off the picture")

    # Order by precedence: the order of [Medals] in the data file; codes it lacks last.
    page.element("medals").clear()
    page.element("medals").send_keys("[lsc][valour][Wound]x2[valor][svc]x3")
    page.element("order").click()
    check(page.medals() == "[valor][svc]x3[Wound]x2[lsc][valour]", f"in order of precedence: {page.medals()!r}")


# (ID line, uniform, the name both downloads are saved under, as the roster saves the uniform)
DOWNLOADS = [
    ("CAPT Иванов", "Fleet Service", "CAPT_Иванов"),
    ("FA  O'Neil / Ship.", "Fleet Dress", "FA_O_Neil_Ship"),
    ("FA 李 明", "Fleet Dress", "FA_李_明"),
]


def test_downloads(page, composer):
    for id_line, uniform, name in DOWNLOADS:
        check(composer.saved_name(id_line, uniform) == name, f"the roster saves {id_line!r} otherwise")
        page.open(forget=True)
        page.fill(id_line, "[valor]", uniform, False)
        page.element("create").click()
        check(page.outcome() == "picture", f"{id_line}: no picture")
        names = [page.element(link).get_attribute("download") for link in ("download", "download-bmp")]
        check(names == [name + ".png", name + ".bmp"], f"{id_line} downloads as {names}")


BUTTON_PLACES = """
return [...document.querySelectorAll('#chosen li')].map(li =>
  [...li.querySelectorAll('.moves button')].map(b => { const r = b.getBoundingClientRect(); return [r.left, r.top]; }));"""


def test_small_things(page, composer):
    d = page.driver
    want = composer.bmp("FA Drennic", "Fleet Dress", TEN_MEDALS, True)
    on_phone(d, 2)
    try:
        page.open(forget=True)
        page.fill("FA Drennic", TEN_MEDALS, "Fleet Dress", True)
        page.element("create").click()
        page.expect_picture(want, 1, "on a phone")
        check(d.title == "FA Drennic, Fleet Dress \u2013 Orvane Officer Uniforms", f"the title is {d.title!r}")
        # A tap shows the picture larger, at two device pixels per picture pixel, and back.
        for scale, pressed in ((2, "true"), (1, "false")):
            page.element("uniform-picture").click()
            wait(page, lambda: d.execute_script("return document.getElementById('uniform-picture').naturalWidth")
                 == 400 * scale, f"a tap did not show the picture at {scale}")
            page.expect_picture(want, scale, f"tapped to {scale}")
            check(page.element("larger").get_attribute("aria-pressed") == pressed, "Show larger does not say so")
            if scale == 2:
                page.audit("the picture larger")
        # The Earlier, Later and Remove buttons stay in their column and on one line.
        page.element("medals").clear()
        page.element("medals").send_keys("[a][valor]x2[" + "z" * 40 + "]x999[lsc]")
        toggle = page.element("picker-toggle")
        marks = d.execute_script("return getComputedStyle(arguments[0], '::after').content", toggle)
        toggle.click()
        check(toggle.get_attribute("aria-expanded") == "true", "Pick medals does not say it is open")
        open_mark = d.execute_script("return getComputedStyle(arguments[0], '::after').content", toggle)
        check(marks != open_mark, f"Pick medals looks the same open and closed: {marks}")
        places = d.execute_script(BUTTON_PLACES)
        check(len(places) == 4 and all(len(row) == 3 for row in places), f"the chosen list has {places}")
        check(all(row == places[0] or [x for x, _ in row] == [x for x, _ in places[0]] for row in places),
              f"the buttons move with the entries: {places}")
        check(all(len({round(top) for _, top in row}) == 1 for row in places), f"the buttons wrap: {places}")
        page.audit("the picker on a phone with a long code")
    finally:
        d.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})

    # Escape clears the filter first, then closes the picker; an add clears the filter.
    page.open(forget=True)
    page.fill("FA Drennic", "", "Fleet Dress", False)
    page.element("picker-toggle").click()
    shown = lambda: [li.get_attribute("data-code") for li in d.find_elements(By.CSS_SELECTOR, "#medal-choices li")
                     if li.is_displayed()]
    every = shown()
    page.element("medal-filter").send_keys("val")
    page.element("medal-filter").send_keys(Keys.ESCAPE)
    check(page.element("medal-filter").get_attribute("value") == "" and page.element("picker").is_displayed()
          and shown() == every, "Escape did not clear the filter first")
    page.element("medal-filter").send_keys("merit", Keys.ENTER)
    check(page.medals() == "[merit]" and page.element("medal-filter").get_attribute("value") == "" and
          shown() == every, "the filter stays after an add")
    page.element("medal-filter").send_keys(Keys.ESCAPE)
    check(not page.element("picker").is_displayed(), "the second Escape did not close the picker")

    # The page keeps its place when a scroll bar comes: room is kept for one (headless chromium's
    # scroll bars take no room, so the style is checked as well as the place).
    gutter = d.execute_script("return getComputedStyle(document.documentElement).scrollbarGutter")
    check(gutter == "stable", f"no room is kept for a scroll bar: {gutter!r}")
    left = lambda: d.execute_script("return document.querySelector('main').getBoundingClientRect().left")
    before = left()
    d.execute_script("document.body.style.minHeight = '300vh'")
    check(left() == before, f"a scroll bar moves the page from {before} to {left()}")
    d.execute_script("document.body.style.minHeight = ''")

    # Start over: an empty form, and nothing offered again on the next visit.
    page.element("create").click()
    check(page.outcome() == "picture", "no picture before Start over")
    page.element("start-over").click()
    check(form_inputs(page) == ("", "", "", False), f"Start over left {form_inputs(page)}")
    check(not page.element("picture").is_displayed() and d.title == TITLE, "Start over left the picture")
    page.open()
    check(form_inputs(page) == ("", "", "", False), f"the inputs come back: {form_inputs(page)}")


def run_all(page, composer, axe):
    page = FlowPage(page, axe)
    tests = {"messages": lambda: test_messages_in_view(page), "counts": lambda: test_counts(page, composer),
             "explanations": lambda: test_explanations(page), "names": lambda: test_names(page),
             "preview": lambda: test_preview(page, composer), "downloads": lambda: test_downloads(page, composer),
             "small": lambda: test_small_things(page, composer)}
    # PAGE_FLOW_ONLY=preview,names runs those parts alone, while working on them.
    only = [name for name in os.environ.get("PAGE_FLOW_ONLY", "").split(",") if name]
    for name, test in tests.items():
        if not only or name in only:
            test()
    audited = f"{page.audits} states audited by axe-core" if axe else "no audit: axe-core is not installed"
    return f"page flow test passed: {len(tests)} parts, {audited}"


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 64
    serve, compose, sample = (os.path.abspath(a) for a in sys.argv[1:])
    axe = None
    if os.path.isfile(AXE):
        with open(AXE) as f:
            axe = f.read()
    return run_session("orvane-page-flow-test-", serve, sample,
                       lambda page, composer: run_all(page, composer, axe), compose,
                       BROKEN_UNIFORM + PLAIN_UNIFORM, EXTRA_FILES)


if __name__ == "__main__":
    sys.exit(main())

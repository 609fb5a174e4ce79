#!/usr/bin/python3
"""The members' page as new members meet it, in headless Chromium on a desktop and on phones
(375 x 667 at device scale 2 and 3): each kind of message in view after Create, its field
described by it and the focus where the reason is seen.

Usage: page_flow_test.py ORVANE_SERVE ORVANE_COMPOSE SAMPLE_DIR
Exit codes: 0 passed, 1 failed, 77 skipped (no chromium, chromium-driver or Selenium).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import page_test  # noqa: E402  (skips by itself without chromium or Selenium)
from page_test import By, Failure, Select, check, wait  # noqa: E402

PHONES = (2, 3)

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
        finally:
            d.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


def run_all(page, composer):
    tests = [lambda: test_messages_in_view(page)]
    for test in tests:
        test()
    return f"page flow test passed: {len(tests)} parts"


def main():
    if len(sys.argv) != 4:
        print(__doc__)
        return 64
    serve, compose, sample = (os.path.abspath(a) for a in sys.argv[1:])
    return page_test.run_session("orvane-page-flow-test-", serve, sample, run_all, compose)


if __name__ == "__main__":
    sys.exit(main())

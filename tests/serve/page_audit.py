#!/usr/bin/python3
"""An accessibility audit of the members' page with axe-core in headless Chromium: no violations
of WCAG 2.2 A and AA in each state of the page (empty, a picture, each kind of message, the
notices, the medal picker open), in the light and the dark colour scheme.

Usage: page_audit.py ORVANE_SERVE SAMPLE_DIR [AXE_JS]
AXE_JS defaults to where scripts/install-deps.sh installs the pinned axe-core.
Exit codes: 0 passed, 1 failed, 77 skipped (no chromium, Selenium or axe-core).
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from browser import AXE, RUN_AXE, TAGS, audit, read_axe  # noqa: E402  (skips by itself without chromium or Selenium)
from failure import check  # noqa: E402
from members_page import run_session  # noqa: E402

# (state, ID line, medals, uniform, Show all Medals, what shows)
STATES = [
    ("a picture", "FA Drennic", "[valor][svc]x2", "Fleet Dress", True, "picture"),
    ("an error", "", "[valor]", "Fleet Dress", False, "message"),
    ("a plain message", "FA Drennic", "[valor]zz[svc]", "Fleet Dress", True, "message"),
    ("a failure", "FA Drennic", "[valor]x2 ", "Fleet Dress", True, "message"),
    ("notices", "FA Drennic", "[valour][svc]x2", "Fleet Dress", False, "picture"),
]


def run(page, axe):
    for scheme in ("light", "dark"):
        page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia",
                                    {"features": [{"name": "prefers-color-scheme", "value": scheme}]})
        page.open(forget=True)
        audit(page, axe, f"{scheme}, empty")
        if scheme == "light":
            # The audit itself sees a field without a label.
            page.driver.execute_script("document.querySelector('main').append(document.createElement('input'))")
            found = page.driver.execute_async_script(RUN_AXE, TAGS)
            check(any(v.startswith("label:") for v in found), f"axe did not see a field without a label: {found}")
        for state, id_line, medals, uniform, show_all, shows in STATES:
            page.open(forget=True)
            page.fill(id_line, medals, uniform, show_all)
            page.element("create").click()
            check(page.outcome() == shows, f"{state}: the page did not show a {shows}")
            audit(page, axe, f"{scheme}, {state}")
        page.element("picker-toggle").click()
        check(page.element("picker").is_displayed(), "the picker did not open")
        audit(page, axe, f"{scheme}, the picker open")
    page.driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": []})


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__)
        return 64
    serve, sample = (os.path.abspath(a) for a in sys.argv[1:3])
    axe = read_axe(sys.argv[3] if len(sys.argv) == 4 else AXE)

    def body(page, composer):
        run(page, axe)
        return f"page audit passed: no WCAG 2.2 A/AA violations in {2 * (len(STATES) + 2)} states"
    return run_session("orvane-page-audit-", serve, sample, body, extra_data="")


if __name__ == "__main__":
    sys.exit(main())

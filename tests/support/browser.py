"""Debian's chromium, headless, driven through chromium-driver and Selenium, for the tests that run
a page in a real browser as scripts, under a watchdog; and axe-core's audit of a page. Importing it
skips the test (exit code 77) when Selenium, chromium or chromium-driver is not installed."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import traceback

from failure import Failure, check

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
WHOLE_RUN_SECONDS = 240  # below CTest's timeout, so that this script cleans up itself
WAIT_SECONDS = 20
AXE = "/usr/local/lib/orvane-tests/node_modules/axe-core/axe.min.js"
TAGS = ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa", "wcag22aa"]
TESTS = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(77)


try:
    from selenium import webdriver
    from selenium.common.exceptions import WebDriverException
    from selenium.webdriver.chrome.service import Service
except ImportError:
    skip(f"Selenium is not installed for {sys.executable} (apt-get install python3-selenium, "
         "and run this with /usr/bin/python3)")
for tool, package in ((CHROMIUM, "chromium"), (CHROMEDRIVER, "chromium-driver")):
    if not os.access(tool, os.X_OK):
        skip(f"{tool} is not installed (apt-get install {package})")


def on_watchdog(signum, frame):
    raise TimeoutError(f"the test did not finish within {WHOLE_RUN_SECONDS} s")


def start_browser(profile):
    """Chromium for the members' page."""
    options = webdriver.ChromeOptions()
    for flag in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-quic",
                 "--no-first-run", "--disable-background-networking",
                 "--disable-component-update", "--disable-sync", "--disable-dev-shm-usage",
                 "--force-device-scale-factor=1", "--window-size=1280,1024",
                 f"--user-data-dir={profile}"):
        options.add_argument(flag)
    return start_chromium(options)


def start_chromium(options):
    """(driver, service) of chromium started with `options`, or the test skipped when it cannot start."""
    options.binary_location = CHROMIUM
    # Its own process group, so that chromium goes with chromedriver whatever happens.
    service = Service(CHROMEDRIVER, popen_kw={"start_new_session": True})
    try:
        driver = webdriver.Chrome(service=service, options=options)
    except WebDriverException as e:
        if service.process:
            kill_group(service.process)
        skip(f"chromium cannot start: {(e.msg or str(e)).strip().splitlines()[0]}")
    driver.set_page_load_timeout(WAIT_SECONDS)
    driver.set_script_timeout(WAIT_SECONDS)
    return driver, service


def kill_group(process):
    try:
        os.killpg(process.pid, signal.SIGKILL)
    except (ProcessLookupError, PermissionError):
        pass
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        pass


def failure_text(e):
    """A failure in one line; the browser's own with the line of the tests that met it."""
    if not isinstance(e, WebDriverException):
        return str(e)
    where = traceback.extract_tb(e.__traceback__)
    line = next((f for f in reversed(where) if os.path.abspath(f.filename).startswith(TESTS + os.sep)), where[-1])
    return f"{(e.msg or str(e)).strip().splitlines()[0]} ({os.path.basename(line.filename)}:{line.lineno}: {line.line})"


def close_browser(driver, service):
    if driver:
        signal.alarm(20)  # a browser that does not answer is killed below
        try:
            driver.quit()
        except BaseException:
            pass
        signal.alarm(0)
    if service and service.process:
        kill_group(service.process)


# The pixels of the picture #uniform-picture as the page shows them, and its width in device pixels.
READ_PICTURE = """
const done = arguments[arguments.length - 1];
const img = document.getElementById("uniform-picture");
const canvas = document.createElement("canvas");
canvas.width = img.naturalWidth;
canvas.height = img.naturalHeight;
const g = canvas.getContext("2d");
g.drawImage(img, 0, 0);
const rgba = g.getImageData(0, 0, canvas.width, canvas.height).data;
const rgb = new Uint8Array(canvas.width * canvas.height * 3);
let opaque = true;
for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
  rgb[j] = rgba[i]; rgb[j + 1] = rgba[i + 1]; rgb[j + 2] = rgba[i + 2];
  if (rgba[i + 3] !== 255) opaque = false;
}
let text = "";
for (let i = 0; i < rgb.length; i += 0x8000) text += String.fromCharCode.apply(null, rgb.subarray(i, i + 0x8000));
// The content box, where the pixels go: borders and padding aside.
const box = getComputedStyle(img);
const inner = img.getBoundingClientRect().width - parseFloat(box.borderLeftWidth) -
    parseFloat(box.borderRightWidth) - parseFloat(box.paddingLeft) - parseFloat(box.paddingRight);
done({width: canvas.width, height: canvas.height, opaque, rgb: btoa(text),
      deviceWidth: inner * devicePixelRatio});
"""


def run_watched(prefix, run):
    """The exit code of run(work) in a scratch folder of `prefix`, under the watchdog: 0 when it
    passes, with the summary it returns printed, and 1 when it fails, with the failure."""
    signal.signal(signal.SIGALRM, on_watchdog)
    signal.alarm(WHOLE_RUN_SECONDS)
    work = tempfile.mkdtemp(prefix=prefix)
    try:
        print(run(work))
        return 0
    except (WebDriverException, Failure, TimeoutError) as e:
        print(f"FAIL: {failure_text(e)}")
        return 1
    finally:
        signal.alarm(0)
        shutil.rmtree(work, ignore_errors=True)


# --- axe-core -----------------------------------------------------------------------------------

RUN_AXE = """
const done = arguments[arguments.length - 1];
axe.run(document, {runOnly: {type: "tag", values: arguments[0]}, resultTypes: ["violations"]})
  .then(r => done(r.violations.map(v => v.id + ": " + v.nodes.map(n => n.target.join(" ")).join(", "))))
  .catch(e => done(["axe failed: " + e]));
"""


def read_axe(path):
    """axe-core's script, or the test skipped without it."""
    if not os.path.isfile(path):
        skip(f"axe-core is not at {path} (scripts/install-deps.sh installs it)")
    with open(path) as f:
        return f.read()


def audit(page, axe, state):
    """No violation of WCAG 2.2 A and AA in the page `page.driver` shows."""
    d = page.driver
    if not d.execute_script("return typeof axe !== 'undefined'"):
        d.execute_script(axe)
    violations = d.execute_async_script(RUN_AXE, TAGS)
    check(not violations, f"{state}: {violations}")

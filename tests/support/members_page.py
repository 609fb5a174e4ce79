"""The members' page of orvane-serve in headless chromium: a server and a browser for a session of
tests, the page as the tests work it, and the composer whose pictures it must show."""
import base64
import os
import re
import select
import shutil
import subprocess
import time

from browser import READ_PICTURE, WAIT_SECONDS, close_browser, run_watched, start_browser
from failure import Failure, check
from pictures import bmp_pixels, enlarged
from selenium.common.exceptions import TimeoutException
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

TITLE = "Orvane Officer Uniforms"
TEN_MEDALS = "[valor][svc]x2[campaign][merit][lsc]x3[wound][service]"

# A uniform whose division has no dir: the window's two-line data-file message.
BROKEN_UNIFORM = "\n[UniformTypes]\nBroken Dress=broken\n\n[broken]\nranks=fa\n"


class Composer:
    def __init__(self, program, pictures, data_file, work):
        self.program, self.pictures, self.data_file, self.work = program, pictures, data_file, work
        self.runs = 0

    def bmp(self, id_line, uniform, medals, show_all):
        self.runs += 1
        out = os.path.join(self.work, f"composed-{self.runs}.bmp")
        args = [self.program, "--id", id_line, "--uniform", uniform, "--medals", medals,
                "--data", self.data_file, "--output", out]
        if show_all:
            args.append("--show-all")
        run = subprocess.run(args, cwd=self.pictures, capture_output=True, text=True, timeout=30)
        check(run.returncode == 0, f"orvane-compose failed: {run.stderr.strip()}")
        with open(out, "rb") as f:
            return f.read()

    def saved_name(self, id_line, uniform):
        """The name a roster saves the uniform of `id_line` under, without ".bmp"."""
        self.runs += 1
        roster, out = os.path.join(self.work, f"roster-{self.runs}.csv"), os.path.join(self.work, f"roster-{self.runs}")
        with open(roster, "w", encoding="utf-8") as f:
            f.write('id,uniform\n"' + id_line.replace('"', '""') + '",' + uniform + "\n")
        run = subprocess.run([self.program, "--roster", roster, "--output-dir", out, "--data", self.data_file],
                             cwd=self.pictures, capture_output=True, text=True, timeout=30)
        check(run.returncode == 0, f"the roster failed: {run.stderr.strip()}")
        names = os.listdir(out)
        check(len(names) == 1 and names[0].endswith(".bmp"), f"the roster saved {names}")
        return names[0][:-len(".bmp")]


def start_server(program, data_file, root):
    server = subprocess.Popen([program, "--listen", "127.0.0.1:0", "--data", data_file,
                               "--root", root], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              start_new_session=True)
    # It says where it listens on standard error, after any notice.
    said = b""
    end = time.monotonic() + WAIT_SECONDS
    while not re.search(rb"^Listening on .*\n", said, re.M) and time.monotonic() < end:
        ready, _, _ = select.select([server.stderr], [], [], 0.5)
        if ready:
            chunk = os.read(server.stderr.fileno(), 256)
            if not chunk:
                break
            said += chunk
    text = said.decode(errors="replace")
    found = re.search(r"^Listening on (\S+)\n", text, re.M)
    if not found:
        server.kill()
        raise Failure(f"orvane-serve did not start: {text.strip()!r}")
    return server, found.group(1)


def stop(process):
    if process and process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout=5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait(timeout=5)


class Page:
    def __init__(self, driver, url):
        self.driver, self.url = driver, url

    def open(self, query="", forget=False):
        """The page, with inputs in its address if given; `forget` drops the remembered inputs."""
        if forget:
            self.driver.get(self.url)
            self.driver.execute_script("localStorage.clear()")
        self.driver.get(self.url + query)
        WebDriverWait(self.driver, WAIT_SECONDS).until(
            lambda d: len(Select(d.find_element(By.ID, "uniform")).options) > 1 and
            d.execute_script("return document.body.dataset.ready === 'true'"),
            "the uniform list was not loaded")

    def element(self, id_):
        return self.driver.find_element(By.ID, id_)

    def fill(self, id_line, medals, uniform, show_all):
        for field, text in (("id", id_line), ("medals", medals)):
            self.element(field).clear()
            if text:
                self.element(field).send_keys(text)
        if uniform:
            Select(self.element("uniform")).select_by_visible_text(uniform)
        else:
            Select(self.element("uniform")).select_by_value("")
        if self.element("all").is_selected() != show_all:
            self.element("all").click()

    def outcome(self):
        """Waits for the answer to Create: ("picture", None) or ("message", kind)."""
        def settled(d):
            if d.find_element(By.ID, "compose").get_attribute("aria-busy") != "false":
                return False
            if d.find_element(By.ID, "message").is_displayed():
                return "message"
            if d.find_element(By.ID, "picture").is_displayed():
                return "picture"
            return False
        try:
            return WebDriverWait(self.driver, WAIT_SECONDS).until(settled)
        except TimeoutException:
            raise Failure("Create showed neither a picture nor a message")

    def message(self):
        return {"kind": self.element("message").get_attribute("data-kind"),
                "title": self.element("message-title").text,
                "text": self.element("message-text").get_attribute("textContent"),
                "shown": self.element("message-text").get_attribute("innerText"),
                "icon": self.driver.find_element(By.CSS_SELECTOR, "#message .icon").is_displayed(),
                "picture": self.element("picture").is_displayed()}

    def expect_picture(self, want_bmp, scale, case):
        check(self.outcome() == "picture", f"{case}: a message instead of the picture: "
              f"{self.message()['text']!r}")
        check(not self.element("message").is_displayed(), f"{case}: a message beside the picture")
        width, height, rows = bmp_pixels(want_bmp)
        got = self.driver.execute_async_script(READ_PICTURE)
        check((got["width"], got["height"]) == (width * scale, height * scale),
              f"{case}: the picture is {got['width']} x {got['height']}, "
              f"not {width * scale} x {height * scale}")
        check(got["opaque"], f"{case}: the picture has transparent pixels")
        shown = base64.b64decode(got["rgb"])
        want = b"".join(enlarged(width, height, rows, scale)[2])
        if shown != want:
            diffs = [i // 3 for i in range(0, len(want), 3) if shown[i:i + 3] != want[i:i + 3]]
            w = width * scale
            raise Failure(f"{case}: {len(diffs)} pixels differ from the composer's, the first at "
                          f"({diffs[0] % w}, {diffs[0] // w})")
        # Drawn with each picture pixel on whole device pixels, never resampled.
        check(abs(got["deviceWidth"] - width * scale) < 0.5,
              f"{case}: shown {got['deviceWidth']:.1f} device pixels wide, not {width * scale}")


def wait(page, condition, what):
    try:
        return WebDriverWait(page.driver, WAIT_SECONDS).until(lambda d: condition())
    except TimeoutException:
        raise Failure(what)


def address_inputs(page):
    from urllib.parse import parse_qs, urlsplit
    return {k: v[0] for k, v in parse_qs(urlsplit(page.driver.current_url).query).items()}


def form_inputs(page):
    return (page.element("id").get_attribute("value"), page.element("medals").get_attribute("value"),
            Select(page.element("uniform")).first_selected_option.get_attribute("value"),
            page.element("all").is_selected())


def run_session(prefix, serve, sample, body, compose=None, extra_data=BROKEN_UNIFORM, extra_files=None):
    """Serves a copy of the sample (its data file with `extra_data` appended, `extra_files` added:
    {path: bytes}) to headless chromium and runs body(page, composer); the composer reads another
    copy, with temp/. Prints body's summary and returns the exit code."""
    def session(work):
        server = driver = service = None
        try:
            # The server's pictures without temp/ (it never writes), the composer's with it.
            served = os.path.join(work, "served")
            shutil.copytree(sample, served, ignore=shutil.ignore_patterns("temp"))
            with open(os.path.join(served, "data.ini"), "a") as f:
                f.write(extra_data)
            for path, data in (extra_files or {}).items():
                os.makedirs(os.path.dirname(os.path.join(served, path)), exist_ok=True)
                with open(os.path.join(served, path), "wb") as f:
                    f.write(data)
            composer = None
            if compose:
                composed = os.path.join(work, "composed")
                shutil.copytree(served, composed)
                os.makedirs(os.path.join(composed, "temp"))
                composer = Composer(compose, composed, os.path.join(composed, "data.ini"), work)
            server, url = start_server(serve, os.path.join(served, "data.ini"), served)
            driver, service = start_browser(os.path.join(work, "profile"))
            summary = body(Page(driver, url), composer)
            check(server.poll() is None, "orvane-serve stopped during the test")
            return summary
        finally:
            close_browser(driver, service)
            stop(server)
    return run_watched(prefix, session)

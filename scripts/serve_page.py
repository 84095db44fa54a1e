"""What the staff page's acceptance and its benchmark share: simulators, tonvara-cli serve on a
loopback port (stopped and started again on the same port), and headless chromium as a phone
or a laptop, driven through WebDriver and the DevTools protocol."""
import json
import os
import re
import signal
import ssl
import subprocess
import tempfile
import time
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

STEP_TIMEOUT = 15
PHONE = {"width": 375, "height": 812, "deviceScaleFactor": 1, "mobile": True}
LAPTOP = {"width": 1280, "height": 800, "deviceScaleFactor": 1, "mobile": False}

# Replaces the page's timers with a clock that only __clock.advance(ms) moves, and counts the
# event sockets the page opens: the page's retries, holds and time-outs then happen when a test
# says, never by waiting on the wall clock.
VIRTUAL_TIME = r"""
(() => {
  const timers = new Map();
  let now = 0;
  let next = 1;
  const add = (fn, delay, args, every) => {
    const id = next++;
    const d = Math.max(0, Number(delay) || 0);
    timers.set(id, {at: now + d, fn, args, every: every ? Math.max(1, d) : 0});
    return id;
  };
  window.setTimeout = (fn, delay, ...args) => add(fn, delay, args, false);
  window.setInterval = (fn, delay, ...args) => add(fn, delay, args, true);
  window.clearTimeout = window.clearInterval = (id) => { timers.delete(id); };
  window.__clock = {
    advance(ms) {
      const end = now + ms;
      for (;;) {
        let due = null;
        for (const [id, t] of timers)
          if (t.at <= end && (!due || t.at < due[1].at)) due = [id, t];
        if (!due) break;
        const [id, t] = due;
        now = t.at;
        if (t.every) t.at += t.every; else timers.delete(id);
        if (typeof t.fn === 'function') t.fn(...t.args);
      }
      now = end;
    },
  };
  const NativeSocket = window.WebSocket;
  window.__sockets = 0;
  window.WebSocket = function (...args) { window.__sockets++; return new NativeSocket(...args); };
  window.WebSocket.prototype = NativeSocket.prototype;
  Object.assign(window.WebSocket, {CONNECTING: 0, OPEN: 1, CLOSING: 2, CLOSED: 3});
})();
"""


def wait_until(predicate, timeout=STEP_TIMEOUT, poll=0.05):
    """Polls for an effect; gives up after timeout (a bound a passing run never reaches)."""
    end = time.time() + timeout
    while time.time() < end:
        try:
            if predicate():
                return True
        except Exception:  # the page may be between renders
            pass
        time.sleep(poll)
    return False


class Run:
    """One run's programs, folders and processes; stop() ends every process it started."""

    def __init__(self, build, art):
        self.cli = os.path.join(build, "cli", "tonvara-cli")
        self.sim = os.path.join(build, "sim", "tonvara-target-sim")
        self.art = art
        self.work = tempfile.mkdtemp()
        self.processes = []
        self.drivers = []

    def write(self, name, text):
        path = os.path.join(self.work, name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def venue(self, name, sims, extra_rooms=0):
        """A venue file over the simulators (read once for the baseline), and extra rooms whose
        ports are missing."""
        baseline = os.path.join(self.work, "baseline.Lumaroch")
        if not os.path.exists(baseline):
            subprocess.run([self.cli, "read", "--port", sims[0].link, "--output", baseline],
                           check=True, stdout=subprocess.DEVNULL)
        text = "[Venue]\nName=Harbour\n"
        for s in sims:
            text += f"\n[Room {s.room}]\nPort={s.link}\nBaseline={baseline}\n"
        for i in range(extra_rooms):
            missing = os.path.join(self.work, f"none{i}")
            text += f"\n[Room Room {len(sims) + i + 1}]\nPort={missing}\nBaseline={baseline}\n"
        return self.write(name, text)

    def driver(self, virtual_time=True, insecure_certs=False):
        options = webdriver.ChromeOptions()
        options.binary_location = "/usr/bin/chromium"
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync", "--hide-scrollbars",
                     f"--user-data-dir={tempfile.mkdtemp(dir=self.work)}",
                     "--window-size=1280,900"):
            options.add_argument(flag)
        options.accept_insecure_certs = insecure_certs
        driver = webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=options)
        self.drivers.append(driver)
        if virtual_time:
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument",
                                   {"source": VIRTUAL_TIME})
        driver.execute_cdp_cmd("Network.enable", {})
        scheme(driver, "dark")  # the page's first theme; the light one is checked on its own
        return driver

    def quit(self, driver):
        driver.quit()
        self.drivers.remove(driver)

    def stop(self):
        for driver in self.drivers:
            driver.quit()
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()


class Sim:
    """A target simulator on a pseudo-terminal that traces the frames it receives."""

    def __init__(self, run, name, room):
        self.name, self.room = name, room
        self.trace_path = os.path.join(run.art, f"{name}-trace.txt")
        self.link = os.path.join(run.work, name)
        trace = open(self.trace_path, "w")
        self.process = subprocess.Popen([run.sim, "--trace", "--link", self.link],
                                        stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=trace, text=True)
        run.processes.append(self.process)
        if not wait_until(lambda: os.path.exists(self.link), 10):
            raise SystemExit(f"the simulator {name} did not start")

    def frames(self):
        with open(self.trace_path) as f:
            return [line.strip()[3:] for line in f if line.startswith("rx CD,")]

    def command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()


class Server:
    """tonvara-cli serve on a loopback port, stopped and started again on the same port."""

    def __init__(self, run, venue, *options, scheme="http"):
        self.run, self.venue, self.options, self.scheme = run, venue, list(options), scheme
        self.port = 0
        self.process = None
        self.start()

    def start(self, poll=0.05):
        """Starts it; returns the time.time() at which it was seen listening."""
        log = open(os.path.join(self.run.art, "serve.txt"), "a+")
        start = log.tell()
        self.process = subprocess.Popen(
            [self.run.cli, "serve", self.venue, "--listen", f"127.0.0.1:{self.port}",
             *self.options], stdout=log, stderr=subprocess.STDOUT)
        self.run.processes.append(self.process)

        def serving():
            log.seek(start)
            found = re.search(r"serving .+ on https?://127\.0\.0\.1:(\d+)/", log.read())
            if found:
                self.port = int(found.group(1))
            return found

        if not wait_until(serving, poll=poll):
            raise SystemExit("the server did not start")
        return time.time()

    def stop(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(10)

    def url(self, path="/"):
        return f"{self.scheme}://127.0.0.1:{self.port}{path}"

    def api(self, method, path, body=None, token=None):
        headers = {"Authorization": f"Bearer {token}"} if token else {}
        request = urllib.request.Request(self.url(path), method=method, headers=headers,
                                         data=json.dumps(body).encode() if body else None)
        context = ssl._create_unverified_context() if self.scheme == "https" else None
        try:
            with urllib.request.urlopen(request, timeout=STEP_TIMEOUT, context=context) as answer:
                return answer.status, answer.read()
        except urllib.error.HTTPError as error:
            return error.code, error.read()

    def json(self, method, path, body=None, token=None):
        status, data = self.api(method, path, body, token)
        return status, json.loads(data or b"{}")


def scheme(driver, name):
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {
        "features": [{"name": "prefers-color-scheme", "value": name}]})


def as_phone(driver):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", PHONE)
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled",
                           {"enabled": True, "maxTouchPoints": 5})


def as_laptop(driver):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", LAPTOP)
    driver.execute_cdp_cmd("Emulation.setTouchEmulationEnabled", {"enabled": False})


def card(driver, room):
    return driver.find_element(By.CSS_SELECTOR, f'section.card[data-room="{room}"]')


def control(driver, room, selector):
    return card(driver, room).find_element(By.CSS_SELECTOR, selector)


def is_live(driver):
    return driver.execute_script(
        "return document.getElementById('live').textContent === 'Live'"
        " && document.getElementById('banner').hidden")


def rooms_connected(driver, rooms):
    return all(card(driver, room).find_element(By.CSS_SELECTOR, ".state").text == "connected"
               for room in rooms)


def centre(driver, element, dx=0.0, dy=0.0):
    """A point of an element in the viewport: its centre moved by dx, dy (shares of its size)."""
    box = driver.execute_script(
        "const r = arguments[0].getBoundingClientRect();"
        "return [r.left, r.top, r.width, r.height];", element)
    return box[0] + box[2] * (0.5 + dx), box[1] + box[3] * (0.5 + dy)


def touch(driver, kind, points):
    driver.execute_cdp_cmd("Input.dispatchTouchEvent", {
        "type": kind, "touchPoints": [{"x": x, "y": y} for x, y in points]})


def tap(driver, element, dx=0.0):
    x, y = centre(driver, element, dx)
    touch(driver, "touchStart", [(x, y)])
    touch(driver, "touchEnd", [])

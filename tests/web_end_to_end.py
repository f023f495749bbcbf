#!/usr/bin/env python3
"""The clock's web page in a real browser, headless, served from 127.0.0.1.

Chromium, over the DevTools protocol: the window at its own size, the twelve
marks and both hands where the page's reading says, a click on "+1000" and a
key press on a focused button each making one jump, a wheel turn on the log
leaving it where it was put, the log's text selected with the mouse and copied
to the clipboard, the page text a screen reader is given, and the page's plain
word when the browser lacks WebAssembly or WebGL.
Firefox ESR, over WebDriver BiDi, on a private Xvfb (headless Firefox has no
WebGL): the page runs and shows the marks.

Usage: web_end_to_end.py chromium|firefox SITE FACE_POINTS OUTPUT SERVE_SCRIPT FACE_PICTURE

Every browser and server gets a private HOME and XDG folders under OUTPUT, a
fresh profile, and 127.0.0.1 only; everything started is ended. A failure
prints what was seen and what the page and the browser printed, and keeps
the screenshots in OUTPUT.
"""
import base64
import io
import json
import math
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

import websocket  # Debian's python3-websocket
from PIL import Image  # Debian's python3-pil

# Set from the command line; bench/web.py sets those it uses itself.
BROWSER = SITE = FACE_POINTS = OUTPUT = SERVE = FACE_PICTURE = None
READING = re.compile(r"lat wstecz: (\d+), rok kalendarzowy: (-?\d+), wiek radiowęglowy: (-?\d+)")
# Where the layout puts them, in the window's pixels: "+100", "+1000", the log.
BUTTON_PLUS_100 = (48 + 20, 8 + 12)
BUTTON_PLUS_1000 = (48 + 20, 32 + 12)
LOG = (624, 8, 153, 585)
LAYOUT_SIZE = (778, 598)

started = []      # processes, ended at exit
page_output = []  # what the page and the browser printed


class Failure(Exception):
    pass


class BrowserEnded(Failure):
    pass


def wait_for(what, condition, timeout=120.0, interval=0.05):
    """Polls until condition() gives something true and returns it; the
    timeout only ends a wait that would otherwise hang. A condition that
    fails (the page not there yet) is asked again."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        try:
            last = condition()
        except BrowserEnded:
            raise
        except Failure as failure:  # a page still loading has no elements yet
            last = failure
        if last and not isinstance(last, Failure):
            return last
        time.sleep(interval)
    raise Failure(f"waited {timeout:.0f} s for {what}; last saw: {last!r}")


def private_environment(folder):
    env = {k: v for k, v in os.environ.items() if k in ("PATH", "LANG", "LC_ALL", "TZ")}
    for name in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                 "XDG_RUNTIME_DIR", "TMPDIR"):
        path = os.path.join(folder, name.lower())
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[name] = path
    return env


def start(command, env, **kwargs):
    process = subprocess.Popen(command, env=env, start_new_session=True, **kwargs)
    started.append(process)
    return process


def end_all():
    for process in reversed(started):
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def serve(work):
    env = private_environment(os.path.join(work, "server"))
    env["ORVANE_SERVE_QUIET"] = "1"
    server = start([sys.executable, "-u", SERVE, SITE, "0"], env, stdout=subprocess.PIPE, text=True)
    line = server.stdout.readline()
    match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
    if not match:
        raise Failure(f"the server did not say where it serves; it printed {line!r}")
    return f"http://127.0.0.1:{match.group(1)}/"


def face_points(years_back):
    out = subprocess.run([FACE_POINTS, *map(str, years_back)], check=True, capture_output=True, text=True).stdout
    return json.loads(out)


def dark(pixel):
    return sum(pixel[:3]) / 3 < 80


def light(pixel):
    return sum(pixel[:3]) / 3 > 160


def samples(a, b, fractions):
    return [(round(a[0] + (b[0] - a[0]) * t), round(a[1] + (b[1] - a[1]) * t)) for t in fractions]


def marks_seen(picture, points):
    """For each mark, whether its middle is dark and the points a little to
    either side light (no hand reaches out that far): a dial drawn
    elsewhere, or not at all, fails one or the other."""
    seen = []
    for ix, iy, ox, oy in points["marks"]:
        middle = ((ix + ox) / 2, (iy + oy) / 2)
        length = math.hypot(ox - ix, oy - iy)
        nx, ny = -(oy - iy) / length, (ox - ix) / length
        sides = [(round(middle[0] + nx * d), round(middle[1] + ny * d)) for d in (-8, 8)]
        seen.append(dark(picture.getpixel((round(middle[0]), round(middle[1]))))
                    and all(light(picture.getpixel(p)) for p in sides))
    return seen


def hands_match(picture, points, years_back):
    """Whether both hands of years_back are in the picture: dark along each
    hand, and light a little to either side of the minute hand's middle, so
    that a hand at another angle does not pass."""
    hand = points["hands"][str(years_back)]
    centre = points["centre"]
    for end in (hand["hour"], hand["minute"]):
        if not all(dark(picture.getpixel(p)) for p in samples(centre, end, (0.35, 0.5, 0.65, 0.8, 0.9))):
            return False
    mx, my = hand["minute"]
    dx, dy = mx - centre[0], my - centre[1]
    length = math.hypot(dx, dy)
    nx, ny = -dy / length, dx / length
    middle = (centre[0] + dx * 0.6, centre[1] + dy * 0.6)
    hx, hy = hand["hour"]
    for side in (-7, 7):
        p = (round(middle[0] + nx * side), round(middle[1] + ny * side))
        # Only where the hour hand does not pass.
        if abs((hx - centre[0]) * (p[1] - centre[1]) - (hy - centre[1]) * (p[0] - centre[0])) > 12 * math.hypot(
                hx - centre[0], hy - centre[1]) and not light(picture.getpixel(p)):
            return False
    return True


def parse_reading(text):
    match = READING.fullmatch(text or "")
    return tuple(int(g) for g in match.groups()) if match else None


class Chromium:
    def __init__(self, work, env=None, shown=()):
        """Headless, or shown in env's display with the given options."""
        self.env = env or private_environment(os.path.join(work, "chromium"))
        profile = os.path.join(work, "chromium-profile")
        self.process = start(
            ["/usr/bin/chromium", *(shown or ["--headless"]), "--no-sandbox", f"--user-data-dir={profile}",
             "--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1",
             "--use-angle=swiftshader", "--enable-unsafe-swiftshader", "--ignore-gpu-blocklist",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--no-first-run", "--no-default-browser-check", "--disable-extensions",
             "--disable-default-apps", "--disable-domain-reliability", "--metrics-recording-only",
             "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
             "--proxy-server=127.0.0.1:9",  # loopback itself is never proxied
             "--force-device-scale-factor=1", "--window-size=1000,900", "--lang=pl",
             "--accept-lang=pl", *([] if shown else ["about:blank"])],
            self.env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "chromium.log"), "w"))
        port_file = os.path.join(profile, "DevToolsActivePort")
        port = wait_for("Chromium's DevTools port", lambda: self.running() and os.path.isfile(port_file)
                        and open(port_file).read().split("\n")[0].strip(), timeout=60)
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=10))
        page = next(t for t in targets if t["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=60,
                                                  suppress_origin=True)
        self.next_id = 0
        self.call("Runtime.enable")
        self.call("Log.enable")
        self.call("Page.enable")

    def running(self):
        if self.process.poll() is not None:
            raise BrowserEnded(f"Chromium ended with status {self.process.returncode}")
        return True

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise Failure(f"{method}: {message['error']}")
                return message.get("result", {})
            self.note(message)

    def note(self, message):
        method = message.get("method")
        params = message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            page_output.append("console." + params["type"] + ": " + " ".join(
                str(a.get("value", a.get("description", ""))) for a in params.get("args", [])))
        elif method == "Runtime.exceptionThrown":
            page_output.append("exception: " + json.dumps(params.get("exceptionDetails", {}))[:500])
        elif method == "Log.entryAdded":
            page_output.append("log: " + params["entry"].get("text", ""))

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        if "exceptionDetails" in result:
            raise Failure(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def screenshot(self, rect):
        x, y, w, h = rect
        data = self.call("Page.captureScreenshot", format="png",
                         clip={"x": x, "y": y, "width": w, "height": h, "scale": 1})["data"]
        return Image.open(io.BytesIO(base64.b64decode(data))).convert("RGB")

    def mouse(self, kind, x, y, **extra):
        self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, **extra)

    def click(self, x, y):
        self.mouse("mouseMoved", x, y)
        self.mouse("mousePressed", x, y, button="left", buttons=1, clickCount=1)
        self.mouse("mouseReleased", x, y, button="left", buttons=0, clickCount=1)

    def key(self, key, code, keycode, text=None):
        typed = {"text": text} if text else {}
        self.call("Input.dispatchKeyEvent", type="keyDown", key=key, code=code, windowsVirtualKeyCode=keycode,
                  **typed)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code, windowsVirtualKeyCode=keycode)


class Firefox:
    def __init__(self, work):
        self.env = private_environment(os.path.join(work, "firefox"))
        profile = os.path.join(work, "firefox-profile")
        os.makedirs(profile)
        # Nothing beyond 127.0.0.1: every other address goes to a proxy that
        # is not there, and the services that would call home are off.
        prefs = {
            "network.proxy.type": 1, "network.proxy.http": "127.0.0.1", "network.proxy.http_port": 9,
            "network.proxy.ssl": "127.0.0.1", "network.proxy.ssl_port": 9, "network.proxy.no_proxies_on": "",
            "network.proxy.allow_hijacking_localhost": False, "network.dns.disablePrefetch": True,
            "network.captive-portal-service.enabled": False, "network.connectivity-service.enabled": False,
            "app.update.enabled": False, "app.normandy.enabled": False, "browser.safebrowsing.malware.enabled": False,
            "browser.safebrowsing.phishing.enabled": False, "browser.safebrowsing.downloads.enabled": False,
            "datareporting.policy.dataSubmissionEnabled": False, "toolkit.telemetry.enabled": False,
            "extensions.update.enabled": False, "browser.shell.checkDefaultBrowser": False,
            "browser.startup.homepage_override.mstone": "ignore", "remote.prefs.recommended": True,
            "webgl.force-enabled": True, "intl.accept_languages": "pl", "layout.css.devPixelsPerPx": "1.0",
        }
        with open(os.path.join(profile, "user.js"), "w") as f:
            for name, value in prefs.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        # Headless Firefox has no WebGL (Mozilla's bug 1375585), so it runs on
        # an X server of its own.
        x_server(self.env, 1000, 900)
        self.env["LIBGL_ALWAYS_SOFTWARE"] = "1"
        port = free_port()
        self.process = start(
            ["/usr/bin/firefox-esr", "--no-remote", "--profile", profile,
             f"--remote-debugging-port={port}", "--remote-allow-hosts=127.0.0.1", "--width=1000",
             "--height=900"],
            self.env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "firefox.log"), "w"))
        self.socket = wait_for("Firefox's WebDriver BiDi port", lambda: self._connect(port), timeout=90, interval=0.3)
        self.next_id = 0
        self.call("session.new", capabilities={})
        self.call("session.subscribe", events=["log.entryAdded"])
        self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]

    @staticmethod
    def _connect(port):
        try:
            return websocket.create_connection(f"ws://127.0.0.1:{port}/session", timeout=60, suppress_origin=True)
        except (OSError, websocket.WebSocketException):
            return None

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if message.get("type") == "error" or "error" in message:
                    raise Failure(f"{method}: {message.get('error')}: {message.get('message')}")
                return message.get("result", {})
            if message.get("method") == "log.entryAdded":
                page_output.append("log: " + str(message["params"].get("text")))

    def evaluate(self, expression):
        result = self.call("script.evaluate", expression=expression, target={"context": self.context},
                           awaitPromise=False, resultOwnership="none")
        if result.get("type") == "exception":
            raise Failure(f"{expression}: {result.get('exceptionDetails')}")
        return bidi_value(result["result"])

    def navigate(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def screenshot(self, rect):
        x, y, w, h = rect
        data = self.call("browsingContext.captureScreenshot", context=self.context,
                         clip={"type": "box", "x": x, "y": y, "width": w, "height": h})["data"]
        return Image.open(io.BytesIO(base64.b64decode(data))).convert("RGB")


def bidi_value(remote):
    kind = remote.get("type")
    if kind in ("string", "number", "boolean"):
        return remote["value"]
    if kind == "array":
        return [bidi_value(v) for v in remote["value"]]
    if kind == "object":
        return {k: bidi_value(v) for k, v in remote["value"]}
    return None


CANVAS_RECT = ("(() => { const r = document.getElementById('qtcanvas').getBoundingClientRect();"
               " return [r.left, r.top, r.width, r.height]; })()")
READING_TEXT = "document.getElementById('orvane-reading').textContent"


def load(browser, url):
    browser.navigate(url)
    wait_for("the page's reading of the clock", lambda: parse_reading(browser.evaluate(READING_TEXT)))
    rect = browser.evaluate(CANVAS_RECT)
    if [round(v) for v in rect[2:]] != list(LAYOUT_SIZE):
        raise Failure(f"the canvas is {rect[2]} x {rect[3]} CSS pixels, not the window's own {LAYOUT_SIZE}")
    ratio = browser.evaluate("window.devicePixelRatio")
    if any(abs(v * ratio - round(v * ratio)) > 0.01 for v in rect[:2]):
        raise Failure(f"the canvas starts at {rect[:2]}, between device pixels (ratio {ratio})")
    return [round(v) for v in rect]


def check_marks(browser, rect, points, shots):
    picture = browser.screenshot(rect)
    picture.save(os.path.join(shots, "marks.png"))
    seen = marks_seen(picture, points)
    if not all(seen):
        raise Failure(f"dial marks seen where the model puts them: {seen}")


def check_hands(browser, rect, points_for, shots):
    """The hands in one picture are those of a reading taken just before or
    just after it (the clock steps while the picture is taken)."""
    for attempt in range(20):
        before = parse_reading(browser.evaluate(READING_TEXT))
        picture = browser.screenshot(rect)
        after = parse_reading(browser.evaluate(READING_TEXT))
        if before and after and 0 <= after[0] - before[0] <= 5:
            break
    else:
        raise Failure(f"no two readings a few steps apart around a picture: {before} and {after}")
    picture.save(os.path.join(shots, "hands.png"))
    candidates = list(range(before[0], after[0] + 1))
    points = points_for(candidates)
    for reading in (before, after):
        model = points["hands"][str(reading[0])]
        if (reading[1], reading[2]) != (model["year"], model["age"]):
            raise Failure(f"the page reads {reading}, the model gives year {model['year']} and age {model['age']}")
    if not any(hands_match(picture, points, yb) for yb in candidates):
        raise Failure(f"the hands of none of years back {candidates} are in the picture (hands.png)")
    # At pixel ratio 1 the dial and hands are the desktop's, pixel for pixel:
    # the black pixels of the dial's square (the face draws without
    # antialiasing) are those the desktop paints for one of the readings.
    differences = {yb: face_differences(picture, yb, shots) for yb in candidates}
    if 0 not in differences.values():
        raise Failure(f"the dial's black pixels differ from the desktop's picture of years back {candidates} "
                      f"in {differences} pixels (hands.png, desktop-*.png)")


# Where the window shows text, which is not the face's: the buttons and the
# label beside them, the three labels at the top, and the log.
NOT_THE_FACE = [(0, 0, 95, 95), (104, 8, 204, 26), (280, 8, 322, 48), (328, 24, 558, 42), (620, 0, 778, 598)]


def black_pixels(picture):
    """The black pixels of the face: the dial and the hands, which draw
    without antialiasing."""
    width, height = picture.size
    data = picture.load()
    return {(x, y) for y in range(height) for x in range(width) if data[x, y] == (0, 0, 0)
            and not any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in NOT_THE_FACE)}


def face_differences(picture, years_back, shots):
    path = os.path.join(shots, f"desktop-{years_back}.png")
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.run([FACE_PICTURE, str(years_back), path], check=True, env=env)
    return len(black_pixels(picture) ^ black_pixels(Image.open(path).convert("RGB")))


# Every reading the page shows from now on, in order; the observer is set
# up once, and each call starts the list afresh.
RECORD_READINGS = """
window.readings = [];
if (!window.readingsObserved) {
  window.readingsObserved = true;
  // The program writes into the reading's text node, or replaces it.
  new MutationObserver(records => {
    for (const r of records)
      if (r.type === 'characterData') window.readings.push(r.target.data);
      else for (const n of r.addedNodes) window.readings.push(n.textContent);
  }).observe(document.getElementById('orvane-reading'), {childList: true, characterData: true, subtree: true});
}
true"""


def recorded_steps(browser):
    return [parse_reading(t)[0] for t in browser.evaluate("window.readings") if parse_reading(t)]


def jumps(steps):
    return [b - a for a, b in zip(steps, steps[1:]) if b - a != 1]


def check_one_jump(browser, action, size, what):
    browser.evaluate(RECORD_READINGS)
    wait_for("steps before " + what, lambda: len(recorded_steps(browser)) >= 3)
    action()
    wait_for("the jump after " + what, lambda: jumps(recorded_steps(browser)))
    count = len(recorded_steps(browser))
    wait_for("ten steps after the jump", lambda: len(recorded_steps(browser)) >= count + 10)
    seen = jumps(recorded_steps(browser))
    if seen != [size + 1]:
        raise Failure(f"{what}: the steps jumped by {seen}, not once by {size} years (and the step's own 1); "
                      f"steps: {recorded_steps(browser)}")


# For two seconds, each change of the reading: made in the same task in which
# Qt asks the browser for the frame that draws the canvas (its record is
# still undelivered when Qt asks), or in a task of its own.
RECORD_READING_FRAMES = """
new Promise(done => {
  const seen = {withTheFrame: 0, alone: 0};
  const observer = new MutationObserver(records => { seen.alone += records.length; });
  observer.observe(document.getElementById('orvane-reading'), {childList: true, characterData: true, subtree: true});
  const request = window.requestAnimationFrame;
  window.requestAnimationFrame = function (callback) {
    seen.withTheFrame += observer.takeRecords().length;
    return request.call(window, callback);
  };
  setTimeout(() => {
    window.requestAnimationFrame = request;
    observer.disconnect();
    done(seen);
  }, 2000);
})"""


# Set before the page loads: whether the program had drawn into the canvas
# when the loading box went away.
WATCH_APPEARANCE = """
window.orvaneAppearance = {boxGone: null};
for (const proto of [window.WebGLRenderingContext, window.WebGL2RenderingContext]) {
  if (!proto) continue;
  for (const name of ['drawArrays', 'drawElements']) {
    const plain = proto.prototype[name];
    proto.prototype[name] = function (...args) {
      if (this.canvas && this.canvas.id === 'qtcanvas') window.orvaneAppearance.drawn = true;
      return plain.apply(this, args);
    };
  }
}
new MutationObserver(() => {
  const box = document.getElementById('loading');
  if (window.orvaneAppearance.boxGone === null && box && getComputedStyle(box).display === 'none')
    window.orvaneAppearance.boxGone = {drawn: !!window.orvaneAppearance.drawn};
}).observe(document, {subtree: true, attributes: true, attributeFilter: ['style', 'hidden']});
"""


def check_appearance(browser):
    """The loading box gives way to the clock itself, drawn before it goes:
    no frame ever shows the canvas empty between the two."""
    gone = wait_for("the loading box to go", lambda: browser.evaluate("window.orvaneAppearance.boxGone"),
                    timeout=30)
    if not gone["drawn"]:
        raise Failure("the loading box went away before the program had drawn anything in the canvas, "
                      "so the page showed it empty for a while")


def check_reading_in_frame(browser):
    """The reading changes in the frame that shows the hands it reads, not in
    a frame of its own before them: a screen reader never reads a year the
    dial does not yet show, and the page renders one frame a step."""
    result = browser.call("Runtime.evaluate", expression=RECORD_READING_FRAMES, awaitPromise=True,
                          returnByValue=True)
    if "exceptionDetails" in result:
        raise Failure(f"recording the reading's changes: {result['exceptionDetails']}")
    seen = result["result"]["value"]
    if seen["withTheFrame"] < 10 or seen["alone"]:
        raise Failure(f"in two seconds the reading changed {seen['withTheFrame']} times as Qt asked for the frame "
                      f"that draws the canvas, and {seen['alone']} times in a task of its own")


def check_wheel(browser, rect):
    """The log scrolled back with the wheel stays where it was put while the
    clock adds lines below."""
    wait_for("a log longer than its column", lambda: parse_reading(browser.evaluate(READING_TEXT))[0] >= 1260)
    x, y = rect[0] + LOG[0] + LOG[2] // 2, rect[1] + LOG[1] + LOG[3] // 2
    browser.mouse("mouseMoved", x, y)
    browser.mouse("mouseWheel", x, y, deltaX=0, deltaY=-360)
    log_rect = (rect[0] + LOG[0], rect[1] + LOG[1], LOG[2], LOG[3])
    browser.evaluate(RECORD_READINGS)
    wait_for("two steps after the wheel", lambda: len(recorded_steps(browser)) >= 2)
    first = browser.screenshot(log_rect)
    wait_for("ten more steps", lambda: len(recorded_steps(browser)) >= 12)
    second = browser.screenshot(log_rect)
    if first.tobytes() != second.tobytes():
        first.save(os.path.join(OUTPUT, "log-after-wheel.png"))
        second.save(os.path.join(OUTPUT, "log-ten-steps-later.png"))
        raise Failure("the log scrolled back with the wheel moved while the clock ran "
                      "(log-after-wheel.png, log-ten-steps-later.png)")


def check_page_text(browser):
    page = browser.evaluate("""(() => {
        const c = document.getElementById('qtcanvas'), r = document.getElementById('orvane-reading');
        return {title: document.title, label: c.getAttribute('aria-label') || '',
                readingFollows: c.nextElementSibling === r, live: r.getAttribute('aria-live'),
                role: r.getAttribute('role'), translation: window.orvaneQtTranslation ? window.orvaneQtTranslation.length : 0};
    })()""")
    problems = []
    if "ORVANE" not in page["title"]:
        problems.append("no title")
    if "Zegar" not in page["label"] or not page["readingFollows"]:
        problems.append("the canvas is not labelled as the clock with the reading right after it")
    if page["live"] != "off" or page["role"] in ("status", "alert", "log", "timer"):
        problems.append("the reading is not a region whose changes go unspoken")
    if page["translation"] == 0:
        problems.append("Qt's Polish texts were not fetched for a Polish browser")
    if problems:
        raise Failure(f"page text: {problems}; saw {page}")


def check_copy(browser, rect, url):
    """Text selected in the log with the mouse and copied with Ctrl+C
    reaches the system clipboard (the browser allows it on 127.0.0.1), as
    the log's lines: years back, a TAB, the age the model gives."""
    origin = re.match(r"http://[^/]+", url).group(0)
    browser.call("Browser.grantPermissions", origin=origin,
                 permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
    x, y = rect[0] + LOG[0] + 4, rect[1] + LOG[1] + 8
    browser.mouse("mouseMoved", x, y)
    browser.mouse("mousePressed", x, y, button="left", buttons=1, clickCount=1)
    for k in range(1, 9):
        browser.mouse("mouseMoved", x + 15 * k, y + 10 * k, button="left", buttons=1)
    browser.mouse("mouseReleased", x + 120, y + 80, button="left", buttons=0, clickCount=1)
    control_key(browser, "c", "KeyC", 67, commands=["copy"])

    text = wait_for("the copied text on the clipboard", lambda: clipboard(browser), timeout=30)
    # The first and last lines may be cut by the selection; those between are whole.
    whole = text.split("\n")[1:-1]
    rows = [re.fullmatch(r"(\d+)\t(-?\d+)", line) for line in whole]
    if len(whole) < 3 or not all(rows):
        raise Failure(f"the clipboard holds {text!r}, not lines of the log")
    points = face_points([int(r.group(1)) for r in rows])
    wrong = [line for line, r in zip(whole, rows) if points["hands"][r.group(1)]["age"] != int(r.group(2))]
    if wrong:
        raise Failure(f"copied log lines whose age is not the model's: {wrong}")


def clipboard(browser):
    result = browser.call("Runtime.evaluate", expression="navigator.clipboard.readText()", awaitPromise=True,
                          returnByValue=True, userGesture=True)
    return result.get("result", {}).get("value")


def control_key(browser, key, code, keycode, **extra):
    """Ctrl with a key, as a person presses them; the browser's own copy
    command goes with Ctrl+C, as it does for a real key press."""
    browser.call("Input.dispatchKeyEvent", type="rawKeyDown", key="Control", code="ControlLeft",
                 windowsVirtualKeyCode=17, modifiers=2)
    browser.call("Input.dispatchKeyEvent", type="rawKeyDown", key=key, code=code, windowsVirtualKeyCode=keycode,
                 modifiers=2, **extra)
    browser.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code, windowsVirtualKeyCode=keycode, modifiers=2)
    browser.call("Input.dispatchKeyEvent", type="keyUp", key="Control", code="ControlLeft", windowsVirtualKeyCode=17)


def check_editing(browser, rect):
    """A letter typed into the log lands there and Ctrl+Z takes it back, as
    on the desktop; the log's text is read through the clipboard (Ctrl+A,
    Ctrl+C), in which the clock's own lines are years back, a TAB, an age."""
    browser.click(rect[0] + LOG[0] + 30, rect[1] + LOG[1] + LOG[3] // 2)
    browser.key("W", "KeyW", 87, "W")

    def copy_all(before):
        control_key(browser, "a", "KeyA", 65)
        control_key(browser, "c", "KeyC", 67, commands=["copy"])
        return wait_for("the log's text on the clipboard", lambda: (lambda t: t if t and t != before else None)(
            clipboard(browser)), timeout=30)

    def foreign(text):
        return [line for line in text.split("\n") if not re.fullmatch(r"\d+\t-?\d+", line)]

    typed = copy_all(clipboard(browser))
    if len(foreign(typed)) != 1 or typed.count("W") != 1:
        raise Failure(f"after W typed into the log, its lines not the clock's are {foreign(typed)[:5]}")
    control_key(browser, "z", "KeyZ", 90)
    undone = copy_all(typed)
    if foreign(undone):
        raise Failure(f"after Ctrl+Z the log still holds {foreign(undone)[:5]}")


def check_reader_view(browser):
    """What the browser hands a screen reader (its accessibility tree): the
    canvas as an image named as the clock, with no description to change
    under a reader resting on it, and then the reading, as text in no live
    region, following the clock with the model's age."""
    browser.call("Accessibility.enable")

    def seen():
        nodes = {n["nodeId"]: n for n in browser.call("Accessibility.getFullAXTree")["nodes"]
                 if not n.get("ignored")}
        value = lambda node, key: node.get(key, {}).get("value", "")
        image = next((n for n in nodes.values() if value(n, "role") == "image"), None)
        for node in nodes.values():
            texts = [value(nodes[c], "name") for c in node.get("childIds", []) if c in nodes]
            if value(node, "role") == "paragraph" and any(parse_reading(t) for t in texts) and image:
                live = {p["name"]: p["value"].get("value") for p in node.get("properties", [])}.get("live")
                return value(image, "name"), value(image, "description"), next(filter(parse_reading, texts)), live
        return None
    name, description, first, live = wait_for("the canvas and the reading in the accessibility tree", seen,
                                             timeout=30)
    time.sleep(1)
    later = seen()[2]
    browser.call("Accessibility.disable")
    readings = [parse_reading(first), parse_reading(later)]
    # Chromium hands on an aria-live of "off" as no live region at all.
    if "Zegar" not in name or description or live not in (None, "off") or readings[1][0] <= readings[0][0]:
        raise Failure(f"a screen reader is given the canvas as {name!r} described as {description!r}, then the "
                      f"reading {first!r} and a second later {later!r} (live: {live!r})")
    years_back, _, age = readings[1][:3]
    if face_points([years_back])["hands"][str(years_back)]["age"] != age:
        raise Failure(f"the reading given to a screen reader, {later!r}, is not the model's age")


def check_plain_refusal(browser, url):
    """Where the browser cannot run the clock, the page says so plainly."""
    # WebGL missing altogether, or there but refusing every context (a
    # blocked GPU, WebGL turned off), which only the clock canvas's own
    # context, asked for as the program first draws, finds out.
    lacks = [("WebAssembly", "delete window.WebAssembly;"),
             ("WebGL", "delete window.WebGLRenderingContext; delete window.WebGL2RenderingContext;"),
             ("WebGL", "HTMLCanvasElement.prototype.getContext = function () { return null; };")]
    for missing, script in lacks:
        hook = browser.call("Page.addScriptToEvaluateOnNewDocument", source=script)["identifier"]
        browser.navigate(url)
        shown = wait_for(f"the page's word on a browser without {missing}", lambda: browser.evaluate(
            "(() => { const p = document.getElementById('problem');"
            " return p && !p.hidden && p.getClientRects().length && document.readyState === 'complete'"
            " ? p.textContent : ''; })()"), timeout=30)
        browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=hook)
        if missing not in shown:
            raise Failure(f"without {missing} the page says: {shown!r}")


def check_ratio_two(browser, url):
    """At device pixel ratio 2 the program draws at twice the pixels, not a
    stretched picture, and still starts on a whole device pixel."""
    browser.call("Emulation.setDeviceMetricsOverride", width=1000, height=900, deviceScaleFactor=2, mobile=False)
    load(browser, url)
    size = wait_for("the canvas at ratio 2", lambda: browser.evaluate(
        "(() => { const c = document.getElementById('qtcanvas'); return [c.width, c.height]; })()") == [
            2 * LAYOUT_SIZE[0], 2 * LAYOUT_SIZE[1]], timeout=30)
    browser.call("Emulation.clearDeviceMetricsOverride")
    return size


def run_chromium(work, url, shots):
    browser = Chromium(work)
    watch = browser.call("Page.addScriptToEvaluateOnNewDocument", source=WATCH_APPEARANCE)["identifier"]
    rect = load(browser, url)
    check_appearance(browser)
    browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=watch)
    points_for = lambda years: face_points(years)
    check_page_text(browser)
    check_reader_view(browser)
    check_marks(browser, rect, points_for([]), shots)
    check_hands(browser, rect, points_for, shots)
    check_reading_in_frame(browser)
    check_copy(browser, rect, url)
    # The canvas takes the keyboard once clicked, as a window does.
    click = lambda xy: browser.click(rect[0] + xy[0], rect[1] + xy[1])
    check_one_jump(browser, lambda: click(BUTTON_PLUS_1000), 1000, 'a click on "+1000"')
    check_one_jump(browser, lambda: click(BUTTON_PLUS_100), 100, 'a click on "+100"')
    check_one_jump(browser, lambda: browser.key(" ", "Space", 32, " "), 100, 'Space on the focused "+100"')
    # Tab goes on from "+100" to "-100", as on the desktop.
    browser.key("Tab", "Tab", 9)
    check_one_jump(browser, lambda: browser.key(" ", "Space", 32, " "), -100, 'Space after Tab, on "-100"')
    check_one_jump(browser, lambda: browser.key("Enter", "Enter", 13, "\r"), -100, 'Enter on the focused "-100"')
    check_hands(browser, rect, points_for, shots)
    check_wheel(browser, rect)
    check_editing(browser, rect)
    check_plain_refusal(browser, url)
    check_ratio_two(browser, url)


def run_firefox(work, url, shots):
    browser = Firefox(work)
    rect = load(browser, url)
    check_marks(browser, rect, face_points([]), shots)


def x_server(env, width, height):
    """An Xvfb of the test's own, which shows nothing and listens to no network."""
    read, write = os.pipe()
    start(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
           "-noreset"], env, pass_fds=(write,), stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as display:
        number = display.readline().strip()
    if not number:
        raise Failure("Xvfb did not start")
    env["DISPLAY"] = ":" + number


def run_orca(work, url, shots):
    """The page with a real screen reader: Debian's Orca in a session of the
    test's own (a bus, an X server, a window manager, and a speech-dispatcher
    whose only voice writes each utterance to a file), Chromium showing the
    page. Orca reads the page and falls silent, though the reading changes
    ten times a second; arrowing onto the clock, the user hears its label,
    then the reading, once, with the model's age; resting there, nothing."""
    env = private_environment(os.path.join(work, "session"))
    others = subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True, text=True)
    if others.stdout.strip():
        raise Failure(f"another Orca of this user runs (pid {others.stdout.strip()}), and Orca runs once per "
                      "user; end it to run this test")
    bus = start(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env, stdout=subprocess.PIPE,
                text=True)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    x_server(env, 1024, 900)
    start(["openbox"], env, stderr=subprocess.DEVNULL)
    wait_for("openbox", lambda: "window id" in subprocess.run(
        ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], env=env, capture_output=True, text=True).stdout, timeout=30)
    spoken = os.path.join(work, "spoken.txt")
    config = os.path.join(env["XDG_CONFIG_HOME"], "speech-dispatcher")
    os.makedirs(os.path.join(config, "modules"))
    with open(os.path.join(config, "speechd.conf"), "w") as f:
        # ALSA's null device, without which the generic module will not start;
        # never a server that Orca's client spawns.
        f.write('AddModule "file" "sd_generic" "file.conf"\nDefaultModule file\nDefaultLanguage "en"\n'
                'AudioOutputMethod "alsa"\nAudioALSADevice "null"\nDisableAutoSpawn\n')
    with open(os.path.join(config, "modules", "file.conf"), "w") as f:
        f.write("GenericExecuteSynth \"printf '%s\\\\n' \\'$DATA\\' >> '" + spoken + "'\"\n"
                'GenericLanguage "en" "en" "utf-8"\nAddVoice "en" "MALE1" "file"\nDefaultVoice "file"\n')
    start(["speech-dispatcher", "--run-single", "--timeout", "0"], env, stdout=subprocess.DEVNULL,
          stderr=open(os.path.join(work, "speech-dispatcher.log"), "w"))
    wait_for("speech-dispatcher", lambda: os.path.exists(
        os.path.join(env["XDG_RUNTIME_DIR"], "speech-dispatcher", "speechd.sock")), timeout=30)

    def said():
        return open(spoken, encoding="utf-8").read().splitlines() if os.path.exists(spoken) else []

    # Orca in one language whatever the user's, so that its words read alike.
    start(["orca", "--debug-file=" + os.path.join(work, "orca-debug.log")], dict(env, LC_ALL="C.UTF-8"),
          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for("Orca's first words", said, timeout=60)
    try:
        # The page as an application window, with no toolbar to take the keys,
        # and no offer to translate it to pop up over it.
        os.makedirs(os.path.join(work, "chromium-profile", "Default"))
        with open(os.path.join(work, "chromium-profile", "Default", "Preferences"), "w") as f:
            json.dump({"translate": {"enabled": False}}, f)
        browser = Chromium(work, env=env, shown=["--force-renderer-accessibility", f"--app={url}"])
        wait_for("the page's reading of the clock", lambda: parse_reading(browser.evaluate(READING_TEXT)),
                 timeout=120)
        activated = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "ORVANE",
                                    "windowactivate"], env=env, capture_output=True, text=True, timeout=60)
        if activated.returncode:
            raise Failure(f"xdotool could not bring the page's window up: {activated.stderr}")
        wait_for("Orca to finish loading the page", lambda: any("Finished loading ORVANE" in s for s in said()),
                 timeout=60)

        def quiet_for(seconds, timeout):
            """Waits until Orca has said nothing for so many seconds."""
            count, since = len(said()), time.monotonic()
            deadline = time.monotonic() + timeout
            while time.monotonic() < deadline:
                time.sleep(0.2)
                if len(said()) != count:
                    count, since = len(said()), time.monotonic()
                elif time.monotonic() - since >= seconds:
                    return True
            return False
        if not quiet_for(3, 60):
            raise Failure("Orca did not fall silent after reading the page; it went on: " + repr(said()[-8:]))

        def press(key):
            before = len(said())
            subprocess.run(["xdotool", "key", key], env=env, check=True)
            quiet_for(1, 10)
            return said()[before:]
        press("ctrl+Home")
        heard = []
        for _ in range(12):
            heard = press("Down")
            if any("Zegar radiowęglowy ORVANE" in s for s in heard):
                break
        else:
            raise Failure(f"arrowing down the page never reached the clock; last heard {heard!r}")
        reading = press("Down")
        found = [parse_reading(s.rstrip(". ")) for s in reading]
        if len(reading) != 1 or not found[0]:
            raise Failure(f"the line after the clock was read as {reading!r}, not once as the reading")
        years_back, _, age = found[0]
        if face_points([years_back])["hands"][str(years_back)]["age"] != age:
            raise Failure(f"Orca read {reading[0]!r}, not the model's age for {years_back} years back")
        before = len(said())
        time.sleep(5)
        if said()[before:]:
            raise Failure(f"resting on the reading for 5 s, Orca said {said()[before:]!r}")
    except Failure as failure:
        raise Failure(f"{failure}\nOrca said, from its start:\n  " + "\n  ".join(said())) from None


def main():
    global BROWSER, SITE, FACE_POINTS, OUTPUT, SERVE, FACE_PICTURE
    BROWSER, SITE, FACE_POINTS, OUTPUT, SERVE, FACE_PICTURE = sys.argv[1:7]
    os.makedirs(OUTPUT, exist_ok=True)
    # Homes and profiles in /tmp: Chromium's socket paths must stay short.
    work = tempfile.mkdtemp(prefix=f"orvane-web-{BROWSER}-", dir="/tmp")
    shots = os.path.join(OUTPUT, BROWSER)
    os.makedirs(shots, exist_ok=True)
    try:
        url = serve(work) + "index.html"
        {"chromium": run_chromium, "firefox": run_firefox, "orca": run_orca}[BROWSER](work, url, shots)
    except Exception as failure:  # noqa: BLE001 - every failure gets the same report
        print(f"FAILED in {BROWSER}: {failure}", file=sys.stderr)
        print("The page and the browser printed:", file=sys.stderr)
        for line in page_output[-60:]:
            print("  " + line, file=sys.stderr)
        for log in ("chromium.log", "firefox.log"):
            path = os.path.join(work, log)
            if os.path.isfile(path):
                print(f"{log} (last lines):", file=sys.stderr)
                print("".join(open(path, errors="replace").readlines()[-30:]), file=sys.stderr)
        print(f"Pictures are in {shots}", file=sys.stderr)
        return 1
    finally:
        end_all()
        shutil.rmtree(work, ignore_errors=True)
    print(f"{BROWSER}: passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())

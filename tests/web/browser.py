"""What every browser test of the page shares: a private home for each
process it starts, the site served on 127.0.0.1, Chromium over the DevTools
protocol and Firefox ESR over WebDriver BiDi, an X server of its own where
one is needed, the native core's replay of what the page did, and the
page's face read back from its canvas.

A test file calls main(run): run(test) gets a Test with the site's address
and a folder for pictures; everything started is ended, and a failure says
what it saw and what the page and the browsers printed.

Command line of a test file: SITE OUTPUT SERVE_SCRIPT REPLAY_TOOL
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
import traceback
import urllib.request

import numpy  # Debian's python3-numpy
import websocket  # Debian's python3-websocket
from PIL import Image  # Debian's python3-pil

READING = re.compile(r"lat wstecz: (\d+), rok kalendarzowy: (-?\d+), wiek radiowęglowy: (-?\d+)")
BUTTONS = {1: "+100", 2: "-100", 3: "+1000", 4: "-1000", 5: "0"}


class Failure(Exception):
    pass


class BrowserEnded(Failure):
    pass


def wait_for(what, condition, timeout=60.0, interval=0.05):
    """Polls until condition() gives something true and returns it; the
    timeout only ends a wait that would otherwise hang. A condition that
    fails (the page not there yet) is asked again."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = condition()
        except BrowserEnded:
            raise
        except Failure as failure:
            last = failure
        if last and not isinstance(last, Failure):
            return last
        if time.monotonic() > deadline:
            raise Failure(f"waited {timeout:.0f} s for {what}; last saw: {last!r}")
        time.sleep(interval)


def parse_reading(text):
    match = READING.fullmatch(text or "")
    return tuple(int(g) for g in match.groups()) if match else None


class Test:
    """One test file's run: its folders, what it started, what was printed."""

    def __init__(self, site, output, serve_script, replay_tool):
        self.site, self.output, self.serve_script, self.replay_tool = site, output, serve_script, replay_tool
        # Homes and profiles in /tmp: Chromium's socket paths must stay short.
        self.work = tempfile.mkdtemp(prefix="orvane-web-", dir="/tmp")
        self.started = []
        self.printed = []  # what the pages, the browsers and the servers printed
        self.url = None
        self.server = None

    def folder(self, name):
        path = os.path.join(self.work, name)
        os.makedirs(path, mode=0o700, exist_ok=True)
        return path

    def private_environment(self, name):
        env = {k: v for k, v in os.environ.items() if k in ("PATH", "LANG", "LC_ALL", "TZ")}
        base = self.folder(name)
        for var in ("HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME",
                    "XDG_RUNTIME_DIR", "TMPDIR"):
            env[var] = os.path.join(base, var.lower())
            os.makedirs(env[var], mode=0o700, exist_ok=True)
        return env

    def start(self, command, env, **kwargs):
        process = subprocess.Popen(command, env=env, start_new_session=True, **kwargs)
        self.started.append(process)
        return process

    def end(self, process):
        if process.poll() is None:
            try:
                os.killpg(process.pid, signal.SIGTERM)
                process.wait(timeout=10)
            except ProcessLookupError:
                pass
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                process.wait()
        # Its children in the same session, which a browser may leave behind.
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def end_all(self):
        for process in reversed(self.started):
            self.end(process)
        self.started.clear()

    def serve(self, site=None):
        """The site on 127.0.0.1 at a free port; returns its address."""
        env = self.private_environment("server")
        env["ORVANE_SERVE_QUIET"] = "1"
        server = self.start([sys.executable, "-u", self.serve_script, site or self.site, "0"], env,
                            stdout=subprocess.PIPE, text=True)
        self.server = server
        line = server.stdout.readline()
        match = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not match:
            raise Failure(f"the server did not say where it serves; it printed {line!r}")
        return f"http://127.0.0.1:{match.group(1)}/"

    def x_server(self, env, width, height):
        """An Xvfb of the test's own, which listens to no network."""
        read, write = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp",
                    "-noreset"], env, pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as display:
            number = display.readline().strip()
        if not number:
            raise Failure("Xvfb did not start")
        env["DISPLAY"] = ":" + number
        return env

    def replay(self, journal):
        """The native core's run of the page's journal: the log, the state, the
        reading and the face drawn afresh."""
        text = "".join(f"{ticks} {button}\n" for ticks, button in journal)
        done = subprocess.run([self.replay_tool], input=text, capture_output=True, text=True, timeout=60)
        if done.returncode:
            raise Failure(f"the native replay of the journal {journal[:20]} failed: {done.stderr}")
        result = {"log": [], "face": []}
        for line in done.stdout.split("\n")[:-1]:
            if line.startswith("state: "):
                years_back, shown, hands = map(int, line[7:].split())
                result["state"] = {"yearsBack": years_back, "shownYearsBack": shown, "handsShown": bool(hands)}
            elif line.startswith("reading: "):
                result["reading"] = line[9:]
            elif line.startswith("face: "):
                result["face"].append([int(v) for v in line[6:].split()])
            else:
                result["log"].append(line)
        return result

    def save_picture(self, pixels, name):
        path = os.path.join(self.output, name)
        Image.fromarray(pixels).save(path)
        return path

    def close(self):
        """Ends what was started and removes the homes and profiles."""
        self.end_all()
        shutil.rmtree(self.work, ignore_errors=True)

    def report(self, failure):
        print(f"FAILED: {failure}", file=sys.stderr)
        print("The pages, browsers and servers printed (last 80 lines):", file=sys.stderr)
        for line in self.printed[-80:]:
            print("  " + line, file=sys.stderr)
        for name in sorted(os.listdir(self.work)):
            if name.endswith(".log"):
                lines = open(os.path.join(self.work, name), errors="replace").readlines()[-25:]
                print(f"{name} (last lines):\n  " + "  ".join(lines), file=sys.stderr)
        print(f"Pictures are in {self.output}", file=sys.stderr)


def main(run):
    """Runs one test file: run(test) raises Failure on a fault."""
    site, output, serve_script, replay_tool = sys.argv[1:5]
    name = os.path.splitext(os.path.basename(sys.argv[0]))[0]
    output = os.path.join(output, name)
    shutil.rmtree(output, ignore_errors=True)
    os.makedirs(output)
    if not os.path.isfile(os.path.join(site, "index.html")):
        print(f"{name}: no site in {site}; run make web first", file=sys.stderr)
        return 1
    test = Test(site, output, serve_script, replay_tool)
    try:
        test.url = test.serve()
        run(test)
    except Exception as failure:  # noqa: BLE001 - every failure gets the same report
        if not isinstance(failure, Failure):
            traceback.print_exc()
        test.report(failure)
        return 1
    finally:
        test.close()
    print(f"{name}: passed")
    return 0


# --- Chromium, over the DevTools protocol -------------------------------------

# The targets that run the page's code: the page itself and its workers.
PAGE_TARGETS = ("page", "iframe", "service_worker", "worker", "shared_worker")


class Chromium:
    """Debian's Chromium with a profile and home of its own, talked to over
    one DevTools connection: the page's session, and a session on every
    other target (the service worker) for what it prints and fetches."""

    def __init__(self, test, shown_env=None, args=(), name="chromium"):
        self.test = test
        self.env = shown_env or test.private_environment(name)
        profile = test.folder(name + "-profile")
        headless = [] if shown_env else ["--headless"]
        self.process = test.start(
            ["/usr/bin/chromium", *headless, "--no-sandbox", f"--user-data-dir={profile}",
             "--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--no-first-run", "--no-default-browser-check", "--disable-extensions",
             "--disable-default-apps", "--disable-domain-reliability", "--metrics-recording-only",
             "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE 127.0.0.1",
             "--proxy-server=127.0.0.1:9",  # loopback itself is never proxied
             "--window-size=1280,720", "--lang=pl", "--accept-lang=pl", *args,
             *([] if shown_env else ["about:blank"])],
            self.env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(test.work, name + ".log"), "w"))
        port_file = os.path.join(profile, "DevToolsActivePort")
        port = wait_for("Chromium's DevTools port", lambda: self.running() and os.path.isfile(port_file)
                        and open(port_file).read().split("\n")[0].strip(), timeout=60)
        version = json.load(urllib.request.urlopen(f"http://127.0.0.1:{port}/json/version", timeout=10))
        self.socket = websocket.create_connection(version["webSocketDebuggerUrl"], timeout=60, suppress_origin=True)
        self.next_id = 0
        self.sessions = {}  # session id -> target type
        self.requests = []  # every URL any target asked for
        self.errors = []  # console errors and warnings, exceptions, error log entries
        self.page = None
        self.call("Target.setAutoAttach", session=None, autoAttach=True, waitForDebuggerOnStart=True, flatten=True)
        self.call("Target.setDiscoverTargets", session=None, discover=True)
        page = wait_for("Chromium's page", lambda: next(
            (s for s, kind in self.sessions.items() if kind == "page"), None), timeout=30)
        self.page = page

    def running(self):
        if self.process.poll() is not None:
            raise BrowserEnded(f"Chromium ended with status {self.process.returncode}")
        return True

    def send(self, method, session, params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        self.socket.send(json.dumps(message))
        return self.next_id

    def call(self, method, session="page", **params):
        session = self.page if session == "page" else session
        number = self.send(method, session, params)
        while True:
            message = self.receive()
            if message.get("id") == number:
                if "error" in message:
                    raise Failure(f"{method}: {message['error']}")
                return message.get("result", {})

    def receive(self):
        try:
            message = json.loads(self.socket.recv())
        except (websocket.WebSocketException, OSError) as error:
            self.running()
            raise Failure(f"the DevTools connection failed: {error}") from None
        if "method" in message:
            self.note(message)
        return message

    def note(self, message):
        method, params = message["method"], message.get("params", {})
        where = self.sessions.get(message.get("sessionId"), "browser")
        printed = self.test.printed
        if method == "Target.attachedToTarget":
            session, kind = params["sessionId"], params["targetInfo"]["type"]
            if kind not in PAGE_TARGETS:
                # The browser's own pages (its toolbar's, in a shown window).
                self.send("Runtime.runIfWaitingForDebugger", session, {})
                self.send("Target.detachFromTarget", None, {"sessionId": session})
                return
            self.sessions[session] = kind
            # Replies to these come to a call that does not wait for them.
            for domain in ("Runtime.enable", "Log.enable", "Network.enable", *(
                    ["Page.enable"] if kind == "page" else [])):
                self.send(domain, session, {})
            if kind in ("page", "iframe"):
                self.send("Target.setAutoAttach", session, {"autoAttach": True, "waitForDebuggerOnStart": True,
                                                            "flatten": True})
            self.send("Runtime.runIfWaitingForDebugger", session, {})
        elif method == "Runtime.consoleAPICalled":
            line = f"{where} console.{params['type']}: " + " ".join(
                str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            printed.append(line)
            if params["type"] in ("error", "assert", "warning"):
                self.errors.append(line)
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            line = f"{where} exception: " + (details.get("exception", {}).get("description")
                                             or details.get("text", "")) + f" at {details.get('url')}:" \
                f"{details.get('lineNumber')}"
            printed.append(line)
            self.errors.append(line)
        elif method == "Log.entryAdded":
            entry = params["entry"]
            line = f"{where} {entry.get('source')} {entry.get('level')}: {entry.get('text', '')} {entry.get('url', '')}"
            printed.append(line)
            if entry.get("level") == "error":
                self.errors.append(line)
        elif method == "Network.requestWillBeSent":
            self.requests.append((where, params["request"]["url"]))
        elif method == "Network.loadingFailed" and not params.get("canceled"):
            line = f"{where} request failed: {params.get('errorText')} ({params.get('blockedReason', '')})"
            printed.append(line)

    def evaluate(self, expression, await_promise=False, user_gesture=False):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True,
                           awaitPromise=await_promise, userGesture=user_gesture)
        if "exceptionDetails" in result:
            details = result["exceptionDetails"]
            raise Failure(f"{expression[:200]}: {details.get('exception', {}).get('description') or details}")
        return result["result"].get("value")

    def navigate(self, url):
        self.call("Page.navigate", url=url)

    def reload(self):
        self.call("Page.reload", ignoreCache=False)

    def metrics(self, width, height, ratio, mobile=False, touch=False):
        """The viewport of a device: CSS size, device pixel ratio, phone or not."""
        self.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                  mobile=mobile, screenWidth=width, screenHeight=height)
        self.call("Emulation.setTouchEmulationEnabled", enabled=touch, maxTouchPoints=5 if touch else 1)

    def screenshot(self):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        return numpy.asarray(Image.open(io.BytesIO(base64.b64decode(data))).convert("RGB"))

    def mouse(self, kind, x, y, **extra):
        self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, **extra)

    def click(self, x, y):
        self.mouse("mouseMoved", x, y)
        self.mouse("mousePressed", x, y, button="left", buttons=1, clickCount=1)
        self.mouse("mouseReleased", x, y, button="left", buttons=0, clickCount=1)

    def tap(self, x, y):
        point = [{"x": x, "y": y, "radiusX": 4, "radiusY": 4, "force": 1, "id": 1}]
        self.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=point)
        self.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])

    def key(self, key, code, keycode, text=None, modifiers=0, commands=()):
        typed = {"text": text, "unmodifiedText": text} if text else {}
        self.call("Input.dispatchKeyEvent", type="keyDown", key=key, code=code, windowsVirtualKeyCode=keycode,
                  modifiers=modifiers, commands=list(commands), **typed)
        self.call("Input.dispatchKeyEvent", type="keyUp", key=key, code=code, windowsVirtualKeyCode=keycode,
                  modifiers=modifiers)

    def shortcut(self, key, code, keycode, commands=()):
        """Ctrl with a key, as a person presses them."""
        self.call("Input.dispatchKeyEvent", type="rawKeyDown", key="Control", code="ControlLeft",
                  windowsVirtualKeyCode=17, modifiers=2)
        self.key(key, code, keycode, modifiers=2, commands=commands)
        self.call("Input.dispatchKeyEvent", type="keyUp", key="Control", code="ControlLeft", windowsVirtualKeyCode=17)

    def tab(self, back=False):
        if back:
            self.call("Input.dispatchKeyEvent", type="rawKeyDown", key="Shift", code="ShiftLeft",
                      windowsVirtualKeyCode=16, modifiers=8)
        self.key("Tab", "Tab", 9, modifiers=8 if back else 0)
        if back:
            self.call("Input.dispatchKeyEvent", type="keyUp", key="Shift", code="ShiftLeft", windowsVirtualKeyCode=16)


# --- Firefox ESR, over WebDriver BiDi -------------------------------------------

def bidi_value(remote):
    kind = remote.get("type")
    if kind in ("string", "number", "boolean"):
        return remote["value"]
    if kind == "array":
        return [bidi_value(v) for v in remote["value"]]
    if kind == "object":
        return {k: bidi_value(v) for k, v in remote["value"]}
    return None


class Firefox:
    def __init__(self, test, width=1280, height=720):
        self.test = test
        self.env = test.private_environment("firefox")
        profile = test.folder("firefox-profile")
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
            "intl.accept_languages": "pl",
        }
        with open(os.path.join(profile, "user.js"), "w") as f:
            for name, value in prefs.items():
                f.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        port = free_port()
        self.process = test.start(
            ["/usr/bin/firefox-esr", "--headless", "--no-remote", "--profile", profile,
             f"--remote-debugging-port={port}", "--remote-allow-hosts=127.0.0.1", f"--width={width}",
             f"--height={height}"],
            self.env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(test.work, "firefox.log"), "w"))
        self.socket = wait_for("Firefox's WebDriver BiDi port", lambda: self.running() and self._connect(port),
                               timeout=90, interval=0.3)
        self.next_id = 0
        self.errors = []
        self.call("session.new", capabilities={})
        self.call("session.subscribe", events=["log.entryAdded"])
        self.context = self.call("browsingContext.getTree")["contexts"][0]["context"]

    def running(self):
        if self.process.poll() is not None:
            raise BrowserEnded(f"Firefox ended with status {self.process.returncode}")
        return True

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
                entry = message["params"]
                line = f"firefox {entry.get('type')} {entry.get('level')}: {entry.get('text')}"
                self.test.printed.append(line)
                if entry.get("level") in ("error", "warn") or entry.get("type") == "javascript":
                    self.errors.append(line)

    def evaluate(self, expression, await_promise=False):
        result = self.call("script.evaluate", expression=expression, target={"context": self.context},
                           awaitPromise=await_promise, resultOwnership="none")
        if result.get("type") == "exception":
            raise Failure(f"{expression[:200]}: {result.get('exceptionDetails', {}).get('text')}")
        return bidi_value(result["result"])

    def navigate(self, url):
        self.call("browsingContext.navigate", context=self.context, url=url, wait="complete")

    def metrics(self, width, height, ratio):
        self.call("browsingContext.setViewport", context=self.context, viewport={"width": width, "height": height},
                  devicePixelRatio=ratio)

    def click(self, x, y):
        self.call("input.performActions", context=self.context, actions=[{
            "type": "pointer", "id": "mouse", "parameters": {"pointerType": "mouse"}, "actions": [
                {"type": "pointerMove", "x": round(x), "y": round(y)}, {"type": "pointerDown", "button": 0},
                {"type": "pointerUp", "button": 0}]}])


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


# --- The page -------------------------------------------------------------------

def load(browser, url, timeout=60):
    """Opens the page and waits for its first paint of the face."""
    browser.navigate(url)
    ready(browser, timeout)


def ready(browser, timeout=60):
    """Waits for the page's first paint of the face."""
    wait_for("the page's test hooks", lambda: browser.evaluate("!!(window.orvane && window.orvane.ready)"),
             timeout=timeout)
    browser.evaluate("window.orvane.ready.then(() => { window.orvaneTestReady = true; }), true")
    wait_for("the page's first paint of the face (window.orvane.ready)",
             lambda: browser.evaluate("window.orvaneTestReady === true"), timeout=timeout)


def state(browser):
    return browser.evaluate("window.orvane.state()")


def element_rect(browser, element_id):
    return browser.evaluate(f"""(() => {{ const e = document.getElementById({json.dumps(element_id)});
        if (!e) return null; const r = e.getBoundingClientRect();
        return {{x: r.left, y: r.top, width: r.width, height: r.height}}; }})()""")


def centre_of(browser, element_id):
    r = element_rect(browser, element_id)
    if not r:
        raise Failure(f"the page has no element {element_id}")
    return r["x"] + r["width"] / 2, r["y"] + r["height"] / 2


def still(browser):
    """Stops the page's timer and gives what it shows then: the journal, the
    face's lines, the reading, the log's lines and the state, read in one go."""
    return browser.evaluate("""(() => { window.orvane.pause(); return {
        journal: window.orvane.journal(), face: window.orvane.face(), state: window.orvane.state(),
        reading: document.getElementById('Reading').textContent,
        log: Array.from(document.querySelectorAll('#Memo1 > div > div'), e => e.textContent)}; })()""")


def compare_with_replay(test, seen, what):
    """The page's log, state, reading and face equal the native core's after
    the same steps and presses."""
    native = test.replay(seen["journal"])
    problems = []
    if seen["log"] != native["log"]:
        first = next((i for i, (a, b) in enumerate(zip(seen["log"], native["log"])) if a != b),
                     min(len(seen["log"]), len(native["log"])))
        problems.append(f"the log ({len(seen['log'])} lines) differs from the native core's ({len(native['log'])}) "
                        f"from line {first}: page {seen['log'][first:first + 3]!r}, "
                        f"native {native['log'][first:first + 3]!r}")
    for key in ("yearsBack", "shownYearsBack", "handsShown"):
        if seen["state"].get(key) != native["state"][key]:
            problems.append(f"{key} is {seen['state'].get(key)!r}, the native core's {native['state'][key]!r}")
    if seen["reading"] != native["reading"]:
        problems.append(f"the reading is {seen['reading']!r}, the native core's {native['reading']!r}")
    if seen["face"] != native["face"]:
        problems.append(f"the face's lines are {seen['face']}, the native core's {native['face']}")
    if problems:
        raise Failure(f"{what}: " + "; ".join(problems) + f" (journal {seen['journal'][:30]})")
    return native


# The canvas's own pixels, as the page last painted them.
CANVAS_PIXELS = "document.getElementById('Dial').toDataURL('image/png')"


def canvas_ink(browser):
    """How dark each pixel of the dial's canvas is, 0 (the background) to 1
    (black), whatever background the page gives it, and the pixels as RGB."""
    data = browser.evaluate(CANVAS_PIXELS)
    picture = Image.open(io.BytesIO(base64.b64decode(data.split(",", 1)[1]))).convert("RGBA")
    rgba = numpy.asarray(picture).astype(float) / 255
    # On white where the canvas is transparent.
    alpha = rgba[..., 3:4]
    rgb = rgba[..., :3] * alpha + (1 - alpha)
    lum = rgb.mean(axis=2)
    background = numpy.median(lum)
    return numpy.clip((background - lum) / max(background, 0.2), 0, 1), (rgb * 255).astype(numpy.uint8)


def sample(ink, x, y):
    """Bilinear, outside the picture 0."""
    h, w = ink.shape
    x0, y0 = math.floor(x - 0.5), math.floor(y - 0.5)
    fx, fy = x - 0.5 - x0, y - 0.5 - y0
    total = 0.0
    for dx, dy, weight in ((0, 0, (1 - fx) * (1 - fy)), (1, 0, fx * (1 - fy)), (0, 1, (1 - fx) * fy), (1, 1, fx * fy)):
        px, py = x0 + dx, y0 + dy
        if 0 <= px < w and 0 <= py < h:
            total += weight * ink[py, px]
    return total


def fit_marks(ink, marks):
    """Where the twelve marks lie in the canvas: the scale and offset that
    take the core's window pixels to the canvas's, fitted to the middles of
    the marks' ink, and how far the worst mark lies from its place."""
    ys, xs = numpy.nonzero(ink > 0.5)
    if len(xs) < 100:
        raise Failure(f"the dial's canvas is all but blank ({len(xs)} dark pixels)")
    core_x = [v for m in marks for v in (m[1], m[3])]
    core_y = [v for m in marks for v in (m[2], m[4])]
    # The outermost ink is the marks' outer ends; their pen's caps cancel out
    # between opposite sides.
    scale = ((xs.max() - xs.min()) / (max(core_x) - min(core_x)) + (ys.max() - ys.min()) / (
        max(core_y) - min(core_y))) / 2
    offset = ((xs.max() + xs.min()) / 2 - scale * (max(core_x) + min(core_x)) / 2,
              (ys.max() + ys.min()) / 2 - scale * (max(core_y) + min(core_y)) / 2)
    seen, wanted = [], []
    for width, x0, y0, x1, y1 in marks:
        mx, my = offset[0] + scale * (x0 + x1) / 2, offset[1] + scale * (y0 + y1) / 2
        # Within 11 window pixels of a mark's middle there is no other line.
        reach = 11 * scale
        x_lo, x_hi = max(0, int(mx - reach)), min(ink.shape[1], int(mx + reach) + 1)
        y_lo, y_hi = max(0, int(my - reach)), min(ink.shape[0], int(my + reach) + 1)
        window = ink[y_lo:y_hi, x_lo:x_hi]
        gx, gy = numpy.meshgrid(numpy.arange(x_lo, x_hi) + 0.5, numpy.arange(y_lo, y_hi) + 0.5)
        weight = ((gx - mx) ** 2 + (gy - my) ** 2 <= reach ** 2) * window
        if weight.sum() < 1:
            raise Failure(f"no ink where the mark {[x0, y0, x1, y1]} should be (scale {scale:.3f}, offset {offset})")
        seen.append(((gx * weight).sum() / weight.sum(), (gy * weight).sum() / weight.sum()))
        wanted.append(((x0 + x1) / 2, (y0 + y1) / 2))
    # Least squares for x = s * u + a, y = s * v + b.
    rows, values = [], []
    for (u, v), (x, y) in zip(wanted, seen):
        rows += [[u, 1, 0], [v, 0, 1]]
        values += [x, y]
    (scale, ax, ay), *_ = numpy.linalg.lstsq(numpy.array(rows), numpy.array(values), rcond=None)
    worst = max(math.hypot(scale * u + ax - x, scale * v + ay - y) for (u, v), (x, y) in zip(wanted, seen))
    return scale, (ax, ay), worst


def segment_distances(gx, gy, line):
    _, x0, y0, x1, y1 = line
    dx, dy = x1 - x0, y1 - y0
    t = numpy.clip(((gx - x0) * dx + (gy - y0) * dy) / (dx * dx + dy * dy), 0, 1)
    return numpy.hypot(gx - (x0 + t * dx), gy - (y0 + t * dy))


def face_problems(ink, lines, scale, offset):
    """What in the canvas is not the face of these lines (in the core's
    pixels) at this scale and offset: a line not dark along its length, a pen
    of another width, or ink where no line is (a hand left behind, a fringe
    of one erased by overdrawing)."""
    placed = [[w * scale, offset[0] + scale * x0, offset[1] + scale * y0, offset[0] + scale * x1,
               offset[1] + scale * y1] for w, x0, y0, x1, y1 in lines]
    problems = []
    for index, (core, (width, x0, y0, x1, y1)) in enumerate(zip(lines, placed)):
        length = math.hypot(x1 - x0, y1 - y0)
        ux, uy = (x1 - x0) / length, (y1 - y0) / length
        light = [round(t, 2) for t in numpy.arange(0.1, 0.9, 1 / length)
                 if sample(ink, x0 + (x1 - x0) * t, y0 + (y1 - y0) * t) < 0.5]
        if light:
            problems.append(f"the line {core} is not dark along {len(light)} points of it (at {light[:5]})")
            continue
        # The pen's width: the ink summed across the line, away from other lines.
        widths = []
        reach = width / 2 + 3
        for t in (0.3, 0.45, 0.6, 0.75):
            px, py = x0 + (x1 - x0) * t, y0 + (y1 - y0) * t
            if any(segment_distances(px, py, other) < reach + other[0] / 2 + 1
                   for k, other in enumerate(placed) if k != index):
                continue
            widths.append(sum(sample(ink, px - uy * d, py + ux * d) for d in numpy.arange(-reach, reach, 0.25)) * 0.25)
        if widths and abs(numpy.median(widths) - width) > max(0.75, 0.15 * width):
            problems.append(f"the line {core} is {numpy.median(widths):.2f} canvas pixels wide, not its pen's "
                            f"{core[0]} times {scale:.3f} = {width:.2f}")
    ys, xs = numpy.nonzero(ink > 0.15)
    gx, gy = xs + 0.5, ys + 0.5
    near = numpy.zeros(len(xs), dtype=bool)
    for line in placed:
        # Up to a square cap's corner, and a pixel of antialiasing.
        near |= segment_distances(gx, gy, line) <= line[0] / 2 * 1.42 + 1.5
    stray = list(zip(xs[~near], ys[~near]))
    if stray:
        problems.append(f"{len(stray)} dark pixels of the canvas lie on no line of the face, as at {stray[:6]}")
    return problems


def check_face(test, browser, lines, what, picture):
    """The canvas holds the face of these lines and nothing else, at the
    scale the page gives it; returns the scale from window pixels to the
    canvas's."""
    ink, rgb = canvas_ink(browser)
    scale, offset, worst = fit_marks(ink, lines[:12])
    problems = []
    if worst > 0.75:
        problems.append(f"the marks do not lie as the core puts them: one is {worst:.2f} canvas pixels away")
    problems += face_problems(ink, lines, scale, offset)
    if problems:
        saved = test.save_picture(rgb, picture)
        raise Failure(f"{what}: " + "; ".join(problems) + f" (scale {scale:.3f}, offset {offset[0]:.2f}, "
                      f"{offset[1]:.2f}; canvas {ink.shape[1]}x{ink.shape[0]} in {saved})")
    return scale


def no_errors(browser, what):
    if browser.errors:
        raise Failure(f"{what}: the browser printed errors: {browser.errors[:10]}")

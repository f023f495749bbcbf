#!/usr/bin/env python3
"""The log's text in Chromium: selected with the mouse and copied with
Ctrl+C it reaches the clipboard as the log's lines (years back, a TAB, the
age the native core gives), and typing into the log changes nothing.
"""
import browser as web

FIRST, LAST = 2, 9  # the lines selected

LINE_RECTS = """Array.from(document.querySelectorAll('#Memo1 > div > div')).slice(%d, %d).map(e => {
    const r = e.getBoundingClientRect(); return {x: r.left, y: r.top, width: r.width, height: r.height}; })"""
CLIPBOARD = "navigator.clipboard.readText()"


def clipboard(chromium):
    result = chromium.call("Runtime.evaluate", expression=CLIPBOARD, awaitPromise=True, returnByValue=True,
                           userGesture=True)
    return result.get("result", {}).get("value")


def run(test):
    chromium = web.Chromium(test)
    chromium.call("Browser.grantPermissions", session=None, origin=test.url.rstrip("/"),
                  permissions=["clipboardReadWrite", "clipboardSanitizedWrite"])
    chromium.metrics(1280, 720, 1)
    web.load(chromium, test.url)
    web.wait_for("a few log lines", lambda: web.state(chromium)["steps"] >= LAST + 3)
    seen = web.still(chromium)
    native = web.compare_with_replay(test, seen, "before the copy")
    rects = chromium.evaluate(LINE_RECTS % (FIRST, LAST + 1))
    if len(rects) != LAST - FIRST + 1 or any(r["height"] == 0 for r in rects):
        raise web.Failure(f"the log's lines {FIRST} to {LAST} are not laid out: {rects}")
    start = (rects[0]["x"] + 1, rects[0]["y"] + rects[0]["height"] / 2)
    end = (rects[-1]["x"] + rects[-1]["width"] - 1, rects[-1]["y"] + rects[-1]["height"] / 2)
    chromium.mouse("mouseMoved", *start)
    chromium.mouse("mousePressed", *start, button="left", buttons=1, clickCount=1)
    for k in range(1, 11):
        chromium.mouse("mouseMoved", start[0] + (end[0] - start[0]) * k / 10, start[1] + (end[1] - start[1]) * k / 10,
                       button="left", buttons=1)
    chromium.mouse("mouseReleased", *end, button="left", buttons=0, clickCount=1)
    chromium.shortcut("c", "KeyC", 67, commands=["copy"])
    text = web.wait_for("the copied text on the clipboard", lambda: clipboard(chromium), timeout=20)
    copied = text.rstrip("\n").split("\n")
    if copied != native["log"][FIRST:LAST + 1]:
        raise web.Failure(f"the clipboard holds {text!r}, not the log's lines {native['log'][FIRST:LAST + 1]}")

    # Typed into, the log stays the clock's.
    chromium.click(*start)
    chromium.key("W", "KeyW", 87, "W")
    chromium.key("Backspace", "Backspace", 8)
    after = web.still(chromium)
    if after["log"] != seen["log"]:
        raise web.Failure(f"typing W and Backspace into the log changed it: {after['log'][:12]}")
    web.no_errors(chromium, "copying from the log")


if __name__ == "__main__":
    raise SystemExit(web.main(run))

#!/usr/bin/env python3
"""The page in Firefox ESR, headless (no WebGL needed): it runs, its canvas
holds the face the native core draws for what the page did, at ratios 1
and 2, a click on each button makes one jump, and the browser prints no
error. (Keys are Chromium's test: headless Firefox's window never has the
focus, and a button there takes Space and Enter as events but never acts.)
"""
import browser as web

RATIOS = [1, 2]
BUTTONS = [3, 2, 1, 4, 5]


def presses(journal):
    return [button for _, button in journal if button]


def run(test):
    firefox = web.Firefox(test)
    for ratio in RATIOS:
        firefox.metrics(1280, 720, ratio)
        web.load(firefox, test.url)
        start = web.state(firefox)["steps"]
        web.wait_for("the clock running", lambda: web.state(firefox)["steps"] >= start + 12)
        native = web.compare_with_replay(test, web.still(firefox), f"at ratio {ratio}")
        web.check_face(test, firefox, native["face"], f"at ratio {ratio}", f"face-ratio-{ratio}.png")
        firefox.evaluate("window.orvane.resume()")
    for button in BUTTONS:
        what = f"a click on \"{web.BUTTONS[button]}\""
        before = web.still(firefox)
        firefox.click(*web.centre_of(firefox, f"Button{button}"))
        firefox.evaluate("window.orvane.resume()")
        web.wait_for(f"three steps after {what}", lambda: web.state(firefox)["steps"] >= before["state"]["steps"] + 3)
        after = web.still(firefox)
        added = presses(after["journal"])[len(presses(before["journal"])):]
        if added != [button]:
            raise web.Failure(f"{what}: the page recorded the presses {added}, not one of button {button}")
        web.compare_with_replay(test, after, what)
        firefox.evaluate("window.orvane.resume()")
    native = web.compare_with_replay(test, web.still(firefox), "after the presses")
    web.check_face(test, firefox, native["face"], "after the presses", "face-after-presses.png")
    web.no_errors(firefox, "in Firefox")


if __name__ == "__main__":
    raise SystemExit(web.main(run))

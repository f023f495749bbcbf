#!/usr/bin/env python3
"""The clock in Chromium is the desktop's: each button, by a click, a tap,
Space and Enter, makes exactly one jump; after a long run with presses and
wraps both ways the page's log, reading and face equal the native core's
replay of what the page did; a hidden tab comes back without a burst of
steps; and nothing prints an error.
"""
import time

import browser as web

WAYS = ["click", "tap", "Space", "Enter"]
# Where each press starts from, so that the jumps wrap both ways too: steps
# run first (window.orvane.step) from the start.
FROM = {1: 13750, 2: 40, 3: 12900, 4: 500, 5: 321}
# The long run: steps, then a button (0 for none).
LONG_RUN = [(95, 4), (30, 2), (16896, 0), (13000, 3), (700, 1), (12, 5), (2500, 0)]
# A hidden tab, for so long; coming back, the clock must not make up for it.
AWAY_SECONDS = 3


def press(chromium, button, way):
    target = f"Button{button}"
    if way == "click":
        chromium.click(*web.centre_of(chromium, target))
    elif way == "tap":
        chromium.tap(*web.centre_of(chromium, target))
    else:
        chromium.evaluate(f"document.getElementById('{target}').focus()")
        if way == "Space":
            chromium.key(" ", "Space", 32, " ")
        else:
            chromium.key("Enter", "Enter", 13, "\r")


def presses(journal):
    return [button for _, button in journal if button]


def run(test):
    chromium = web.Chromium(test)
    for way in WAYS:
        touch = way == "tap"
        chromium.metrics(390 if touch else 1280, 844 if touch else 720, 3 if touch else 1, mobile=touch, touch=touch)
        web.load(chromium, test.url)
        for button, start in FROM.items():
            what = f"{way} on \"{web.BUTTONS[button]}\" at {start} years back"
            chromium.evaluate(f"window.orvane.pause(); window.orvane.step({start})")
            before = web.still(chromium)
            press(chromium, button, way)
            # One press shows at once; a second one, were there one, in the
            # steps after it.
            web.wait_for(what, lambda: len(presses(web.still(chromium)["journal"])) > len(presses(before["journal"])),
                         timeout=10)
            chromium.evaluate("window.orvane.resume()")
            web.wait_for(f"three steps after {what}",
                         lambda: web.state(chromium)["steps"] >= before["state"]["steps"] + 3)
            after = web.still(chromium)
            added = presses(after["journal"])[len(presses(before["journal"])):]
            if added != [button]:
                raise web.Failure(f"{what}: the page recorded the presses {added}, not one of button {button}")
            web.compare_with_replay(test, after, what)
            web.no_errors(chromium, what)
            # From the start again for the next button.
            chromium.evaluate("window.orvane.resume()")
            web.load(chromium, test.url)

    # The long run: the steps at once, the presses by clicks, and the page's
    # own timer between them.
    chromium.metrics(1280, 720, 1)
    web.load(chromium, test.url)
    for steps, button in LONG_RUN:
        chromium.evaluate(f"window.orvane.pause(); window.orvane.step({steps}); window.orvane.resume()")
        if button:
            chromium.click(*web.centre_of(chromium, f"Button{button}"))
        start = web.state(chromium)["steps"]
        web.wait_for("the page's own steps", lambda: web.state(chromium)["steps"] >= start + 2)
    native = web.compare_with_replay(test, web.still(chromium), f"after the run {LONG_RUN}")
    web.check_face(test, chromium, native["face"], "after the long run", "face-after-long-run.png")
    chromium.evaluate("window.orvane.resume()")

    # Hidden: another tab in front, as a visitor leaves it, and then frozen
    # too, as a browser freezes a tab long hidden; then back.
    # Each paint of the reading, with the steps made by then: a page making
    # up for lost time paints once after many steps.
    chromium.evaluate("""window.orvaneStepTimes = [];
        new MutationObserver(() => window.orvaneStepTimes.push([performance.now(), window.orvane.state().steps]))
            .observe(document.getElementById('Reading'), {childList: true, characterData: true, subtree: true});""")
    for frozen in (False, True):
        what = "hidden" + (" and frozen" if frozen else "") + f" for {AWAY_SECONDS} s"
        start = web.state(chromium)["steps"]
        web.wait_for(f"steps before being {what}", lambda: web.state(chromium)["steps"] >= start + 3)
        other = chromium.call("Target.createTarget", session=None, url="about:blank", background=False)["targetId"]
        web.wait_for("the page hidden", lambda: chromium.evaluate("document.visibilityState") == "hidden", timeout=10)
        at_hiding = web.state(chromium)["steps"]
        if frozen:
            chromium.call("Page.setWebLifecycleState", state="frozen")
        # The time the tab stays away is the case itself, not a wait for one.
        time.sleep(AWAY_SECONDS)
        if frozen:
            chromium.call("Page.setWebLifecycleState", state="active")
        chromium.call("Target.closeTarget", session=None, targetId=other)
        chromium.call("Page.bringToFront")
        web.wait_for("the page shown again", lambda: chromium.evaluate("document.visibilityState") == "visible",
                     timeout=10)
        back, at_return = chromium.evaluate("[performance.now(), window.orvane.state().steps]")
        # Slowed or stopped while away, not made up for on return.
        if at_return - at_hiding > 5 * AWAY_SECONDS:
            raise web.Failure(f"{what}, the page made {at_return - at_hiding} steps while away")
        # Two seconds back at ten steps a second.
        web.wait_for(f"twenty steps after being {what}", lambda: len(
            [t for t, _ in chromium.evaluate("window.orvaneStepTimes") if t >= back]) >= 20, timeout=10)
        painted = [(round(t - back), steps - at_return) for t, steps in chromium.evaluate("window.orvaneStepTimes")
                   if t >= back]
        burst = max([steps for t, steps in painted if t < 500], default=0)
        # Ten steps a second: at most six in the first half second back.
        if burst > 6:
            raise web.Failure(f"{what}, the page made {burst} steps in its first half second back (ms and "
                              f"steps since: {painted[:8]})")
        web.compare_with_replay(test, web.still(chromium), f"after being {what}")
        chromium.evaluate("window.orvane.resume()")
        web.no_errors(chromium, f"after being {what}")


if __name__ == "__main__":
    raise SystemExit(web.main(run))

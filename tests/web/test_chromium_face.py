#!/usr/bin/env python3
"""The dial in Chromium, read back from the canvas: at device pixel ratios
1, 2 and 3 it holds the face the native core draws afresh for the same
steps and presses (the marks, the hands where the reading says, the pens'
widths, scaled, and nothing else), at the device's own resolution; and a
change of zoom, pixel ratio, orientation or size during a run redraws it
right away, without a reload and without the clock losing its place.
"""
import browser as web

LAPTOP = (1280, 720)
SMALLER = (1000, 560)
# Ratio, and the steps to run first (a log line and the hands each).
RATIOS = [(1, 25), (2, 137), (3, 1234)]
# Mid-run changes: what a visitor does, as the viewport it leaves.
CHANGES = [
    ("Ctrl+plus to 125 %", 1024, 576, 1.25, False),
    ("Ctrl+plus to 150 % on a ratio-2 screen", 427, 240, 3, False),
    ("the window made narrow", 700, 720, 1, False),
    ("a phone turned upright", 390, 844, 3, True),
    ("the phone turned on its side", 844, 390, 3, True),
    ("Ctrl+0", 1280, 720, 1, False),
]

CANVAS = """(() => { const c = document.getElementById('Dial'), r = c.getBoundingClientRect();
    return {width: c.width, height: c.height, cssWidth: r.width, cssHeight: r.height,
            ratio: window.devicePixelRatio, sameDocument: window.orvaneTestMark === 1}; })()"""


def sharp(canvas):
    """The canvas's pixels are the device's: its size is its CSS size times the ratio."""
    return (abs(canvas["width"] - canvas["cssWidth"] * canvas["ratio"]) <= 1
            and abs(canvas["height"] - canvas["cssHeight"] * canvas["ratio"]) <= 1)


def still_face(test, chromium, what, picture):
    """The page stopped; its face checked against the native replay."""
    seen = web.still(chromium)
    native = web.compare_with_replay(test, seen, what)
    return seen, web.check_face(test, chromium, native["face"], what, picture)


def run(test):
    scales = {}
    for ratio, steps in RATIOS:
        # A screen of this ratio from the start, as the browser's own (its
        # emulation of a ratio is tried during a run, below).
        chromium = web.Chromium(test, args=[f"--force-device-scale-factor={ratio}"], name=f"chromium-{ratio}")
        chromium.metrics(*LAPTOP, 0)
        web.load(chromium, test.url)
        chromium.evaluate(f"window.orvane.pause(); window.orvane.step({steps}); window.orvane.resume()")
        # And some of the page's own steps, on its timer.
        start = web.state(chromium)["steps"]
        web.wait_for("ten steps of the page's timer", lambda: web.state(chromium)["steps"] >= start + 10)
        seen, scales[ratio] = still_face(test, chromium, f"at ratio {ratio}", f"face-ratio-{ratio}.png")
        canvas = chromium.evaluate(CANVAS)
        if canvas["ratio"] != ratio or not sharp(canvas):
            raise web.Failure(f"at ratio {ratio} the canvas has {canvas['width']}x{canvas['height']} pixels for "
                              f"{canvas['cssWidth']}x{canvas['cssHeight']} CSS pixels at ratio {canvas['ratio']}: "
                              "not the device's")
        # A face painted over step after step (hands erased by drawing them in
        # the background, marks drawn again) differs from one painted afresh:
        # the page is made to paint afresh at another size and back.
        before = web.canvas_ink(chromium)[1]
        for size in (SMALLER, LAPTOP):
            chromium.metrics(*size, 0)
            web.wait_for(f"the canvas resized for {size}", lambda: (lambda c: sharp(c) and (c["width"] == canvas[
                "width"]) == (size == LAPTOP))(chromium.evaluate(CANVAS)), timeout=10)

        def repainted():
            after = web.canvas_ink(chromium)[1]
            if before.shape == after.shape and (before == after).all():
                return True
            test.save_picture(after, f"afresh-ratio-{ratio}.png")
            return web.Failure(f"{(before != after).any(axis=2).sum() if before.shape == after.shape else 'all'} "
                               "pixels differ")
        try:
            web.wait_for("the face painted afresh", repainted, timeout=5)
        except web.Failure as failure:
            test.save_picture(before, f"stepped-ratio-{ratio}.png")
            raise web.Failure(f"at ratio {ratio} the face after {seen['state']['steps']} steps differs from the same "
                              f"face painted afresh: {failure} (stepped-, afresh-ratio-{ratio}.png)") from None
        web.no_errors(chromium, f"at ratio {ratio}")
        test.end(chromium.process)
    for ratio, scale in scales.items():
        if abs(scale / scales[1] - ratio) > 0.01 * ratio:
            raise web.Failure(f"the face is drawn at {scale:.3f} canvas pixels a window pixel at ratio {ratio}, "
                              f"{scale / scales[1]:.3f} times that at ratio 1, not {ratio} times")

    # Changes during a run: the page stopped first, so that only the change
    # itself can have redrawn the face; then it runs on from where it was.
    chromium = web.Chromium(test)
    chromium.metrics(*LAPTOP, 1)
    web.load(chromium, test.url)
    chromium.evaluate("window.orvaneTestMark = 1")
    for what, width, height, ratio, mobile in CHANGES:
        start = web.state(chromium)["steps"]
        web.wait_for(f"steps before {what}", lambda: web.state(chromium)["steps"] >= start + 3)
        chromium.evaluate("window.orvane.pause()")
        before = web.state(chromium)
        chromium.metrics(width, height, ratio, mobile=mobile, touch=mobile)
        canvas = web.wait_for(f"the canvas redrawn after {what}", lambda: (lambda c: c["ratio"] == ratio and sharp(c)
                                                                          and c)(chromium.evaluate(CANVAS)), timeout=10)
        if not canvas["sameDocument"]:
            raise web.Failure(f"after {what} the page was loaded again")
        seen, _ = web.wait_for(f"the face redrawn after {what}", lambda: still_face(
            test, chromium, f"right after {what}", f"face-after-{width}x{height}@{ratio}.png"), timeout=5)
        if seen["state"] != before:
            raise web.Failure(f"{what} changed the clock from {before} to {seen['state']}")
        chromium.evaluate("window.orvane.resume()")
        web.wait_for(f"steps after {what}", lambda: web.state(chromium)["steps"] >= before["steps"] + 3)
        still_face(test, chromium, f"running on after {what}", f"face-running-after-{width}x{height}@{ratio}.png")
        chromium.evaluate("window.orvane.resume()")
    web.no_errors(chromium, "during the changes")


if __name__ == "__main__":
    raise SystemExit(web.main(run))

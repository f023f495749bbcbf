#!/usr/bin/env python3
"""The keyboard in Chromium: Tab goes through the log and the five buttons
in the window's tab order and on out of the clock to the rest of the page,
Shift+Tab goes back the same way, no element keeps the focus, and the focus
is plainly visible on each of the clock's controls, on a laptop and on a
projector.
"""
import numpy

import browser as web

CLOCK = ["Memo1", "Button1", "Button2", "Button3", "Button4", "Button5"]
SCREENS = [("a laptop", 1280, 720, 1), ("a projector", 1920, 1080, 1), ("a ratio-2 laptop", 1280, 720, 2)]
# More presses than the page has places to stop at: the focus must leave the
# page within them.
MOST_PRESSES = 40

FOCUSED = """(() => { const e = document.activeElement;
    if (!e || e === document.body || e === document.documentElement) return 'none';
    return e.id || (e.tagName.toLowerCase() + (e.getAttribute('href') ? ' ' + e.getAttribute('href') : '')); })()"""
IN_FOOTER = "!!(document.activeElement && document.activeElement.closest('footer'))"


def walk(chromium, back):
    """The places Tab (or Shift+Tab) stops at, from where the focus is, until
    it leaves the page."""
    stops = []
    for _ in range(MOST_PRESSES):
        chromium.tab(back)
        here = chromium.evaluate(FOCUSED)
        if here == "none":
            return stops
        stops.append((here, chromium.evaluate(IN_FOOTER)))
    raise web.Failure(f"after {MOST_PRESSES} presses of {'Shift+' if back else ''}Tab the focus is still in the "
                      f"page, having stopped at {[s for s, _ in stops]}")


def focus_ring(chromium, element, ratio):
    """The pixels around and on the element that change when it takes the
    focus by Tab: how many, and the largest change."""
    rect = web.element_rect(chromium, element)
    chromium.evaluate("document.activeElement && document.activeElement.blur()")
    plain = chromium.screenshot().astype(int)
    # Tab to it afresh, as a keyboard user comes to it.
    for _ in range(MOST_PRESSES):
        chromium.tab()
        if chromium.evaluate(FOCUSED) == element:
            break
    focused = chromium.screenshot().astype(int)
    pad = 8
    x0, y0 = max(0, int((rect["x"] - pad) * ratio)), max(0, int((rect["y"] - pad) * ratio))
    x1, y1 = int((rect["x"] + rect["width"] + pad) * ratio), int((rect["y"] + rect["height"] + pad) * ratio)
    change = numpy.abs(focused[y0:y1, x0:x1] - plain[y0:y1, x0:x1]).max(axis=2)
    return int((change > 60).sum()), int(change.max()), (rect["width"] + rect["height"]) * 2 * ratio


def run(test):
    chromium = web.Chromium(test)
    for screen, width, height, ratio in SCREENS:
        chromium.metrics(width, height, ratio)
        web.load(chromium, test.url)
        chromium.evaluate("window.orvane.pause()")
        forth = walk(chromium, back=False)
        names = [s for s, _ in forth]
        first = names.index("Memo1") if "Memo1" in names else -1
        if first < 0 or names[first:first + len(CLOCK)] != CLOCK:
            raise web.Failure(f"on {screen} Tab stops at {names}, not at {CLOCK} one after another")
        after_clock = forth[first + len(CLOCK):]
        if not any(in_footer for _, in_footer in after_clock):
            raise web.Failure(f"on {screen} Tab goes from the clock to {after_clock}, never to the page's footer")
        # And back from beyond the end: the same places the other way round.
        back = [s for s, _ in walk(chromium, back=True)]
        if back != names[::-1]:
            raise web.Failure(f"on {screen} Shift+Tab from the end stops at {back}, not at {names[::-1]}")
        for element in CLOCK:
            changed, largest, perimeter = focus_ring(chromium, element, ratio)
            # A ring of at least two device pixels all round, in plain contrast.
            if changed < 2 * perimeter or largest < 120:
                raise web.Failure(f"on {screen} the focus on {element} changes {changed} pixels around it (the "
                                  f"least for a ring is {2 * perimeter:.0f}), by at most {largest} of 255")
        web.no_errors(chromium, f"tabbing on {screen}")


if __name__ == "__main__":
    raise SystemExit(web.main(run))

#!/usr/bin/env python3
"""The page on every screen, in Chromium: a phone held upright, the
narrowest phone, a tablet, a laptop and a projector each see the whole
clock with nothing cut and nothing covered; where the window's layout fits
it is scaled uniformly to fill the screen without scrolling, and a phone
gets its own arrangement, with buttons big enough for a finger, in one row,
and no scrolling sideways.
"""
import browser as web

# Name, CSS size, ratio, phone (mobile viewport and touch), whether the log
# must start on the first screen (the narrowest phone scrolls down to it).
SCREENS = [
    ("a phone", 390, 844, 3, True, True),
    ("the narrowest phone", 320, 568, 2, True, False),
    ("a tablet", 768, 1024, 2, True, True),
    ("a laptop", 1280, 720, 1, False, True),
    ("a projector", 1920, 1080, 1, False, True),
]
CONTROLS = ["Dial", "Reading", "Memo1", "Button1", "Button2", "Button3", "Button4", "Button5"]
LABELS = {"Label1": "tys. lat radiowęglowych", "Label2": "12", "Label3": "INTCAL 04", "Label4": "10 lat/s"}

LOOK = """(() => {
  const box = id => { const e = document.getElementById(id); if (!e) return null;
    const r = e.getBoundingClientRect(); return {x: r.left, y: r.top, width: r.width, height: r.height,
      text: e.textContent, shown: r.width > 0 && r.height > 0 && getComputedStyle(e).visibility === 'visible',
      // What a finger or pointer at its middle would reach.
      reached: (() => { const p = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
                       return !!p && (p === e || e.contains(p)); })()}; };
  const s = document.scrollingElement;
  return {width: innerWidth, height: innerHeight, scrollWidth: s.scrollWidth, scrollHeight: s.scrollHeight,
          boxes: Object.fromEntries(%s.map(id => [id, box(id)]))};
})()"""


def inside(box, look, vertical=True):
    return (box["x"] >= -0.5 and box["x"] + box["width"] <= look["width"] + 0.5
            and (not vertical or (box["y"] >= -0.5 and box["y"] + box["height"] <= look["height"] + 0.5)))


def run(test):
    chromium = web.Chromium(test)
    ids = CONTROLS + list(LABELS)
    for screen, width, height, ratio, phone, log_shown in SCREENS:
        chromium.metrics(width, height, ratio, mobile=phone, touch=phone)
        web.load(chromium, test.url)
        look = chromium.evaluate(LOOK % repr(ids))
        boxes = look["boxes"]
        problems = []
        if look["width"] != width:
            problems.append(f"the page's viewport is {look['width']} CSS pixels wide, not the screen's {width}")
        if look["scrollWidth"] > look["width"]:
            problems.append(f"it scrolls sideways: {look['scrollWidth']} CSS pixels wide")
        narrow = width < 600
        if not narrow and look["scrollHeight"] > look["height"]:
            problems.append(f"it scrolls: {look['scrollHeight']} CSS pixels high")
        for name in ids:
            box = boxes[name]
            if not box or not box["shown"]:
                problems.append(f"{name} is not shown ({box})")
            elif not inside(box, look, vertical=not narrow or name != "Memo1"):
                problems.append(f"{name} is cut by the screen's edge: {box}")
            elif name == "Memo1" and log_shown and box["y"] + 40 > look["height"]:
                # On a phone the log may go on below, but starts on the screen.
                problems.append(f"the log starts below the screen: {box}")
            elif name in CONTROLS and not box["reached"] and (log_shown or name != "Memo1"):
                problems.append(f"{name} is covered by something else at its middle")
        for name, text in LABELS.items():
            if boxes[name] and boxes[name]["text"].strip() != text:
                problems.append(f"{name} says {boxes[name]['text']!r}, not {text!r}")
        buttons = [boxes[f"Button{k}"] for k in range(1, 6) if boxes[f"Button{k}"]]
        if narrow:
            small = [b for b in buttons if b["width"] < 44 or b["height"] < 44]
            if small:
                problems.append(f"buttons smaller than 44x44 CSS pixels for a finger: {small}")
            if len({round(b["y"]) for b in buttons}) != 1:
                problems.append(f"the buttons are not in one row: their tops are {[b['y'] for b in buttons]}")
            if boxes["Dial"] and boxes["Dial"]["width"] < 0.85 * width:
                problems.append(f"the dial is {boxes['Dial']['width']} CSS pixels wide, not across the width")
        else:
            # Scaled to fill the screen one way or the other.
            shown = [b for b in boxes.values() if b]
            extent = (max(b["x"] + b["width"] for b in shown) - min(b["x"] for b in shown),
                      max(b["y"] + b["height"] for b in shown) - min(b["y"] for b in shown))
            if extent[0] < 0.85 * width and extent[1] < 0.85 * height:
                problems.append(f"the clock takes {extent[0]:.0f}x{extent[1]:.0f} CSS pixels of {width}x{height}")
        if problems:
            path = test.save_picture(chromium.screenshot(), f"{screen.replace(' ', '-')}.png")
            raise web.Failure(f"on {screen} ({width}x{height}, ratio {ratio}): " + "; ".join(problems) + f" ({path})")
        # It runs there.
        seen = web.still(chromium)
        native = web.compare_with_replay(test, seen, f"on {screen}")
        web.check_face(test, chromium, native["face"], f"on {screen}", f"face-{screen.replace(' ', '-')}.png")
        web.no_errors(chromium, f"on {screen}")


if __name__ == "__main__":
    raise SystemExit(web.main(run))

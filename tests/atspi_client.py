"""A screen reader's view of the running program over the AT-SPI bus.

  tree            one line per element: role, name, description (TAB-separated),
                  the role indented by one space for each level below the program
  press NAME      the "Press" action of the button named NAME
  value PREFIX    the value of the element whose name begins with PREFIX:
                  current, minimum, maximum and step, TAB-separated
  events SECONDS PREFIX...
                  for each PREFIX, how many events the elements whose names
                  begin with it send in that time, one count a line
"""
import sys

import pyatspi
from gi.repository import GLib


def program():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == "orvane":
            return app
    sys.exit("orvane is not on the accessibility bus")


def elements(node, depth=0):
    yield node, depth
    for child in node:
        if child is not None:
            yield from elements(child, depth + 1)


def press(name):
    for e, _ in elements(program()):
        if e.getRole() == pyatspi.ROLE_PUSH_BUTTON and e.name == name:
            action = e.queryAction()
            for i in range(action.nActions):
                if action.getName(i) == "Press":
                    sys.exit(0 if action.doAction(i) else 1)
    sys.exit(f"no button {name!r} to press")


def value(prefix):
    for e, _ in elements(program()):
        if (e.name or "").startswith(prefix):
            v = e.queryValue()
            print(v.currentValue, v.minimumValue, v.maximumValue, v.minimumIncrement, sep="\t")
            return
    sys.exit(f"no element named {prefix!r}...")


def count_events(seconds, prefixes):
    program()
    counts = [0] * len(prefixes)

    def heard(event):
        name = (event.source.name or "") if event.source is not None else ""
        for i, prefix in enumerate(prefixes):
            if name.startswith(prefix):
                counts[i] += 1

    pyatspi.Registry.registerEventListener(heard, "object")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    pyatspi.Registry.start()
    print(*counts, sep="\n")


command = sys.argv[1] if len(sys.argv) > 1 else ""
if command == "tree":
    for e, depth in elements(program()):
        print(" " * depth + e.getRoleName(), e.name, e.description, sep="\t")
elif command == "press" and len(sys.argv) == 3:
    press(sys.argv[2])
elif command == "value" and len(sys.argv) == 3:
    value(sys.argv[2])
elif command == "events" and len(sys.argv) >= 4:
    count_events(float(sys.argv[2]), sys.argv[3:])
else:
    sys.exit(__doc__)

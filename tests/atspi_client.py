"""A screen reader's view of the running program over the AT-SPI bus.

  tree            one line per element: role, name, description (TAB-separated),
                  the role indented by one space for each level below the program
  press NAME      the "Press" action of the button named NAME
  offers PREFIX   what the element whose name begins with PREFIX offers, a line
                  each, the name and then its items TAB-separated: "interfaces",
                  "actions" (empty without the Action interface) and "states"
  events SECONDS PREFIX...
                  for each PREFIX, how many events the elements whose names
                  begin with it send in that time, one count a line
  caret PREFIX OFFSET
                  moves the caret of the element whose name begins with PREFIX
                  to OFFSET, as a reader does for its user, and prints how many
                  caret-moved events the element then sends within a second
  event-types SECONDS
                  how many events of each type the whole program sends in that
                  time, a line each: the type and the count, TAB-separated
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


def offers(prefix):
    for e, _ in elements(program()):
        if (e.name or "").startswith(prefix):
            interfaces = sorted(e.get_interfaces())
            actions = []
            if "Action" in interfaces:
                action = e.queryAction()
                actions = [action.getName(i) for i in range(action.nActions)]
            states = sorted(pyatspi.stateToString(s) for s in e.getState().getStates())
            print("interfaces", *interfaces, sep="\t")
            print("actions", *actions, sep="\t")
            print("states", *states, sep="\t")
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


def move_caret(prefix, offset):
    target = next((e for e, _ in elements(program()) if (e.name or "").startswith(prefix)), None)
    if target is None:
        sys.exit(f"no element named {prefix!r}...")
    moved = [0]

    def heard(event):
        if event.source is not None and (event.source.name or "").startswith(prefix):
            moved[0] += 1

    pyatspi.Registry.registerEventListener(heard, "object:text-caret-moved")
    GLib.idle_add(lambda: target.queryText().setCaretOffset(offset) and False)
    GLib.timeout_add(1000, pyatspi.Registry.stop)
    pyatspi.Registry.start()
    print(moved[0])


def count_event_types(seconds):
    program()
    counts = {}

    def heard(event):
        try:
            app = event.host_application or event.source.getApplication()
            name = app.name if app is not None else ""
        except Exception:
            name = ""
        if name == "orvane":
            counts[str(event.type)] = counts.get(str(event.type), 0) + 1

    pyatspi.Registry.registerEventListener(heard, "object", "focus", "window")
    GLib.timeout_add(int(seconds * 1000), pyatspi.Registry.stop)
    pyatspi.Registry.start()
    for kind, count in sorted(counts.items()):
        print(kind, count, sep="\t")


command = sys.argv[1] if len(sys.argv) > 1 else ""
if command == "tree":
    for e, depth in elements(program()):
        print(" " * depth + e.getRoleName(), e.name, e.description, sep="\t")
elif command == "press" and len(sys.argv) == 3:
    press(sys.argv[2])
elif command == "offers" and len(sys.argv) == 3:
    offers(sys.argv[2])
elif command == "events" and len(sys.argv) >= 4:
    count_events(float(sys.argv[2]), sys.argv[3:])
elif command == "caret" and len(sys.argv) == 4:
    move_caret(sys.argv[2], int(sys.argv[3]))
elif command == "event-types" and len(sys.argv) == 3:
    count_event_types(float(sys.argv[2]))
else:
    sys.exit(__doc__)

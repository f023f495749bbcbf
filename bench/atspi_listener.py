"""A screen reader's ears on the accessibility bus, for the benchmarks: it
registers for every "object:" event, as a screen reader does, and counts what
it hears without asking the sender anything back, so that what the program
pays is its own sending and not the listener's questions.

Prints "ready" once registered. On SIGUSR1 it prints one line: the events
heard so far and the applications now registered on the bus; on SIGTERM it
prints the events heard by type to stderr and ends.

Run it with Debian's /usr/bin/python3, which python3-pyatspi installs into.
"""
import signal
import sys
from collections import Counter

import pyatspi
from gi.repository import GLib

heard = Counter()


def on_event(event):
    heard[event.type] += 1


def report():
    # The registry answers this itself; the applications are not asked.
    applications = pyatspi.Registry.getDesktop(0).childCount
    print(sum(heard.values()), applications, flush=True)
    return GLib.SOURCE_CONTINUE


def finish():
    for kind, count in heard.most_common():
        print(f"{count}\t{kind}", file=sys.stderr, flush=True)
    pyatspi.Registry.stop()
    return GLib.SOURCE_REMOVE


pyatspi.Registry.registerEventListener(on_event, "object:")
GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGUSR1, report)
GLib.unix_signal_add(GLib.PRIORITY_HIGH, signal.SIGTERM, finish)
print("ready", flush=True)
pyatspi.Registry.start()

"""A panel for ibus-daemon that shows nothing: it prints what the daemon tells
a panel, one line each, for the input method test to read. The panel is
where ibus sends the caret's place (to put its candidate window there), so
each "cursor X Y WIDTH HEIGHT" line is where the program said its caret is,
on the screen. Debian's interpreter and python3-gi, with ibus's own GObject
bindings (gir1.2-ibus-1.0)."""
import sys

import gi

gi.require_version("IBus", "1.0")
from gi.repository import GLib, IBus  # noqa: E402


def main():
    IBus.init()
    bus = IBus.Bus()
    if not bus.is_connected():
        print("no ibus-daemon to connect to", file=sys.stderr, flush=True)
        return 1
    panel = IBus.PanelService.new(bus.get_connection())
    panel.connect("focus-in", lambda _, context: print("focus-in", context, flush=True))
    panel.connect("set-cursor-location",
                  lambda _, x, y, width, height: print("cursor", x, y, width, height, flush=True))
    flags = IBus.BusNameFlag.REPLACE_EXISTING | IBus.BusNameFlag.DO_NOT_QUEUE
    if bus.request_name(IBus.SERVICE_PANEL, flags) != IBus.BusRequestNameReply.PRIMARY_OWNER:
        print("could not take the panel's name", file=sys.stderr, flush=True)
        return 1
    print("panel", flush=True)
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())

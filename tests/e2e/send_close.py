"""Presses a window's close button the way a window manager does: finds the top-level window
with the given title on $DISPLAY and sends it a WM_DELETE_WINDOW client message.

usage: send_close.py TITLE [SECONDS]   (waits at most SECONDS, default 10, for the window)
Exits 0 once the message is sent, 1 when no such window showed up or it takes no close request.
"""

import sys
import time

from Xlib import X, Xatom, display, error
from Xlib.protocol import event


def title_of(d, window):
    """The UTF-8 title GTK sets, else the legacy WM_NAME."""
    try:
        prop = window.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
        if prop:
            return prop.value.decode("utf-8", "replace")
        prop = window.get_full_property(Xatom.WM_NAME, X.AnyPropertyType)
        if prop:
            value = prop.value
            return value.decode("latin-1") if isinstance(value, bytes) else str(value)
    except error.BadWindow:
        pass  # it went away while we looked
    return None


def find(d, title):
    # Without a window manager the top-level windows are the root's children; with one they
    # may sit one level down inside its frames.
    for child in d.screen().root.query_tree().children:
        if title_of(d, child) == title:
            return child
        try:
            for inner in child.query_tree().children:
                if title_of(d, inner) == title:
                    return inner
        except error.BadWindow:
            continue
    return None


def main():
    title = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10.0
    d = display.Display()
    deadline = time.monotonic() + seconds
    window = find(d, title)
    while window is None and time.monotonic() < deadline:
        time.sleep(0.2)
        window = find(d, title)
    if window is None:
        print(f"no window titled {title!r} on {d.get_display_name()}", file=sys.stderr)
        return 1

    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    taken = window.get_wm_protocols() or []
    if delete not in taken:
        print(f"the window {title!r} does not take WM_DELETE_WINDOW", file=sys.stderr)
        return 1

    message = event.ClientMessage(window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    d.sync()
    print(f"close request sent to window 0x{window.id:x}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

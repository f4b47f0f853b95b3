"""A GTK 3 window that takes dropped files, for the drag-out test.

Prints, one line each and flushed at once:
  window <X window id>        when the window is mapped and ready for drops
  uri-list <hex of the bytes> for every drop, the text/uri-list data exactly as received
  path <hex of the bytes>     for every URI in it, the local file GTK and GIO decode it to
Runs until it is terminated or its standard input closes (the test that started it ended,
however it ended). Two arguments place the window's top-left corner (600 300 without them).
"""

import os
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GdkX11, Gio, GLib, Gtk  # noqa: E402,F401  (GdkX11: get_xid)


def say(*words):
    print(*words, flush=True)


def on_map(window, _event):
    say("window", window.get_window().get_xid())
    return False


def on_received(_widget, _context, _x, _y, data, _info, _time):
    say("uri-list", bytes(data.get_data()).hex())
    for uri in data.get_uris():
        path = Gio.File.new_for_uri(uri).get_path() or ""
        say("path", os.fsencode(path).hex())


def main():
    window = Gtk.Window(title="MirzoBaltek drop target")
    window.set_default_size(300, 200)
    x, y = (int(sys.argv[1]), int(sys.argv[2])) if len(sys.argv) > 2 else (600, 300)
    window.move(x, y)
    # DestDefaults.ALL: GTK answers the positions, fetches the data at the drop and finishes.
    window.drag_dest_set(Gtk.DestDefaults.ALL,
                         [Gtk.TargetEntry.new("text/uri-list", 0, 0)],
                         Gdk.DragAction.COPY)
    window.connect("drag-data-received", on_received)
    window.connect("map-event", on_map)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    GLib.io_add_watch(sys.stdin.fileno(), GLib.PRIORITY_DEFAULT,
                      GLib.IOCondition.IN | GLib.IOCondition.HUP, lambda *_: Gtk.main_quit())
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())

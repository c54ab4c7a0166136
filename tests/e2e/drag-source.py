#!/usr/bin/python3
# A drag source for the end-to-end tests: a small window at the top left of the screen whose whole area
# drags the files named on the command line as text/uri-list, offering copy and move the way a file
# manager does. It prints "ready" once shown, then one line per thing the drop target did to it.
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

uris = [GLib.filename_to_uri(path, None) for path in sys.argv[1:]]

window = Gtk.Window(title="Quillbay drag source")
window.set_default_size(120, 120)
window.move(0, 0)
area = Gtk.EventBox()
area.add(Gtk.Label(label="drag"))
window.add(area)

area.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [], Gdk.DragAction.COPY | Gdk.DragAction.MOVE)
area.drag_source_add_uri_targets()


def give_uris(_widget, _context, data, _info, _time):
    data.set_uris(uris)


def ended(_widget, context):
    action = context.get_selected_action()
    print("ended " + ("move" if action & Gdk.DragAction.MOVE else "copy" if action else "none"), flush=True)


area.connect("drag-data-get", give_uris)
area.connect("drag-data-delete", lambda *_: print("asked to delete", flush=True))
area.connect("drag-end", ended)
window.connect("destroy", Gtk.main_quit)
window.connect("map-event", lambda *_: print("ready", flush=True))
window.show_all()
Gtk.main()

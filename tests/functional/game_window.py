"""A stand-in for the game: a fullscreen window in one flat colour that appends "press X Y" (the
root position) for every button press and "key KEYVAL" for every key press to a file, a line
each, as the Windows stand-in (wine_game.c) does. "windowed" starts it as a plain window, made
fullscreen later by the player's request to the window manager.

Usage: game_window.py PRESSES-FILE [windowed]
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402

colour = Gdk.RGBA(0.2, 0.4, 0.8, 1.0)  # #3366cc


def main():
    presses = open(sys.argv[1], "a", buffering=1)
    window = Gtk.Window(title="Game")
    window.override_background_color(Gtk.StateFlags.NORMAL, colour)
    window.add_events(Gdk.EventMask.BUTTON_PRESS_MASK | Gdk.EventMask.KEY_PRESS_MASK)

    def pressed(_widget, event):
        if event.type == Gdk.EventType.BUTTON_PRESS:
            presses.write(f"press {int(event.x_root)} {int(event.y_root)}\n")
        return False

    def key(_widget, event):
        presses.write(f"key {event.keyval}\n")
        return False

    window.connect("button-press-event", pressed)
    window.connect("key-press-event", key)
    window.connect("destroy", Gtk.main_quit)
    if sys.argv[2:] != ["windowed"]:
        window.fullscreen()
    else:
        window.set_default_size(1280, 720)
    window.show_all()
    window.present()
    Gtk.main()


if __name__ == "__main__":
    main()

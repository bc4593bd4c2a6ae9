"""Asks the window manager to make a window fullscreen, as a pager or wmctrl does for the player
(a _NET_WM_STATE request to the root window).

Usage: fullscreen_request.py WINDOW-ID
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("GdkX11", "3.0")
from gi.repository import Gdk, GdkX11  # noqa: E402


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    display = Gdk.Display.get_default()
    if display is None:
        sys.exit("no display")
    window = GdkX11.X11Window.foreign_new_for_display(display, int(sys.argv[1], 0))
    if window is None:
        sys.exit(f"no window {sys.argv[1]}")
    window.fullscreen()
    display.flush()


if __name__ == "__main__":
    main()

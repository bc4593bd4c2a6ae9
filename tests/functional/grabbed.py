"""Exits 0 when another X client holds the keyboard's or the pointer's grab (an open popup
menu holds the keyboard, a window manager moving a window the pointer), 1 when it is free.
Tries the grab itself and lets it go at once.

Usage: grabbed.py keyboard|pointer
"""
import ctypes
import ctypes.util
import sys

GRAB_SUCCESS, ALREADY_GRABBED = 0, 1
GRAB_MODE_ASYNC = 1
BUTTON_PRESS_MASK = 1 << 2


def main():
    device = sys.argv[1] if len(sys.argv) > 1 else ""
    if device not in ("keyboard", "pointer"):
        sys.exit(__doc__)
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                   ctypes.c_int, ctypes.c_ulong]
    xlib.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XGrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_int, ctypes.c_int, ctypes.c_ulong, ctypes.c_ulong,
                                  ctypes.c_ulong]
    xlib.XUngrabPointer.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    root = xlib.XDefaultRootWindow(display)
    if device == "keyboard":
        answer = xlib.XGrabKeyboard(display, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, 0)
        if answer == GRAB_SUCCESS:
            xlib.XUngrabKeyboard(display, 0)
    else:
        answer = xlib.XGrabPointer(display, root, 0, BUTTON_PRESS_MASK, GRAB_MODE_ASYNC,
                                   GRAB_MODE_ASYNC, 0, 0, 0)
        if answer == GRAB_SUCCESS:
            xlib.XUngrabPointer(display, 0)
    xlib.XCloseDisplay(display)
    sys.exit(0 if answer == ALREADY_GRABBED else 1)


if __name__ == "__main__":
    main()

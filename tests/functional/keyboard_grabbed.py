"""Exits 0 when another X client holds the keyboard grab (an open popup menu does), 1 when the
keyboard is free. Tries the grab itself and lets it go at once.

Usage: keyboard_grabbed.py
"""
import ctypes
import ctypes.util
import sys

GRAB_SUCCESS, ALREADY_GRABBED = 0, 1
GRAB_MODE_ASYNC = 1


def main():
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XGrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                   ctypes.c_int, ctypes.c_ulong]
    xlib.XUngrabKeyboard.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    root = xlib.XDefaultRootWindow(display)
    answer = xlib.XGrabKeyboard(display, root, 0, GRAB_MODE_ASYNC, GRAB_MODE_ASYNC, 0)
    if answer == GRAB_SUCCESS:
        xlib.XUngrabKeyboard(display, 0)
    xlib.XCloseDisplay(display)
    sys.exit(0 if answer == ALREADY_GRABBED else 1)


if __name__ == "__main__":
    main()

"""Another X client that holds a key combination, as a second program with the same global
shortcut would. Grabs the key on the root window with exactly the given modifiers, prints
"grabbed" and keeps the grab until killed.

Usage: grab_key.py KEYSYM MODIFIER...   (modifiers: shift, control, mod1)
"""
import ctypes
import ctypes.util
import signal
import sys

MASKS = {"shift": 1 << 0, "control": 1 << 2, "mod1": 1 << 3}


def main():
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XStringToKeysym.restype = ctypes.c_ulong
    xlib.XStringToKeysym.argtypes = [ctypes.c_char_p]
    xlib.XKeysymToKeycode.restype = ctypes.c_ubyte
    xlib.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XGrabKey.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int,
                              ctypes.c_int, ctypes.c_int]
    xlib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    code = xlib.XKeysymToKeycode(display, xlib.XStringToKeysym(sys.argv[1].encode()))
    modifiers = 0
    for name in sys.argv[2:]:
        modifiers |= MASKS[name]
    xlib.XGrabKey(display, code, modifiers, xlib.XDefaultRootWindow(display), 0, 1, 1)
    xlib.XSync(display, 0)
    print("grabbed", flush=True)
    signal.pause()


if __name__ == "__main__":
    main()

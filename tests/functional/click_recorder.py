"""A plain X client standing in for the game: a window of the given place and size that prints
"window 0x..." once created, then "press X Y" (root coordinates) for every button press it gets,
until killed.

Usage: click_recorder.py TITLE X Y WIDTH HEIGHT
"""
import ctypes
import sys

BUTTON_PRESS = 4
BUTTON_PRESS_MASK = 1 << 2
EXPOSURE_MASK = 1 << 15
STRUCTURE_NOTIFY_MASK = 1 << 17
P_POSITION = 1 << 2
US_POSITION = 1 << 0


class XButtonEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("root", ctypes.c_ulong),
                ("subwindow", ctypes.c_ulong), ("time", ctypes.c_ulong), ("x", ctypes.c_int),
                ("y", ctypes.c_int), ("x_root", ctypes.c_int), ("y_root", ctypes.c_int),
                ("state", ctypes.c_uint), ("button", ctypes.c_uint), ("same_screen", ctypes.c_int)]


class XEvent(ctypes.Union):
    _fields_ = [("type", ctypes.c_int), ("button", XButtonEvent), ("pad", ctypes.c_long * 24)]


class XSizeHints(ctypes.Structure):
    _fields_ = [("flags", ctypes.c_long), ("x", ctypes.c_int), ("y", ctypes.c_int),
                ("width", ctypes.c_int), ("height", ctypes.c_int), ("rest", ctypes.c_int * 13)]


def main():
    title = sys.argv[1].encode()
    x, y, width, height = (int(v) for v in sys.argv[2:6])
    # By its soname: find_library would run ldconfig, slow on a busy machine.
    xlib = ctypes.CDLL("libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    xlib.XCreateSimpleWindow.restype = ctypes.c_ulong
    xlib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                         ctypes.c_uint, ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong,
                                         ctypes.c_ulong]
    xlib.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
    xlib.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
    xlib.XSetWMNormalHints.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XSizeHints)]
    xlib.XMapWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    xlib.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    window = xlib.XCreateSimpleWindow(display, xlib.XDefaultRootWindow(display), x, y, width, height,
                                      0, 0, 0x3060a0)
    xlib.XStoreName(display, window, title)
    hints = XSizeHints(flags=US_POSITION | P_POSITION, x=x, y=y, width=width, height=height)
    xlib.XSetWMNormalHints(display, window, ctypes.byref(hints))
    xlib.XSelectInput(display, window, BUTTON_PRESS_MASK | EXPOSURE_MASK | STRUCTURE_NOTIFY_MASK)
    xlib.XMapWindow(display, window)
    print(f"window {window:#x}", flush=True)
    event = XEvent()
    while True:
        xlib.XNextEvent(display, ctypes.byref(event))
        if event.type == BUTTON_PRESS:
            print(f"press {event.button.x_root} {event.button.y_root}", flush=True)


if __name__ == "__main__":
    main()

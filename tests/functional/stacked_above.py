"""Exits 0 when the first window is stacked above the second: the top-level windows that hold
them (the window itself, or the frame a manager put it in) compared in the root's stacking order.

Usage: stacked_above.py UPPER-WINDOW-ID LOWER-WINDOW-ID
"""
import ctypes
import ctypes.util
import sys


def main():
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xlib.XDefaultRootWindow.restype = ctypes.c_ulong
    xlib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    window_list = ctypes.POINTER(ctypes.c_ulong)
    xlib.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(window_list),
                                ctypes.POINTER(ctypes.c_uint)]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("no display")

    def tree(window):
        root, parent, children, count = ctypes.c_ulong(), ctypes.c_ulong(), window_list(), ctypes.c_uint()
        if not xlib.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent),
                               ctypes.byref(children), ctypes.byref(count)):
            sys.exit(f"no window {window:#x}")
        return parent.value, [children[i] for i in range(count.value)]

    root = xlib.XDefaultRootWindow(display)

    def top_level(window):
        while True:
            parent, _ = tree(window)
            if parent == root:
                return window
            window = parent

    upper, lower = (top_level(int(arg, 0)) for arg in sys.argv[1:3])
    order = tree(root)[1]  # bottom to top
    print(f"{upper:#x} at {order.index(upper)}, {lower:#x} at {order.index(lower)} of {len(order)}")
    sys.exit(0 if order.index(upper) > order.index(lower) else 1)


if __name__ == "__main__":
    main()

"""Prints the input shape of an X window as "count: x,y,w,h ..." (Xlib + XShape via ctypes);
with --bounding, its bounding shape (what of it is drawn).

Usage: input_shape.py WINDOW-ID [--bounding]
"""
import ctypes
import ctypes.util
import sys


class XRectangle(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short),
                ("width", ctypes.c_ushort), ("height", ctypes.c_ushort)]


def main():
    window = int(sys.argv[1], 0)
    xlib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    xext = ctypes.CDLL(ctypes.util.find_library("Xext") or "libXext.so.6")
    xlib.XOpenDisplay.restype = ctypes.c_void_p
    xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xext.XShapeGetRectangles.restype = ctypes.POINTER(XRectangle)
    xext.XShapeGetRectangles.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                         ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_int)]
    display = xlib.XOpenDisplay(None)
    if not display:
        sys.exit("no display")
    kind = 0 if "--bounding" in sys.argv[2:] else 2  # ShapeBounding, ShapeInput
    count = ctypes.c_int(0)
    ordering = ctypes.c_int(0)
    rectangles = xext.XShapeGetRectangles(display, window, kind, ctypes.byref(count), ctypes.byref(ordering))
    parts = [f"{r.x},{r.y},{r.width},{r.height}" for r in (rectangles[i] for i in range(count.value))]
    print(f"{count.value}: " + " ".join(parts))


if __name__ == "__main__":
    main()

"""Prints where a colour shows in a region of the X screen: "X Y COUNT", the centre of the
pixels within 40 of it in each channel and how many there are. Exits 1 when none shows.

Usage: find_colour.py RRGGBB X Y WIDTH HEIGHT   (needs Debian's python3-gi and Gdk 3)
"""
import sys

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    wanted = bytes.fromhex(sys.argv[1])
    left, top, width, height = (int(a) for a in sys.argv[2:6])
    shot = Gdk.pixbuf_get_from_window(Gdk.get_default_root_window(), left, top, width, height)
    if shot is None:
        sys.exit("the screen could not be read")
    pixels = shot.get_pixels()
    stride, step = shot.get_rowstride(), shot.get_n_channels()
    xs, ys = [], []
    for y in range(height):
        row = pixels[y * stride:y * stride + width * step]
        for x in range(width):
            pixel = row[x * step:x * step + 3]
            if all(abs(pixel[i] - wanted[i]) <= 40 for i in range(3)):
                xs.append(x)
                ys.append(y)
    if not xs:
        sys.exit(1)
    print(left + (min(xs) + max(xs)) // 2, top + (min(ys) + max(ys)) // 2, len(xs))


if __name__ == "__main__":
    main()

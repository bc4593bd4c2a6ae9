#!/usr/bin/env python3
"""Renders the product logo into the committed icon files, so the build needs no image tools.

Writes icons/icon.png (512 x 512), icons/icon.ico (16 to 256 px, PNG entries),
icons/window-icon.rgba (32 x 32 straight RGBA, 4,096 bytes: the default window and tray icon) and
icons/hicolor/<size>.png, the sizes of the hicolor icon theme that `cmake --install` installs.
The outlines below are those of icons/logo.svg (32-unit grid, non-zero fill); keep them in step.
Run from anywhere: python3 tools/render_icons.py
"""

import pathlib
import struct
import zlib

ACCENT = (0xC2, 0xF9, 0x70)

# The hexagon, then the C-shaped cut-out (wound the other way, so non-zero leaves it empty).
OUTLINES = [
    [(16, 2), (28, 9), (28, 23), (16, 30), (4, 23), (4, 9)],
    [(16, 7.2), (8.5, 11.6), (8.5, 20.4), (16, 24.8), (23.5, 20.4), (23.5, 17.8),
     (16, 22.2), (11, 19.3), (11, 12.7), (16, 9.8), (23.5, 14.2), (23.5, 11.6)],
]

HICOLOR_SIZES = [16, 24, 32, 48, 64, 128, 256, 512]
SUBROWS = 16  # vertical samples per pixel; horizontal coverage is exact per span


def coverage(size):
    """Fraction of each pixel covered by the logo, row by row."""
    scale = size / 32
    edges = []
    for outline in OUTLINES:
        for (x0, y0), (x1, y1) in zip(outline, outline[1:] + outline[:1]):
            if y0 != y1:
                edges.append((x0 * scale, y0 * scale, x1 * scale, y1 * scale))
    cover = [[0.0] * size for _ in range(size)]
    for row in range(size):
        for sub in range(SUBROWS):
            y = row + (sub + 0.5) / SUBROWS
            crossings = []
            for x0, y0, x1, y1 in edges:
                if min(y0, y1) <= y < max(y0, y1):
                    x = x0 + (y - y0) * (x1 - x0) / (y1 - y0)
                    crossings.append((x, 1 if y1 > y0 else -1))
            crossings.sort()
            winding = 0
            for (x, direction), (next_x, _) in zip(crossings, crossings[1:] + [(0, 0)]):
                winding += direction
                if winding != 0:
                    add_span(cover[row], x, next_x, 1 / SUBROWS)
    return cover


def add_span(line, left, right, weight):
    left = max(left, 0.0)
    right = min(right, float(len(line)))
    px = int(left)
    while px < right and px < len(line):
        inside = min(right, px + 1) - max(left, px)
        if inside > 0:
            line[px] += inside * weight
        px += 1


def rgba(size):
    out = bytearray()
    for line in coverage(size):
        for value in line:
            alpha = round(min(value, 1.0) * 255)
            out += bytes(ACCENT + (alpha,)) if alpha else b"\0\0\0\0"
    return bytes(out)


def png(size):
    pixels = rgba(size)
    stride = size * 4
    raw = b"".join(b"\0" + pixels[y * stride:(y + 1) * stride] for y in range(size))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def ico(sizes):
    images = [png(size) for size in sizes]
    out = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    for size, image in zip(sizes, images):
        side = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset)
        offset += len(image)
    return out + b"".join(images)


def main():
    icons = pathlib.Path(__file__).resolve().parent.parent / "icons"
    (icons / "icon.png").write_bytes(png(512))
    (icons / "icon.ico").write_bytes(ico([16, 24, 32, 48, 64, 128, 256]))
    (icons / "window-icon.rgba").write_bytes(rgba(32))
    (icons / "hicolor").mkdir(exist_ok=True)
    for size in HICOLOR_SIZES:
        (icons / "hicolor" / f"{size}.png").write_bytes(png(size))


if __name__ == "__main__":
    main()

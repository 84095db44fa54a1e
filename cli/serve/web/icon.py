#!/usr/bin/env python3
"""Draws the staff page's icon, three start levels on a dark square, as SVG and as PNG of the
sizes a phone's home screen asks for. One list of shapes feeds both, so they cannot differ.
The PNGs are rendered here with signed distances (one anti-aliased edge a pixel wide) and
written with zlib; nothing but the standard library.

    icon.py OUTDIR    writes OUTDIR/icon.svg, OUTDIR/icon-192.png, OUTDIR/icon-512.png
"""
import math
import os
import struct
import sys
import zlib

BACKGROUND = "#16181b"
TRACK = "#6b727c"
KNOB = "#3fb6c8"
KNOB_ON = "#e0a030"

# In units of the icon's side; everything that matters stays inside the middle 80 %, the part
# a round or squircle mask keeps.
SHAPES = [
    ("rect", BACKGROUND, 0.0, 0.0, 1.0, 1.0, 0.0),
    ("rect", TRACK, 0.300, 0.22, 0.060, 0.56, 0.030),
    ("rect", TRACK, 0.470, 0.22, 0.060, 0.56, 0.030),
    ("rect", TRACK, 0.640, 0.22, 0.060, 0.56, 0.030),
    ("circle", KNOB, 0.330, 0.60, 0.085),
    ("circle", KNOB_ON, 0.500, 0.36, 0.085),
    ("circle", KNOB, 0.670, 0.50, 0.085),
]


def rgb(colour):
    return tuple(int(colour[i:i + 2], 16) for i in (1, 3, 5))


def svg():
    parts = ['<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 512 512" '
             'width="512" height="512">']
    for shape in SHAPES:
        if shape[0] == "rect":
            _, colour, x, y, w, h, r = shape
            parts.append(f'<rect x="{x * 512:g}" y="{y * 512:g}" width="{w * 512:g}" '
                         f'height="{h * 512:g}" rx="{r * 512:g}" fill="{colour}"/>')
        else:
            _, colour, cx, cy, r = shape
            parts.append(f'<circle cx="{cx * 512:g}" cy="{cy * 512:g}" r="{r * 512:g}" '
                         f'fill="{colour}"/>')
    parts.append("</svg>\n")
    return "\n".join(parts)


def distance(shape, px, py):
    """Signed distance from a point to the shape's edge, negative inside (in icon units)."""
    if shape[0] == "circle":
        _, _, cx, cy, r = shape
        return math.hypot(px - cx, py - cy) - r
    _, _, x, y, w, h, r = shape
    qx = abs(px - (x + w / 2)) - (w / 2 - r)
    qy = abs(py - (y + h / 2)) - (h / 2 - r)
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def bounds(shape):
    if shape[0] == "circle":
        _, _, cx, cy, r = shape
        return cx - r, cy - r, cx + r, cy + r
    _, _, x, y, w, h, _ = shape
    return x, y, x + w, y + h


def png(size):
    pixels = [[0.0, 0.0, 0.0] for _ in range(size * size)]
    for shape in SHAPES:
        colour = rgb(shape[1])
        left, top, right, bottom = bounds(shape)
        for j in range(max(0, int(top * size) - 1), min(size, int(bottom * size) + 2)):
            for i in range(max(0, int(left * size) - 1), min(size, int(right * size) + 2)):
                edge = distance(shape, (i + 0.5) / size, (j + 0.5) / size) * size
                cover = min(1.0, max(0.0, 0.5 - edge))
                if cover > 0.0:
                    pixel = pixels[j * size + i]
                    for c in range(3):
                        pixel[c] += (colour[c] - pixel[c]) * cover
    rows = bytearray()
    for j in range(size):
        rows.append(0)  # no filter
        for pixel in pixels[j * size:(j + 1) * size]:
            rows.extend(int(round(v)) for v in pixel)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "icon.svg"), "w") as f:
        f.write(svg())
    for size in (192, 512):
        with open(os.path.join(out, f"icon-{size}.png"), "wb") as f:
            f.write(png(size))


if __name__ == "__main__":
    main()

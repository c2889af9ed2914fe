#!/usr/bin/env python3
"""Tells whether two .ico files hold the same icon: the same sizes, and pixels that differ by
at most a few levels, as two versions of librsvg or icoutils may draw them.

    tools/same_icon.py A.ico B.ico [--tolerance LEVELS]

Each image is taken out with `icotool -x` as PNG and decoded here (8-bit RGB or RGBA).
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import zlib


def decode_png(path):
    """Returns (width, height, rows of RGBA tuples) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG")
    at, idat, header = 8, b"", None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        body = data[at + 8 : at + 8 + length]
        at += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"{path}: not 8-bit RGB or RGBA without interlace")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 0xFF
        previous = line
        pixels = [tuple(line[x * channels : (x + 1) * channels]) for x in range(width)]
        rows.append([p if channels == 4 else p + (255,) for p in pixels])
    return width, height, rows


def images(ico, into):
    """The icon's images as {(width, height): rows}, taken out by icotool."""
    subprocess.run(["icotool", "-x", "-o", into, ico], check=True)
    found = {}
    for name in sorted(os.listdir(into)):
        width, height, rows = decode_png(os.path.join(into, name))
        found[(width, height)] = rows
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("a")
    parser.add_argument("b")
    parser.add_argument("--tolerance", type=int, default=8)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "a"))
        os.mkdir(os.path.join(work, "b"))
        a = images(args.a, os.path.join(work, "a"))
        b = images(args.b, os.path.join(work, "b"))
    if sorted(a) != sorted(b):
        print(f"sizes differ: {sorted(a)} against {sorted(b)}")
        return 1
    worst = 0
    for size in sorted(a):
        for row_a, row_b in zip(a[size], b[size]):
            for pa, pb in zip(row_a, row_b):
                # Colour counts only where the pixel shows: transparent pixels may hold anything.
                alpha = max(pa[3], pb[3])
                difference = abs(pa[3] - pb[3])
                if alpha > 0:
                    difference = max(difference, *(abs(x - y) * alpha // 255 for x, y in zip(pa[:3], pb[:3])))
                worst = max(worst, difference)
    print(f"{len(a)} sizes, largest pixel difference {worst} of 255 (tolerance {args.tolerance})")
    return 0 if worst <= args.tolerance else 1


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Draws the Vandrelith Cloud emblem and writes the five bundle icons beside this script.

The emblem is a rounded square in the brand blue, lighter at the top, with a white "V".
Run it again after changing the drawing and commit what it writes:

    python3 icons/make_icons.py

Only the standard library is used (struct, zlib), so it runs anywhere python3 does.
The 16 x 16 image must stay the first image of icon.ico, in 32-bit BMP form: the build
turns exactly that image into the default window icon.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Brand blue, top and bottom of the square's gradient.
TOP = (0x3E, 0x7B, 0xEA)
BOTTOM = (0x1F, 0x4F, 0xB8)
WHITE = (0xFF, 0xFF, 0xFF)

# Geometry in unit coordinates (0..1 across the picture, y downwards).
INSET = 0.03     # keeps the square off the picture's edge
RADIUS = 0.22    # corner radius: large enough that every corner pixel stays empty at 16 x 16
V_LEFT = (0.27, 0.27)
V_RIGHT = (0.73, 0.27)
V_TIP = (0.50, 0.76)
V_HALF_WIDTH = 0.075


def inside_rounded_square(x, y):
    lo, hi = INSET, 1.0 - INSET
    if x < lo or x > hi or y < lo or y > hi:
        return False
    # Distance into the corner zone decides the rounded corners.
    cx = min(max(x, lo + RADIUS), hi - RADIUS)
    cy = min(max(y, lo + RADIUS), hi - RADIUS)
    return (x - cx) ** 2 + (y - cy) ** 2 <= RADIUS ** 2


def distance_to_segment(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def inside_v(x, y):
    return (distance_to_segment(x, y, V_LEFT, V_TIP) <= V_HALF_WIDTH
            or distance_to_segment(x, y, V_RIGHT, V_TIP) <= V_HALF_WIDTH)


def render(size):
    """Returns size*size straight-alpha RGBA pixels, top row first, as a bytearray."""
    samples = 4 if size <= 128 else 2
    step = 1.0 / (size * samples)
    out = bytearray()
    for row in range(size):
        for col in range(size):
            covered = 0
            white = 0
            for sy in range(samples):
                y = (row * samples + sy + 0.5) * step
                for sx in range(samples):
                    x = (col * samples + sx + 0.5) * step
                    if inside_rounded_square(x, y):
                        covered += 1
                        if inside_v(x, y):
                            white += 1
            if covered == 0:
                out += b"\0\0\0\0"
                continue
            t = (row + 0.5) / size
            base = [TOP[i] + (BOTTOM[i] - TOP[i]) * t for i in range(3)]
            share = white / covered
            rgb = [round(base[i] + (WHITE[i] - base[i]) * share) for i in range(3)]
            alpha = round(255 * covered / (samples * samples))
            out += bytes(rgb + [alpha])
    return out


def png(size, rgba):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    stride = size * 4
    raw = b"".join(b"\0" + bytes(rgba[r * stride:(r + 1) * stride]) for r in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA, no interlace
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico_bmp(size, rgba):
    """A 32-bit icon image: BITMAPINFOHEADER, bottom-up BGRA rows, then the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    stride = size * 4
    pixels = bytearray()
    for r in reversed(range(size)):
        row = rgba[r * stride:(r + 1) * stride]
        for c in range(size):
            red, green, blue, alpha = row[c * 4:c * 4 + 4]
            pixels += bytes((blue, green, red, alpha))
    mask_stride = ((size + 31) // 32) * 4
    mask = bytearray()
    for r in reversed(range(size)):
        bits = bytearray(mask_stride)
        for c in range(size):
            if rgba[r * stride + c * 4 + 3] == 0:
                bits[c // 8] |= 0x80 >> (c % 8)
        mask += bits
    return header + bytes(pixels) + bytes(mask)


def ico(images):
    """images: list of (size, encoded bytes), written in the given order."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    data = b""
    for size, blob in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
        data += blob
    return out + data


def icns(entries):
    """entries: list of (four-letter type, PNG bytes)."""
    body = b"".join(kind + struct.pack(">I", len(blob) + 8) + blob for kind, blob in entries)
    return b"icns" + struct.pack(">I", len(body) + 8) + body


def main():
    sizes = [16, 24, 32, 48, 64, 128, 256]
    pictures = {size: render(size) for size in sizes}
    for size, rgba in pictures.items():
        last = (size * size - 1) * 4
        assert rgba[3] == 0 and rgba[last + 3] == 0, f"corner pixels of {size} x {size} must be empty"
    pngs = {size: png(size, rgba) for size, rgba in pictures.items()}

    files = {
        "32x32.png": pngs[32],
        "128x128.png": pngs[128],
        "128x128@2x.png": pngs[256],
        "icon.icns": icns([
            (b"icp4", pngs[16]), (b"icp5", pngs[32]), (b"ic11", pngs[32]), (b"icp6", pngs[64]),
            (b"ic12", pngs[64]), (b"ic07", pngs[128]), (b"ic08", pngs[256]), (b"ic13", pngs[256]),
        ]),
        "icon.ico": ico([
            (16, ico_bmp(16, pictures[16])), (24, ico_bmp(24, pictures[24])),
            (32, ico_bmp(32, pictures[32])), (48, ico_bmp(48, pictures[48])), (256, pngs[256]),
        ]),
    }
    for name, blob in files.items():
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(blob)
        print(f"wrote icons/{name} ({len(blob)} bytes)")


if __name__ == "__main__":
    main()

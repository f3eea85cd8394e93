#!/usr/bin/env python3
"""Draws the textures of the built-in compatibility pack.

Run from this folder; it rewrites the four PNG files below
vxl_compatibility/assets/minecraft/textures/block. The output is fully
determined by this script (no randomness, no outside images):
  water_top, water_side: 16 x 16, 8-bit RGBA, grey so that the renderer's
      tint gives them their colour, and translucent so that a map shows the
      ground below the water;
  lava_top, lava_side: 16 x 16, 8-bit RGB.
"""
import math
import os
import struct
import zlib

SIZE = 16
OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                   "vxl_compatibility", "assets", "minecraft", "textures", "block")


def png(path, rows, channels):
    """Writes rows of (r, g, b[, a]) tuples as a PNG of 8-bit samples."""
    colour_type = 6 if channels == 4 else 2
    raw = b"".join(b"\x00" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, colour_type, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", header))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def clamp(v):
    return max(0, min(255, int(round(v))))


def water(x, y, side):
    # Soft ripples: two crossing waves on top, horizontal bands on the side.
    if side:
        w = 0.5 + 0.5 * math.sin((y + 0.35 * math.sin(x * 0.8)) * 2 * math.pi / 5.0)
    else:
        w = 0.5 + 0.25 * math.sin((x + y) * 2 * math.pi / 8.0) \
                + 0.25 * math.sin((x - 2 * y) * 2 * math.pi / 11.0)
    grey = clamp(172 + 44 * w)
    return (grey, grey, grey, 168)


def lava(x, y, side):
    # Glowing cells: brighter where two slow waves meet, darker crust between.
    if side:
        h = 0.5 + 0.5 * math.sin((x * 0.9 + y * 0.3) * 2 * math.pi / 7.0) * math.cos(y * 2 * math.pi / 9.0)
    else:
        h = 0.5 + 0.5 * math.sin(x * 2 * math.pi / 6.0 + 1.3 * math.sin(y * 2 * math.pi / 8.0)) \
            * math.sin(y * 2 * math.pi / 7.0 + 0.9 * math.sin(x * 2 * math.pi / 9.0))
    return (clamp(196 + 59 * h), clamp(60 + 120 * h * h), clamp(8 + 40 * h ** 4))


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, fn, channels in (("water_top", water, 4), ("water_side", water, 4),
                               ("lava_top", lava, 3), ("lava_side", lava, 3)):
        side = name.endswith("side")
        rows = [[fn(x, y, side) for x in range(SIZE)] for y in range(SIZE)]
        png(os.path.join(OUT, name + ".png"), rows, channels)


if __name__ == "__main__":
    main()

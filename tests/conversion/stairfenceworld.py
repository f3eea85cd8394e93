#!/usr/bin/env python3
"""A small Bedrock world of fences, glass panes and cobblestone walls beside
stairs, slabs and stone, saved as Bedrock 1.12 saves its blocks (palettes
of names and data values), written from its bytes alone by
chestpairworld.py's LevelDB and level.dat writers.

Usage: stairfenceworld.py <folder> [corners]

Chunks (0, 0) and (1, 0) hold a stone floor (y 0) and at y 4 three rows
along x, of fences (z 3), panes (z 7) and walls (z 11), each block just
south of a neighbour at z - 1, three blocks apart: an oak stair facing
south (its back towards the block), bottom and top; facing east (its side),
bottom and top; facing north (its front), bottom and top; stone; a bottom
and a top stone slab; a double stone slab. Prints the number of blocks
that stand beside a neighbour.

With "corners", also stairs that the Java game turns into corners, each
with oak fences on its free sides: at z 14 a stair facing south (bottom,
then top), with a stair facing east or west at z 15 (behind it: an outer
corner) or at z 13 (in front: an inner corner), four blocks apart along x
from x 1; and at x 33 (chunk (2, 0)) a stair facing east with one facing
north at its back, fences at its front and sides. Prints the number of
blocks beside a neighbour, then the number of corner fences.
"""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
import chestpairworld as cpw  # noqa: E402

Y = 4
# (Bedrock 1.12 name, data): stairs 0 east, 1 west, 2 south, 3 north, + 4
# upside down; the stone slab's top half + 8.
NEIGHBOURS = [("oak_stairs", 2), ("oak_stairs", 6), ("oak_stairs", 0), ("oak_stairs", 4), ("oak_stairs", 3),
              ("oak_stairs", 7), ("stone", 0), ("stone_slab", 0), ("stone_slab", 8), ("double_stone_slab", 0)]
JOINERS = [("fence", 0, 3), ("glass_pane", 0, 7), ("cobblestone_wall", 0, 11)]


def place_corners(chunks):
    """Stairs that meet another stair behind or in front, fences on their
    free sides (Bedrock 1.12 data: 0 east, 1 west, 2 south, 3 north, + 4
    upside down). Returns the number of fences."""
    fences = 0

    def put(x, z, name, value):
        chunks[(x >> 4, 0)][(x & 15, Y, z)] = (name, 0, value)

    cases = []
    for upside in (0, 4):
        for turned in (0, 1):  # the other stair faces east or west
            cases.append((upside, turned, 15))  # behind: outer
            cases.append((upside, turned, 13))  # in front: inner
    for k, (upside, turned, other_z) in enumerate(cases):
        x = 1 + 4 * k
        put(x, 14, "oak_stairs", 2 + upside)
        put(x, other_z, "oak_stairs", turned + upside)
        for fx, fz in ((x - 1, 14), (x + 1, 14), (x, 28 - other_z)):
            put(fx, fz, "fence", 0)
            fences += 1
    # A stair facing east with a stair facing north behind it (an outer
    # corner): fences in front and at both sides.
    x = 1 + 4 * len(cases)
    put(x, 14, "oak_stairs", 0)
    put(x + 1, 14, "oak_stairs", 3)
    for fx, fz in ((x - 1, 14), (x, 13), (x, 15)):
        put(fx, fz, "fence", 0)
        fences += 1
    return fences


def main():
    folder = sys.argv[1]
    chunks = {(0, 0): {}, (1, 0): {}}
    for c in chunks:
        for x in range(16):
            for z in range(16):
                chunks[c][(x, 0, z)] = ("stone", 1, 0)
    placed = 0
    corners = 0
    if len(sys.argv) > 2 and sys.argv[2] == "corners":
        chunks[(2, 0)] = {(x, 0, z): ("stone", 1, 0) for x in range(16) for z in range(16)}
        corners = place_corners(chunks)
    for joiner, data, z in JOINERS:
        for k, (name, value) in enumerate(NEIGHBOURS):
            x = 1 + 3 * k
            chunks[(x >> 4, 0)][(x & 15, Y, z - 1)] = (name, 0, value)
            chunks[(x >> 4, 0)][(x & 15, Y, z)] = (joiner, 0, data)
            placed += 1
    records = []
    for (cx, cz), blocks in sorted(chunks.items()):
        prefix = struct.pack("<ii", cx, cz)
        records.append((prefix + b"\x76", bytes([15])))
        records.append((prefix + b"\x2f\x00", cpw.sub_chunk(blocks, "val")))
        records.append((prefix + b"\x2d", struct.pack("<256h", *([Y + 1] * 256)) + bytes(256)))
        records.append((prefix + b"\x36", struct.pack("<i", 2)))
    cpw.write_db(os.path.join(folder, "db"), records)
    cpw.write_level(folder, "stairs and fences", "val", Y + 1)
    print(placed)
    if corners:
        print(corners)


if __name__ == "__main__":
    main()

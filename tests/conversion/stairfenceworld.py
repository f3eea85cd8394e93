#!/usr/bin/env python3
"""A small Bedrock world of fences, glass panes and cobblestone walls beside
stairs, slabs and stone, saved as Bedrock 1.12 saves its blocks (palettes
of names and data values), written from its bytes alone by
chestpairworld.py's LevelDB and level.dat writers.

Usage: stairfenceworld.py <folder>

Chunks (0, 0) and (1, 0) hold a stone floor (y 0) and at y 4 three rows
along x, of fences (z 3), panes (z 7) and walls (z 11), each block just
south of a neighbour at z - 1, three blocks apart: an oak stair facing
south (its back towards the block), bottom and top; facing east (its side),
bottom and top; facing north (its front), bottom and top; stone; a bottom
and a top stone slab; a double stone slab. Prints the number of blocks
that stand beside a neighbour.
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


def main():
    folder = sys.argv[1]
    chunks = {(0, 0): {}, (1, 0): {}}
    for c in chunks:
        for x in range(16):
            for z in range(16):
                chunks[c][(x, 0, z)] = ("stone", 1, 0)
    placed = 0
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


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""A small world whose fences, walls, panes, iron bars and redstone wire
run across chunk borders, in a form that stores none of the sides these
blocks take from their neighbours, written from its bytes alone; and the
Java world (1.13 or later) made of it read back from its region files.

Usage:
  borderworld.py write <folder> <form>
      form: "numbered" (Java 1.12.2, ids and data values), "val" (Bedrock
      of 1.2.13 to 1.12, names and data values) or "states" (Bedrock 1.16,
      named states; walls keep their sides and post there, as that game
      stores them). Prints the number of blocks placed above the floor.
  borderworld.py read <java world>
      Every placed block as its game finds it: the block itself, and the
      sides a fence, pane, bar or wall joins and a wall's post by the
      game's rules (as neighbouroracle.py judges them), a wire's sides as the game
      gives them ("side" to a wire beside it or one step down, "up" to one
      on the block beside it, and since 1.16 reaching on both ways along an
      axis where it joins nothing across it). Prints
      "<family> <checked> <wrong>" for fences, walls, panes and wires, then
      "border <checked> <wrong>" of the blocks with a neighbour in another
      chunk, then up to 12 lines "! <what>".

Chunks -1 to 1 on both axes (nine chunks, so that lines cross region
borders at 0 and a border inside a region at 16): a stone floor (y 0 to
3); redstone wire on it at y 4; then one level for each kind, two free
blocks apart: oak fences at y 7, nether brick fences at 9, cobblestone
walls at 11, glass panes along x with red stained glass panes along z at
13, iron bars at 15. On every level a line along x at z -8, 8 and 24 and
one along z at x -8, 8 and 24, each through all three chunks; and single
blocks beside a stone block across a border (x 15|16, x -1|0, z 15|16, z
-1|0). Wire climbing a stone block across x 15|16 and z -1|0.
"""
import gzip
import os
import struct
import sys
import time
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from chestpairworld import t_byte, t_compound, t_int, t_short, t_string, write_db, write_level  # noqa: E402
from fenceworld import nbt, write_regions  # noqa: E402

CHUNKS = (-1, 0, 1)
LINES = (-8, 8, 24)
FLOOR = 4  # stone below
WIRE_Y = 4
# Java name (from 1.13): the block as Java 1.12.2 (id, data), Bedrock of
# names and values (name, value) and Bedrock 1.16 (name, states) store it.
KINDS = {
    "oak_fence": ((85, 0), ("fence", 0), ("fence", {"wood_type": "oak"})),
    "nether_brick_fence": ((113, 0), ("nether_brick_fence", 0), ("nether_brick_fence", {})),
    "cobblestone_wall": ((139, 0), ("cobblestone_wall", 0), ("cobblestone_wall", {"wall_block_type": "cobblestone"})),
    "glass_pane": ((102, 0), ("glass_pane", 0), ("glass_pane", {})),
    "red_stained_glass_pane": ((160, 14), ("stained_glass_pane", 14), ("stained_glass_pane", {"color": "red"})),
    "iron_bars": ((101, 0), ("iron_bars", 0), ("iron_bars", {})),
    "redstone_wire": ((55, 0), ("redstone_wire", 0), ("redstone_wire", {"redstone_signal": 0})),
    "stone": ((1, 0), ("stone", 0), ("stone", {"stone_type": "stone"})),
}
LEVELS = {7: ("oak_fence", "oak_fence"), 9: ("nether_brick_fence", "nether_brick_fence"),
          11: ("cobblestone_wall", "cobblestone_wall"), 13: ("glass_pane", "red_stained_glass_pane"),
          15: ("iron_bars", "iron_bars")}  # y: (the lines along x, those along z)
DIRS = {"north": (0, -1), "south": (0, 1), "west": (-1, 0), "east": (1, 0)}
LOW, HIGH = CHUNKS[0] * 16, CHUNKS[-1] * 16 + 16


def layout():
    """{(x, y, z): Java name} of every block above the floor."""
    placed = {}
    lines = [(y, kinds) for y, kinds in LEVELS.items()] + [(WIRE_Y, ("redstone_wire", "redstone_wire"))]
    for y, (along_x, along_z) in lines:
        for v in LINES:
            for u in range(LOW, HIGH):
                placed[(u, y, v)] = along_x
                placed[(v, y, u)] = along_z
    for y, (along_x, along_z) in LEVELS.items():
        # A stone block and the block beside it in the next chunk, each way.
        for stone, block, kind in (((15, 3), (16, 3), along_x), ((0, 12), (-1, 12), along_x),
                                   ((3, 15), (3, 16), along_z), ((12, 0), (12, -1), along_z)):
            placed[(stone[0], y, stone[1])] = "stone"
            placed[(block[0], y, block[1])] = kind
    # Wire up a step: on a stone block in one chunk, beside it in the other.
    for stone, wire in (((15, 3), (16, 3)), ((3, -1), (3, 0))):
        placed[(stone[0], WIRE_Y, stone[1])] = "stone"
        placed[(stone[0], WIRE_Y + 1, stone[1])] = "redstone_wire"
        placed[(wire[0], WIRE_Y, wire[1])] = "redstone_wire"
    return placed


def solid(placed, pos):
    return pos[1] < FLOOR or placed.get(pos) == "stone"


def joins(placed, pos, name):
    """{side: whether the fence, pane or wall `name` at pos joins that side}."""
    x, y, z = pos
    out = {}
    for d, (dx, dz) in DIRS.items():
        n = placed.get((x + dx, y, z + dz))
        if n is None:
            out[d] = False
        elif n == "stone":
            out[d] = True
        elif name.endswith("_fence"):
            out[d] = n == name
        else:
            # Panes, bars and walls join each other.
            out[d] = n.endswith("_pane") or n == "iron_bars" or n.endswith("_wall")
    return out


def wall_post(sides):
    none = {d: not j for d, j in sides.items()}
    # Nothing stands above any wall here: a post at an end, a corner, a
    # wall alone and where three meet; none where it runs straight on or
    # four meet.
    return all(none.values()) or none["north"] != none["south"] or none["east"] != none["west"]


def wire_sides(placed, pos):
    x, y, z = pos
    out = {}
    for d, (dx, dz) in DIRS.items():
        beside = (x + dx, y, z + dz)
        if placed.get(beside) == "redstone_wire":
            out[d] = "side"
        elif solid(placed, beside) and placed.get((beside[0], y + 1, beside[2])) == "redstone_wire" and \
                not solid(placed, (x, y + 1, z)):
            out[d] = "up"
        elif not solid(placed, beside) and placed.get((beside[0], y - 1, beside[2])) == "redstone_wire":
            out[d] = "side"
        else:
            out[d] = "none"
    # Since 1.16 a wire that joins nothing along one axis reaches out both
    # ways along it (a lone wire is a cross, the end of a line points on).
    across = {"north": ("east", "west"), "south": ("east", "west"), "east": ("north", "south"),
              "west": ("north", "south")}
    for d in DIRS:
        if out[d] == "none" and all(out[o] == "none" for o in across[d]):
            out[d] = "side"
    return out


def expected(placed, pos):
    """(family, {state: value}) the game gives the block at pos."""
    name = placed[pos]
    if name == "redstone_wire":
        return "wires", wire_sides(placed, pos)
    if name == "stone":
        return None, {}
    sides = joins(placed, pos, name)
    if name.endswith("_wall"):
        want = {d: "low" if j else "none" for d, j in sides.items()}
        want["up"] = "true" if wall_post(sides) else "false"
        return "walls", want
    family = "fences" if name.endswith("_fence") else "panes"
    return family, {d: "true" if j else "false" for d, j in sides.items()}


# --- Writing. ---

def numbered_chunk(cx, cz, placed):
    blocks, data = bytearray(4096), bytearray(2048)
    for x in range(16):
        for z in range(16):
            for y in range(FLOOR):
                blocks[y * 256 + z * 16 + x] = 1
    for (x, y, z), name in placed.items():
        if (x >> 4, z >> 4) != (cx, cz):
            continue
        ident, value = KINDS[name][0]
        i = y * 256 + (z & 15) * 16 + (x & 15)
        blocks[i] = ident
        data[i >> 1] |= value << (4 * (i & 1))
    section = {"Y": (1, 0), "Blocks": (7, bytes(blocks)), "Data": (7, bytes(data)),
               "BlockLight": (7, bytes(2048)), "SkyLight": (7, b"\xff" * 2048)}
    level = {"xPos": (3, cx), "zPos": (3, cz), "LastUpdate": (4, 100), "InhabitedTime": (4, 0),
             "TerrainPopulated": (1, 1), "LightPopulated": (1, 1), "Biomes": (7, bytes(256)),
             "HeightMap": (11, [16] * 256), "Sections": (9, (10, [section])), "Entities": (9, (10, [])),
             "TileEntities": (9, (10, []))}
    return nbt(10, "", {"DataVersion": (3, 1343), "Level": (10, level)})


def write_numbered(folder, placed):
    regions = {}
    for cx in CHUNKS:
        for cz in CHUNKS:
            regions.setdefault((cx >> 5, cz >> 5), {})[(cx & 31) + 32 * (cz & 31)] = \
                zlib.compress(numbered_chunk(cx, cz, placed))
    write_regions(folder, regions)
    data = {
        "DataVersion": (3, 1343), "version": (3, 19133), "LevelName": (8, "Borders"),
        "SpawnX": (3, 8), "SpawnY": (3, 17), "SpawnZ": (3, 8), "GameType": (3, 1), "Difficulty": (1, 0),
        "LastPlayed": (4, int(time.time() * 1000)), "Time": (4, 0), "DayTime": (4, 0), "allowCommands": (1, 1),
        "initialized": (1, 1), "generatorName": (8, "flat"),
        "Version": (10, {"Id": (3, 1343), "Name": (8, "1.12.2"), "Snapshot": (1, 0)}),
    }
    with open(os.path.join(folder, "level.dat"), "wb") as f:
        f.write(gzip.compress(nbt(10, "", {"Data": (10, data)})))


def bedrock_state(placed, pos, form):
    name = placed[pos]
    if form == "val":
        return KINDS[name][1]
    block, states = KINDS[name][2]
    states = dict(states)
    if name.endswith("_wall"):
        sides = joins(placed, pos, name)
        for d, j in sides.items():
            states["wall_connection_type_" + d] = "short" if j else "none"
        states["wall_post_bit"] = 1 if wall_post(sides) else 0
    return block, tuple(sorted(states.items()))


def state_tag(block, form):
    name, value = block
    if form == "val":
        return t_compound("", [t_string("name", "minecraft:" + name), t_short("val", value)])
    fields = []
    for k, v in value:
        if isinstance(v, str):
            fields.append(t_string(k, v))
        elif k.endswith("_bit"):
            fields.append(t_byte(k, v))
        else:
            fields.append(t_int(k, v))
    return t_compound("", [t_string("name", "minecraft:" + name), t_compound("states", fields),
                           t_int("version", 17825808)])


def sub_chunk(cx, cz, placed, form):
    air = ("air", 0) if form == "val" else ("air", ())
    stone = bedrock_state({(0, 0, 0): "stone"}, (0, 0, 0), form)
    palette, index = [air, stone], [0] * 4096
    for x in range(16):
        for z in range(16):
            for y in range(FLOOR):
                index[x * 256 + z * 16 + y] = 1
    for pos in placed:
        x, y, z = pos
        if (x >> 4, z >> 4) != (cx, cz):
            continue
        block = bedrock_state(placed, pos, form)
        if block not in palette:
            palette.append(block)
        index[(x & 15) * 256 + (z & 15) * 16 + y] = palette.index(block)
    bits = next(b for b in (1, 2, 3, 4, 5, 6, 8, 16) if len(palette) <= 1 << b)
    per = 32 // bits
    words = [0] * (-(-4096 // per))
    for i, p in enumerate(index):
        words[i // per] |= p << (bits * (i % per))
    out = bytes([8, 1, bits << 1]) + b"".join(struct.pack("<I", w) for w in words)
    out += struct.pack("<i", len(palette))
    return out + b"".join(state_tag(b, form) for b in palette)


def write_bedrock(folder, placed, form):
    records = []
    for cx in CHUNKS:
        for cz in CHUNKS:
            prefix = struct.pack("<ii", cx, cz)
            records.append((prefix + b"\x76", bytes([15 if form == "val" else 19])))
            records.append((prefix + b"\x2f\x00", sub_chunk(cx, cz, placed, form)))
            records.append((prefix + b"\x2d", struct.pack("<256h", *([16] * 256)) + bytes(256)))
            records.append((prefix + b"\x36", struct.pack("<i", 2)))
    write_db(os.path.join(folder, "db"), records)
    write_level(folder, "Borders", form, 17)


def write(folder, form):
    os.makedirs(folder, exist_ok=True)
    placed = layout()
    if form == "numbered":
        write_numbered(folder, placed)
    elif form in ("val", "states"):
        write_bedrock(folder, placed, form)
    else:
        sys.exit("unknown form " + form)
    print(len(placed))


# --- Reading. ---

def read(world_dir):
    from neighbouroracle import World, props
    w = World(world_dir)
    # An old world may have been raised into the taller heights: the
    # floor's lowest block says by how much.
    shift = None
    for y in range(-64, 320):
        b = w.block(1, y, 1)
        if b is not None and b[0] == "stone":
            shift = y
            break
    if shift is None:
        print("! no stone floor under (1, 1)")
        sys.exit(1)
    placed = layout()
    counts = {k: [0, 0] for k in ("fences", "walls", "panes", "wires", "border")}
    examples = []
    for pos, name in sorted(placed.items()):
        family, want = expected(placed, pos)
        x, y, z = pos
        got = w.block(x, y + shift, z)
        if family is None:
            if got is None or got[0] != name:
                counts["border"][1] += 1
                examples.append("%s at %d %d %d is %s" % (name, x, y, z, got))
            continue
        across = any(((x + dx) >> 4, (z + dz) >> 4) != (x >> 4, z >> 4) and
                     (x + dx, y, z + dz) in placed for dx, dz in DIRS.values())
        wrong = got is None or got[0] != name or any(props(got).get(k) != v for k, v in want.items())
        counts[family][0] += 1
        counts[family][1] += wrong
        if across:
            counts["border"][0] += 1
            counts["border"][1] += wrong
        if wrong and len(examples) < 12:
            examples.append("%s at %d %d %d wants %s, is %s" % (name, x, y, z, want, got))
    for k, (checked, wrong) in counts.items():
        print(k, checked, wrong)
    for e in examples[:12]:
        print("!", e)


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 3 and sys.argv[1] == "read":
        read(sys.argv[2])
    else:
        sys.exit(__doc__)

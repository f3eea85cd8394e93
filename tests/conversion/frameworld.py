#!/usr/bin/env python3
"""Writes a small Java Edition 1.14.4 world (DataVersion 1976) of item
frames in water and in air, from its bytes alone, and reads what became
of them on Bedrock and back on Java.

Usage:
  frameworld.py write <folder>
      Chunk 0, 0: stone up to y 3, a pool of still water at y 4 and 5
      (x 0 to 7), a stone wall at x 8 up to y 7, and frames on the wall
      facing west, each holding a diamond: at x 7, y 4 (in the water) and
      y 6 (in the air), z 2, 4 and 6; at z 10 and x 0 to 5 blocks with
      "waterlogged" (LOGGED), true in the pool at y 4, false at y 6. Prints
      the number of frames.
  frameworld.py read <Bedrock world> <Java world>
      The frames' places as the output's games find them, shifted up by
      64 in Java 1.18 and later (the converter raises an old world into the
      taller heights; read from the Java output's own "yPos"-less layout
      by section "Y"). Prints
        bedrock <frames in water> <a frame block with water in the second layer>
                <frames in air> <a frame block without water>
        java <frames in water> <water with an item frame entity>
             <frames in air> <air with an item frame entity>
        logged <wet blocks> <water in Bedrock's second layer and
               waterlogged=true back on Java> <dry blocks> <neither>
      then up to 12 lines "! <what>".
"""
import os
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "chunk"))
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))
from fenceworld import DATA_VERSION, nbt, pack, section_palette, write_level, write_regions  # noqa: E402

WET = [(7, 4, z) for z in (2, 4, 6)]
DRY = [(7, 6, z) for z in (2, 4, 6)]
# Blocks with "waterlogged", at x 0 to 5 and z 10: in the pool (y 4) wet, in
# the air above it (y 6) dry.
LOGGED = [("minecraft:oak_stairs", {"facing": "north", "half": "bottom", "shape": "straight"}),
          ("minecraft:oak_slab", {"type": "bottom"}),
          ("minecraft:oak_fence", {"east": "false", "north": "false", "south": "false", "west": "false"}),
          ("minecraft:lantern", {"hanging": "false"}),
          ("minecraft:sea_pickle", {"pickles": "1"}),
          ("minecraft:ladder", {"facing": "north"})]


def state(x, y, z):
    if z == 10 and x < len(LOGGED) and y in (4, 6):
        name, props = LOGGED[x]
        return (name, dict(props, waterlogged="true" if y == 4 else "false"))
    if y < 4 or (x == 8 and y < 8):
        return ("minecraft:stone", {})
    if x < 8 and y < 6:
        return ("minecraft:water", {"level": "0"})
    return ("minecraft:air", {})


def write(folder):
    states, indices, bits = section_palette(lambda i: state(i & 15, i >> 8, (i >> 4) & 15))
    frames = []
    for x, y, z in WET + DRY:
        frames.append({
            "id": (8, "minecraft:item_frame"), "Pos": (9, (6, [x + 0.96875, y + 0.5, z + 0.5])),
            "Motion": (9, (6, [0.0, 0.0, 0.0])), "Rotation": (9, (5, [90.0, 0.0])),
            "TileX": (3, x), "TileY": (3, y), "TileZ": (3, z), "Facing": (1, 4),
            "UUIDMost": (4, 1000 + x * 100 + y * 10 + z), "UUIDLeast": (4, 7),
            "Item": (10, {"id": (8, "minecraft:diamond"), "Count": (1, 1)}), "ItemDropChance": (5, 1.0),
            "ItemRotation": (1, 0),
        })
    section = {"Y": (1, 0), "Palette": states, "BlockStates": (12, pack(indices, bits, True)),
               "BlockLight": (7, [0] * 2048), "SkyLight": (7, [0] * 2048)}
    level = {"xPos": (3, 0), "zPos": (3, 0), "LastUpdate": (4, 100), "InhabitedTime": (4, 0),
             "Status": (8, "full"), "isLightOn": (1, 0), "Biomes": (11, [1] * 256),
             "Sections": (9, (10, [section])), "Entities": (9, (10, frames)), "TileEntities": (9, (10, [])),
             "Heightmaps": (10, {}), "PostProcessing": (9, (9, []))}
    data = zlib.compress(nbt(10, "", {"DataVersion": (3, DATA_VERSION), "Level": (10, level)}))
    write_regions(folder, {(0, 0): {0: data}})
    write_level(folder, "Frames in water", (4, 8, 4))
    print(len(frames))


def bedrock_places(world):
    """(x, y, z) -> (first layer name, second layer name or None) in chunk 0, 0."""
    import leveldbdigest
    from olderjavaoracle import bare, bedrock_layers
    out = {}
    for key, value in leveldbdigest.live_records(world).items():
        if len(key) != 10 or key[8] != 0x2F or key[:8] != bytes(8):
            continue
        sy = struct.unpack("b", key[9:10])[0]
        layers = bedrock_layers(value)
        for i in range(4096) if layers else ():
            pos = (i >> 8, sy * 16 + (i & 15), (i >> 4) & 15)
            names = [bare(n[idx[i]]) if idx[i] < len(n) else "?" for idx, n in layers]
            out[pos] = (names[0], names[1] if len(names) > 1 else None)
    return out


def java_places(world):
    """(x, y, z) -> (block name, properties), and the places of item frame
    entities."""
    from olderjavaoracle import bare, chunks, level, palette_sections
    from chunkoracle import chunk_nbt
    blocks, frames = {}, set()
    for cx, cz, root in chunks(world):
        for sy, palette, idx in palette_sections(root):
            for i in range(4096):
                blocks[(cx * 16 + (i & 15), sy * 16 + (i >> 8), cz * 16 + ((i >> 4) & 15))] = \
                    palette[idx[i] if idx else 0] if palette else ("air", {})
        for e in level(root).get("Entities", []) or []:
            if bare(e.get("id", "")) == "item_frame":
                frames.add((e["TileX"], e["TileY"], e["TileZ"]))
    folder = os.path.join(world, "entities")
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        data = open(os.path.join(folder, name), "rb").read()
        for i in range(1024 if len(data) >= 8192 else 0):
            if struct.unpack(">I", data[4 * i:4 * i + 4])[0] == 0:
                continue
            for e in (chunk_nbt(data, i) or {}).get("Entities", []):
                if bare(e.get("id", "")) == "item_frame":
                    frames.add((e["TileX"], e["TileY"], e["TileZ"]))
    return blocks, frames


def read(bedrock_world, java_world):
    examples = []
    b = bedrock_places(bedrock_world)
    # The Bedrock output of an old Java world keeps its heights; a later Java
    # output of it lies 64 higher when raised: found by the frames' entities.
    counts = []
    for places, liquid in ((WET, True), (DRY, False)):
        good = 0
        for p in places:
            first, second = b.get(p, ("air", None))
            ok = first == "frame" and ((second == "water") == liquid)
            good += ok
            if not ok and len(examples) < 12:
                examples.append("bedrock at %d %d %d: %s, second layer %s" % (p + (first, second)))
        counts += [len(places), good]
    print("bedrock %d %d %d %d" % tuple(counts))
    blocks, frames = java_places(java_world)
    shift = 0 if all(p in frames for p in WET + DRY) else 64
    counts = []
    for places, want in ((WET, "water"), (DRY, "air")):
        good = 0
        for x, y, z in places:
            p = (x, y + shift, z)
            got = blocks.get(p, ("air", {}))[0]
            ok = got == want and p in frames
            good += ok
            if not ok and len(examples) < 12:
                examples.append("java at %d %d %d: %s, frame %s" % (p + (got, p in frames)))
        counts += [len(places), good]
    print("java %d %d %d %d" % tuple(counts))
    counts = []
    for y, wet in ((4, True), (6, False)):
        good = 0
        for x, (name, _) in enumerate(LOGGED):
            first, second = b.get((x, y, 10), ("air", None))
            got = blocks.get((x, y + shift, 10), ("air", {}))
            ok = (second == "water") == wet and got[0] == name[10:] \
                and got[1].get("waterlogged") == ("true" if wet else "false")
            good += ok
            if not ok and len(examples) < 12:
                examples.append("%s at %d %d 10: Bedrock %s with %s, Java %s" % (name, x, y, first, second, got))
        counts += [len(LOGGED), good]
    print("logged %d %d %d %d" % tuple(counts))
    for e in examples:
        print("!", e)


if __name__ == "__main__":
    if sys.argv[1] == "write":
        write(sys.argv[2])
    elif sys.argv[1] == "read":
        read(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown mode %s" % sys.argv[1])

#!/usr/bin/env python3
"""Independent check of what a Java world's hanging signs on walls became in
a Bedrock world of a version without hanging signs: read from the Java
world's region files by javaworldoracle.py's reader and from the Bedrock
world's LevelDB files by bench/leveldbdigest.py and
tests/chunk/bedrockoracle.py, never by our reader.

Usage: wallsignoracle.py <java world> <bedrock world> <shift>
  <shift>: how much higher the Java world's blocks lie in the Bedrock one.

Every "*_wall_hanging_sign" of the Java overworld must be a Bedrock wall sign
("wall_sign", "<wood>_wall_sign") with a "Sign" block entity at its place,
standing against a block: the block behind it (opposite its
"facing_direction", or its "val" in a numbered palette) is not air or a
liquid, so that the game keeps it where it is.

Prints "wallsigns <hanging signs on walls> <wall signs on a block> <standing or other>
<wall signs before nothing>" and up to 12 lines "! <what>".

Usage: wallsignoracle.py java <java world> <older java world> <shift>
  The same of a Java world of a version before hanging signs (numbered
  blocks before 1.13, named after), read from its region files: a wall sign
  (68 with its facing as data, "wall_sign", "<wood>_wall_sign") with a
  sign block entity holding text at the place of each hanging sign of the
  first world that lies in the second one's heights (0 to 255).
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import javaworldoracle as jwo  # noqa: E402
from frameoracle import Blocks, block_entities, ldb, parse  # noqa: E402

STEPS = {2: (0, -1), 3: (0, 1), 4: (-1, 0), 5: (1, 0)}
EMPTY = {"air", "water", "flowing_water", "lava", "flowing_lava"}


def java_wall_hanging_signs(world):
    out = []
    for cx, cz, root in jwo.chunks(os.path.join(world, "region"), -10 ** 6, 10 ** 6, -10 ** 6, 10 ** 6):
        sections = {s["Y"]: s for s in root.get("sections", []) if "Y" in s}
        for sy, s in sections.items():
            if not any(p["Name"].endswith("_wall_hanging_sign") for p in jwo.palette_of(s)[0]):
                continue
            for n in range(4096):
                x, y, z = cx * 16 + (n & 15), sy * 16 + (n >> 8), cz * 16 + ((n >> 4) & 15)
                b = jwo.block_at(sections, x, y, z)
                if b and b[0].endswith("_wall_hanging_sign"):
                    out.append((x, y, z, b[0]))
    return out


FACINGS = {"north": 2, "south": 3, "west": 4, "east": 5}


def older_java(world, older, shift):
    sections, entities = {}, {}
    for cx, cz, root in jwo.chunks(os.path.join(older, "region"), -10 ** 6, 10 ** 6, -10 ** 6, 10 ** 6):
        level = root.get("Level", root)
        sections[(cx, cz)] = ({s["Y"]: s for s in level.get("Sections", level.get("sections", [])) if "Y" in s},
                              root.get("DataVersion", 0) < 2529)
        for be in level.get("TileEntities", root.get("block_entities", [])):
            entities[(be.get("x"), be.get("y"), be.get("z"))] = be
    notes = []
    hanging = [h for h in java_wall_hanging_signs(world) if 0 <= h[1] + shift < 256]
    supported = other = loose = 0

    def block(x, y, z):
        s, spanning = sections.get((x >> 4, z >> 4), ({}, False))
        b = jwo.numbered_at(s, x, y, z)
        if b is not None:
            return b[0], int(b[1])
        b = jwo.block_at(s, x, y, z, spanning)
        if b is None:
            return None, None
        props = dict(p.split("=", 1) for p in b[1].split(",") if "=" in p)
        return b[0].replace("minecraft:", ""), FACINGS.get(props.get("facing"))

    for x, y, z, name in sorted(hanging):
        at = (x, y + shift, z)
        out, facing = block(*at)
        be = entities.get(at, {})
        texts = [be.get(k, "") for k in ("Text1", "Text2", "Text3", "Text4")]
        wall = out == "#68" or (out or "").endswith("wall_sign")
        if not wall or facing not in STEPS or be.get("id", "").replace("minecraft:", "") != "sign" \
                or not any('"' in t and t not in ('""', '{"text":""}') for t in texts):
            other += 1
            if len(notes) < 12:
                notes.append("%s at %d %d %d: %s %s, block entity %s %s" % (name, x, y, z, out, facing,
                                                                           be.get("id"), texts))
            continue
        dx, dz = STEPS[facing]
        behind = block(x - dx, y + shift, z - dz)[0]
        if behind in (None, "#0", "#8", "#9", "#10", "#11", "cave_air") or behind in EMPTY:
            loose += 1
            if len(notes) < 12:
                notes.append("%s at %d %d %d: %s facing %d before %s" % (name, x, y, z, out, facing, behind))
        else:
            supported += 1
    print("wallsigns %d %d %d %d" % (len(hanging), supported, other, loose))
    for n in notes:
        print("! " + n)


def main():
    if len(sys.argv) == 5 and sys.argv[1] == "java":
        older_java(sys.argv[2], sys.argv[3], int(sys.argv[4]))
        return
    world, bedrock, shift = sys.argv[1], sys.argv[2], int(sys.argv[3])
    recs = ldb.live_records(bedrock)
    blocks = Blocks(recs)
    signs = {at for at, be in block_entities(recs).items() if be["id"][1] == "Sign"}
    notes = []
    hanging = java_wall_hanging_signs(world)
    supported = other = loose = 0
    for x, y, z, name in sorted(hanging):
        at = (x, y + shift, z)
        text = blocks.at(*at)
        out, states, val = parse(text)
        facing = states.get("facing_direction") if states is not None else val
        if not out.endswith("wall_sign") or facing not in STEPS or at not in signs:
            other += 1
            if len(notes) < 12:
                notes.append("%s at %d %d %d: %s%s" % (name, x, y, z, text, "" if at in signs else ", no Sign"))
            continue
        dx, dz = STEPS[facing]
        behind = parse(blocks.at(x - dx, y + shift, z - dz))[0]
        if behind in EMPTY:
            loose += 1
            if len(notes) < 12:
                notes.append("%s at %d %d %d: %s before %s" % (name, x, y, z, text, behind))
        else:
            supported += 1
    print("wallsigns %d %d %d %d" % (len(hanging), supported, other, loose))
    for n in notes:
        print("! " + n)


if __name__ == "__main__":
    main()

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


def main():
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

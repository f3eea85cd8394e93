#!/usr/bin/env python3
"""Independent check of what a Java Edition world's double chests, flower
pots and item frames became in a Bedrock world made from it (directly or
through other saves): read from the Bedrock world's LevelDB files by
bench/leveldbdigest.py and from the Java world's region files by
javaworldoracle.py's reader, never by ours.

Usage: pairsoracle.py <java world> <bedrock world> <shift> <leveldbdigest dir> <minecraft-data .tgz> <bedrock version>
  <java world>: a Java world of 1.13 or later (its overworld's fully
  generated chunks are read); <shift>: how much higher its blocks lie in the
  Bedrock world.

Prints:
  "chests <halves> <wrong>": every chest half of the Java world (its "type"
      left or right) is a Bedrock "Chest" whose "pairx"/"pairz" name the
      other half, one of the two the lead; a single chest names no pair.
  "pots <potted plants> <kept> <other> <emptied>": every potted plant is a
      "FlowerPot" whose "PlantBlock" is the plant the package's
      Java-to-Bedrock table gives (kept) or another plant (other: a
      stand-in, which the converter reports), never none (emptied).
  "empty <empty pots> <filled>": an empty pot stays empty.
  "standins <plant> ...": the plants (Java names) that arrived as another.
  "frames <frames> <missing> <itemless>": every item frame and glowing
      frame on a wall (frameoracle.py checks their blocks) is a Bedrock "ItemFrame" or "GlowItemFrame" at its
      block, holding an item where the Java one held one.
  "glow <frames> <kept>": of those, the glowing frames that stayed glowing.
  Then up to 12 lines "! <what>".
"""
import os
import struct
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from javaworldoracle import block_at, chunks  # noqa: E402
from potoracle import java_targets, le_compounds  # noqa: E402
from versionlists import Package  # noqa: E402


def java_side(world):
    """Chest halves {(x, y, z): (type, facing)}, pots {(x, y, z): plant or
    None} and frames [(x, y, z, glow, has item, Facing, item id)] of the
    overworld (Facing 0 down, 1 up, 2 north, 3 south, 4 west, 5 east)."""
    chests, pots, frames = {}, {}, []
    full = set()
    entities = []
    for cx, cz, root in chunks(os.path.join(world, "region"), -10 ** 6, 10 ** 6, -10 ** 6, 10 ** 6):
        level = root.get("Level", root)
        if level.get("Status", root.get("Status", "full")).replace("minecraft:", "") != "full":
            continue
        full.add((cx, cz))
        entities += level.get("Entities", [])
        spanning = root.get("DataVersion", 0) < 2529
        sections = {s["Y"]: s for s in level.get("sections", level.get("Sections", [])) if "Y" in s}
        for sy, s in sections.items():
            states = s.get("block_states")
            palette = states.get("palette", []) if states else s.get("Palette", [])
            names = [p["Name"].replace("minecraft:", "") for p in palette]
            if not any(n in ("chest", "trapped_chest", "flower_pot") or n.startswith("potted_") for n in names):
                continue
            for n in range(4096):
                x, y, z = cx * 16 + (n & 15), sy * 16 + (n >> 8), cz * 16 + ((n >> 4) & 15)
                b = block_at(sections, x, y, z, spanning)
                if not b:
                    continue
                name = b[0].replace("minecraft:", "")
                props = dict(p.split("=", 1) for p in b[1].split(",") if "=" in p)
                if name in ("chest", "trapped_chest"):
                    chests[(x, y, z)] = (props.get("type", "single"), props.get("facing"), name)
                elif name == "flower_pot":
                    pots[(x, y, z)] = None
                elif name.startswith("potted_"):
                    # The azaleas' pots name the bush, the plant is the azalea.
                    plant = name[len("potted_"):]
                    pots[(x, y, z)] = plant[:-len("_bush")] if plant.endswith("azalea_bush") else plant
    for cx, cz, root in chunks(os.path.join(world, "entities"), -10 ** 6, 10 ** 6, -10 ** 6, 10 ** 6):
        if (cx, cz) in full:
            entities += root.get("Entities", [])
    for e in entities:
        kind = e.get("id", "").replace("minecraft:", "")
        if kind not in ("item_frame", "glow_item_frame"):
            continue
        item = e.get("Item")
        frames.append((e["TileX"], e["TileY"], e["TileZ"], kind == "glow_item_frame",
                       isinstance(item, dict) and bool(item.get("id")), e.get("Facing", 0),
                       item.get("id", "").replace("minecraft:", "") if isinstance(item, dict) else ""))
    return chests, pots, frames


def bedrock_block_entities(world, digest_dir):
    """{(x, y, z): compound} of the overworld's block entities (newest
    record of each key)."""
    sys.path.insert(0, digest_dir)
    import leveldbdigest as ldb
    out = {}
    for key, value in ldb.live_records(world).items():
        if len(key) != 9 or key[8] != 0x31:
            continue
        for be in le_compounds(value):
            out[(be["x"][1], be["y"][1], be["z"][1])] = be
    return out


def value(be, name, default=None):
    v = be.get(name)
    return v[1] if v is not None else default


def main():
    world, bedrock, shift, digest_dir, tgz, version = sys.argv[1:7]
    shift = int(shift)
    chests, pots, frames = java_side(world)
    found = bedrock_block_entities(bedrock, digest_dir)
    targets = java_targets(Package(tgz), version)
    notes = []

    def note(text):
        if len(notes) < 12:
            notes.append(text)

    cw = {"north": (1, 0), "east": (0, 1), "south": (-1, 0), "west": (0, -1)}
    halves = wrong = 0
    for (x, y, z), (side, facing, name) in sorted(chests.items()):
        be = found.get((x, y + shift, z))
        if side == "single":
            if be is not None and value(be, "pairx") is not None:
                wrong += 1
                note("single %s at %d %d %d paired with %s %s" % (name, x, y, z, value(be, "pairx"),
                                                                 value(be, "pairz")))
            continue
        halves += 1
        d = cw[facing]
        if side == "right":
            d = (-d[0], -d[1])
        want = (x + d[0], z + d[1])
        got = (value(be, "pairx"), value(be, "pairz")) if be is not None else None
        if be is None or value(be, "id") != "Chest" or got != want:
            wrong += 1
            note("%s half %s at %d %d %d: pair %s, not %s" % (name, side, x, y, z, got, want))
            continue
        other = found.get((want[0], y + shift, want[1]))
        if other is None or value(other, "pairlead", 0) + value(be, "pairlead", 0) != 1:
            wrong += 1
            note("%s at %d %d %d: not one lead of the pair" % (name, x, y, z))
    print("chests %d %d" % (halves, wrong))

    kept = other = emptied = empty = filled = 0
    standins = set()
    for (x, y, z), plant in sorted(pots.items()):
        be = found.get((x, y + shift, z))
        pb = value(be, "PlantBlock") if be is not None and value(be, "id") == "FlowerPot" else None
        name = value(pb, "name", "").replace("minecraft:", "") if pb else ""
        if plant is None:
            empty += 1
            if name:
                filled += 1
                note("empty pot at %d %d %d holds %s" % (x, y, z, name))
            continue
        if be is None or value(be, "id") != "FlowerPot" or not name:
            emptied += 1
            note("potted %s at %d %d %d arrived %s" % (plant, x, y, z, "empty" if be is not None else "with no pot"))
            continue
        states = value(pb, "states", {}) or {}
        plain = tuple(sorted((k, str(v[1])) for k, v in states.items()))
        want = set()
        for java, forms in targets.items():
            if java == plant or java.startswith(plant + "["):
                want |= forms
        if any(n == name and all(p in plain for p in s) for n, s in want):
            kept += 1
        else:
            other += 1
            standins.add(plant)
            note("potted %s at %d %d %d holds %s %s" % (plant, x, y, z, name, dict(plain)))
    print("pots %d %d %d %d" % (len(pots) - empty, kept, other, emptied))
    print("empty %d %d" % (empty, filled))
    print("standins " + " ".join(sorted(standins)))

    missing = itemless = glow = glowing = 0
    frames = [f for f in frames if f[5] >= 2]
    for x, y, z, is_glow, has_item, _, _ in frames:
        be = found.get((x, y + shift, z))
        kind = value(be, "id") if be is not None else None
        if kind not in ("ItemFrame", "GlowItemFrame"):
            missing += 1
            note("%s at %d %d %d: %s" % ("glowing frame" if is_glow else "frame", x, y, z, kind or "nothing"))
            continue
        if has_item and value(be, "Item") is None:
            itemless += 1
            note("frame at %d %d %d lost its item" % (x, y, z))
        if is_glow:
            glow += 1
            glowing += kind == "GlowItemFrame"
    print("frames %d %d %d" % (len(frames), missing, itemless))
    print("glow %d %d" % (glow, glowing))
    for n in notes:
        print("! " + n)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Independent check of the item frames of a world converted to Bedrock: read
from the output world's LevelDB files by bench/leveldbdigest.py (blocks by
tests/chunk/bedrockoracle.py), the input's frames from its Java region files
(javaworldoracle.py's reader) or its own Bedrock records, never by our
reader.

Usage: frameoracle.py <java|bedrock> <input world> <bedrock world> <shift> <version number>
                      <minecraft-data .tgz>
  <shift>: how much higher the input's blocks lie in the output.

A frame on Bedrock is a block and a block entity at the same place: the
block "frame" (or "glow_frame") facing the way the input's frame faces, as
the output version's game names it, and the block entity "ItemFrame" (or
"GlowItemFrame") holding the item the input's frame held. The version's
layout is the game's own: before 1.13 a "val" of the game's numbered list
(tools' 1.9/1.12 tables), its "weirdo_direction" turned into a facing as
the game's 1.13 upgrade step does; from 1.13 "facing_direction" and the
other states, which must make a state of the nearest open list of the
version at or below it (none before 1.16: not checked). A glowing frame
stays glowing where that list has "glow_frame" (1.12 and before have none);
elsewhere it is a plain frame. A map in a frame sets "item_frame_map_bit".

Prints:
  "frames <input frames> <kept> <absent> <wrong>": kept as above; absent:
      neither block nor block entity at the place (a frame the version has
      no state for: the converter reports it); wrong: anything else.
  "absent <facings>": the input facings (0 down ... 5 east) of the absent
      ones, comma-joined, or -.
  "glow <glowing input frames> <glowing in the output>"
  Then up to 12 lines "! <what>".
"""
import json
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))
sys.path.insert(0, os.path.join(HERE, "..", "chunk"))
import bedrockoracle  # noqa: E402
import bedrockversionoracle as bvo  # noqa: E402
import leveldbdigest as ldb  # noqa: E402
from pairsoracle import java_side  # noqa: E402
from potoracle import le_compounds, version_key  # noqa: E402
from versionlists import Package  # noqa: E402

SCHEMA = os.path.join(HERE, "..", "..", "third_party", "blockdata", "bedrock-upgrade-schema")
DATA = "package/minecraft-data/data/bedrock/"


def weirdo_facings():
    """The 1.13 upgrade step's own mapping of a numbered frame's
    "weirdo_direction" to "facing_direction"."""
    step = json.load(open(os.path.join(SCHEMA, "nbt_upgrade_schema", "0021_1.12.0_to_1.13.0.json")))
    name = step["remappedPropertyValues"]["minecraft:frame"]["weirdo_direction"]
    return {r["old"]["int"]: r["new"]["int"] for r in step["remappedPropertyValuesIndex"][name]}


def named_list(pkg, version):
    """{name: [states dict]} of the open list at or below the version, or
    None where there is none."""
    have = sorted((n[len(DATA):-len("/blockStates.json")] for n in pkg.getnames()
                   if n.startswith(DATA) and n.endswith("/blockStates.json")), key=version_key)
    wanted = (version // 1000000, (version // 1000) % 1000)
    below = [v for v in have if tuple(int(p) for p in v.split("."))[1:3] <= wanted]
    if not below:
        return None
    out = {}
    for b in json.load(pkg.extractfile(DATA + below[-1] + "/blockStates.json")):
        out.setdefault(b["name"], []).append({k: v["value"] for k, v in b.get("states", {}).items()})
    return out


def subchunks(recs):
    out = {}
    for key, value in recs.items():
        if len(key) == 10 and key[8] == 0x2F:
            x, z = struct.unpack("<ii", key[:8])
            out[(x, z, struct.unpack("b", key[9:10])[0])] = value
    return out


class Blocks:
    """The first layer's block texts of the overworld, "name|states" or
    "name|val", by position."""

    def __init__(self, recs):
        self.raw = subchunks(recs)
        self.cache = {}

    def at(self, x, y, z):
        key = (x >> 4, z >> 4, y >> 4)
        if key not in self.cache:
            value = self.raw.get(key)
            self.cache[key] = bedrockoracle.decode(value).get("blocks") if value else None
        blocks = self.cache[key]
        return blocks[(x & 15) * 256 + (z & 15) * 16 + (y & 15)] if blocks else None


def block_entities(recs):
    out = {}
    for key, value in recs.items():
        if len(key) == 9 and key[8] == 0x31:
            for be in le_compounds(value):
                out[(be["x"][1], be["y"][1], be["z"][1])] = be
    return out


def parse(text):
    """(bare name, {state: int or str} or None, val or None) of a block
    text."""
    name, _, rest = (text or "|").partition("|")
    name = name.replace("minecraft:", "")
    if rest.lstrip("-").isdigit():
        return name, None, int(rest)
    states = {}
    for part in filter(None, rest.split(",")):
        k, _, v = part.partition("=")
        states[k[2:]] = v if k.startswith("8_") else int(v)
    return name, states, None


def bedrock_input(world):
    """[(x, y, z, glow, item name, facing)] of a Bedrock world's frames, the
    facing from their block."""
    recs = ldb.live_records(world)
    blocks = Blocks(recs)
    weirdo = weirdo_facings()
    frames = []
    for (x, y, z), be in block_entities(recs).items():
        if be["id"][1] not in ("ItemFrame", "GlowItemFrame"):
            continue
        name, states, val = parse(blocks.at(x, y, z))
        if name not in ("frame", "glow_frame"):
            continue
        facing = states.get("facing_direction") if states is not None else weirdo.get(val & 3)
        item = dict(be.get("Item", (10, {}))[1])
        frames.append((x, y, z, name == "glow_frame", item.get("Name", (8, ""))[1].replace("minecraft:", ""),
                       facing))
    return frames


def main():
    edition, world, out_world, shift, version, tgz = sys.argv[1:7]
    shift, version = int(shift), int(version)
    if edition == "java":
        frames = [(x, y, z, glow, item, facing) for x, y, z, glow, _, facing, item in java_side(world)[2]]
    else:
        frames = bedrock_input(world)
    recs = ldb.live_records(out_world)
    blocks = Blocks(recs)
    found = block_entities(recs)
    listed = named_list(Package(tgz), version) if version >= bvo.FIRST_NAMED_STATES else None
    numbered = bvo.numbered_states(version) if version < bvo.FIRST_NAMED_STATES else None
    weirdo = weirdo_facings()
    has_glow = bool(listed and "glow_frame" in listed)
    notes = []
    kept = absent = wrong = glow_in = glow_out = 0
    absent_facings = set()
    for x, y, z, glow, item, facing in sorted(frames):
        at = (x, y + shift, z)
        be = found.get(at)
        text = blocks.at(*at)
        name, states, val = parse(text)
        glow_in += glow
        if be is None and name not in ("frame", "glow_frame"):
            absent += 1
            absent_facings.add(facing)
            continue
        faults = []
        want_id = "GlowItemFrame" if glow and has_glow else "ItemFrame"
        if be is None or be["id"][1] != want_id:
            faults.append("block entity %s, not %s" % (be["id"][1] if be else None, want_id))
        held = dict(be.get("Item", (10, {}))[1]) if be else {}
        held_name = held.get("Name", (8, ""))[1].replace("minecraft:", "")
        if item and not held_name:
            faults.append("lost its item %s" % item)
        want_name = "glow_frame" if glow and has_glow else "frame"
        if name != want_name:
            faults.append("block %s, not %s" % (text, want_name))
        elif numbered is not None:
            st = numbered.get((name, val)) if val is not None else None
            if st is None:
                faults.append("block %s not in the numbered list" % text)
            elif weirdo.get(st.get("weirdo_direction")) != facing:
                faults.append("block %s faces %s, not %s" % (text, weirdo.get(st.get("weirdo_direction")), facing))
            elif st.get("item_frame_map_bit") != (held_name in ("filled_map", "map")):
                faults.append("block %s: map bit for %s" % (text, held_name))
        else:
            if states is None or states.get("facing_direction") != facing:
                faults.append("block %s faces otherwise than %s" % (text, facing))
            # Before 1.16.100 a filled map is "map" (an empty one "emptymap").
            elif states.get("item_frame_map_bit") != (held_name in ("filled_map", "map")):
                faults.append("block %s: map bit for %s" % (text, held_name))
            elif listed is not None and states not in listed.get(name, []):
                faults.append("block %s not in the version's list" % text)
        if faults:
            wrong += 1
            if len(notes) < 12:
                notes.append("frame at %d %d %d: %s" % (x, y, z, "; ".join(faults)))
        else:
            kept += 1
            glow_out += name == "glow_frame"
    print("frames %d %d %d %d" % (len(frames), kept, absent, wrong))
    print("absent " + (",".join(str(f) for f in sorted(absent_facings)) or "-"))
    print("glow %d %d" % (glow_in, glow_out))
    for n in notes:
        print("! " + n)


if __name__ == "__main__":
    main()

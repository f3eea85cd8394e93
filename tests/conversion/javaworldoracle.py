#!/usr/bin/env python3
"""Independent reader of Java Edition 1.20.5 worlds for the conversion tests.

Usage:
  javaworldoracle.py <world folder> <x1> <x2> <z1> <z2> <ymin> <ymax>
      Prints one JSON object describing what lies in the overworld's fully
      generated chunks (a "Status" of "full", or none) x1 <= x < x2,
      z1 <= z < z2 (chunk coordinates), at ymin <= y < ymax:
        "blockEntities": {"x y z": {"id", "block", "state", "patterns",
                          "items", "name"}}: every block entity, with the
                          block it stands in ("minecraft:red_banner") and
                          that block's state ("facing=north,half=upper");
        "blocks": {"x y z": "name|state"}: every door, button, chest,
                  trapped chest, shulker box, leaf block, log and wood;
                  in a world of numbered blocks (before 1.13) every
                  chest, trapped chest and shulker box as "#id|data";
        "entities": [{"id", "x", "y", "z", "tile", "facing", "item",
                      "rotation"}]: every entity, frames with their block,
                      side, item and the item's turn.
"""
import json
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "chunk"))
from nbtreader import make_payload  # noqa: E402


# Compounds keep the first of equal names' place (plain assignment).
_PAYLOAD = {little: make_payload("<" if little else ">", "q", False, "tag type %d") for little in (False, True)}


def read_nbt(data, little=False):
    """One NBT document: big-endian as Java keeps it, little-endian (little)
    as Bedrock does."""
    payload = _PAYLOAD[little]
    t, pos = payload(data, 0, 1)
    pos = payload(data, pos, 8)[1]
    return payload(data, pos, t)[0]


def chunks(path, x1, x2, z1, z2):
    """(x, z, root) of every chunk of the region files under `path`."""
    if not os.path.isdir(path):
        return
    for name in sorted(os.listdir(path)):
        parts = name.split(".")
        if len(parts) != 4 or parts[0] != "r" or parts[3] != "mca":
            continue
        rx, rz = int(parts[1]), int(parts[2])
        with open(os.path.join(path, name), "rb") as f:
            data = f.read()
        if len(data) < 8192:
            continue
        for i in range(1024):
            x, z = rx * 32 + (i & 31), rz * 32 + (i >> 5)
            if not (x1 <= x < x2 and z1 <= z < z2):
                continue
            word = struct.unpack(">I", data[4 * i:4 * i + 4])[0]
            if word == 0:
                continue
            start = (word >> 8) * 4096
            length, kind = struct.unpack(">IB", data[start:start + 5])
            raw = data[start + 5:start + 4 + length]
            if kind == 2:
                raw = zlib.decompress(raw)
            elif kind == 1:
                raw = zlib.decompress(raw, 16 + 15)
            yield x, z, read_nbt(raw)


def palette_of(section):
    """The palette and packed indices of a section: 1.18's "block_states",
    or the "Palette" and "BlockStates" of 1.13 to 1.17."""
    states = section.get("block_states")
    if states is not None:
        return states.get("palette", []), states.get("data")
    return section.get("Palette", []), section.get("BlockStates")


def block_at(sections, x, y, z, spanning=False):
    section = sections.get(y >> 4)
    if section is None:
        return None
    palette, longs = palette_of(section)
    if not palette:
        return None
    index = 0
    if longs:
        bits = max(4, (len(palette) - 1).bit_length())
        n = ((y & 15) << 8) | ((z & 15) << 4) | (x & 15)
        if spanning:
            # Before 1.16 an index may run on into the next long.
            bit = n * bits
            word = longs[bit // 64] & 0xFFFFFFFFFFFFFFFF
            if bit % 64 + bits > 64:
                word |= (longs[bit // 64 + 1] & 0xFFFFFFFFFFFFFFFF) << 64
            index = (word >> (bit % 64)) & ((1 << bits) - 1)
        else:
            per = 64 // bits
            word = longs[n // per] & 0xFFFFFFFFFFFFFFFF
            index = (word >> ((n % per) * bits)) & ((1 << bits) - 1)
    entry = palette[index]
    props = entry.get("Properties", {})
    return entry["Name"], ",".join("%s=%s" % (k, props[k]) for k in sorted(props))


def section_indices(palette, longs, spanning):
    """The palette index of each of a section's 4096 blocks (y, z, x order,
    x fastest), as block_at() reads them one by one; None where the packed
    indices are too few for the section (block_at() then fails where it
    does)."""
    if not longs:
        return [0] * 4096
    bits = max(4, (len(palette) - 1).bit_length())
    mask = (1 << bits) - 1
    out = []
    if spanning:
        if len(longs) * 64 < 4096 * bits:
            return None
        for n in range(4096):
            bit = n * bits
            i, shift = bit >> 6, bit & 63
            word = longs[i] & 0xFFFFFFFFFFFFFFFF
            if shift + bits > 64:
                word |= (longs[i + 1] & 0xFFFFFFFFFFFFFFFF) << 64
            out.append((word >> shift) & mask)
        return out
    per = 64 // bits
    if len(longs) * per < 4096:
        return None
    for w in longs[:(4096 + per - 1) // per]:
        w &= 0xFFFFFFFFFFFFFFFF
        out.extend((w >> (k * bits)) & mask for k in range(per))
    return out


# Numbered blocks watched: chests, trapped chests, shulker boxes.
WATCHED_NUMBERS = {54, 146} | set(range(219, 235))


def numbered_at(sections, x, y, z):
    """("#id", "data") of a section of numbered blocks ("Blocks", "Data",
    "Add"), None for a section of named ones or none."""
    s = sections.get(y >> 4)
    if s is None or "Blocks" not in s:
        return None
    n = ((y & 15) << 8) | ((z & 15) << 4) | (x & 15)
    ident = s["Blocks"][n] & 0xFF
    if "Add" in s:
        ident |= ((s["Add"][n >> 1] >> ((n & 1) * 4)) & 15) << 8
    data = (s["Data"][n >> 1] >> ((n & 1) * 4)) & 15
    return "#%d" % ident, str(data)


def numbered_blocks(cx, cz, s, ymin, ymax, out):
    for n in range(4096):
        ident = s["Blocks"][n] & 0xFF
        if ident not in WATCHED_NUMBERS and "Add" not in s:
            continue
        x, y, z = cx * 16 + (n & 15), s["Y"] * 16 + (n >> 8), cz * 16 + ((n >> 4) & 15)
        b = numbered_at({s["Y"]: s}, x, y, z)
        if int(b[0][1:]) in WATCHED_NUMBERS and ymin <= y < ymax:
            out["%d %d %d" % (x, y, z)] = "%s|%s" % b


def item_of(it):
    if not isinstance(it, dict) or not it.get("id"):
        return None
    return {"id": it["id"], "count": it.get("count", it.get("Count", 1))}


WATCHED = ("_door", "_button", "minecraft:chest", "minecraft:trapped_chest", "shulker_box", "_leaves", "_log",
           "_wood")

# Before 1.20.5 a banner pattern is a short code and a colour number.
DYES = ["white", "orange", "magenta", "light_blue", "yellow", "lime", "pink", "gray", "light_gray", "cyan",
        "purple", "blue", "brown", "green", "red", "black"]
CODES = {
    "b": "base", "bl": "square_bottom_left", "br": "square_bottom_right", "tl": "square_top_left",
    "tr": "square_top_right", "bs": "stripe_bottom", "ts": "stripe_top", "ls": "stripe_left",
    "rs": "stripe_right", "cs": "stripe_center", "ms": "stripe_middle", "drs": "stripe_downright",
    "dls": "stripe_downleft", "ss": "small_stripes", "cr": "cross", "sc": "straight_cross",
    "bt": "triangle_bottom", "tt": "triangle_top", "bts": "triangles_bottom", "tts": "triangles_top",
    "ld": "diagonal_left", "rd": "diagonal_up_right", "lud": "diagonal_up_left", "rud": "diagonal_right",
    "mc": "circle", "mr": "rhombus", "vh": "half_vertical", "hh": "half_horizontal",
    "vhr": "half_vertical_right", "hhb": "half_horizontal_bottom", "bo": "border", "cbo": "curly_border",
    "gra": "gradient", "gru": "gradient_up", "bri": "bricks", "glb": "globe", "cre": "creeper",
    "sku": "skull", "flo": "flower", "moj": "mojang", "pig": "piglin", "flw": "flow", "gus": "guster",
}


def patterns_of(be):
    if "patterns" in be:
        return [[p.get("pattern"), p.get("color")] for p in be["patterns"]]
    return [["minecraft:" + CODES.get(p.get("Pattern"), "?"), DYES[p.get("Color", 0) & 15]]
            for p in be.get("Patterns", [])]


def main():
    world = sys.argv[1]
    x1, x2, z1, z2, ymin, ymax = (int(v) for v in sys.argv[2:8])
    out = {"blockEntities": {}, "blocks": {}, "entities": []}
    entities = []
    full = set()
    for cx, cz, root in chunks(os.path.join(world, "region"), x1, x2, z1, z2):
        status = root.get("Status", root.get("Level", {}).get("Status", "full"))
        if status.replace("minecraft:", "") != "full":
            continue
        full.add((cx, cz))
        # 1.13 to 1.17 keep the chunk under "Level"; before 1.16 indices span
        # longs.
        spanning = root.get("DataVersion", 0) < 2529
        level = root.get("Level", root)
        entities += level.get("Entities", [])
        sections = {s["Y"]: s for s in level.get("sections", level.get("Sections", [])) if "Y" in s}
        for s in sections.values():
            if "Blocks" in s:
                numbered_blocks(cx, cz, s, ymin, ymax, out["blocks"])
                continue
            palette, longs = palette_of(s)
            if not any(p["Name"].endswith(WATCHED) for p in palette):
                continue
            indices = section_indices(palette, longs, spanning)
            watched = {}
            for n in range(4096):
                x, y, z = cx * 16 + (n & 15), s["Y"] * 16 + (n >> 8), cz * 16 + ((n >> 4) & 15)
                if not ymin <= y < ymax:
                    continue
                if indices is not None:
                    # Only a watched kind's blocks are looked at one by one.
                    index = indices[n]
                    seen = watched.get(index)
                    if seen is None:
                        seen = watched[index] = index >= len(palette) or palette[index]["Name"].endswith(WATCHED)
                    if not seen:
                        continue
                b = block_at(sections, x, y, z, spanning)
                if b and b[0].endswith(WATCHED):
                    out["blocks"]["%d %d %d" % (x, y, z)] = "%s|%s" % b
        for be in level.get("block_entities", level.get("TileEntities", [])):
            x, y, z = be["x"], be["y"], be["z"]
            if not ymin <= y < ymax:
                continue
            block = numbered_at(sections, x, y, z) or block_at(sections, x, y, z, spanning) or ("?", "")
            rec = {"id": be.get("id"), "block": block[0], "state": block[1]}
            if patterns_of(be):
                rec["patterns"] = patterns_of(be)
            if be.get("Items"):
                rec["items"] = sorted([[i.get("Slot", 0), i.get("id"), i.get("count", i.get("Count", 1))]
                                       for i in be["Items"]])
            out["blockEntities"]["%d %d %d" % (x, y, z)] = rec
    for cx, cz, root in chunks(os.path.join(world, "entities"), x1, x2, z1, z2):
        if (cx, cz) in full:
            entities += root.get("Entities", [])
    for e in entities:
        pos = e.get("Pos", [0, 0, 0])
        if not ymin <= pos[1] < ymax:
            continue
        rec = {"id": e.get("id"), "x": pos[0], "y": pos[1], "z": pos[2]}
        if "TileX" in e:
            rec["tile"] = [e["TileX"], e["TileY"], e["TileZ"]]
        if e.get("id") in ("minecraft:item_frame", "minecraft:glow_item_frame"):
            rec["facing"] = e.get("Facing")
            rec["item"] = item_of(e.get("Item"))
            rec["rotation"] = e.get("ItemRotation", 0)
        out["entities"].append(rec)
    json.dump(out, sys.stdout, sort_keys=True)


if __name__ == "__main__":
    main()

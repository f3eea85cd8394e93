#!/usr/bin/env python3
"""Independent reader of a world's player for the conversion tests.

Usage:
  playeroracle.py java <file>      a Java Edition or console level.dat or
                                   player file (gzip or not, big-endian NBT);
                                   a level.dat gives its "Data"/"Player"
  playeroracle.py bedrock <file>   a Bedrock player record's bytes
                                   (little-endian NBT)

NBT is read by javaworldoracle.py's reader (beside this file).

Prints one JSON object, edition-neutral:
  "items": {"<slot>": {"id", "count", "ench": {"<name>": level}, "name",
            "data" (Bedrock's data value, where not 0)}}
           slots as Java numbers them: 0-35, 100-103 boots to helmet,
           -106 the off hand (Bedrock's "Armor" list is helmet first);
  "ender": the same for the ender chest (slots 0-26);
  "pos": [x, y, z] at the feet (Bedrock keeps the eyes, 1.62 higher);
  "dim": 0 overworld, 1 nether, 2 end;
  "health", "food", "xpLevel", "gameType" (Java's numbers), "selected",
  "mayfly" and "build" (the abilities to fly and to build).
A file without a player prints {}.
"""
import gzip
import json
import sys

from javaworldoracle import read_nbt


# Enchantments by number: Java before 1.13 (and the consoles), and Bedrock.
JAVA_OLD = {0: "protection", 1: "fire_protection", 2: "feather_falling", 3: "blast_protection",
            4: "projectile_protection", 5: "respiration", 6: "aqua_affinity", 7: "thorns",
            8: "depth_strider", 9: "frost_walker", 10: "binding_curse", 16: "sharpness", 17: "smite",
            18: "bane_of_arthropods", 19: "knockback", 20: "fire_aspect", 21: "looting", 22: "sweeping",
            32: "efficiency", 33: "silk_touch", 34: "unbreaking", 35: "fortune", 48: "power", 49: "punch",
            50: "flame", 51: "infinity", 61: "luck_of_the_sea", 62: "lure", 70: "mending",
            71: "vanishing_curse"}
BEDROCK = ["protection", "fire_protection", "feather_falling", "blast_protection",
           "projectile_protection", "thorns", "respiration", "depth_strider", "aqua_affinity",
           "sharpness", "smite", "bane_of_arthropods", "knockback", "fire_aspect", "looting",
           "efficiency", "silk_touch", "unbreaking", "fortune", "power", "punch", "flame", "infinity",
           "luck_of_the_sea", "lure", "frost_walker", "mending", "binding_curse", "vanishing_curse",
           "impaling", "riptide", "loyalty", "channeling", "multishot", "piercing", "quick_charge",
           "soul_speed", "swift_sneak"]


def bare(s):
    return s[10:] if isinstance(s, str) and s.startswith("minecraft:") else s


def text(value):
    """Plain text of a name: JSON text on Java from 1.13, plain before."""
    if not isinstance(value, str):
        return None
    try:
        v = json.loads(value)
    except ValueError:
        return value

    def flat(v):
        if isinstance(v, str):
            return v
        if isinstance(v, list):
            return "".join(flat(p) for p in v)
        if isinstance(v, dict):
            return flat(v.get("text", "")) + "".join(flat(p) for p in v.get("extra", []))
        return ""
    return flat(v)


def java_item(it):
    out = {"id": bare(it.get("id", "")), "count": it.get("count", it.get("Count", 1)), "ench": {}}
    comps = it.get("components")
    if comps is not None:
        for key in ("minecraft:enchantments", "minecraft:stored_enchantments"):
            e = comps.get(key, {})
            for k, v in e.get("levels", e).items():
                if isinstance(v, int):
                    out["ench"][bare(k)] = v
        if "minecraft:custom_name" in comps:
            out["name"] = text(comps["minecraft:custom_name"])
        return out
    tag = it.get("tag", {})
    for key in ("Enchantments", "StoredEnchantments", "ench"):
        for e in tag.get(key, []):
            eid = e.get("id")
            name = JAVA_OLD.get(eid) if isinstance(eid, int) else bare(eid)
            if name:
                out["ench"][name] = e.get("lvl", 1)
    display = tag.get("display", {})
    if "Name" in display:
        out["name"] = text(display["Name"])
    return out


def bedrock_item(it):
    if not it.get("Name"):
        return None
    out = {"id": bare(it["Name"]), "count": it.get("Count", 1), "ench": {}}
    if it.get("Damage", 0):
        out["data"] = it["Damage"]
    # Newer Bedrock versions tell some block items apart by their block's
    # states alone, with a data value of 0.
    states = it.get("Block", {}).get("states", {})
    if "double_plant_type" in states:
        kinds = ["sunflower", "syringa", "grass", "fern", "rose", "paeonia"]
        if states["double_plant_type"] in kinds and kinds.index(states["double_plant_type"]):
            out["data"] = kinds.index(states["double_plant_type"])
    tag = it.get("tag", {})
    for e in tag.get("ench", []):
        eid = e.get("id", -1)
        if 0 <= eid < len(BEDROCK):
            out["ench"][BEDROCK[eid]] = e.get("lvl", 1)
    if "Name" in tag.get("display", {}):
        out["name"] = tag["display"]["Name"]
    return out


def java(p):
    dim = p.get("Dimension", 0)
    names = {"minecraft:overworld": 0, "minecraft:the_nether": 1, "minecraft:the_end": 2}
    ints = {0: 0, -1: 1, 1: 2}
    return {
        "items": {str(it["Slot"]): java_item(it) for it in p.get("Inventory", []) if "Slot" in it},
        "ender": {str(it["Slot"]): java_item(it) for it in p.get("EnderItems", []) if "Slot" in it},
        "pos": p.get("Pos"),
        "dim": names.get(dim) if isinstance(dim, str) else ints.get(dim),
        "health": p.get("Health"),
        "food": p.get("foodLevel"),
        "xpLevel": p.get("XpLevel"),
        "gameType": p.get("playerGameType"),
        "selected": p.get("SelectedItemSlot"),
        "mayfly": p.get("abilities", {}).get("mayfly"),
        "build": p.get("abilities", {}).get("mayBuild"),
    }


def bedrock(p):
    items, ender = {}, {}
    for it in p.get("Inventory", []):
        i = bedrock_item(it)
        if i:
            items[str(it["Slot"])] = i
    for n, it in enumerate(p.get("Armor", [])):
        i = bedrock_item(it)
        if i:
            items[str(103 - n)] = i
    for it in p.get("Offhand", [])[:1]:
        i = bedrock_item(it)
        if i:
            items["-106"] = i
    for it in p.get("EnderChestInventory", []):
        i = bedrock_item(it)
        if i:
            ender[str(it["Slot"])] = i
    attrs = {a.get("Name"): a.get("Current") for a in p.get("Attributes", [])}
    pos = p.get("Pos")
    mode = p.get("PlayerGameMode")
    return {
        "items": items,
        "ender": ender,
        "pos": [pos[0], pos[1] - 1.62, pos[2]] if pos else None,
        "dim": p.get("DimensionId"),
        "health": attrs.get("minecraft:health"),
        "food": attrs.get("minecraft:player.hunger"),
        "xpLevel": p.get("PlayerLevel"),
        "gameType": 3 if mode == 6 else mode,
        "selected": p.get("SelectedInventorySlot"),
        "mayfly": p.get("abilities", {}).get("mayfly"),
        "build": p.get("abilities", {}).get("build"),
    }


def main():
    kind, path = sys.argv[1], sys.argv[2]
    data = open(path, "rb").read()
    if kind == "bedrock":
        print(json.dumps(bedrock(read_nbt(data, True)) if data else {}, sort_keys=True))
        return
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    root = read_nbt(data, False)
    if "Data" in root:
        root = root["Data"].get("Player")
    print(json.dumps(java(root) if root else {}, sort_keys=True))


main()

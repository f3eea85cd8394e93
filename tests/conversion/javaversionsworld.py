#!/usr/bin/env python3
"""Small worlds for the Java outputs of every offered version, written from
their bytes alone, and a reader of a converted Java world's items as the
game of the version chosen finds them.

Usage:
  javaversionsworld.py bedrock <folder>
      A Bedrock world whose one chunk (0, 0) was last saved by a game before
      the tall worlds (chunk version 19, 1.16): a stone floor, a chest at
      (1, 1, 1) holding ITEMS, one dropped item of each of ITEMS in the
      chunk's entity record, and the world's player with ITEMS in its
      inventory. Prints the number of items written.
  javaversionsworld.py bedrock-mobs <folder>
      A Bedrock world last opened by Bedrock 1.20.81 whose chunk (0, 0)
      was last saved before the tall worlds (chunk version 19): a stone
      floor and, in the chunk's entity record, one mob of each of MOBS
      (a frog with "Variant" 2, warm). Prints the number of mobs written.
  javaversionsworld.py java <folder> <DataVersion> <version name> [<level DataVersion> | none]
      A Java world last saved by the game of that DataVersion (1.18 layout
      or later): level.dat and chunk (0, 0) with a stone floor, a chest at
      (1, -63, 1) holding a sword enchanted with sharpness (from 1.21 a
      mace with density) in the item components' layout, and from 1.21.2
      (DataVersion 4080) a pale oak planks block beside it and a stack of
      them in the chest, which no earlier version has. The last argument
      gives level.dat another DataVersion than its chunk's, or none (as
      before 1.9, without "Version" either).
  javaversionsworld.py bedrock-blocks <folder> <game version> <block-state version>
      A Bedrock world whose level.dat was last opened by <game version>
      (dotted, "1.21.50.7") and whose one chunk (0, 0) (chunk version 40)
      holds an obsidian floor at y 0 and, when the block-state version
      (an integer, 0x01153200 for 1.21.50) is after 1.20.80's, pale oak
      planks above it; every palette entry carries that version.
  javaversionsworld.py items <java world> <minecraft-data .tgz> <version name> <DataVersion>
      Every item of the world's region, entities and level.dat records
      (a compound with an "id" text and "Count" or "count"), held against
      the item list of the version chosen (<version name>, whose
      <DataVersion> the output's own records carry). A record of an older
      DataVersion (a chunk of the old height kept in an older layout) is
      read as the game reads it: upgraded on loading, so its items must
      be in that older DataVersion's layout ("Count" and "tag" before
      1.20.5's components, "count" and "components" from them), and their
      names ones the version chosen has. Prints one JSON object:
        "items": how many were read, "older": how many of them in records
        of an older DataVersion;
        "missing": {name: count} of names the version's list lacks;
        "layout": {"<DataVersion> <name>": count} of items not in the
        layout of their record's DataVersion;
        "names": {name: count} of every item name read;
        "dataVersions": {"<where> <DataVersion>": records} of every record.
  javaversionsworld.py entities <java world> <minecraft-data .tgz> <version name>
      Every entity of the world's region and entities records (a compound
      with an "id" text and "Pos"), held against the entity list of the
      version chosen: the game keeps an entity of a record of an older
      DataVersion under its id when it upgrades the record, so the version
      chosen must know the id whatever the record's DataVersion. Prints one
      JSON object:
        "names": {name: count} of every entity id read;
        "missing": {name: count} of ids the version's list lacks;
        "variants": {name: variant} of every entity's "variant" text;
        "dataVersions": {"<where> <DataVersion>": records} of every record
        that holds entities.
Exit status 77 (a skip) when the package is absent.
"""
import gzip
import json
import os
import struct
import sys
import time
import zlib

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)
from chestpairworld import sub_chunk, t_byte, t_compound, t_short, t_string, tag, write_db, write_level  # noqa: E402
from fenceworld import nbt, pack, section_palette, write_regions  # noqa: E402
from itemoracle import bare, java_records, walk  # noqa: E402
import versionlists as vl  # noqa: E402

# Bedrock items by their name, each with the first Java version that has
# it: an older Java output writes a stand-in, a newer one the item itself.
# Block items with states carry their block ("Block"), as the game writes
# them: BLOCK_STATES.
ITEMS = ["stone", "music_disc_otherside", "mud", "echo_shard", "mangrove_log", "cherry_planks", "armadillo_scute"]
BLOCK_STATES = {"mangrove_log": [("pillar_axis", "y")]}

# Mobs of a Bedrock 1.20.81 world (breeze and bogged behind its
# experiments): a cow, which every Java version has, the mobs that came
# after Java 1.17.1 (1.19: frog, tadpole, allay, warden; 1.20: camel,
# sniffer; 1.20.5: armadillo; in 1.20.5's list as an experiment, then 1.21:
# breeze, bogged) and Bedrock's own npc, which no Java version has.
MOBS = ["cow", "frog", "tadpole", "allay", "warden", "camel", "sniffer", "armadillo", "breeze", "bogged", "npc"]
# The newest Bedrock the converter takes in (1.20.80 and its fixes).
BEDROCK_1_20_81 = ([1, 20, 81, 1, 0], 671)

# Java 1.20.5 moved an item's data into components ("count", "components").
JAVA_COMPONENTS = 3819
# Java 1.21.2: the pale oak.
JAVA_PALE_OAK = 4080
# Java 1.21: the mace and its enchantments reached the game without an
# experiment.
JAVA_121 = 3953


def le_list(name, kind, payloads):
    return tag(9, name, bytes([kind]) + struct.pack("<i", len(payloads)) + b"".join(payloads))


def le_floats(name, values):
    return le_list(name, 5, [struct.pack("<f", v) for v in values])


def bedrock_item(name, slot=None):
    fields = [t_string("Name", "minecraft:" + name), t_byte("Count", 1), t_short("Damage", 0),
              t_byte("WasPickedUp", 0)]
    if name in BLOCK_STATES:
        fields.append(t_compound("Block", [t_string("name", "minecraft:" + name),
                                           t_compound("states", [t_string(k, v) for k, v in BLOCK_STATES[name]]),
                                           tag(3, "version", struct.pack("<i", 17959425))]))
    if slot is not None:
        fields.append(t_byte("Slot", slot))
    return b"".join(fields) + b"\0"


def old_chunk_records(extra, more_blocks=None):
    """The records of chunk (0, 0) last saved before the tall worlds (chunk
    version 19): a stone floor at y 0 and `more_blocks` ((x, y, z): block),
    then the records `extra` ((key tag, bytes) each)."""
    blocks = {(x, 0, z): ("stone", 1, 0) for x in range(16) for z in range(16)}
    blocks.update(more_blocks or {})
    prefix = struct.pack("<ii", 0, 0)
    records = [
        (prefix + b"\x76", bytes([19])),
        (prefix + b"\x2f\x00", sub_chunk(blocks, "states")),
        (prefix + b"\x2d", struct.pack("<256h", *([2] * 256)) + bytes(256)),
        (prefix + b"\x36", struct.pack("<i", 2)),
    ]
    return records + [(prefix + k, v) for k, v in extra]


def write_bedrock(folder):
    chest = t_compound("", [t_string("id", "Chest"), tag(3, "x", struct.pack("<i", 1)),
                            tag(3, "y", struct.pack("<i", 1)), tag(3, "z", struct.pack("<i", 1)),
                            t_byte("Findable", 0), t_byte("isMovable", 1),
                            le_list("Items", 10, [bedrock_item(n, i) for i, n in enumerate(ITEMS)])])
    dropped = []
    for i, n in enumerate(ITEMS):
        dropped.append(t_compound("", [
            t_string("identifier", "minecraft:item"), tag(4, "UniqueID", struct.pack("<q", 100 + i)),
            le_floats("Pos", [4.5 + i, 1.0, 8.5]), le_floats("Motion", [0.0, 0.0, 0.0]),
            le_floats("Rotation", [0.0, 0.0]), t_short("Age", 0), t_short("Health", 5),
            tag(10, "Item", bedrock_item(n))]))
    player = t_compound("", [
        le_floats("Pos", [8.5, 2.62, 8.5]), le_floats("Rotation", [0.0, 0.0]), tag(3, "DimensionId", struct.pack("<i", 0)),
        tag(3, "PlayerGameMode", struct.pack("<i", 1)),
        le_list("Inventory", 10, [bedrock_item(n, i) for i, n in enumerate(ITEMS)])])
    records = old_chunk_records([(b"\x31", chest), (b"\x32", b"".join(dropped))],
                                {(1, 1, 1): ("chest", 54, 2)})
    records.append((b"~local_player", player))
    write_db(os.path.join(folder, "db"), records)
    write_level(folder, "old chunk items", "states", 2)
    print(3 * len(ITEMS))


def write_bedrock_mobs(folder):
    mobs = []
    for i, n in enumerate(MOBS):
        fields = [t_string("identifier", "minecraft:" + n), tag(4, "UniqueID", struct.pack("<q", 200 + i)),
                  le_floats("Pos", [1.5 + i, 1.0, 4.5]), le_floats("Motion", [0.0, 0.0, 0.0]),
                  le_floats("Rotation", [0.0, 0.0]), t_byte("OnGround", 1), t_byte("Persistent", 1)]
        if n == "frog":
            fields.append(tag(3, "Variant", struct.pack("<i", 2)))
        mobs.append(t_compound("", fields))
    records = old_chunk_records([(b"\x32", b"".join(mobs))])
    write_db(os.path.join(folder, "db"), records)
    write_level(folder, "old chunk mobs", "states", 2, *BEDROCK_1_20_81)
    print(len(MOBS))


def write_bedrock_blocks(folder, game, block_version):
    palette = ["air", "obsidian"] + (["pale_oak_planks"] if block_version > 0x01145003 else [])
    index = [0] * 4096
    for x in range(16):
        for z in range(16):
            index[x * 256 + z * 16] = 1
    if len(palette) > 2:
        index[1 * 256 + 1 * 16 + 1] = 2
    bits = 2
    per = 32 // bits
    words = [0] * (4096 // per)
    for i, p in enumerate(index):
        words[i // per] |= p << (bits * (i % per))
    section = bytes([8, 1, bits << 1]) + b"".join(struct.pack("<I", w) for w in words)
    section += struct.pack("<i", len(palette))
    for name in palette:
        section += t_compound("", [t_string("name", "minecraft:" + name), t_compound("states", []),
                                   tag(3, "version", struct.pack("<i", block_version))])
    prefix = struct.pack("<ii", 0, 0)
    write_db(os.path.join(folder, "db"), [
        (prefix + b"\x2c", bytes([40])),
        (prefix + b"\x2f\x00", section),
        (prefix + b"\x2d", struct.pack("<256h", *([2] * 256)) + bytes(256)),
        (prefix + b"\x36", struct.pack("<i", 2)),
    ])
    write_level(folder, "newer blocks", "states", 2, [int(v) for v in game.split(".")] + [0])


def write_java(folder, data_version, name, level_version=None):
    def state_at(i):
        y, x, z = i >> 8, i & 15, (i >> 4) & 15
        if y == 0:
            return ("minecraft:stone", {})
        if y == 1 and (x, z) == (1, 1):
            return ("minecraft:chest", {"facing": "north", "type": "single", "waterlogged": "false"})
        if y == 1 and (x, z) == (2, 1) and data_version >= JAVA_PALE_OAK:
            return ("minecraft:pale_oak_planks", {})
        return ("minecraft:air", {})

    states, indices, bits = section_palette(state_at)
    bottom = {"Y": (1, -4), "block_states": (10, {"palette": states, "data": (12, pack(indices, bits, False))}),
              "biomes": (10, {"palette": (9, (8, ["minecraft:plains"]))})}
    air = [{"Y": (1, y), "block_states": (10, {"palette": (9, (10, [{"Name": (8, "minecraft:air")}]))}),
            "biomes": (10, {"palette": (9, (8, ["minecraft:plains"]))})} for y in range(-3, 20)]
    if data_version >= JAVA_121:
        item = {"id": (8, "minecraft:mace"), "count": (3, 1), "Slot": (1, 0),
                "components": (10, {"minecraft:enchantments": (10, {"levels": (10, {"minecraft:density": (3, 3)})})})}
    else:
        item = {"id": (8, "minecraft:diamond_sword"), "count": (3, 1), "Slot": (1, 0),
                "components": (10, {"minecraft:enchantments": (10, {"levels": (10, {"minecraft:sharpness": (3, 2)})})})}
    items = [item]
    if data_version >= JAVA_PALE_OAK:
        items.append({"id": (8, "minecraft:pale_oak_planks"), "count": (3, 64), "Slot": (1, 1)})
    chest = {"id": (8, "minecraft:chest"), "x": (3, 1), "y": (3, -63), "z": (3, 1), "keepPacked": (1, 0),
             "Items": (9, (10, items))}
    chunk = {
        "DataVersion": (3, data_version), "xPos": (3, 0), "zPos": (3, 0), "yPos": (3, -4),
        "Status": (8, "minecraft:full"), "LastUpdate": (4, 0), "InhabitedTime": (4, 0),
        "sections": (9, (10, [bottom] + air)), "block_entities": (9, (10, [chest])),
        "Heightmaps": (10, {}), "isLightOn": (1, 0),
    }
    write_regions(folder, {(0, 0): {0: zlib.compress(nbt(10, "", chunk))}})
    data = {
        "DataVersion": (3, data_version), "version": (3, 19133), "LevelName": (8, "newer " + name),
        "SpawnX": (3, 8), "SpawnY": (3, -62), "SpawnZ": (3, 8), "GameType": (3, 1), "Difficulty": (1, 0),
        "LastPlayed": (4, int(time.time() * 1000)), "Time": (4, 0), "DayTime": (4, 0), "allowCommands": (1, 1),
        "initialized": (1, 1),
        "Version": (10, {"Id": (3, data_version), "Name": (8, name), "Series": (8, "main"), "Snapshot": (1, 0)}),
    }
    if level_version == "none":
        del data["DataVersion"], data["Version"]
    elif level_version is not None:
        data["DataVersion"] = (3, int(level_version))
        data["Version"][1]["Id"] = (3, int(level_version))
    with open(os.path.join(folder, "level.dat"), "wb") as f:
        f.write(gzip.compress(nbt(10, "", {"Data": (10, data)})))


def where_of(root):
    if "Data" in root:
        return "level"
    if "Entities" in root and "Position" in root:
        return "entities"
    return "chunk"


def read_items(world, tgz, name, data_version):
    if not os.path.isfile(tgz):
        print("the open data package %s is absent: run scripts/setup.sh" % tgz)
        return 77
    pkg = vl.Package(tgz)
    forms, _, _ = vl.item_forms(pkg, "pc", name.split(" ")[0])
    out = {"items": 0, "older": 0, "missing": {}, "layout": {}, "names": {}, "dataVersions": {}}

    def count(d, k):
        d[k] = d.get(k, 0) + 1

    for root in java_records(world):
        dv = root.get("DataVersion", root.get("Data", {}).get("DataVersion"))
        count(out["dataVersions"], "%s %s" % (where_of(root), dv))
        items = []
        walk(root, True, items, [])
        for it, _ in items:
            n = bare(it["id"])
            out["items"] += 1
            count(out["names"], n)
            if isinstance(dv, int) and dv < data_version:
                out["older"] += 1
            if n not in forms:
                count(out["missing"], n)
            components = isinstance(dv, int) and dv >= JAVA_COMPONENTS
            if components != ("count" in it and "Count" not in it and "tag" not in it) \
                    or components == ("Count" in it and "count" not in it and "components" not in it):
                count(out["layout"], "%s %s" % (dv, n))
    print(json.dumps(out, sort_keys=True))
    return 0


def entity_lists(root):
    level = root.get("Level", root)
    for key in ("Entities", "entities"):
        if isinstance(level.get(key), list):
            yield level[key]


def read_entities(world, tgz, name):
    if not os.path.isfile(tgz):
        print("the open data package %s is absent: run scripts/setup.sh" % tgz)
        return 77
    pkg = vl.Package(tgz)
    folder, _ = pkg.nearest("pc", "entities.json", name.split(" ")[0])
    known = set(e["name"] for e in pkg.load("pc", folder, "entities.json"))
    out = {"names": {}, "missing": {}, "variants": {}, "dataVersions": {}}

    def count(d, k):
        d[k] = d.get(k, 0) + 1

    for root in java_records(world):
        lists = list(entity_lists(root))
        if not lists:
            continue
        count(out["dataVersions"], "%s %s" % (where_of(root), root.get("DataVersion")))
        for entities in lists:
            for e in entities:
                if not isinstance(e, dict) or not isinstance(e.get("id"), str) or "Pos" not in e:
                    continue
                n = bare(e["id"])
                count(out["names"], n)
                if n not in known:
                    count(out["missing"], n)
                if isinstance(e.get("variant"), str):
                    out["variants"][n] = e["variant"]
    print(json.dumps(out, sort_keys=True))
    return 0


def main():
    what = sys.argv[1]
    if what == "bedrock":
        write_bedrock(sys.argv[2])
        return 0
    if what == "bedrock-mobs":
        write_bedrock_mobs(sys.argv[2])
        return 0
    if what == "entities":
        return read_entities(sys.argv[2], sys.argv[3], sys.argv[4])
    if what == "java":
        os.makedirs(sys.argv[2], exist_ok=True)
        write_java(sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5] if len(sys.argv) > 5 else None)
        return 0
    if what == "bedrock-blocks":
        write_bedrock_blocks(sys.argv[2], sys.argv[3], int(sys.argv[4], 0))
        return 0
    if what == "items":
        return read_items(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Independent reader of the items and entities of a converted world, held
against the open data package's own lists of the version it was written for.

Usage:
  itemoracle.py java <world folder> <minecraft-data .tgz> <edition> <version name> [<data version>]
      a Java Edition or console-layout world: every region file (region,
      DIM-1, DIM1, and their entities folders), level.dat and playerdata;
      a record of an older "DataVersion" than <data version> is left to the
      game, which upgrades it on loading (counted as "older")
  itemoracle.py bedrock <values file> <minecraft-data .tgz> <edition> <version name>
      a Bedrock world's records, each as a 4-byte little-endian length and
      the value (one or more little-endian NBT compounds)
  <edition>: 0 Java, 1 Bedrock, 2 a console save (judged by Java 1.12's lists)

Every item anywhere in the records (Java: a compound with an "id" text and
a count; Bedrock: a "Name" text and "Count") and every entity (Java: an
"id" text and "Pos"; Bedrock: an "identifier") is counted. Prints one JSON
object:
  "items", "entities": how many were read;
  "itemMissing", "entityMissing": {"<name>[<data>]" or id: count} of those the
      version's list does not have (an item name only a list of a later minor
      version has is not counted: it may be the version's) (a spawn egg of a numbered Java version
      also when its "EntityTag" names no mob of the version; a Bedrock egg
      when its mob is none of the version's);
  "eggs": {"<mob>": count} the mob of every spawn egg, by its newest Java
      name (Bedrock's numbered eggs by the package's entity numbers);
  "ids": {"<name>": count} of every item name read, "forms" of every
      "<name>[<data>]" (the data where the version numbers item forms),
      "entityIds" of every entity id;
  "enchMissing": {id: count} of enchantments the version does not list or
      does not read where they are: a Java version before 1.13 (and a
      console save) reads numbers in "ench" and "StoredEnchantments", one
      from 1.13 names in "Enchantments" and "StoredEnchantments" (1.20.5 its
      components), Bedrock numbers in "ench"; one under another list is
      counted as "<list> <id>";
  "enchants": {"<name> <level>": count} of every enchantment the version
      reads, by its newest Java name (an enchanted book's too);
  "enchantNames": the names (newest Java names) the version's list has;
  "where": {missing item or "enchantment <id>": the path of its first one}.
Exit status 77 (a skip) when the package is absent.
"""
import gzip
import json
import os
import struct
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from javaworldoracle import read_nbt  # noqa: E402
from potoracle import le_compounds  # noqa: E402
import versionlists as vl  # noqa: E402

# Mobs renamed since Java 1.12 (and Bedrock's own names), by the newest
# Java name, so that eggs of either side compare.
NEWEST = {"zombie_pigman": "zombified_piglin", "villager_golem": "iron_golem", "snowman": "snow_golem",
          "evocation_illager": "evoker", "vindication_illager": "vindicator", "illusion_illager": "illusioner",
          "villager_v2": "villager", "zombie_villager_v2": "zombie_villager", "tropicalfish": "tropical_fish",
          "mushroom_cow": "mooshroom"}


# Java before 1.11: kinds that shared an id, told apart by a field (the
# game's entity format of that time).
OLD_TYPED = {
    "EntityHorse": {"Type": {1: "donkey", 2: "mule", 3: "zombie_horse", 4: "skeleton_horse"}},
    "Skeleton": {"SkeletonType": {1: "wither_skeleton", 2: "stray"}},
    "Guardian": {"Elder": {1: "elder_guardian"}},
    "Zombie": {"IsVillager": {1: "zombie_villager"},
               "ZombieType": {1: "zombie_villager", 2: "zombie_villager", 3: "zombie_villager", 4: "zombie_villager",
                              5: "zombie_villager", 6: "husk"}},
}


def bare(s):
    return s.split(":", 1)[1] if isinstance(s, str) and ":" in s else s


def plain(v):
    """A value of javaworldoracle's reader or le_compounds' (type, value)."""
    if isinstance(v, dict):
        return {k: plain(c) for k, c in v.items()}
    if isinstance(v, list):
        return [plain(c) for c in v]
    if isinstance(v, tuple) and len(v) == 2 and isinstance(v[0], int):
        return plain(v[1])
    return v


def java_records(folder):
    """Every NBT root of a Java world's region and player files."""
    for sub in ("region", "DIM-1/region", "DIM1/region", "entities", "DIM-1/entities", "DIM1/entities"):
        d = os.path.join(folder, sub)
        if not os.path.isdir(d):
            continue
        for name in sorted(os.listdir(d)):
            if not name.endswith(".mca"):
                continue
            data = open(os.path.join(d, name), "rb").read()
            for i in range(1024 if len(data) >= 8192 else 0):
                entry = struct.unpack(">I", data[i * 4:i * 4 + 4])[0]
                off = (entry >> 8) * 4096
                if entry == 0 or off + 5 > len(data):
                    continue
                length = struct.unpack(">I", data[off:off + 4])[0]
                body = data[off + 5:off + 4 + length]
                kind = data[off + 4]
                raw = zlib.decompress(body) if kind == 2 else gzip.decompress(body) if kind == 1 else body
                yield read_nbt(raw, False)
    files = [os.path.join(folder, "level.dat")]
    players = os.path.join(folder, "playerdata")
    if os.path.isdir(players):
        files += [os.path.join(players, n) for n in sorted(os.listdir(players)) if n.endswith(".dat")]
    for f in files:
        if os.path.isfile(f):
            data = open(f, "rb").read()
            yield read_nbt(gzip.decompress(data) if data[:2] == b"\x1f\x8b" else data, False)


def bedrock_records(path):
    data = open(path, "rb").read()
    pos = 0
    while pos + 4 <= len(data):
        n = struct.unpack("<I", data[pos:pos + 4])[0]
        value = data[pos + 4:pos + 4 + n]
        pos += 4 + n
        try:
            for c in le_compounds(value):
                yield plain(c)
        except ValueError:
            continue


def walk(v, java, items, entities, path=""):
    if isinstance(v, dict):
        if java:
            if isinstance(v.get("id"), str) and ("Count" in v or "count" in v):
                items.append((v, path))
            elif isinstance(v.get("id"), str) and "Pos" in v:
                entities.append(v)
        else:
            if isinstance(v.get("Name"), str) and v["Name"] and "Count" in v:
                items.append((v, path))
            elif isinstance(v.get("identifier"), str):
                entities.append(v)
        for k, c in v.items():
            walk(c, java, items, entities, path + "/" + k)
    elif isinstance(v, list):
        for c in v:
            walk(c, java, items, entities, path + "[]")


def enchantments(it):
    """The enchantments of an item as stored: (list, id, level) with the id
    a name or a number."""
    out = []
    comps = it.get("components")
    if isinstance(comps, dict):
        for key in ("minecraft:enchantments", "minecraft:stored_enchantments"):
            e = comps.get(key, {})
            e = e.get("levels", e) if isinstance(e, dict) else {}
            out += [(key, k, v) for k, v in e.items() if isinstance(v, int)]
        return out
    tag = it.get("tag") if isinstance(it.get("tag"), dict) else {}
    for key in ("Enchantments", "StoredEnchantments", "ench"):
        for e in tag.get(key, []) if isinstance(tag.get(key), list) else []:
            if isinstance(e, dict) and "id" in e:
                out.append((key, e["id"], e.get("lvl")))
    return out


# Java's enchantments renamed since the lists were made, by the newest name.
NEWEST_ENCHANT = {"sweeping": "sweeping_edge"}
# A record of Java 1.20.4 (DataVersion 3700) or older is upgraded by a later
# game as it loads, which gives a renamed enchantment its newest name: there
# the old name stands for the new one.
UPGRADED_BELOW = 3701


def main():
    layout, where, tgz, edition, name = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5]
    data_version = int(sys.argv[6]) if len(sys.argv) > 6 else None
    if not os.path.isfile(tgz):
        print("the open data package %s is absent: run scripts/setup.sh" % tgz)
        return 77
    pkg = vl.Package(tgz)
    version = name.split(" ")[0]
    mc = "bedrock" if edition == 1 else "pc"
    if edition == 2:
        version = "1.12"
    numbered = mc == "pc" and vl.vkey(version) < (1, 13)
    forms, folder, _ = vl.item_forms(pkg, mc, version)
    # Names only a later list has may be the version's: not counted.
    maybe, _ = vl.item_maybe(pkg, mc, version, folder)
    ef, _ = pkg.nearest(mc, "entities.json", version)
    mobs = set(e["name"] for e in pkg.load(mc, ef, "entities.json"))
    mobs |= vl.ERRATA.get((mc, ef, "entities.json"), set())
    if mc == "bedrock":
        mobs |= set(k for k, since in vl.BEDROCK_UNLISTED.items() if vl.vkey(version) >= since)
        mobs -= set(k for k, since in vl.BEDROCK_LATER.items() if vl.vkey(version) < since)
    # Java before 1.11: the ids of that time ("Pig") by the 1.11 name of the
    # same entity number, and (before 1.9, whose eggs carry no
    # "EntityTag") the mob of an egg's data value.
    old_names, old_numbers = {}, {}
    if mc == "pc" and vl.vkey(version) < (1, 11):
        eleven = {e["id"]: e["name"] for e in pkg.load("pc", "1.11", "entities.json") if e.get("type") == "mob"}
        for e in pkg.load(mc, ef, "entities.json"):
            if e.get("type") == "mob":
                old_numbers[e["id"]] = e["name"]
                if e["id"] in eleven:
                    old_names[e["name"]] = eleven[e["id"]]
    # Bedrock's entity numbers: of the oldest list that numbers every
    # entity apart (some lists give several the same number).
    numbers = {}
    for nf in pkg.folders("bedrock", "entities.json") if mc == "bedrock" else []:
        listed = [(e.get("internalId", 0), e["name"]) for e in pkg.load("bedrock", nf, "entities.json")]
        if all(n > 0 for n, _ in listed) and len(set(n for n, _ in listed)) == len(listed):
            numbers = dict(listed)
            break

    # Enchantments by name (Java from 1.13) or number (before), where the
    # package lists them for the version.
    # Bedrock numbers them as well, in "ench" (the oldest list serves the
    # versions before it).
    xf, _ = pkg.nearest(mc, "enchantments.json", version)
    listed = pkg.load(mc, xf, "enchantments.json")
    by_number = mc == "bedrock" or numbered
    enchants = dict((e["id"] if by_number else e["name"], e["name"]) for e in listed)
    if mc == "bedrock":
        lists = ("ench",)
    elif numbered:
        lists = ("ench", "StoredEnchantments")
    else:
        lists = ("Enchantments", "StoredEnchantments", "minecraft:enchantments", "minecraft:stored_enchantments")

    items, entities = [], []
    java = layout == "java"
    older = 0
    for root in (java_records(where) if java else bedrock_records(where)):
        dv = root.get("DataVersion", root.get("Data", {}).get("DataVersion")) if isinstance(root, dict) else None
        if java and data_version is not None and isinstance(dv, int) and dv < data_version:
            older += 1
            continue
        start = len(items)
        walk(root, java, items, entities)
        upgraded = java and isinstance(dv, int) and dv < UPGRADED_BELOW
        items[start:] = [(it, path, upgraded) for it, path in items[start:]]

    out = {"items": len(items), "entities": len(entities), "itemMissing": {}, "entityMissing": {}, "eggs": {},
           "ids": {}, "forms": {}, "entityIds": {}, "enchMissing": {}, "enchants": {},
           "enchantNames": sorted(set(NEWEST_ENCHANT.get(n, n) for n in enchants.values())), "where": {},
           "older": older}

    def count(d, k):
        d[k] = d.get(k, 0) + 1

    for it, path, upgraded in items:
        ident = bare(it["id"] if java else it["Name"])
        data = it.get("Damage", 0) if (numbered or not java) else 0
        if not isinstance(data, int):
            data = 0
        count(out["ids"], ident)
        value = "%s[%s]" % (ident, data if (numbered or not java) else "")
        missing = vl.item_missing(forms, value, numbered) and ident not in maybe
        mob = None
        if ident.endswith("_spawn_egg"):
            mob = ident[:-len("_spawn_egg")]
        elif ident == "spawn_egg":
            if java and numbered and vl.vkey(version) < (1, 9):
                mob = old_numbers.get(data)
                if mob is None:
                    missing = True
                mob = old_names.get(mob, mob)
            elif java:
                tag = it.get("tag", {}) if isinstance(it.get("tag"), dict) else {}
                entity = tag.get("EntityTag", {}) if isinstance(tag.get("EntityTag"), dict) else {}
                mob = bare(entity.get("id")) if isinstance(entity.get("id"), str) else None
                if mob is None or mob not in mobs:
                    missing = True
                if old_names:
                    for field, kinds in OLD_TYPED.get(mob, {}).items():
                        if entity.get(field) in kinds:
                            mob = kinds[entity.get(field)]
                            break
                mob = old_names.get(mob, mob)
            else:
                mob = numbers.get(data)
        # The egg of a mob the version does not have (a named egg: of a
        # mob that came later than the oldest list).
        if not java and mob is not None and (mob not in mobs if ident == "spawn_egg"
                                             else vl.vkey(version) < vl.BEDROCK_LATER.get(mob, ())):
            missing = True
        if mob is not None:
            count(out["eggs"], NEWEST.get(mob, mob))
        if missing:
            count(out["itemMissing"], value)
            out["where"].setdefault(value, path)
        count(out["forms"], value)
        for key, e, lvl in enchantments(it):
            name = enchants.get(e if by_number else bare(e)) if isinstance(e, (int, str)) else None
            if name is None and upgraded and isinstance(e, str) and bare(e) in NEWEST_ENCHANT:
                name = enchants.get(NEWEST_ENCHANT[bare(e)])
            if key in lists and name is not None:
                count(out["enchants"], "%s %s" % (NEWEST_ENCHANT.get(name, name), lvl))
                continue
            what = str(e) if key in lists else "%s %s" % (key, e)
            count(out["enchMissing"], what)
            out["where"].setdefault("enchantment " + what, path)
    for e in entities:
        ident = bare(e["id"] if java else e["identifier"])
        count(out["entityIds"], ident)
        if ident not in mobs:
            count(out["entityMissing"], ident)
    print(json.dumps(out, sort_keys=True))
    return 0


if __name__ == "__main__":
    sys.exit(main())

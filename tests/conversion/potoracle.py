#!/usr/bin/env python3
"""Independent check of flower pots in a Java Edition world converted to
Bedrock: every potted plant of the Java world's overworld (region files,
fully generated chunks) is a "FlowerPot" block entity at the same place
whose "PlantBlock" names a full block state of the target version's open
state list and carries that version's block-state version number.

A Java world of numbered blocks (before 1.13) keeps the plant in the pot's
block entity ("Item" by name or number, "Data"): the plant it means is the
open package's own (1.12 item numbers, the numbered-to-named block table),
and on Bedrock the output plant must be that plant as the package's
Java-to-Bedrock tables of the nearest versions around the target name it.

Usage: potoracle.py <java world> <block entity values> <minecraft-data .tgz> <bedrock version> <version number>
  <block entity values>: the Bedrock world's block-entity records, each as a
  4-byte little-endian length and the value (one or more little-endian NBT
  compounds).
       potoracle.py --java <java world before 1.13> <java world 1.18+> <minecraft-data .tgz>
  Every pot of the old world holds the same plant in the new one
  ("potted_<plant>"), an empty pot stays "flower_pot".
Prints "pots <java pots> <kept> <wrong>" and up to 12 lines "! <what>".
"""
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from neighbouroracle import World, chunk_nbt  # noqa: E402
from versionlists import Package  # noqa: E402

DATA = "package/minecraft-data/data/"


def le_compounds(data):
    """The little-endian NBT compounds of one value, one after another."""
    pos = [0]

    def take(n):
        if pos[0] + n > len(data):
            raise ValueError("truncated")
        out = data[pos[0]:pos[0] + n]
        pos[0] += n
        return out

    def num(fmt):
        return struct.unpack("<" + fmt, take(struct.calcsize("<" + fmt)))[0]

    def text():
        return take(num("H")).decode("utf-8", "replace")

    def payload(t):
        fixed = {1: "b", 2: "h", 3: "i", 4: "q", 5: "f", 6: "d"}
        if t in fixed:
            return (t, num(fixed[t]))
        if t in (7, 11, 12):
            n = num("i")
            return (t, take(n * {7: 1, 11: 4, 12: 8}[t]))
        if t == 8:
            return (t, text())
        if t == 9:
            et, n = num("b"), num("i")
            return (t, [payload(et) for _ in range(n)])
        if t == 10:
            out = {}
            while True:
                ct = num("b")
                if ct == 0:
                    return (t, out)
                name = text()
                out[name] = payload(ct)
        raise ValueError("tag type %d" % t)

    out = []
    while pos[0] < len(data):
        t = num("b")
        text()
        out.append(payload(t)[1])
    return out


def version_key(name):
    return tuple(int(p) for p in name.split("."))


def numbered_pots(world, pkg):
    """(x, y, z) -> ("potted_<plant>" or "flower_pot", the plant's state) for
    every pot of a world of numbered blocks, the plant named as the package's
    numbered-to-named table names it."""
    ids = dict((i["name"], i["id"]) for i in json.load(pkg.extractfile(DATA + "pc/1.12/items.json")))
    named = json.load(pkg.extractfile(DATA + "pc/common/legacy.json"))["blocks"]
    pots = {}
    folder = os.path.join(world, "region")
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".mca"):
            continue
        data = open(os.path.join(folder, name), "rb").read()
        for i in range(1024 if len(data) >= 8192 else 0):
            root = chunk_nbt(data, i)
            if root is None:
                continue
            for be in root.get("Level", {}).get("TileEntities", []):
                if be.get("id", "").replace("minecraft:", "") not in ("flower_pot", "FlowerPot"):
                    continue
                item = be.get("Item", 0)
                number = item if isinstance(item, int) else ids.get(item.replace("minecraft:", ""), 0)
                plant = named.get("%d:%d" % (number, be.get("Data", 0))) if number else None
                at = (be["x"], be["y"], be["z"])
                if plant:
                    plant = plant.replace("minecraft:", "")
                    pots[at] = ("potted_" + plant.split("[")[0], plant if "[" in plant else plant + "[]")
                else:
                    pots[at] = ("flower_pot", None)
    return pots


def java_targets(pkg, version):
    """The package's Java-to-Bedrock block tables of the versions nearest
    below and above `version` (a plant renamed between them may carry either
    name), each as Java state ("name[k=v]") -> set of Bedrock (name, states)."""
    have = sorted((n[len(DATA) + 8:-len("/blocksJ2B.json")] for n in pkg.getnames()
                   if n.startswith(DATA + "bedrock/") and n.endswith("/blocksJ2B.json")), key=version_key)
    below = [v for v in have if version_key(v) <= version_key(version)]
    above = [v for v in have if version_key(v) >= version_key(version)]
    out = {}
    for v in set(below[-1:] + above[:1]):
        for java, bedrock in json.load(pkg.extractfile(DATA + "bedrock/%s/blocksJ2B.json" % v)).items():
            name, _, states = bedrock.partition("[")
            pairs = []
            for p in states.rstrip("]").split(","):
                if "=" in p:
                    k, val = p.split("=", 1)
                    pairs.append((k, {"false": "0", "true": "1"}.get(val, val)))
            out.setdefault(java.replace("minecraft:", ""), set()).add(
                (name.replace("minecraft:", ""), tuple(sorted(pairs))))
    return out


def block_name(w, x, y, z):
    """The block name at a position of a Java world written as 1.18+ or as
    1.16/1.17 ("Level" with "Sections", whose states do not span two longs),
    which the game upgrades; None where no chunk is stored."""
    data = w.region(x >> 9, z >> 9)
    root = chunk_nbt(data, ((x >> 4) & 31) + 32 * ((z >> 4) & 31)) if len(data) >= 8192 else None
    if root is None:
        return None
    if "Level" not in root:
        b = w.block(x, y, z)
        return b[0] if b else None
    for sec in root["Level"].get("Sections", []):
        if sec.get("Y") != y >> 4 or not sec.get("Palette"):
            continue
        palette = sec["Palette"]
        if len(palette) == 1:
            return palette[0]["Name"].replace("minecraft:", "")
        bits = max(4, (len(palette) - 1).bit_length())
        per = 64 // bits
        i = (y & 15) * 256 + (z & 15) * 16 + (x & 15)
        v = sec["BlockStates"][i // per] & 0xFFFFFFFFFFFFFFFF
        return palette[(v >> (bits * (i % per))) & ((1 << bits) - 1)]["Name"].replace("minecraft:", "")
    return "air"


def java_main(old, new, tgz):
    pots = numbered_pots(old, Package(tgz))
    w = World(new)
    kept = wrong = 0
    notes = []
    for at, (want, _) in sorted(pots.items()):
        got = block_name(w, *at)
        if got == want:
            kept += 1
        else:
            wrong += 1
            notes.append("%s at %s: %s" % (want, at, got or "no chunk"))
    print("pots %d %d %d" % (len(pots), kept, wrong))
    for n in notes[:12]:
        print("! " + n)


def main():
    if sys.argv[1] == "--java":
        java_main(*sys.argv[2:5])
        return
    world, values, tgz, version, number = sys.argv[1:6]
    number = int(number)
    pkg = Package(tgz)
    listed = set()
    for s in json.load(pkg.extractfile(DATA + "bedrock/%s/blockStates.json" % version)):
        listed.add((s["name"], tuple(sorted((k, v["type"], v["value"]) for k, v in s["states"].items()))))

    w = World(world)
    pots = {}
    targets = None
    for cx, cz in w.stored():
        c = w.chunk(cx, cz)
        if c is None:
            continue
        for sy, (palette, idx) in c["sections"].items():
            for i in range(4096):
                p = idx[i] if idx is not None else 0
                name = palette[p][0] if p < len(palette) else ""
                if name.startswith("potted_"):
                    x, z, y = cx * 16 + i % 16, cz * 16 + (i // 16) % 16, sy * 16 + i // 256
                    pots[(x, y, z)] = name
    if not pots:
        # A world of numbered blocks: its pots by their block entities.
        plants = dict((at, p) for at, p in numbered_pots(world, pkg).items() if p[1])
        pots = dict((at, p[0]) for at, p in plants.items())
        targets = java_targets(pkg, version)

    types = {1: "byte", 3: "int", 8: "string"}
    found = {}
    data = open(values, "rb").read()
    pos = 0
    while pos + 4 <= len(data):
        n = struct.unpack("<I", data[pos:pos + 4])[0]
        for be in le_compounds(data[pos + 4:pos + 4 + n]):
            if be.get("id", (8, ""))[1] == "FlowerPot":
                found[(be["x"][1], be["y"][1], be["z"][1])] = be
        pos += 4 + n

    kept = wrong = 0
    notes = []
    for at, name in sorted(pots.items()):
        be = found.get(at)
        plant = be.get("PlantBlock", (10, None))[1] if be else None
        if plant is None:
            wrong += 1
            notes.append("%s at %s: no plant" % (name, at))
            continue
        block = plant.get("name", (8, ""))[1].replace("minecraft:", "")
        states = plant.get("states", (10, None))[1]
        key = (block, tuple(sorted((k, types.get(t, "?"), v) for k, (t, v) in (states or {}).items())))
        problems = []
        if states is None or key not in listed:
            problems.append("%s %s is no state of %s" % (block, key[1], version))
        if targets is not None:
            plain = tuple(sorted((k, str(v)) for k, (t, v) in (states or {}).items()))
            want = targets.get(plants[at][1], set())
            if (block, plain) not in want:
                problems.append("%s %s is not the plant (%s)" % (block, plain, sorted(want)))
        if plant.get("version", (3, None))[1] != number:
            problems.append("version %s" % plant.get("version", (3, None))[1])
        if problems:
            wrong += 1
            notes.append("%s at %s: %s" % (name, at, "; ".join(problems)))
        else:
            kept += 1
    print("pots %d %d %d" % (len(pots), kept, wrong))
    for n in notes[:12]:
        print("! " + n)


if __name__ == "__main__":
    main()

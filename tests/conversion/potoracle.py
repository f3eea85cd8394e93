#!/usr/bin/env python3
"""Independent check of flower pots in a Java Edition world converted to
Bedrock: every potted plant of the Java world's overworld (region files,
fully generated chunks) is a "FlowerPot" block entity at the same place
whose "PlantBlock" names a full block state of the target version's open
state list and carries that version's block-state version number.

Usage: potoracle.py <java world> <block entity values> <minecraft-data .tgz> <bedrock version> <version number>
  <block entity values>: the Bedrock world's block-entity records, each as a
  4-byte little-endian length and the value (one or more little-endian NBT
  compounds).
Prints "pots <java pots> <kept> <wrong>" and up to 12 lines "! <what>".
"""
import json
import os
import struct
import sys
import tarfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from neighbouroracle import World  # noqa: E402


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


def main():
    world, values, tgz, version, number = sys.argv[1:6]
    number = int(number)
    member = "package/minecraft-data/data/bedrock/%s/blockStates.json" % version
    listed = set()
    for s in json.load(tarfile.open(tgz, "r:gz").extractfile(member)):
        listed.add((s["name"], tuple(sorted((k, v["type"], v["value"]) for k, v in s["states"].items()))))

    w = World(world)
    pots = {}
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

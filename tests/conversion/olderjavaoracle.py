#!/usr/bin/env python3
"""Reads Java Edition worlds written for an older version (the region
files alone) against that version's own lists in the pinned open data
package.

Usage:
  olderjavaoracle.py states <world> <minecraft-data .tgz> <version>
      Every block state of every palette (1.13 and later layouts) must name
      a block of the version's list with exactly the properties that list
      gives it, each with a value it lists. Prints "states <palette
      entries> <wrong>", then up to 12 lines "! <what>".
  olderjavaoracle.py kept <input world> <output world> <minecraft-data .tgz> <shift>
      Both worlds of any layout, numbered (before 1.13) or named; the
      output's blocks lie `shift` higher than the input's. Prints
        numbered <id:data pairs written> <pairs Java 1.12.2 does not read>
          (numbered outputs only)
        trapdoors <trapdoors of the input> <closed, turned or moved>
        noteblocks <note blocks of the input> <without their pitch>
      then up to 12 lines "! <what>". A trapdoor keeps whether it is open,
      its facing and its half (numbered: data bits 0-1 facing north, south,
      west, east; 4 open; 8 top); a note block keeps its pitch, which a
      numbered world keeps only in its block entity ("noteblock").
"""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "chunk"))
sys.path.insert(0, HERE)
from chunkoracle import chunk_nbt  # noqa: E402
from versionlists import Package, java_states, numbered_pairs  # noqa: E402

TRAPDOOR_IDS = (96, 167)
NOTE_BLOCK = 25
FACINGS = ("north", "south", "west", "east")


def bare(name):
    return name[10:] if name.startswith("minecraft:") else name


def chunks(world):
    """(cx, cz, root) of every chunk of the overworld's region files."""
    folder = os.path.join(world, "region")
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        parts = name.split(".")
        if len(parts) != 4 or parts[0] != "r" or parts[3] != "mca":
            continue
        data = open(os.path.join(folder, name), "rb").read()
        if len(data) < 8192:
            continue
        for i in range(1024):
            if struct.unpack(">I", data[4 * i:4 * i + 4])[0] == 0:
                continue
            root = chunk_nbt(data, i)
            if root is not None:
                yield int(parts[1]) * 32 + i % 32, int(parts[2]) * 32 + i // 32, root


def level(root):
    return root.get("Level", root)


def full(root):
    return level(root).get("Status", "full").replace("minecraft:", "") in ("full", "postprocessed")


def palette_sections(root):
    """(section y, palette of (name, {props}), indices or None)."""
    lv = level(root)
    for s in lv.get("sections", lv.get("Sections", [])) or []:
        if "block_states" in s:
            palette, longs = s["block_states"].get("palette", []), s["block_states"].get("data", [])
            spanning = False
        elif "Palette" in s:
            palette, longs = s["Palette"], s.get("BlockStates", [])
            spanning = root.get("DataVersion", 0) < 2529  # before 1.16 entries run across longs
        else:
            continue
        pal = [(bare(p["Name"]), dict(p.get("Properties", {}))) for p in palette]
        if len(pal) <= 1:
            yield s["Y"], pal, None
            continue
        bits = max(4, (len(pal) - 1).bit_length())
        idx = []
        if spanning:
            whole = 0
            for k, v in enumerate(longs):
                whole |= (v & 0xFFFFFFFFFFFFFFFF) << (64 * k)
            idx = [(whole >> (bits * i)) & ((1 << bits) - 1) for i in range(4096)]
        else:
            per = 64 // bits
            for v in longs:
                v &= 0xFFFFFFFFFFFFFFFF
                idx.extend((v >> (k * bits)) & ((1 << bits) - 1) for k in range(per))
        yield s["Y"], pal, idx[:4096]


def numbered_sections(root):
    """(section y, ids, data values) of a numbered chunk."""
    for s in level(root).get("Sections", []):
        blocks = s.get("Blocks")
        if blocks is None or len(blocks) != 4096:
            continue
        add = s.get("Add")
        data = s.get("Data") or bytes(2048)
        ids = [b & 0xFF for b in blocks]
        if add:
            ids = [ids[i] | ((((add[i >> 1] & 0xFF) >> ((i & 1) * 4)) & 15) << 8) for i in range(4096)]
        values = [((data[i >> 1] & 0xFF) >> ((i & 1) * 4)) & 15 for i in range(4096)]
        yield s["Y"], ids, values


def states(world, tgz, version):
    pkg = Package(tgz)
    folder, _ = pkg.nearest("pc", "blocks.json", version)
    listed = java_states(pkg.load("pc", folder, "blocks.json"))
    checked = wrong = 0
    examples = []
    seen = set()
    for cx, cz, root in chunks(world):
        for _, palette, _ in palette_sections(root):
            for name, props in palette:
                checked += 1
                want = listed.get(name)
                bad = want is None or set(props) != set(want) or any(v not in want[k] for k, v in props.items())
                if bad:
                    wrong += 1
                    key = (name, tuple(sorted(props)))
                    if key not in seen and len(examples) < 12:
                        seen.add(key)
                        examples.append("%s%s in chunk %d %d: the %s list gives %s" % (
                            name, props, cx, cz, folder, None if want is None else sorted(want)))
    print("states %d %d" % (checked, wrong))
    for e in examples:
        print("!", e)


def kinds(root, cx, cz, entities):
    """Trapdoors ((x, y, z) -> (id, facing, open, top)) and note blocks
    ((x, y, z) -> pitch, None where none is kept) of one chunk of either
    layout; numbered note blocks take their pitch from `entities`."""
    trapdoors, notes = {}, {}
    at = lambda i, sy: (cx * 16 + (i & 15), sy * 16 + (i >> 8), cz * 16 + ((i >> 4) & 15))  # noqa: E731
    for sy, ids, values in numbered_sections(root):
        for i in range(4096):
            if ids[i] in TRAPDOOR_IDS:
                v = values[i]
                trapdoors[at(i, sy)] = (ids[i], FACINGS[v & 3], bool(v & 4), bool(v & 8))
            elif ids[i] == NOTE_BLOCK:
                be = entities.get(at(i, sy), {})
                notes[at(i, sy)] = be.get("note") if bare(be.get("id", "")) in ("noteblock", "Music") else None
    for sy, palette, idx in palette_sections(root):
        for k, (name, props) in enumerate(palette):
            is_trapdoor = name.endswith("_trapdoor")
            if not is_trapdoor and name != "note_block":
                continue
            for i in range(4096):
                if (idx[i] if idx else 0) != k:
                    continue
                if is_trapdoor:
                    # Every wooden trapdoor was oak before 1.13.
                    trapdoors[at(i, sy)] = (167 if name == "iron_trapdoor" else 96, props.get("facing"),
                                            props.get("open") == "true", props.get("half") == "top")
                else:
                    notes[at(i, sy)] = int(props["note"]) if "note" in props else None
    return trapdoors, notes


def kept(in_world, out_world, tgz, shift):
    pairs = numbered_pairs(Package(tgz))
    written = unread = 0
    examples = []
    found = [{}, {}], [{}, {}]  # input, output: trapdoors, note blocks
    for side, world in enumerate((in_world, out_world)):
        for cx, cz, root in chunks(world):
            if side == 0 and not full(root):
                continue
            lv = level(root)
            entities = {(be.get("x"), be.get("y"), be.get("z")): be
                        for be in lv.get("TileEntities", lv.get("block_entities", [])) or []}
            trapdoors, notes = kinds(root, cx, cz, entities)
            found[side][0].update(trapdoors)
            found[side][1].update(notes)
            if side == 0:
                continue
            for _, ids, values in numbered_sections(root):
                for i in range(4096):
                    if ids[i] == 0:
                        continue
                    written += 1
                    if str(values[i]) not in pairs.get(str(ids[i]), ()):
                        unread += 1
                        if len(examples) < 4:
                            examples.append("%d:%d is no block of Java 1.12.2" % (ids[i], values[i]))

    def compare(index, what):
        count = wrong = 0
        for (x, y, z), want in sorted(found[0][index].items()):
            if not 0 <= y + shift < 256:
                continue  # cut: no older world holds it
            got = found[1][index].get((x, y + shift, z))
            count += 1
            if got != want or got is None:
                wrong += 1
                if len(examples) < 12:
                    examples.append("%s at %d %d %d: %s became %s" % (what, x, y, z, want, got))
        return count, wrong

    t = compare(0, "trapdoor")
    n = compare(1, "note block")
    if written:
        print("numbered %d %d" % (written, unread))
    print("trapdoors %d %d" % t)
    print("noteblocks %d %d" % n)
    for e in examples:
        print("!", e)


def main():
    if sys.argv[1] == "states":
        states(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1] == "kept":
        kept(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
    else:
        sys.exit("unknown mode %s" % sys.argv[1])


if __name__ == "__main__":
    main()

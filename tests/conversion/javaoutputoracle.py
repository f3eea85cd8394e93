#!/usr/bin/env python3
"""Reads a Java Edition world written for one version (its region files,
entities folder and level.dat alone) as the game of that version finds it,
against that version's own lists in the pinned open data package.

Usage:
  javaoutputoracle.py <world> <minecraft-data .tgz> <version> [<input world> <shift>]
      <version>: the version written for, as the converter names it
      ("1.12.2", "1.20.5 (Latest)"); <input world>: the Java world (1.13
      layout or later) it was made from, whose blocks lie `shift` lower.

Prints one line per check, "<check> <count> <wrong>":
  blocks        block states of the palettes (or numbered id:data pairs)
                the version's list does not have
  chunks        chunk records not in the version's layout (the "Level"
                wrapper before 1.18 and none from then; palettes from 1.13;
                sections within the version's height; a DataVersion newer
                than the version's, or any before 1.9)
  blockentities block entities on a block of another kind, or with an id
                of another era (before 1.11 "Chest", from it "minecraft:chest")
  signs         signs whose text is not in the version's fields ("Text1".."Text4"
                of JSON text before 1.20, "front_text" and "back_text" from it)
  chests        chest halves without their other half (1.13 on: "type" left
                or right needs the partner of the same facing and the other
                type beside it; before: a chest beside two chests)
  hanging       item frames and paintings: the id of the version's era and
                a block to hang on behind them (not air or a liquid)
  entities      entities where the version does not read them (from 1.17
                in the entities folder, before it in the chunk)
  dry           (with an input world) blocks the input kept dry that are
                water or waterlogged in the output
Then "level <DataVersion or -> <Version.Name or -> <version> <GameType>
<spawn y> <player: yes or no> <wrong>" and up to 20 lines "! <what>".
"""
import gzip
import json
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "chunk"))
sys.path.insert(0, HERE)
from chunkoracle import chunk_nbt, read_root  # noqa: E402
from olderjavaoracle import (OLD_KIND_IDS, Blocks, bare, dry_blocks, level, numbered_sections,  # noqa: E402
                             palette_sections, region_chunks, stands_on)
from versionlists import Package, java_states, numbered_pairs  # noqa: E402

# The converter's Java versions: DataVersion (0: none) and the name the game
# writes in level.dat.
VERSIONS = {"1.8.8": 0, "1.9.4": 184, "1.12.2": 1343, "1.13.2": 1631, "1.14.4": 1976, "1.15.2": 2230,
            "1.16.5": 2586, "1.17.1": 2730, "1.18.2": 2975, "1.19.2": 3120, "1.20.5": 3837}
LIQUIDS = {"air", "cave_air", "void_air", "water", "flowing_water", "lava", "flowing_lava"}
# The way a hanging entity faces, from the block it hangs on into the block
# it stands in (TileX..TileZ): "Facing" of a frame from 1.13 (down, up,
# north, south, west, east), and of every hanging entity before (south,
# west, north, east).
STEP3 = {0: (0, -1, 0), 1: (0, 1, 0), 2: (0, 0, -1), 3: (0, 0, 1), 4: (-1, 0, 0), 5: (1, 0, 0)}
STEP2 = {0: (0, 0, 1), 1: (-1, 0, 0), 2: (0, 0, -1), 3: (1, 0, 0)}
CLOCKWISE = {"north": (1, 0), "east": (0, 1), "south": (-1, 0), "west": (0, -1)}


class Report:
    def __init__(self):
        self.counts = {}
        self.examples = []

    def add(self, check, wrong, what=None):
        c = self.counts.setdefault(check, [0, 0])
        c[0] += 1
        if wrong:
            c[1] += 1
            if what and len(self.examples) < 20:
                self.examples.append("%s: %s" % (check, what))

    def line(self, check):
        c = self.counts.get(check, [0, 0])
        return "%s %d %d" % (check, c[0], c[1])


class World:
    def __init__(self, world, names):
        self.blocks = {}
        self.roots = {}
        for cx, cz, root in region_chunks(os.path.join(world, "region")):
            self.roots[(cx, cz)] = root
            self.blocks[(cx, cz)] = Blocks(root, names)

    def at(self, x, y, z):
        b = self.blocks.get((x >> 4, z >> 4))
        return None if b is None else b.at(x, y, z)


def json_text(value):
    if not isinstance(value, str):
        return False
    try:
        json.loads(value)
        return True
    except ValueError:
        return False


def check_sign(be, data_version, rep, where):
    if data_version >= 3463:
        ok = all(isinstance(be.get(side), dict) and isinstance(be[side].get("messages"), list)
                 and len(be[side]["messages"]) == 4 and all(json_text(m) for m in be[side]["messages"])
                 for side in ("front_text", "back_text"))
    else:
        ok = all(json_text(be.get("Text%d" % k)) for k in range(1, 5)) and "front_text" not in be
    rep.add("signs", not ok, "%s %s" % (where, sorted(be)))


def main():
    world, tgz, version = sys.argv[1], sys.argv[2], sys.argv[3].split(" ")[0]
    source = sys.argv[4] if len(sys.argv) > 5 else None
    shift = int(sys.argv[5]) if len(sys.argv) > 5 else 0
    dv = VERSIONS[version]
    numbered = dv < 1451
    pkg = Package(tgz)
    folder, _ = pkg.nearest("pc", "blocks.json", version)
    blocks = pkg.load("pc", folder, "blocks.json")
    names = {b["id"]: b["name"] for b in blocks}
    listed = java_states(blocks)
    pairs = numbered_pairs(pkg) if version == "1.12.2" else None
    rep = Report()
    w = World(world, names)
    lowest, highest = (-4, 19) if dv >= 2844 else (0, 15)

    for (cx, cz), root in sorted(w.roots.items()):
        lv = level(root)
        where = "chunk %d %d" % (cx, cz)
        bad = []
        if (dv >= 2844) == ("Level" in root):
            bad.append("Level wrapper")
        cdv = root.get("DataVersion")
        if dv == 0 and cdv is not None:
            bad.append("DataVersion %s" % cdv)
        elif dv and (cdv is None or cdv > dv):
            bad.append("DataVersion %s" % cdv)
        for s in lv.get("sections", lv.get("Sections", [])) or []:
            y = s.get("Y", 0)
            has_blocks = "Blocks" in s or "Palette" in s or "block_states" in s
            if has_blocks and not lowest <= y <= highest:
                bad.append("section %d" % y)
            if has_blocks and (("Blocks" in s) != numbered):
                bad.append("section layout")
        rep.add("chunks", bool(bad), "%s: %s" % (where, ", ".join(sorted(set(bad)))))
        # Blocks.
        if numbered:
            seen = set()
            for _, ids, values in numbered_sections(root):
                for i in range(4096):
                    if ids[i]:
                        seen.add((ids[i], values[i]))
            for bid, val in sorted(seen):
                wrong = bid not in names or (pairs is not None and str(val) not in pairs.get(str(bid), ()))
                rep.add("blocks", wrong, "%d:%d in %s" % (bid, val, where))
        else:
            for _, palette, _ in palette_sections(root):
                for name, props in palette:
                    want = listed.get(name)
                    wrong = want is None or set(props) != set(want) or any(v not in want[k] for k, v in props.items())
                    rep.add("blocks", wrong, "%s%s in %s" % (name, props, where))
        # Block entities.
        for be in lv.get("TileEntities", lv.get("block_entities", [])) or []:
            raw = str(be.get("id", ""))
            kind = OLD_KIND_IDS.get(bare(raw), bare(raw))
            x, y, z = be.get("x", 0), be.get("y", 0), be.get("z", 0)
            block = w.at(x, y, z)
            era = (raw in OLD_KIND_IDS) if dv < 819 else raw.startswith("minecraft:")
            rep.add("blockentities", not stands_on(kind, block) or not era,
                    "%s at %d %d %d on %s" % (raw, x, y, z, block))
            if kind in ("sign", "hanging_sign"):
                check_sign(be, dv, rep, "%s at %d %d %d" % (raw, x, y, z))
        # Entities in the chunk.
        for e in lv.get("Entities", []) or []:
            rep.add("entities", dv >= 2681, "%s in %s" % (e.get("id"), where))
        # Chests.
        for sy, palette, idx in palette_sections(root):
            for k, (name, props) in enumerate(palette):
                if name not in ("chest", "trapped_chest") or props.get("type", "single") == "single":
                    continue
                for i in range(4096):
                    if (idx[i] if idx else 0) != k:
                        continue
                    x, y, z = cx * 16 + (i & 15), sy * 16 + (i >> 8), cz * 16 + ((i >> 4) & 15)
                    dx, dz = CLOCKWISE.get(props.get("facing"), (0, 0))
                    if props["type"] == "right":
                        dx, dz = -dx, -dz
                    other = w.blocks.get(((x + dx) >> 4, (z + dz) >> 4))
                    found = None
                    if other is not None:
                        for osy, opal, oidx in palette_sections(w.roots[((x + dx) >> 4, (z + dz) >> 4)]):
                            if osy == y >> 4:
                                oi = ((y & 15) << 8) | (((z + dz) & 15) << 4) | ((x + dx) & 15)
                                found = opal[oidx[oi] if oidx else 0]
                    want_type = "right" if props["type"] == "left" else "left"
                    ok = found is not None and found[0] == name and found[1].get("facing") == props.get("facing") \
                        and found[1].get("type") == want_type
                    rep.add("chests", not ok, "%s %s at %d %d %d, beside it %s" % (name, props, x, y, z, found))
        if numbered:
            for sy, ids, _ in numbered_sections(root):
                for i in range(4096):
                    if ids[i] not in (54, 146):
                        continue
                    x, y, z = cx * 16 + (i & 15), sy * 16 + (i >> 8), cz * 16 + ((i >> 4) & 15)
                    near = [w.at(x + dx, y, z + dz) for dx, dz in ((1, 0), (-1, 0), (0, 1), (0, -1))]
                    same = sum(1 for n in near if n == names.get(ids[i]))
                    rep.add("chests", same > 1, "%s at %d %d %d between %d" % (names.get(ids[i]), x, y, z, same))

    # Entities of the entities folder, and hanging entities wherever they are.
    ents = []
    for cx, cz, root in region_chunks(os.path.join(world, "entities")):
        for e in root.get("Entities", []) or []:
            rep.add("entities", dv < 2681, "%s in entities folder %d %d" % (e.get("id"), cx, cz))
            ents.append(e)
    for root in w.roots.values():
        ents.extend(level(root).get("Entities", []) or [])
    for e in ents:
        raw = str(e.get("id", ""))
        kind = bare(raw)
        if kind not in ("item_frame", "glow_item_frame", "painting", "ItemFrame", "Painting"):
            continue
        era = (raw in ("ItemFrame", "Painting")) if dv < 819 else raw.startswith("minecraft:")
        tx, ty, tz = e.get("TileX"), e.get("TileY"), e.get("TileZ")
        facing = e.get("Facing", e.get("facing"))
        if facing is None and "Direction" in e:
            facing = e["Direction"]
        frame = kind in ("item_frame", "glow_item_frame", "ItemFrame")
        step = (STEP3 if frame and dv >= 1451 else STEP2).get(facing) if facing is not None else None
        behind = None
        if tx is not None and step is not None:
            behind = w.at(tx - step[0], ty - step[1], tz - step[2])
        ok = era and behind is not None and behind not in LIQUIDS
        rep.add("hanging", not ok, "%s at %s %s %s facing %s, behind %s" % (raw, tx, ty, tz, facing, behind))

    # Dry blocks of the input.
    if source:
        for cx, cz, root in region_chunks(os.path.join(source, "region")):
            for (x, y, z), name in dry_blocks(root, cx, cz).items():
                if not 0 <= y + shift < 256 and dv < 2844:
                    continue
                b = w.blocks.get((x >> 4, z >> 4))
                if b is None:
                    continue
                y2 = y + shift
                got = b.at(x, y2, z)
                wet = got in ("water", "flowing_water")
                if not numbered and not wet:
                    sec = b.named_section(y2 >> 4)
                    if sec:
                        pal, idx = sec
                        i = ((y2 & 15) << 8) | ((z & 15) << 4) | (x & 15)
                        wet = pal[idx[i] if idx else 0][1].get("waterlogged") == "true"
                rep.add("dry", wet, "dry %s at %d %d %d became %s" % (name, x, y, z, got))

    for check in ("blocks", "chunks", "blockentities", "signs", "chests", "hanging", "entities") + (
            ("dry",) if source else ()):
        print(rep.line(check))

    data = read_root(gzip.open(os.path.join(world, "level.dat")).read()).get("Data", {})
    wrong = []
    ldv = data.get("DataVersion")
    name = data.get("Version", {}).get("Name") if isinstance(data.get("Version"), dict) else None
    if dv == 0:
        if ldv is not None or name is not None:
            wrong.append("DataVersion or Version written for 1.8.8")
    else:
        if ldv != dv:
            wrong.append("DataVersion %s" % ldv)
        if name != version or data.get("Version", {}).get("Id") != dv:
            wrong.append("Version %s" % data.get("Version"))
    if data.get("version") != 19133:
        wrong.append("version %s" % data.get("version"))
    for field in ("SpawnX", "SpawnY", "SpawnZ", "GameType", "LevelName", "LastPlayed", "RandomSeed" if dv < 2566 else "WorldGenSettings"):
        if field not in data:
            wrong.append("no %s" % field)
    player = data.get("Player")
    if isinstance(player, dict):
        pos = player.get("Pos")
        if not isinstance(pos, list) or len(pos) != 3:
            wrong.append("player without Pos")
        if "playerGameType" not in player:
            wrong.append("player without playerGameType")
    spawn_y = data.get("SpawnY", "-")
    if isinstance(spawn_y, int) and not (-64 if dv >= 2844 else 0) <= spawn_y < (320 if dv >= 2844 else 256):
        wrong.append("SpawnY %d outside" % spawn_y)
    print("level %s %s %s %s %s %s %d" % (ldv if ldv is not None else "-", name or "-", data.get("version", "-"),
                                         data.get("GameType", "-"), spawn_y, "yes" if isinstance(player, dict) else "no",
                                         len(wrong)))
    for e in rep.examples:
        print("!", e)
    for e in wrong:
        print("! level:", e)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Reads Java Edition worlds written for an older version (the region
files alone) against that version's own lists in the pinned open data
package.

Usage:
  olderjavaoracle.py states <world> <minecraft-data .tgz> <version>
      Every block state of every palette (1.13 and later layouts) must name
      a block of the version's list with exactly the properties that list
      gives it, each with a value it lists, and no vine may be without a
      face (the game removes such a vine the first time it looks at it).
      Prints "states <palette entries> <wrong>", then up to 12 lines
      "! <what>".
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
  olderjavaoracle.py own <input world> <output world> <minecraft-data .tgz> <shift> <version>
      What the game of `version` (named by the package's list of it) finds
      in the output. Prints
        dry <blocks of the input with waterlogged=false> <written as water>
        blockentities <block entities of the output> <on a block of another kind>
        level <DataVersion or -> <Version.Name or ->
      then up to 12 lines "! <what>". Numbered blocks are named by the
      version's own block list; a block entity's kind is its id (the names
      before 1.11 read as the later ones), each kind standing on the blocks
      listed in KIND_BLOCKS.
  olderjavaoracle.py water <input world> <output world> <minecraft-data .tgz> <shift> <version>
      The blocks of the input (Java with palettes, or Bedrock: its LevelDB
      records, water in a sub-chunk's second layer) that stand only in
      water or hold it without a block of their own in a numbered world
      (corals and their fans, sea pickles, kelp, seagrass), wet or dry as
      the input has them, against the numbered output read by the
      version's list. Prints
        wet <wet such blocks> <not written as water>
        dry <dry such blocks> <written as water>
      then up to 12 lines "! <what>". A wet block is water in the output
      (the numbered game keeps no water in another block); a dry one never
      is.
  olderjavaoracle.py dead <input world> <output Bedrock world> <shift>
      The dead coral plants of a Java input with palettes against a
      Bedrock output of numbered blocks (1.12 and before, whose coral plant
      has no dead form): none may be written as the living plant
      ("coral"), and none the input had dry as water. Prints
        dead <dead coral plants of the input> <written living or wet>
      then up to 12 lines "! <what>".
"""
import gzip
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "chunk"))
sys.path.insert(0, HERE)
from chunkoracle import chunk_nbt, read_root  # noqa: E402
from versionlists import Package, java_states, numbered_pairs  # noqa: E402

TRAPDOOR_IDS = (96, 167)
NOTE_BLOCK = 25
FACINGS = ("north", "south", "west", "east")


def bare(name):
    return name[10:] if name.startswith("minecraft:") else name


def chunks(world):
    """(cx, cz, root) of every chunk of the overworld's region files."""
    return region_chunks(os.path.join(world, "region"))


def region_chunks(folder):
    """(cx, cz, root) of every chunk of one folder of region files."""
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
    for y, s, spanning in named_sections(root):
        yield (y,) + palette_section(s, spanning)


def named_sections(root):
    """(section y, section, whether its indices run across longs) of the
    sections of a chunk with palettes."""
    lv = level(root)
    for s in lv.get("sections", lv.get("Sections", [])) or []:
        if "block_states" in s:
            yield s["Y"], s, False
        elif "Palette" in s:
            yield s["Y"], s, root.get("DataVersion", 0) < 2529  # before 1.16 entries run across longs


def palette_section(s, spanning):
    """(palette of (name, {props}), indices or None) of one section."""
    if "block_states" in s:
        palette, longs = s["block_states"].get("palette", []), s["block_states"].get("data", [])
    else:
        palette, longs = s["Palette"], s.get("BlockStates", [])
    pal = [(bare(p["Name"]), dict(p.get("Properties", {}))) for p in palette]
    if len(pal) <= 1:
        return pal, None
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
    return pal, idx[:4096]


def numbered_sections(root):
    """(section y, ids, data values) of a numbered chunk."""
    for s in level(root).get("Sections", []):
        blocks = s.get("Blocks")
        if blocks is None or len(blocks) != 4096:
            continue
        yield (s["Y"],) + numbered_section(s)


def numbered_section(s):
    """(ids, data values) of one section of a numbered chunk."""
    blocks = s["Blocks"]
    add = s.get("Add")
    data = s.get("Data") or bytes(2048)
    ids = list(blocks) if isinstance(blocks, bytes) else [b & 0xFF for b in blocks]
    if add:
        ids = [i | (n << 8) for i, n in zip(ids, nibbles(add))]
    return ids, nibbles(data)


LOW_NIBBLE = bytes(b & 15 for b in range(256))
HIGH_NIBBLE = bytes(b >> 4 for b in range(256))


def nibbles(array):
    """The 4096 nibbles of a section's nibble array, each byte's low one
    first."""
    if isinstance(array, bytes) and len(array) >= 2048:
        out = bytearray(4096)
        out[0::2] = array[:2048].translate(LOW_NIBBLE)
        out[1::2] = array[:2048].translate(HIGH_NIBBLE)
        return list(out)
    return [((array[i >> 1] & 0xFF) >> ((i & 1) * 4)) & 15 for i in range(4096)]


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
                faceless = name == "vine" and "true" not in props.values()
                if bad or faceless:
                    wrong += 1
                    key = (name, tuple(sorted(props.items())) if faceless else tuple(sorted(props)))
                    if key not in seen and len(examples) < 12:
                        seen.add(key)
                        examples.append("%s%s in chunk %d %d: %s" % (
                            name, props, cx, cz, "a vine without a face, which the game removes" if faceless
                            else "the %s list gives %s" % (folder, None if want is None else sorted(want))))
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
        if NOTE_BLOCK not in ids and not any(t in ids for t in TRAPDOOR_IDS):
            continue
        for i in range(4096):
            if ids[i] in TRAPDOOR_IDS:
                v = values[i]
                trapdoors[at(i, sy)] = (ids[i], FACINGS[v & 3], bool(v & 4), bool(v & 8))
            elif ids[i] == NOTE_BLOCK:
                be = entities.get(at(i, sy), {})
                notes[at(i, sy)] = be.get("note") if bare(be.get("id", "")) in ("noteblock", "Music") else None
    for sy, section, spanning in named_sections(root):
        listed = section["block_states"].get("palette", []) if "block_states" in section else section["Palette"]
        if not any(bare(p["Name"]).endswith("_trapdoor") or bare(p["Name"]) == "note_block" for p in listed):
            continue  # nothing to read: the indices are not decoded
        palette, idx = palette_section(section, spanning)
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
    readable = {}  # (id, data value) -> whether the table has it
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
                for n, v in zip(ids, values):
                    if n == 0:
                        continue
                    written += 1
                    read = readable.get((n, v))
                    if read is None:
                        read = readable[(n, v)] = str(v) in pairs.get(str(n), ())
                    if not read:
                        unread += 1
                        if len(examples) < 4:
                            examples.append("%d:%d is no block of Java 1.12.2" % (n, v))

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


# Block-entity kinds (Java ids from 1.11, without namespace; the ids before
# 1.11 mapped onto them) and the blocks, of any version, each stands on.
OLD_KIND_IDS = {
    "Chest": "chest", "EnderChest": "ender_chest", "Furnace": "furnace", "Trap": "dispenser",
    "Dropper": "dropper", "Hopper": "hopper", "Cauldron": "brewing_stand", "Sign": "sign", "Banner": "banner",
    "Skull": "skull", "FlowerPot": "flower_pot", "Music": "noteblock", "RecordPlayer": "jukebox",
    "MobSpawner": "mob_spawner", "Control": "command_block", "Beacon": "beacon", "EndGateway": "end_gateway",
    "Airportal": "end_portal", "EnchantTable": "enchanting_table", "DLDetector": "daylight_detector",
    "Comparator": "comparator", "Piston": "piston", "Structure": "structure_block",
}
KIND_BLOCKS = {
    "chest": ("chest", "trapped_chest"), "trapped_chest": ("trapped_chest",), "ender_chest": ("ender_chest",),
    "furnace": ("furnace", "lit_furnace"), "dispenser": ("dispenser",), "dropper": ("dropper",),
    "hopper": ("hopper",), "brewing_stand": ("brewing_stand",),
    "sign": ("standing_sign", "wall_sign", "sign", "*_sign"), "banner": ("standing_banner", "wall_banner", "*_banner"),
    "skull": ("skull", "*_skull", "*_head"), "flower_pot": ("flower_pot", "potted_*"), "noteblock": ("noteblock", "note_block"),
    "jukebox": ("jukebox",), "mob_spawner": ("mob_spawner", "spawner"),
    "command_block": ("command_block", "chain_command_block", "repeating_command_block"), "beacon": ("beacon",),
    "end_gateway": ("end_gateway",), "end_portal": ("end_portal",), "enchanting_table": ("enchanting_table",),
    "daylight_detector": ("daylight_detector", "daylight_detector_inverted"),
    "comparator": ("comparator", "unpowered_comparator", "powered_comparator"),
    "piston": ("piston_extension", "moving_piston"), "structure_block": ("structure_block",),
    "bed": ("bed", "*_bed"), "shulker_box": ("*_shulker_box", "shulker_box"), "lectern": ("lectern",),
    "barrel": ("barrel",), "smoker": ("smoker",), "blast_furnace": ("blast_furnace",),
    "campfire": ("campfire", "soul_campfire"), "chiseled_bookshelf": ("chiseled_bookshelf",),
    "bell": ("bell",), "beehive": ("beehive", "bee_nest"), "conduit": ("conduit",),
    "sculk_sensor": ("sculk_sensor",), "calibrated_sculk_sensor": ("calibrated_sculk_sensor",),
    "sculk_catalyst": ("sculk_catalyst",), "sculk_shrieker": ("sculk_shrieker",),
    "brushable_block": ("suspicious_sand", "suspicious_gravel"), "decorated_pot": ("decorated_pot",),
    "hanging_sign": ("*_hanging_sign",), "jigsaw": ("jigsaw",), "crafter": ("crafter",),
    "trial_spawner": ("trial_spawner",), "vault": ("vault",),
}


def stands_on(kind, block):
    for b in KIND_BLOCKS.get(kind, ()):
        if b == block or (b.startswith("*") and block.endswith(b[1:])) or (b.endswith("*") and block.startswith(b[:-1])):
            return True
    return False


class Blocks:
    """The blocks of one chunk, read at the positions asked; numbered
    blocks named by `names` (id -> name)."""

    def __init__(self, root, names):
        self.names = names
        # Each section is decoded when a block of it is first asked for: most
        # chunks are asked for a few blocks, or none.
        self.numbered = {s["Y"]: s for s in level(root).get("Sections", [])
                         if s.get("Blocks") is not None and len(s["Blocks"]) == 4096}
        self.named = {sy: (s, spanning) for sy, s, spanning in named_sections(root)}
        self.decoded = {}

    def at(self, x, y, z):
        sy, i = y >> 4, ((y & 15) << 8) | ((z & 15) << 4) | (x & 15)
        if sy in self.numbered:
            if sy not in self.decoded:
                self.decoded[sy] = numbered_section(self.numbered[sy])
            n = self.decoded[sy][0][i]
            return self.names.get(n, str(n)) if n else "air"
        named = self.named_section(sy)
        if named:
            palette, idx = named
            return palette[idx[i] if idx else 0][0] if palette else "air"
        return "air"

    def named_section(self, sy):
        """(palette, indices or None) of section sy of a chunk with
        palettes; None where the chunk has no such section."""
        if sy not in self.named:
            return None
        if sy not in self.decoded:
            self.decoded[sy] = palette_section(*self.named[sy])
        return self.decoded[sy]


def dry_blocks(root, cx, cz):
    """(x, y, z) -> name of the palette blocks of one chunk with waterlogged=false."""
    out = {}
    for sy, palette, idx in palette_sections(root):
        dry = {k for k, (_, props) in enumerate(palette) if props.get("waterlogged") == "false"}
        for i in range(4096) if dry else ():
            k = idx[i] if idx else 0
            if k in dry:
                out[(cx * 16 + (i & 15), sy * 16 + (i >> 8), cz * 16 + ((i >> 4) & 15))] = palette[k][0]
    return out


def own(in_world, out_world, tgz, shift, version):
    pkg = Package(tgz)
    folder, _ = pkg.nearest("pc", "blocks.json", version)
    names = {b["id"]: b["name"] for b in pkg.load("pc", folder, "blocks.json")}
    examples = []
    dry_in = {}
    for cx, cz, root in chunks(in_world):
        for pos, name in dry_blocks(root, cx, cz).items():
            if 0 <= pos[1] + shift < 256:
                dry_in.setdefault((cx, cz), {})[(pos[0], pos[1] + shift, pos[2])] = name
    dry = wet_now = count = astray = 0
    for cx, cz, root in chunks(out_world):
        placed = Blocks(root, names)
        for pos, name in dry_in.get((cx, cz), {}).items():
            dry += 1
            got = placed.at(*pos)
            if got in ("water", "flowing_water"):
                wet_now += 1
                if len(examples) < 12:
                    examples.append("dry %s at %d %d %d became %s" % (name, pos[0], pos[1], pos[2], got))
        lv = level(root)
        for be in lv.get("TileEntities", lv.get("block_entities", [])) or []:
            kind = bare(str(be.get("id", "")))
            kind = OLD_KIND_IDS.get(kind, kind)
            count += 1
            block = placed.at(be.get("x", 0), be.get("y", 0), be.get("z", 0))
            if not stands_on(kind, block):
                astray += 1
                if len(examples) < 12:
                    examples.append("block entity %s at %s %s %s on %s" % (kind, be.get("x"), be.get("y"),
                                                                           be.get("z"), block))
    print("dry %d %d" % (dry, wet_now))
    print("blockentities %d %d" % (count, astray))
    data = read_root(gzip.open(os.path.join(out_world, "level.dat")).read()).get("Data", {})
    print("level %s %s" % (data.get("DataVersion", "-"), data.get("Version", {}).get("Name", "-")))
    for e in examples:
        print("!", e)


# Blocks a numbered world has no form of that stand in water (wet) or out
# of it (dry): corals (not the coral blocks) and their fans, sea pickles,
# kelp and seagrass.
def water_plant(name):
    return (("coral" in name and not name.endswith("coral_block")) or name == "sea_pickle"
            or name in ("kelp", "kelp_plant", "seagrass", "tall_seagrass"))


def java_water_plants(world):
    """(x, y, z) -> (name, wet) of a Java world with palettes."""
    out = {}
    for cx, cz, root in chunks(world):
        for sy, palette, idx in palette_sections(root):
            chosen = {k for k, (name, _) in enumerate(palette) if water_plant(name)}
            for i in range(4096) if chosen else ():
                k = idx[i] if idx else 0
                if k in chosen:
                    name, props = palette[k]
                    wet = props.get("waterlogged", "true") == "true"
                    out[(cx * 16 + (i & 15), sy * 16 + (i >> 8), cz * 16 + ((i >> 4) & 15))] = (name, wet)
    return out


def bedrock_layers(value):
    """[(indices, names)] of the layers of a Bedrock palette sub-chunk."""
    from bedrockoracle import block_text, read_layers
    _, _, layers = read_layers(value)
    return [(idx, [block_text(e).split("|")[0] for e in palette]) for idx, palette in layers or []]


def bedrock_sub_chunks(world):
    """(cx, sy, cz, layers) of every palette sub-chunk of a Bedrock world's
    overworld (layers as bedrock_layers gives them)."""
    sys.path.insert(0, os.path.join(HERE, "..", "..", "bench"))
    import leveldbdigest
    for key, value in leveldbdigest.live_records(world).items():
        if len(key) != 10 or key[8] != 0x2F:
            continue
        cx, cz = struct.unpack("<ii", key[:8])
        sy = struct.unpack("b", key[9:10])[0]
        layers = bedrock_layers(value)
        if layers:
            yield cx, sy, cz, layers


def bedrock_position(cx, sy, cz, i):
    """(x, y, z) of index i of a Bedrock sub-chunk (x-major, then z, y)."""
    return cx * 16 + (i >> 8), sy * 16 + (i & 15), cz * 16 + ((i >> 4) & 15)


def bedrock_water_plants(world):
    """(x, y, z) -> (name, wet) of a Bedrock world's overworld; wet: water
    in the second layer."""
    out = {}
    for cx, sy, cz, layers in bedrock_sub_chunks(world):
        idx, names = layers[0]
        chosen = {k for k, n in enumerate(names) if water_plant(bare(n))}
        for i in range(4096) if chosen else ():
            if idx[i] not in chosen:
                continue
            wet = False
            if len(layers) > 1:
                widx, wnames = layers[1]
                wet = bare(wnames[widx[i]]) in ("water", "flowing_water") if widx[i] < len(wnames) else False
            out[bedrock_position(cx, sy, cz, i)] = (bare(names[idx[i]]), wet)
    return out


def dead(in_world, out_world, shift):
    want = {}
    for (x, y, z), (name, wet) in java_water_plants(in_world).items():
        if name.startswith("dead_") and name.endswith("_coral"):
            want[(x, y + shift, z)] = (name, wet)
    counts = [len(want), 0]
    examples = []
    holding = set((x >> 4, y >> 4, z >> 4) for x, y, z in want)
    for cx, sy, cz, layers in bedrock_sub_chunks(out_world):
        if (cx, sy, cz) not in holding:
            continue
        idx, names = layers[0]
        for i in range(4096):
            pos = bedrock_position(cx, sy, cz, i)
            if pos not in want:
                continue
            name, wet = want[pos]
            got = bare(names[idx[i]]) if idx[i] < len(names) else "?"
            if got == "coral" or (not wet and got in ("water", "flowing_water")):
                counts[1] += 1
                if len(examples) < 12:
                    examples.append("%s %s at %d %d %d became %s" % ("wet" if wet else "dry", name,
                                                                    pos[0], pos[1], pos[2], got))
    print("dead %d %d" % tuple(counts))
    for e in examples:
        print("!", e)


def water(in_world, out_world, tgz, shift, version):
    pkg = Package(tgz)
    folder, _ = pkg.nearest("pc", "blocks.json", version)
    names = {b["id"]: b["name"] for b in pkg.load("pc", folder, "blocks.json")}
    bedrock = os.path.isdir(os.path.join(in_world, "db"))
    plants = bedrock_water_plants(in_world) if bedrock else java_water_plants(in_world)
    by_chunk = {}
    for (x, y, z), what in plants.items():
        if 0 <= y + shift < 256:
            by_chunk.setdefault((x >> 4, z >> 4), {})[(x, y + shift, z)] = what
    counts = {True: [0, 0], False: [0, 0]}
    examples = []
    for cx, cz, root in chunks(out_world):
        placed = Blocks(root, names)
        for pos, (name, wet) in sorted(by_chunk.get((cx, cz), {}).items()):
            got = placed.at(*pos)
            counts[wet][0] += 1
            if (got in ("water", "flowing_water")) != wet:
                counts[wet][1] += 1
                if len(examples) < 12:
                    examples.append("%s %s at %d %d %d became %s" % ("wet" if wet else "dry", name, pos[0],
                                                                    pos[1], pos[2], got))
    print("wet %d %d" % tuple(counts[True]))
    print("dry %d %d" % tuple(counts[False]))
    for e in examples:
        print("!", e)


def main():
    if sys.argv[1] == "states":
        states(sys.argv[2], sys.argv[3], sys.argv[4])
    elif sys.argv[1] == "kept":
        kept(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]))
    elif sys.argv[1] == "own":
        own(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6])
    elif sys.argv[1] == "dead":
        dead(sys.argv[2], sys.argv[3], int(sys.argv[4]))
    elif sys.argv[1] == "water":
        water(sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5]), sys.argv[6])
    else:
        sys.exit("unknown mode %s" % sys.argv[1])


if __name__ == "__main__":
    main()

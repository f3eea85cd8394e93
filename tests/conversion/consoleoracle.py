#!/usr/bin/env python3
"""Reads a console save (PlayStation 3 "GAMEDATA", a Wii U ".wii" or an
Xbox 360 ".dat" file)
the way the console's game would, with python's own zlib and struct, and
judges it against Java 1.12's numbered lists of the open data package
(the consoles of title updates 68 and 73 keep the block ids, data values,
items and block-entity kinds of that era).

Usage:
  consoleoracle.py <save> <ps3|wiiu|x360> <minecraft-data .tgz> <chunk version> [<export folder>]
      <chunk version>: 11 or 12, what every chunk's header must say.
      With <export folder>, the save is also written there as a Java
      Edition 1.12 world (region/, DIM-1/region/, DIM1/region/ with
      "Sections" of Blocks/Add/Data, level.dat, playerdata/), so that the
      other readers of numbered worlds (itemoracle.py, olderjavaoracle.py)
      judge it as they judge Java 1.12.2.

Prints one JSON object:
  "files": names in the save's file table;
  "table": faults of the file table (header offset, entries outside the
      data, overlaps, duplicate names);
  "regions": faults of the region files (location entries outside the
      file or overlapping, chunk headers whose sizes disagree with the
      stream, a chunk whose position or header version is not its own, an
      overworld chunk outside the console's 54 by 54 chunks);
  "chunks": chunks read; "span": {dimension: [lowest x, highest x, lowest
      z, highest z]} of the chunks; "blocks": blocks (not air) read;
  "unknown": {"<id>:<data>": count} of blocks Java 1.12.2 does not read;
  "heightFaults": columns whose height map lies above their highest block,
      or not just above a full opaque block topping them;
  "biomeFaults": {id: chunks} of biome ids Java 1.12 lacks;
  "tickFaults": scheduled ticks of a block id Java 1.12 lacks;
  "liquid": waterlogged blocks (version 12) without water in the liquid layer;
  "tileEntities", "astray": block entities, those not on a block of their
      own kind (or of a kind the version lacks); "kinds": {kind: count};
  "chests": chests read; "chestFaults": chests beside one chest of the same
      kind that faces another way or lies along their facing; "chestRows":
      chests with a chest of the same kind on two sides;
  "signs": signs read; "signFaults": signs whose Text1-4 are not all
      JSON text of Java 1.12's form;
  "level": faults of level.dat; "players": players read (level.dat's and
      the player files); "player": their faults;
  "examples": up to 12 lines naming faults.
Exit status 77 (a skip) when the package is absent, 2 when the save
cannot be read at all.
"""
import gzip
import json
import os
import struct
import sys
import zlib
from collections import Counter

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "chunk"))
sys.path.insert(0, HERE)
from chunkoracle import read_root  # noqa: E402
from olderjavaoracle import KIND_BLOCKS, OLD_KIND_IDS, stands_on  # noqa: E402
from versionlists import Package, numbered_pairs  # noqa: E402

# The console world: 54 by 54 chunks around the origin (-27 to 26).
AREA = 27
# Full opaque blocks that top a column (stone, grass, dirt, cobblestone,
# planks, bedrock, sand, gravel, ores, logs, wool, bricks, concrete...).
OPAQUE = {1, 2, 3, 4, 5, 7, 12, 13, 14, 15, 16, 17, 19, 21, 22, 24, 35, 41, 42, 45, 48, 49, 56, 57, 73, 80, 82, 87,
          98, 112, 121, 155, 159, 162, 168, 172, 173, 179, 201, 206, 214, 215, 251, 252}
# Block-entity kinds Java 1.12 has (by their 1.11 ids).
KINDS_112 = {"chest", "trapped_chest", "ender_chest", "furnace", "dispenser", "dropper", "hopper", "brewing_stand",
             "sign", "banner", "skull", "flower_pot", "noteblock", "jukebox", "mob_spawner", "command_block",
             "beacon", "end_gateway", "end_portal", "enchanting_table", "daylight_detector", "comparator",
             "piston", "structure_block", "bed", "shulker_box"}


class Faults:
    def __init__(self):
        self.examples = []

    def note(self, text):
        if len(self.examples) < 12:
            self.examples.append(text)


# ---- the save and its file table -------------------------------------------

def container(raw, platform):
    """The save's file table and data, without the platform's compression."""
    if platform == "ps3":
        if raw[:4] != b"\0\0\0\0":
            return raw  # kept uncompressed
        size = struct.unpack(">I", raw[4:8])[0]
        out = zlib.decompressobj().decompress(b"\x78\x9c" + raw[12:])
        if len(out) != size:
            raise ValueError("save inflates to %d bytes, header says %d" % (len(out), size))
        return out
    if platform == "x360":
        # The stream's byte count + 8, the 64-bit size of what it gives.
        stream, size = struct.unpack(">I", raw[:4])[0] - 8, struct.unpack(">Q", raw[4:12])[0]
        if stream != len(raw) - 12:
            raise ValueError("LZX stream of %d bytes, header says %d" % (len(raw) - 12, stream))
        return lzx_decompress(raw[12:], size)
    size = struct.unpack(">Q", raw[:8])[0]
    # Wii U: the 64-bit size, then a 32-bit size again and the zlib stream.
    inner = struct.unpack(">I", raw[8:12])[0] if raw[8:10] != b"\x78\x9c" else size
    stream = raw[12:] if raw[8:10] != b"\x78\x9c" else raw[8:]
    out = zlib.decompress(stream)
    if len(out) != size or inner != size:
        raise ValueError("save inflates to %d bytes, header says %d" % (len(out), size))
    return out


def file_table(data, faults):
    problems = []
    if len(data) < 12:
        return {}, ["container of %d bytes" % len(data)]
    index_at, count = struct.unpack(">II", data[:8])
    if index_at + 144 * count != len(data):
        problems.append("index at %d with %d entries, container of %d bytes" % (index_at, count, len(data)))
    files, spans = {}, []
    for i in range(count):
        e = data[index_at + 144 * i:index_at + 144 * (i + 1)]
        if len(e) < 144:
            problems.append("entry %d outside the container" % i)
            break
        name = e[:128].decode("utf-16-be", "replace").split("\0")[0]
        length, offset = struct.unpack(">II", e[128:136])
        if not name or any(ord(c) < 32 or ord(c) > 126 for c in name):
            problems.append("entry %d has the name %r" % (i, name))
        if name in files:
            problems.append("%s twice" % name)
        if offset < 12 or offset + length > index_at:
            problems.append("%s at %d+%d outside the data (12 to %d)" % (name, offset, length, index_at))
        spans.append((offset, offset + length, name))
        files[name] = data[offset:offset + length]
    spans.sort()
    for a, b in zip(spans, spans[1:]):
        if b[0] < a[1] and a[1] > a[0] and b[1] > b[0]:
            problems.append("%s and %s overlap" % (a[2], b[2]))
    for p in problems:
        faults.note("file table: " + p)
    return files, problems


# ---- region files and chunks -------------------------------------------------

def unrle(d):
    out, i, n = bytearray(), 0, len(d)
    while i < n:
        j = d.find(b"\xff", i)
        if j < 0:
            out += d[i:]
            break
        out += d[i:j]
        if j + 1 >= n:
            raise ValueError("escape at the end")
        c = d[j + 1]
        if c < 3:
            out += b"\xff" * (c + 1)
            i = j + 2
        else:
            out += d[j + 2:j + 3] * (c + 1)
            i = j + 3
    return bytes(out)


def chunk_bytes(rec, platform):
    """The chunk's bytes from its record: flags and sizes checked."""
    flags = rec[0]
    size = int.from_bytes(rec[1:4], "big")
    before = struct.unpack(">I", rec[4:8])[0]
    if platform == "x360":
        if 8 + size > len(rec):
            raise ValueError("stream of %d bytes past the record" % size)
        # The stream gives the chunk after the run-length step: its size is
        # known once that step is undone.
        body = lzx_decompress(rec[8:8 + size], None)
    elif platform == "ps3":
        after = struct.unpack(">I", rec[8:12])[0]
        stream = rec[12:8 + size]
        if 8 + size > len(rec):
            raise ValueError("stream of %d bytes past the record" % (size - 4))
        d = zlib.decompressobj()
        body = d.decompress(b"\x78\x9c" + stream)
        if not d.eof:
            raise ValueError("stream does not end")
        if len(body) != after:
            raise ValueError("stream inflates to %d bytes, header says %d" % (len(body), after))
    else:
        if 4 + size > len(rec):
            raise ValueError("stream of %d bytes past the record" % size)
        body = zlib.decompress(rec[8:4 + size])
    if flags in (0x80, 0xC0):
        body = unrle(body)
    elif flags not in (0x00, 0x40):
        raise ValueError("flags byte %02x" % flags)
    if len(body) != before:
        raise ValueError("chunk of %d bytes, header says %d" % (len(body), before))
    return body


LOW = bytes(b & 15 for b in range(256))
HIGH = bytes(b >> 4 for b in range(256))


def layers(d, p, light, decode):
    """Two layer storages from p: (with `decode`, a bytearray of the 65536
    nibbles by (x * 16 + z) * 256 + y; else None), the position after them."""
    out = bytearray(65536) if decode else None
    for h in range(2):
        n = struct.unpack(">I", d[p:p + 4])[0]
        index = d[p + 4:p + 132]
        if p + 132 + 128 * n > len(d):
            raise ValueError("layer storage past the end")
        for y in range(128):
            b = index[y]
            if b == 0x80 or (light and b >= 0x81):
                continue  # all 0 (all 15 for 0x81: light is not judged here)
            if b >= n:
                raise ValueError("layer page %d of %d" % (b, n))
            if decode:
                # Column m = x * 16 + z: the low nibble of byte m / 2 for even m.
                page = d[p + 132 + 128 * b:p + 132 + 128 * (b + 1)]
                nibs = bytearray(256)
                nibs[0::2] = page.translate(LOW)
                nibs[1::2] = page.translate(HIGH)
                out[128 * h + y::256] = nibs
        p += 132 + 128 * n
    return out, p


def v11_blocks(d, p):
    """Ids (y fastest: index (x * 16 + z) * 256 + y), the 16-block sections
    holding any, and the position after."""
    ids = bytearray(65536)
    filled = set()
    for h in range(2):
        length = struct.unpack(">I", d[p:p + 4])[0]
        words = struct.unpack("<512H", d[p + 4:p + 1028])
        area = p + 1028
        for w_at, w in enumerate(words):
            if w == 0x0007:
                continue  # a cell of air
            i, j, k = w_at >> 7, (w_at >> 5) & 3, w_at & 31
            if w & 7 == 7:
                cell = bytes([w >> 8]) * 64
            else:
                t, off = w & 3, (w >> 1) & 0x7FFE
                c = area + off
                if t == 3:
                    cell = d[c:c + 64]
                else:
                    bits = (1, 2, 4)[t]
                    pal = d[c:c + (2, 4, 16)[t]]
                    raw = int.from_bytes(d[c + len(pal):c + len(pal) + 8 * bits], "little")
                    cell = bytes(pal[(raw >> (n * bits)) & ((1 << bits) - 1)] for n in range(64))
            filled.add((128 * h + 4 * k) >> 4)
            for x in range(4):
                for z in range(4):
                    at = ((4 * i + x) * 16 + 4 * j + z) * 256 + 128 * h + 4 * k
                    m = x * 16 + z * 4
                    ids[at:at + 4] = cell[m:m + 4]
        p += 4 + length
    return ids, filled, p


def v12_values(d):
    """Block and liquid values (index (x * 16 + z) * 256 + y) and the position after."""
    region = struct.unpack("<H", d[26:28])[0]
    offsets = struct.unpack(">16H", d[28:60])
    lengths = d[60:76]
    values, liquid = [0] * 65536, [0] * 65536
    for s in range(16):
        if not lengths[s]:
            continue
        base = 76 + offsets[s]
        if offsets[s] + 256 * lengths[s] > region:
            raise ValueError("section %d past the block region" % s)
        words = struct.unpack("<64H", d[base:base + 128])
        for n, w in enumerate(words):
            t, v = w >> 12, w & 0xFFF
            c = base + 128 + 4 * v
            cell, wet = [v] * 64 if t == 0 else [0] * 64, None
            if 2 <= t <= 9:
                b = t // 2
                pal = struct.unpack("<%dH" % (1 << b), d[c:c + 2 * (1 << b)])
                at = c + 2 * (1 << b)

                def index(start):
                    # Plane q holds bit q of every index, position 0 in its first bit.
                    planes = [format(int.from_bytes(d[start + 8 * q:start + 8 * q + 8], "big"), "064b")
                              for q in range(b)]
                    return [sum(int(planes[q][m]) << q for q in range(b)) for m in range(64)]
                cell = [pal[q] for q in index(at)]
                if t & 1:
                    wet = [pal[q] for q in index(at + 8 * b)]
            elif t in (14, 15):
                cell = list(struct.unpack("<64H", d[c:c + 128]))
                if t == 15:
                    wet = list(struct.unpack("<64H", d[c + 128:c + 256]))
            elif t != 0:
                raise ValueError("cell type %d" % t)
            i, j, k = n >> 4, (n >> 2) & 3, n & 3
            for x in range(4):
                for z in range(4):
                    at = ((4 * i + x) * 16 + 4 * j + z) * 256 + 16 * s + 4 * k
                    m = x * 16 + z * 4
                    values[at:at + 4] = cell[m:m + 4]
                    if wet:
                        liquid[at:at + 4] = wet[m:m + 4]
    return values, liquid, 76 + region


def read_chunk(d, version):
    """{"xPos", "zPos", "ids", "data", "liquid", "rest"} of a chunk's bytes."""
    v = struct.unpack(">H", d[0:2])[0]
    if v != version:
        raise ValueError("header version %d" % v)
    x, z = struct.unpack(">ii", d[2:10])
    out = {"xPos": x, "zPos": z}
    if v == 12:
        values, liquid, p = v12_values(d)
        out["filled"] = {s for s in range(16) if d[60 + s]}
        out["ids"] = [e >> 4 & 0x7FF for e in values]
        out["data"] = [e & 15 for e in values]
        out["wet"] = [e >> 15 for e in values]
        out["liquid"] = liquid
    else:
        p = 26 if v > 8 else 18
        ids, out["filled"], p = v11_blocks(d, p)
        data, p = layers(d, p, False, True)
        out["ids"] = ids
        out["data"] = data
        out["wet"] = out["liquid"] = None
    _, p = layers(d, p, True, False)  # sky light
    _, p = layers(d, p, True, False)  # block light
    if p + 256 + 2 + 256 > len(d):
        raise ValueError("height map, flags and biomes past the end")
    out["heights"] = d[p:p + 256]
    out["biomes"] = d[p + 258:p + 514]
    p += 256 + 2 + 256
    out["rest"] = read_root(d[p:]) if p < len(d) else {}
    return out


def region_chunks(files, platform, version, faults, problems):
    """(dimension, chunk dict) of every chunk of every region file."""
    for name in sorted(files):
        prefix, dim = None, 0
        for pre, dm in (("DIM-1r.", -1), ("DIM1/r.", 1), ("r.", 0)):
            if name.startswith(pre) and name.endswith(".mcr"):
                prefix, dim = pre, dm
                break
        if prefix is None:
            continue
        rx, rz = (int(v) for v in name[len(prefix):-4].split("."))
        reg = files[name]
        if len(reg) < 8192:
            if reg:
                problems.append("%s of %d bytes" % (name, len(reg)))
            continue
        if len(reg) % 4096:
            problems.append("%s is not whole sectors (%d bytes)" % (name, len(reg)))
        used = []
        for i in range(1024):
            entry = struct.unpack(">I", reg[4 * i:4 * i + 4])[0]
            if entry == 0:
                continue
            sector, count = entry >> 8, entry & 0xFF
            where = "%s chunk %d %d" % (name, i % 32, i // 32)
            if sector < 2 or count == 0 or (sector + count) * 4096 > len(reg):
                problems.append("%s: sectors %d+%d outside the file" % (where, sector, count))
                faults.note(problems[-1])
                continue
            used.append((sector, sector + count, where))
            try:
                c = read_chunk(chunk_bytes(reg[sector * 4096:(sector + count) * 4096], platform), version)
            except (ValueError, zlib.error, struct.error, IndexError) as e:
                problems.append("%s: %s" % (where, e))
                faults.note(problems[-1])
                continue
            want = (rx * 32 + i % 32, rz * 32 + i // 32)
            if (c["xPos"], c["zPos"]) != want:
                problems.append("%s holds chunk %d %d" % (where, c["xPos"], c["zPos"]))
                faults.note(problems[-1])
            yield dim, c
        used.sort()
        for a, b in zip(used, used[1:]):
            if b[0] < a[1]:
                problems.append("%s and %s share sectors" % (a[2], b[2]))
                faults.note(problems[-1])


# ---- judging -------------------------------------------------------------------

def bare(s):
    return s[10:] if isinstance(s, str) and s.startswith("minecraft:") else s


def kind_of(be):
    k = bare(str(be.get("id", "")))
    return OLD_KIND_IDS.get(k, k)


def sign_text_ok(text):
    """Java 1.12 keeps each sign line as a JSON text component."""
    if not isinstance(text, str):
        return False
    try:
        v = json.loads(text)
    except ValueError:
        return False
    return isinstance(v, (dict, str, list))


def judge(save, platform, tgz, version, export):
    pkg = Package(tgz)
    pairs = numbered_pairs(pkg)
    names = {b["id"]: b["name"] for b in pkg.load("pc", "1.12", "blocks.json")}
    biomes = set(b["id"] for b in pkg.load("pc", "1.12", "biomes.json"))
    faults = Faults()
    raw = open(save, "rb").read()
    try:
        data = container(raw, platform)
    except (ValueError, zlib.error, struct.error) as e:
        print(json.dumps({"error": "the save does not read: %s" % e}))
        return 2
    files, table = file_table(data, faults)
    out = {"files": sorted(files), "table": table, "regions": [], "chunks": 0, "blocks": 0, "unknown": {},
           "liquid": 0, "tileEntities": 0, "astray": 0, "kinds": {}, "chests": 0, "chestFaults": 0, "chestRows": 0, "signs": 0,
           "signFaults": 0, "level": [], "player": [], "entities": 0, "span": {},
           "heightFaults": 0, "biomeFaults": {}, "tickFaults": 0}
    roots = {}  # (dim, x, z) -> Java 1.12 chunk root, for the export
    chests = {}  # (dim, x, y, z) -> (id, data)
    for dim, c in region_chunks(files, platform, version, faults, out["regions"]):
        out["chunks"] += 1
        cx, cz = c["xPos"], c["zPos"]
        span = out["span"].setdefault(str(dim), [cx, cx, cz, cz])
        span[:] = [min(span[0], cx), max(span[1], cx), min(span[2], cz), max(span[3], cz)]
        if dim == 0 and not (-AREA <= cx < AREA and -AREA <= cz < AREA):
            out["regions"].append("overworld chunk %d %d outside the console's area" % (cx, cz))
            faults.note(out["regions"][-1])
        ids, vals = c["ids"], c["data"]
        # Only the 16-block sections that hold blocks are counted.
        pieces = [(col * 256 + 16 * sy, col * 256 + 16 * sy + 16) for sy in sorted(c["filled"]) for col in range(256)]
        pairs_here = Counter()
        for a, b in pieces:
            pairs_here.update(zip(ids[a:b], vals[a:b]))
        for (n, v), k in pairs_here.items():
            if not n:
                continue
            out["blocks"] += k
            if str(v) not in pairs.get(str(n), ()):
                key = "%d:%d" % (n, v)
                if key not in out["unknown"]:
                    i = next(i for i in range(65536) if ids[i] == n and vals[i] == v)
                    faults.note("block %s at %d %d %d (dimension %d) is no block of Java 1.12.2" % (
                        key, cx * 16 + (i >> 12), i & 255, cz * 16 + ((i >> 8) & 15), dim))
                out["unknown"][key] = out["unknown"].get(key, 0) + k
        if c["wet"] and any(c["wet"]):
            out["liquid"] += sum(1 for w, q in zip(c["wet"], c["liquid"]) if w and q >> 4 not in (8, 9))
        chest_here = any(n in (54, 146) for n, _ in pairs_here)
        for i in (i for a, b in (pieces if chest_here else ()) for i in range(a, b)):
            if ids[i] == 54 or ids[i] == 146:
                n = ids[i]
                chests[(dim, cx * 16 + (i >> 12), i & 255, cz * 16 + ((i >> 8) & 15))] = (n, vals[i])
        # The height map (column z * 16 + x) is the height above the column's
        # highest block at most, and exactly that where a full opaque block
        # tops the column.
        for col in range(256):
            x, z = col & 15, col >> 4
            a = (x * 16 + z) * 256
            column = ids[a:a + 256]
            top = next((y for y in range(255, -1, -1) if column[y]), -1)
            height = c["heights"][col]
            if height > top + 1 or (top >= 0 and column[top] in OPAQUE and height != top + 1):
                out["heightFaults"] += 1
                if out["heightFaults"] <= 3:
                    faults.note("height map %d at column %d %d, its top block %s at %d" % (
                        height, cx * 16 + x, cz * 16 + z, names.get(column[top], column[top]) if top >= 0 else "none",
                        top))
        for b in set(c["biomes"]) - biomes:
            out["biomeFaults"][str(b)] = out["biomeFaults"].get(str(b), 0) + 1
        level = c["rest"].get("Level", c["rest"])
        for tick in level.get("TileTicks", []) or []:
            if str(tick.get("i")) not in pairs:
                out["tickFaults"] += 1
                faults.note("scheduled tick of block %r at %s %s %s" % (tick.get("i"), tick.get("x"), tick.get("y"),
                                                                      tick.get("z")))
        for be in level.get("TileEntities", []) or []:
            out["tileEntities"] += 1
            kind = kind_of(be)
            out["kinds"][kind] = out["kinds"].get(kind, 0) + 1
            x, y, z = be.get("x", 0), be.get("y", 0), be.get("z", 0)
            inside = x >> 4 == cx and z >> 4 == cz and 0 <= y < 256
            block = "outside"
            if inside:
                n = ids[((x & 15) * 16 + (z & 15)) * 256 + y]
                block = names.get(n, str(n)) if n else "air"
            if kind not in KINDS_112 or not stands_on(kind, block):
                out["astray"] += 1
                faults.note("block entity %s at %s %s %s (dimension %d) on %s" % (kind, x, y, z, dim, block))
            if kind == "sign":
                out["signs"] += 1
                if not all(sign_text_ok(be.get("Text%d" % k)) for k in range(1, 5)):
                    out["signFaults"] += 1
                    faults.note("sign at %s %s %s: %r" % (x, y, z, [be.get("Text%d" % k) for k in range(1, 5)]))
        out["entities"] += len(level.get("Entities", []) or [])
        if export:
            roots[(dim, cx, cz)] = java_root(c, level)
    # Chests: a chest pairs with one beside it of the same kind along the
    # axis across its facing (data 2, 3 north and south; 4, 5 west and east).
    for (dim, x, y, z), (n, d) in chests.items():
        out["chests"] += 1
        side = [(dx, dz) for dx, dz in ((1, 0), (-1, 0), (0, 1), (0, -1))
                if chests.get((dim, x + dx, y, z + dz), (0,))[0] == n]
        if len(side) > 1:
            # Three or more in a row (Bedrock keeps such rows of single
            # chests): the numbered game has no form for them.
            out["chestRows"] += 1
            continue
        bad = False
        for dx, dz in side:
            other = chests[(dim, x + dx, y, z + dz)][1]
            along_x = d in (2, 3)
            if other != d or (dx != 0) != along_x:
                bad = True
        if bad:
            out["chestFaults"] += 1
            faults.note("chest %d:%d at %d %d %d (dimension %d) beside %s" % (
                n, d, x, y, z, dim, [(dx, dz, chests[(dim, x + dx, y, z + dz)][1]) for dx, dz in side]))
    level_dat(files, out, faults)
    if export:
        write_java(export, roots, files)
    out["examples"] = faults.examples
    print(json.dumps(out, sort_keys=True))
    return 0


def level_dat(files, out, faults):
    raw = files.get("level.dat")
    if raw is None:
        out["level"].append("no level.dat")
        return
    try:
        root = read_root(raw)
    except (ValueError, struct.error) as e:
        out["level"].append("level.dat does not read: %s" % e)
        return
    d = root.get("Data", {})
    for key, kind in (("LevelName", str), ("RandomSeed", int), ("SpawnX", int), ("SpawnY", int), ("SpawnZ", int),
                      ("Time", int), ("GameType", int), ("version", int), ("LastPlayed", int),
                      ("generatorName", str)):
        if not isinstance(d.get(key), kind):
            out["level"].append("%s is %r" % (key, d.get(key)))
    if d.get("version") != 19133:
        out["level"].append("version %r, not 19133" % d.get("version"))
    for key in ("SpawnX", "SpawnZ"):
        if isinstance(d.get(key), int) and not -16 * AREA <= d[key] < 16 * AREA:
            out["level"].append("%s %d outside the console's area" % (key, d[key]))
    if isinstance(d.get("SpawnY"), int) and not 0 <= d["SpawnY"] < 256:
        out["level"].append("SpawnY %d" % d["SpawnY"])
    for key in ("DataVersion", "Version"):
        if key in d:
            out["level"].append("%s %r kept (no console version writes it)" % (key, d[key]))
    players = [root.get("Data", {}).get("Player")] if isinstance(d.get("Player"), dict) else []
    for name, raw_player in files.items():
        if name.endswith(".dat") and (name.startswith("players/") or name.split("/")[-1][:2] in ("N_", "P_")):
            try:
                players.append(read_root(raw_player))
            except (ValueError, struct.error) as e:
                out["player"].append("%s does not read: %s" % (name, e))
    out["players"] = len(players)
    for p in players:
        pos = p.get("Pos")
        if not (isinstance(pos, list) and len(pos) == 3):
            out["player"].append("player without Pos")
            continue
        if not (-16 * AREA <= pos[0] < 16 * AREA and -16 * AREA <= pos[2] < 16 * AREA):
            out["player"].append("player at %.1f %.1f %.1f outside the console's area" % tuple(pos))
        if not 0 <= pos[1] < 256 + 64:
            out["player"].append("player at height %.1f" % pos[1])
        if p.get("Dimension") not in (-1, 0, 1):
            out["player"].append("player in dimension %r" % p.get("Dimension"))
    for e in out["level"] + out["player"]:
        faults.note("level.dat: " + e)


# ---- export as a Java 1.12 world ---------------------------------------------

def java_root(c, level):
    """A Java 1.12 chunk root (the NBT writer's form) of a console chunk."""
    sections = []
    ids, vals = c["ids"], c["data"]
    for sy in sorted(c["filled"]):
        blocks, top, data = bytearray(4096), bytearray(4096), bytearray(4096)
        for col in range(256):
            at = col * 256 + sy * 16
            column = ids[at:at + 16]
            if not any(column):
                continue
            # Section index y * 256 + z * 16 + x; the column is x * 16 + z.
            j = (col & 15) * 16 + (col >> 4)
            blocks[j::256] = bytes(n & 255 for n in column)
            top[j::256] = bytes(n >> 8 for n in column)
            data[j::256] = bytes(vals[at:at + 16])
        if any(blocks) or any(top):
            pack = lambda a: bytes(lo | hi << 4 for lo, hi in zip(a[0::2], a[1::2]))  # noqa: E731
            sec = [("Y", 1, sy), ("Blocks", 7, bytes(blocks)), ("Data", 7, pack(data))]
            if any(top):
                sec.append(("Add", 7, pack(top)))
            sections.append(sec)
    rest = [(k, v) for k, v in level.items() if k in ("Entities", "TileEntities", "TileTicks")]
    return c["xPos"], c["zPos"], sections, rest


def nbt_value(v):
    """(type, payload bytes) of a value of chunkoracle's reader."""
    if isinstance(v, bool) or isinstance(v, int):
        if -2 ** 31 <= v < 2 ** 31:
            return 3, struct.pack(">i", v)
        return 4, struct.pack(">q", v)
    if isinstance(v, float):
        return 6, struct.pack(">d", v)
    if isinstance(v, bytes):
        return 7, struct.pack(">i", len(v)) + v
    if isinstance(v, str):
        b = v.encode()
        return 8, struct.pack(">H", len(b)) + b
    if isinstance(v, list):
        parts = [nbt_value(e) for e in v]
        t = parts[0][0] if parts else 0
        return 9, bytes([t]) + struct.pack(">i", len(parts)) + b"".join(p for _, p in parts)
    if isinstance(v, dict):
        return 10, b"".join(named(k, e) for k, e in v.items()) + b"\0"
    raise ValueError(type(v))


def named(name, v, t=None):
    kind, payload = nbt_value(v)
    if t is not None:
        kind, payload = t, (struct.pack(">b", v) if t == 1 else payload)
    b = name.encode()
    return bytes([kind]) + struct.pack(">H", len(b)) + b + payload


def write_java(folder, roots, files):
    """Region files of Java 1.12 (zlib chunks) and level.dat. Numbers keep
    the width the readers need (a reader that takes an int for a short
    reads the same number); items keep their ids as stored."""
    by_region = {}
    for (dim, cx, cz), root in roots.items():
        by_region.setdefault((dim, cx >> 5, cz >> 5), []).append(root)
    for (dim, rx, rz), chunks in by_region.items():
        sub = {0: "region", -1: "DIM-1/region", 1: "DIM1/region"}[dim]
        os.makedirs(os.path.join(folder, sub), exist_ok=True)
        head, body = bytearray(8192), bytearray()
        for cx, cz, sections, rest in chunks:
            secs = b"".join(b"".join(named(k, v, t) for k, t, v in s) + b"\0" for s in sections)
            level = named("xPos", cx) + named("zPos", cz) + bytes([9]) + struct.pack(">H", 8) + b"Sections" + \
                bytes([10 if sections else 0]) + struct.pack(">i", len(sections)) + secs + \
                b"".join(named(k, v) for k, v in rest)
            nbt = bytes([10, 0, 0]) + bytes([10]) + struct.pack(">H", 5) + b"Level" + level + b"\0\0"
            z = zlib.compress(nbt)
            rec = struct.pack(">IB", len(z) + 1, 2) + z
            rec += b"\0" * (-len(rec) % 4096)
            i = (cx & 31) + 32 * (cz & 31)
            struct.pack_into(">I", head, 4 * i, ((8192 + len(body)) // 4096) << 8 | len(rec) // 4096)
            body += rec
        with open(os.path.join(folder, sub, "r.%d.%d.mca" % (rx, rz)), "wb") as f:
            f.write(bytes(head) + bytes(body))
    if "level.dat" in files:
        with open(os.path.join(folder, "level.dat"), "wb") as f:
            f.write(gzip.compress(files["level.dat"]))
    for name, raw in files.items():
        if name.endswith(".dat") and (name.startswith("players/") or name.split("/")[-1][:2] in ("N_", "P_")):
            os.makedirs(os.path.join(folder, "playerdata"), exist_ok=True)
            with open(os.path.join(folder, "playerdata", name.split("/")[-1]), "wb") as f:
                f.write(gzip.compress(raw))


# ---- LZX (Xbox 360) ------------------------------------------------------------
# The public LZX format: a 2^17-byte window (34 position slots), its output
# cut into frames of 32,768 bytes, each frame's bits read afresh from a
# byte count in front (BE16; 0xFF, then the frame's output size and its
# byte count, for a frame of another size). Bits come from little-endian
# 16-bit words, most significant first.

LZX_SLOTS = 34
LZX_EXTRA = [0, 0, 0, 0] + [min(17, i // 2 - 1) for i in range(4, LZX_SLOTS)]
LZX_BASE = [0] * LZX_SLOTS
for _i in range(1, LZX_SLOTS):
    LZX_BASE[_i] = LZX_BASE[_i - 1] + (1 << LZX_EXTRA[_i - 1])


class Bits:
    def __init__(self, data):
        self.d, self.p, self.buf, self.n = data, 0, 0, 0

    def fill(self):
        while self.n < 17:
            w = self.d[self.p] | self.d[self.p + 1] << 8 if self.p + 1 < len(self.d) else 0
            self.p += 2
            self.buf = (self.buf << 16) | w
            self.n += 16

    def peek16(self):
        self.fill()
        return (self.buf >> (self.n - 16)) & 0xFFFF

    def skip(self, k):
        self.n -= k
        self.buf &= (1 << self.n) - 1

    def read(self, k):
        if k == 0:
            return 0
        if k > 16:
            return self.read(16) << (k - 16) | self.read(k - 16)
        self.fill()
        v = (self.buf >> (self.n - k)) & ((1 << k) - 1)
        self.skip(k)
        return v


class Tree:
    """Canonical prefix code (codes by length, then symbol), read through a
    table of every 16-bit pattern."""

    def __init__(self, lengths):
        self.sym = [-1] * 65536
        self.len = [0] * 65536
        code = 0
        for length in range(1, 17):
            for s, l in enumerate(lengths):
                if l != length:
                    continue
                lo, hi = code << (16 - length), (code + 1) << (16 - length)
                if hi > 65536:
                    raise ValueError("prefix code over-subscribed")
                self.sym[lo:hi] = [s] * (hi - lo)
                self.len[lo:hi] = [length] * (hi - lo)
                code += 1
            code <<= 1

    def decode(self, bits):
        w = bits.peek16()
        s = self.sym[w]
        if s < 0:
            raise ValueError("no prefix code matches")
        bits.skip(self.len[w])
        return s


def lzx_lengths(bits, lengths, start, end):
    pre = Tree([bits.read(4) for _ in range(20)])
    size = len(lengths)
    i = start
    while i < end:
        s = pre.decode(bits)
        if s == 17:
            run = 4 + bits.read(4)
            lengths[i:i + run] = [0] * run
            i += run
        elif s == 18:
            run = 20 + bits.read(5)
            lengths[i:i + run] = [0] * run
            i += run
        elif s == 19:
            run = 4 + bits.read(1)
            v = (lengths[i] - pre.decode(bits) + 17) % 17
            lengths[i:i + run] = [v] * run
            i += run
        else:
            lengths[i] = (lengths[i] - s + 17) % 17
            i += 1
    del lengths[size:]


def lzx_frames(data):
    """(output size, bytes) of each frame."""
    p = 0
    while p + 2 <= len(data):
        if data[p] == 0xFF:
            out, size = struct.unpack(">HH", data[p + 1:p + 5])
            p += 5
        else:
            out, size = 32768, struct.unpack(">H", data[p:p + 2])[0]
            p += 2
        if size == 0:
            break
        yield out, data[p:p + size]
        p += size


def lzx_decompress(data, expected):
    out = bytearray()
    main_len, length_len = [0] * (256 + 8 * LZX_SLOTS), [0] * 249
    r = [1, 1, 1]
    block_type, remaining = 0, 0
    main = length = aligned = None
    header = True
    for frame_out, frame in lzx_frames(data):
        bits = Bits(frame)
        if header:
            if bits.read(1):
                raise ValueError("E8 call translation")
            header = False
        end = len(out) + frame_out
        while len(out) < end:
            if remaining == 0:
                block_type = bits.read(3)
                remaining = bits.read(16) << 8 | bits.read(8)
                block_size = remaining
                if block_type == 2:
                    aligned = Tree([bits.read(3) for _ in range(8)])
                if block_type in (1, 2):
                    lzx_lengths(bits, main_len, 0, 256)
                    lzx_lengths(bits, main_len, 256, 256 + 8 * LZX_SLOTS)
                    main = Tree(main_len)
                    lzx_lengths(bits, length_len, 0, 249)
                    length = Tree(length_len)
                elif block_type == 3:
                    if bits.n % 16 == 0:
                        bits.read(16)  # a whole word of padding when aligned
                    else:
                        bits.skip(bits.n % 16)
                    # The bytes follow in the stream itself, after the words in the buffer.
                    p = bits.p - bits.n // 8
                    r = list(struct.unpack("<3I", frame[p:p + 12]))
                    bits.p, bits.buf, bits.n = p + 12, 0, 0
                else:
                    raise ValueError("block type %d" % block_type)
            if block_type == 3:
                take = min(remaining, end - len(out))
                out += frame[bits.p:bits.p + take]
                bits.p += take
                remaining -= take
                if remaining == 0 and block_size % 2:
                    bits.p += 1
                continue
            s = main.decode(bits)
            if s < 256:
                out.append(s)
                remaining -= 1
                continue
            s -= 256
            match = s & 7
            if match == 7:
                match += length.decode(bits)
            match += 2
            slot = s >> 3
            if slot == 0:
                offset = r[0]
            elif slot == 1:
                offset = r[1]
                r[1] = r[0]
                r[0] = offset
            elif slot == 2:
                offset = r[2]
                r[2] = r[0]
                r[0] = offset
            else:
                extra = LZX_EXTRA[slot]
                if block_type == 2 and extra >= 3:
                    offset = LZX_BASE[slot] + (bits.read(extra - 3) << 3) + aligned.decode(bits) - 2
                else:
                    offset = LZX_BASE[slot] + bits.read(extra) - 2
                r = [offset, r[0], r[1]]
            start = len(out) - offset
            if start < 0:
                raise ValueError("match before the start")
            if offset >= match:
                out += out[start:start + match]
            else:
                for k in range(match):
                    out.append(out[start + k])
            remaining -= match
    if expected is not None and len(out) != expected:
        raise ValueError("LZX stream gives %d bytes, header says %d" % (len(out), expected))
    return bytes(out)


def main():
    save, platform, tgz, version = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4])
    export = sys.argv[5] if len(sys.argv) > 5 else None
    if not os.path.isfile(tgz):
        print("the open data package %s is absent: run scripts/setup.sh" % tgz)
        return 77
    return judge(save, platform, tgz, version, export)


if __name__ == "__main__":
    sys.exit(main())

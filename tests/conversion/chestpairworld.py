#!/usr/bin/env python3
"""A small Bedrock world of double chests that meet across chunk borders,
saved as the games before 1.13 save a pair: "pairx", "pairz" and
"pairlead" on the lead half alone, nothing on its partner. Written from its
bytes alone (the LevelDB manifest and log, the level.dat), and the Java
world made from it read back from its region files.

Usage:
  chestpairworld.py write <folder> <layout>
      layout: "val" (palettes of names and data values, as 1.2.13 to 1.12
      save), "legacy" (id and data arrays, as 1.0 to 1.2 save) or "states"
      (palettes of named states, as 1.13 on save). Prints the number of
      chests.
  chestpairworld.py java <java world> <shift>
      Reads every chest of the layout in the Java world (1.13 or later,
      named states; its blocks `shift` higher). Prints "chests <chests>
      <wrong>", then up to 12 lines "! <what>". A half of a pair is "left"
      where its partner lies clockwise of its facing, "right" where it lies
      counter-clockwise, both with the facing they had; two chests beside
      each other that no block entity pairs stay "single".
  chestpairworld.py numbered <java world> <shift> [<square>]
      The same of a world of numbered blocks (Java before 1.13, a console
      save read as one): the game pairs chests beside each other there, so
      every chest must be a chest of its kind (54 or 146) with its facing
      (data 2 north, 3 south, 4 west, 5 east). With <square>, only chests
      of chunks -square to square - 1 on both axes (a console's world).

Chunks (0, 0), (1, 0), (0, 1), (-1, 0), (31, 0) and (32, 0) hold a stone
floor (y 0) and at y 4 the chests: a pair across each border, once with the
lead in either chunk, one pair inside a chunk, and two lone chests side by
side across a border.
"""
import os
import struct
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, here)

Y = 4
FACING = {"north": 2, "south": 3, "west": 4, "east": 5}
CLOCKWISE = {"north": (1, 0), "east": (0, 1), "south": (-1, 0), "west": (0, -1)}
CHUNKS = [(0, 0), (1, 0), (0, 1), (-1, 0), (31, 0), (32, 0)]


def layout():
    """[(x, z, kind, facing, side, lead)]: side "left", "right" or
    "single"; lead whether the block entity names the pair (the partner of
    a lead names nothing)."""
    chests = []

    def pair(left, facing, lead_left, kind="chest"):
        d = CLOCKWISE[facing]
        right = (left[0] + d[0], left[1] + d[1])
        chests.append((left[0], left[1], kind, facing, "left", lead_left))
        chests.append((right[0], right[1], kind, facing, "right", not lead_left))

    # Across x 15|16: the half in chunk 0 leads, then the one in chunk 1.
    pair((15, 3), "north", True)
    pair((15, 5), "north", False)
    # Facing south the left half lies east: across the same border the
    # other way round.
    pair((16, 7), "south", True, "trapped_chest")
    # Across z 15|16.
    pair((3, 15), "east", True)
    pair((5, 15), "east", False)
    pair((7, 16), "west", True)
    # Across x -1|0 (a negative chunk) and 511|512 (another region's worth).
    pair((-1, 3), "north", False)
    pair((0, 5), "south", True)
    pair((511, 3), "north", True)
    pair((511, 5), "north", False)
    # Inside one chunk.
    pair((8, 10), "north", False)
    # Two lone chests side by side across x 15|16, facing the same way.
    chests.append((15, 12, "chest", "north", "single", False))
    chests.append((16, 12, "chest", "north", "single", False))
    return chests


# --- LevelDB: a manifest naming one log, the log holding one batch. ---

def crc32c(data):
    crc = 0xFFFFFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ (0x82F63B78 if crc & 1 else 0)
    return crc ^ 0xFFFFFFFF


def masked(crc):
    return ((((crc >> 15) | (crc << 17)) & 0xFFFFFFFF) + 0xA282EAD8) & 0xFFFFFFFF


def varint(n):
    out = b""
    while True:
        b = n & 0x7F
        n >>= 7
        if n:
            out += bytes([b | 0x80])
        else:
            return out + bytes([b])


def log_file(records):
    """The records in log blocks of 32 KiB, split where they cross one."""
    out = b""
    for record in records:
        first = True
        while True:
            left = 32768 - len(out) % 32768
            if left < 7:
                out += b"\0" * left
                left = 32768
            part = record[:left - 7]
            record = record[len(part):]
            last = not record
            kind = (1 if last else 2) if first else (4 if last else 3)
            crc = masked(crc32c(bytes([kind]) + part))
            out += struct.pack("<IHB", crc, len(part), kind) + part
            first = False
            if last:
                break
    return out


def write_db(folder, pairs):
    os.makedirs(folder)
    batch = struct.pack("<QI", 1, len(pairs))
    for key, value in pairs:
        batch += b"\x01" + varint(len(key)) + key + varint(len(value)) + value
    comparator = b"leveldb.BytewiseComparator"
    edit = (varint(1) + varint(len(comparator)) + comparator + varint(2) + varint(3) + varint(3) + varint(4)
            + varint(4) + varint(0))
    with open(os.path.join(folder, "MANIFEST-000002"), "wb") as f:
        f.write(log_file([edit]))
    with open(os.path.join(folder, "000003.log"), "wb") as f:
        f.write(log_file([batch]))
    with open(os.path.join(folder, "CURRENT"), "w") as f:
        f.write("MANIFEST-000002\n")


# --- Little-endian NBT. ---

def tag(kind, name, payload):
    n = name.encode()
    return bytes([kind]) + struct.pack("<H", len(n)) + n + payload


def t_byte(name, v):
    return tag(1, name, struct.pack("<b", v))


def t_short(name, v):
    return tag(2, name, struct.pack("<h", v))


def t_int(name, v):
    return tag(3, name, struct.pack("<i", v))


def t_long(name, v):
    return tag(4, name, struct.pack("<q", v))


def t_string(name, v):
    s = v.encode()
    return tag(8, name, struct.pack("<H", len(s)) + s)


def t_compound(name, fields):
    return tag(10, name, b"".join(fields) + b"\0")


def t_ints(name, values):
    return tag(9, name, bytes([3]) + struct.pack("<i", len(values)) + b"".join(struct.pack("<i", v) for v in values))


def t_empty_list(name):
    return tag(9, name, bytes([0]) + struct.pack("<i", 0))


# --- The world. ---

def sub_chunk(blocks, form):
    """Section 0 of a chunk: `blocks` {(x, y, z): (name, id, data)} over
    air."""
    if form == "legacy":
        ids, data = bytearray(4096), bytearray(2048)
        for (x, y, z), (_, ident, value) in blocks.items():
            i = x * 256 + z * 16 + y
            ids[i] = ident
            data[i >> 1] |= value << (4 * (i & 1))
        # Then sky light and block light, a nibble per block each.
        return bytes([0]) + bytes(ids) + bytes(data) + b"\xff" * 2048 + bytes(2048)
    palette = [("air", 0, 0)]
    index = [0] * 4096
    for (x, y, z), block in blocks.items():
        if block not in palette:
            palette.append(block)
        index[x * 256 + z * 16 + y] = palette.index(block)
    bits = 4
    per = 32 // bits
    words = [0] * ((4096 + per - 1) // per)
    for i, p in enumerate(index):
        words[i // per] |= p << (bits * (i % per))
    out = bytes([8, 1, bits << 1]) + b"".join(struct.pack("<I", w) for w in words)
    out += struct.pack("<i", len(palette))
    for name, ident, value in palette:
        if form == "val":
            out += t_compound("", [t_string("name", "minecraft:" + name), t_short("val", value)])
        else:
            states = [t_int("facing_direction", value)] if "chest" in name else []
            if name == "stone":
                states = [t_string("stone_type", "stone")]
            out += t_compound("", [t_string("name", "minecraft:" + name), t_compound("states", states),
                                   t_int("version", 17825808)])
    return out


def write(folder, form):
    chests = layout()
    by_chunk = {c: {} for c in CHUNKS}
    entities = {c: [] for c in CHUNKS}
    at = {(x, z): (kind, facing, side, lead) for x, z, kind, facing, side, lead in chests}
    for cx, cz in CHUNKS:
        for x in range(16):
            for z in range(16):
                by_chunk[(cx, cz)][(x, 0, z)] = ("stone", 1, 0)
    for (x, z), (kind, facing, side, lead) in at.items():
        c = (x >> 4, z >> 4)
        ident = 54 if kind == "chest" else 146
        by_chunk[c][(x & 15, Y, z & 15)] = (kind, ident, FACING[facing])
        fields = [t_string("id", "Chest"), t_int("x", x), t_int("y", Y), t_int("z", z), t_byte("Findable", 0),
                  t_byte("isMovable", 1), t_empty_list("Items")]
        if lead:
            d = CLOCKWISE[facing]
            if side == "right":
                d = (-d[0], -d[1])
            fields += [t_int("pairx", x + d[0]), t_int("pairz", z + d[1]), t_byte("pairlead", 1)]
        entities[c].append(t_compound("", fields))
    records = []
    version = 5 if form == "legacy" else (15 if form == "val" else 19)
    for (cx, cz), blocks in sorted(by_chunk.items()):
        prefix = struct.pack("<ii", cx, cz)
        records.append((prefix + b"\x76", bytes([version])))
        records.append((prefix + b"\x2f\x00", sub_chunk(blocks, form)))
        heights = struct.pack("<256h", *([Y + 1] * 256))
        records.append((prefix + b"\x2d", heights + bytes(256)))
        records.append((prefix + b"\x36", struct.pack("<i", 2)))
        if entities[(cx, cz)]:
            records.append((prefix + b"\x31", b"".join(entities[(cx, cz)])))
    write_db(os.path.join(folder, "db"), records)
    game = {"legacy": [1, 1, 5, 0, 0], "val": [1, 12, 1, 1, 0], "states": [1, 16, 40, 2, 0]}[form]
    level = t_compound("", [
        t_string("LevelName", "chest pairs"), t_int("StorageVersion", 8 if form != "states" else 8),
        t_int("NetworkVersion", {"legacy": 113, "val": 361, "states": 408}[form]),
        t_int("Generator", 2), t_int("GameType", 1), t_int("Difficulty", 0),
        t_int("SpawnX", 8), t_int("SpawnY", 5), t_int("SpawnZ", 8),
        t_long("RandomSeed", 1), t_long("Time", 0), t_long("currentTick", 0),
        t_long("LastPlayed", int(time.time())), t_ints("lastOpenedWithVersion", game),
        t_ints("MinimumCompatibleClientVersion", game),
    ])
    with open(os.path.join(folder, "level.dat"), "wb") as f:
        f.write(struct.pack("<ii", 8, len(level)) + level)
    with open(os.path.join(folder, "levelname.txt"), "w") as f:
        f.write("chest pairs")
    print(len(chests))


def read_java(world, shift, numbered, square=None):
    from javaworldoracle import block_at, chunks, numbered_at
    sections = {}
    for cx, cz, root in chunks(os.path.join(world, "region"), -10 ** 6, 10 ** 6, -10 ** 6, 10 ** 6):
        level = root.get("Level", root)
        sections[(cx, cz)] = ({s["Y"]: s for s in level.get("sections", level.get("Sections", [])) if "Y" in s},
                              root.get("DataVersion", 0) < 2529)
    notes = []
    wrong = 0
    chests = [c for c in layout()
              if square is None or all(-square <= v >> 4 < square for v in c[:2])]
    for x, z, kind, facing, side, _ in chests:
        y = Y + shift
        s, spanning = sections.get((x >> 4, z >> 4), ({}, False))
        if numbered:
            got = numbered_at(s, x, y, z)
            want = ("#%d" % (54 if kind == "chest" else 146), str(FACING[facing]))
        else:
            b = block_at(s, x, y, z, spanning)
            got = b and (b[0].replace("minecraft:", ""), b[1])
            props = dict(p.split("=", 1) for p in b[1].split(",") if "=" in p) if b else {}
            got = got and (got[0], props.get("facing"), props.get("type"))
            want = (kind, facing, side)
        if got != want:
            wrong += 1
            if len(notes) < 12:
                notes.append("%s at %d %d %d: %s, not %s" % (kind, x, y, z, got, want))
    print("chests %d %d" % (len(chests), wrong))
    for n in notes:
        print("! " + n)


def main():
    if len(sys.argv) == 4 and sys.argv[1] == "write" and sys.argv[3] in ("val", "legacy", "states"):
        write(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 4 and sys.argv[1] == "java":
        read_java(sys.argv[2], int(sys.argv[3]), False)
    elif len(sys.argv) in (4, 5) and sys.argv[1] == "numbered":
        read_java(sys.argv[2], int(sys.argv[3]), True, int(sys.argv[4]) if len(sys.argv) == 5 else None)
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main()

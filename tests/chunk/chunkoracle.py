#!/usr/bin/env python3
"""Independent reader of Java Edition region chunks, used by the chunk tests.

Usage:
  chunkoracle.py blocks <region file>=<index>,<index>... ...
      For the k-th argument (from 0) and each chunk index (lx + 32 * lz) in
      it prints "k index DataVersion n" and, per section, "k index Y digest":
      the SHA-1 of every block of the section
      as text lines in the order y, z, x (x fastest). A block is "id:data"
      for numeric-id chunks, "namespace:name|k=v,k=v" (properties in stored
      order) for palette chunks, and "-" where the section has no blocks.
  chunkoracle.py pack <count> <seed>
      For every width of 1 to 16 bits and both layouts (spanning 0, padded
      1) prints "bits padded hex": the big-endian hex of a packed long array
      holding `count` pseudo-random entries, value i = (i * (seed + bits) +
      i // 7) mod 2^bits.
"""
import hashlib
import struct
import sys
import zlib

from nbtreader import make_payload

# Compounds keep the last of equal names at its own place (dict_keep_order).
_payload = make_payload(">", "Q", True)


class Reader:
    def __init__(self, data):
        self.d = data
        self.p = 0

    def take(self, n):
        if self.p + n > len(self.d):
            raise ValueError("truncated")
        b = self.d[self.p:self.p + n]
        self.p += n
        return b

    def u(self, fmt):
        size = struct.calcsize(fmt)
        return struct.unpack(">" + fmt, self.take(size))[0]

    def string(self):
        return self.take(self.u("H")).decode("utf-8", "replace")

    def payload(self, t):
        value, self.p = _payload(self.d, self.p, t)
        return value


def read_root(data):
    r = Reader(data)
    if r.u("b") != 10:
        raise ValueError("root is not a compound")
    r.string()
    return r.payload(10)


def chunk_nbt(region, index):
    entry = struct.unpack(">I", region[4 * index:4 * index + 4])[0]
    offset, count = (entry >> 8) * 4096, entry & 0xFF
    if entry == 0:
        return None
    length, kind = struct.unpack(">IB", region[offset:offset + 5])
    body = region[offset + 5:offset + 4 + length]
    if kind in (1, 2):
        body = zlib.decompress(body, 47)  # zlib or gzip header
    elif kind != 3:
        raise ValueError("compression %d" % kind)
    return read_root(body)


def nibble(arr, i):
    b = arr[i >> 1]
    return (b >> 4) & 15 if i & 1 else b & 15


def legacy_section(sec):
    blocks, data, add = sec.get("Blocks"), sec.get("Data"), sec.get("Add")
    if blocks is None or data is None or len(blocks) != 4096 or len(data) != 2048:
        return ["-"] * 4096
    out = []
    for i in range(4096):
        bid = blocks[i] + (256 * nibble(add, i) if add is not None and len(add) == 2048 else 0)
        # Air carries no data in the block model.
        out.append("%d:%d" % (bid, nibble(data, i) if bid else 0))
    return out


def unpack(longs, bits, padded):
    mask = (1 << bits) - 1
    vals = []
    if padded:
        per = 64 // bits
        for w in longs:
            for k in range(per):
                vals.append((w >> (k * bits)) & mask)
    else:
        big = 0
        for k, w in enumerate(longs):
            big |= w << (64 * k)
        for i in range(4096):
            vals.append((big >> (i * bits)) & mask)
    return vals[:4096]


def palette_section(palette, longs, padded):
    if not palette:
        return ["-"] * 4096
    names = []
    for e in palette:
        props = e.get("Properties", {})
        names.append(e.get("Name", "") + "|" + ",".join("%s=%s" % kv for kv in props.items()))
    if len(palette) == 1 or longs is None:
        idx = [0] * 4096
    else:
        bits = max(4, (len(palette) - 1).bit_length())
        idx = unpack(longs, bits, padded)
    return [names[p] if p < len(names) else "-" for p in idx]


def sections_of(root):
    dv = root.get("DataVersion", 0)
    out = {}
    if dv >= 2844:
        for sec in root.get("sections", []):
            if "Y" not in sec:
                continue
            bs = sec.get("block_states", {})
            out[sec["Y"]] = palette_section(bs.get("palette", []), bs.get("data"), True)
    else:
        for sec in root.get("Level", {}).get("Sections", []):
            if "Y" not in sec:
                continue
            if dv >= 1451:
                out[sec["Y"]] = palette_section(sec.get("Palette", []), sec.get("BlockStates"), dv >= 2529)
            else:
                out[sec["Y"]] = legacy_section(sec)
    return dv, out


def blocks_command(k, path, indices):
    region = open(path, "rb").read()
    for index in indices:
        root = chunk_nbt(region, index)
        if root is None:
            continue
        dv, sections = sections_of(root)
        print("%d %d DataVersion %d" % (k, index, dv))
        for y, blocks in sorted(sections.items()):
            # disk order y*256 + z*16 + x is already y, z, x with x fastest
            digest = hashlib.sha1("\n".join(blocks).encode("utf-8")).hexdigest()
            print("%d %d %d %s" % (k, index, y, digest))


def pack_command(bits, padded, count, seed):
    mask = (1 << bits) - 1
    vals = [(i * seed + i // 7) & mask for i in range(count)]
    if padded:
        per = 64 // bits
        words = []
        for s in range(0, count, per):
            w = 0
            for k, v in enumerate(vals[s:s + per]):
                w |= v << (k * bits)
            words.append(w)
    else:
        big = 0
        for i, v in enumerate(vals):
            big |= v << (i * bits)
        nwords = (count * bits + 63) // 64
        words = [(big >> (64 * k)) & ((1 << 64) - 1) for k in range(nwords)]
    return "".join("%016x" % w for w in words)


if __name__ == "__main__":
    if sys.argv[1] == "blocks":
        for k, arg in enumerate(sys.argv[2:]):
            path, _, indices = arg.rpartition("=")
            blocks_command(k, path, [int(a) for a in indices.split(",") if a])
    elif sys.argv[1] == "pack":
        count, seed = int(sys.argv[2]), int(sys.argv[3])
        for bits in range(1, 17):
            for padded in (0, 1):
                print(bits, padded, pack_command(bits, padded == 1, count, seed + bits))
    else:
        sys.exit("unknown command")

#!/usr/bin/env python3
"""Digest of the chunks of a Java Edition world's region files, read without
the program's own code: for comparing the output of two builds of the
converter.

Usage:
  regiondigest.py <world folder> [--list]

Reads every region file (*.mca, *.mcr) below the folder, inflates each
chunk record (gzip 1, zlib 2, stored 3), decodes its NBT and prints the
number of chunks, and one SHA-256 over every chunk's decoded tree (compound
entries in their order, every value with its type) in the order of file path
and chunk slot. The region headers' time stamps are left out: they hold the
time of writing. --list also prints one line per chunk: the file, the slot
and the chunk's SHA-256.
"""
import gzip
import hashlib
import os
import struct
import sys
import zlib


class Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if self.pos + n > len(self.data):
            raise ValueError("truncated NBT")
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def string(self):
        (n,) = struct.unpack(">H", self.take(2))
        return self.take(n)


FIXED = {1: 1, 2: 2, 3: 4, 4: 8, 5: 4, 6: 8}
ARRAY = {7: 1, 11: 4, 12: 8}


def payload(r, t, out):
    """Appends a canonical encoding of one payload of type t to out."""
    if t in FIXED:
        out += r.take(FIXED[t])
    elif t in ARRAY:
        (n,) = struct.unpack(">i", r.take(4))
        out += struct.pack(">i", n) + r.take(n * ARRAY[t])
    elif t == 8:
        s = r.string()
        out += struct.pack(">I", len(s)) + s
    elif t == 9:
        et = r.take(1)[0]
        (n,) = struct.unpack(">i", r.take(4))
        out += bytes([et]) + struct.pack(">i", n)
        for _ in range(max(n, 0)):
            payload(r, et, out)
    elif t == 10:
        while True:
            ct = r.take(1)[0]
            out.append(ct)
            if ct == 0:
                break
            name = r.string()
            out += struct.pack(">I", len(name)) + name
            payload(r, ct, out)
    else:
        raise ValueError("tag type %d" % t)


def chunk_digest(raw):
    r = Reader(raw)
    t = r.take(1)[0]
    if t != 10:
        raise ValueError("the root is no compound")
    out = bytearray()
    out += r.string()
    payload(r, 10, out)
    return hashlib.sha256(bytes(out)).hexdigest()


def region_chunks(path):
    data = open(path, "rb").read()
    if len(data) < 8192:
        return
    for slot in range(1024):
        (entry,) = struct.unpack(">I", data[slot * 4:slot * 4 + 4])
        offset, sectors = (entry >> 8) * 4096, entry & 0xFF
        if offset == 0 or sectors == 0:
            continue
        (length,) = struct.unpack(">I", data[offset:offset + 4])
        kind = data[offset + 4]
        body = data[offset + 5:offset + 4 + length]
        if kind == 1:
            raw = gzip.decompress(body)
        elif kind == 2:
            raw = zlib.decompress(body)
        elif kind == 3:
            raw = body
        else:
            raise ValueError("%s slot %d: compression %d" % (path, slot, kind))
        yield slot, raw


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    root = sys.argv[1]
    listing = "--list" in sys.argv[2:]
    files = []
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith(".mca") or name.endswith(".mcr"):
                files.append(os.path.join(folder, name))
    files.sort(key=lambda p: os.path.relpath(p, root))
    total = hashlib.sha256()
    count = 0
    for path in files:
        rel = os.path.relpath(path, root)
        for slot, raw in region_chunks(path):
            d = chunk_digest(raw)
            total.update(("%s %d %s\n" % (rel, slot, d)).encode())
            count += 1
            if listing:
                print(rel, slot, d)
    print("%d chunks, SHA-256 %s" % (count, total.hexdigest()))
    return 0


if __name__ == "__main__":
    sys.exit(main())

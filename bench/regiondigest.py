#!/usr/bin/env python3
"""Digest of every chunk of a Java world's region files, decoded outside the program.

Usage: regiondigest.py <world folder> [--list]
Per file (region/, entities/, poi/ of every dimension): each chunk's decompressed
NBT is parsed and written out again as text (types, names, values); prints the
count and SHA-256 digests over all chunks of the decoded bytes and of that text.
"""
import glob, gzip, hashlib, os, struct, sys, zlib

def parse(buf):
    pos = 0
    def rd(n):
        nonlocal pos
        b = buf[pos:pos + n]
        if len(b) != n:
            raise ValueError("truncated")
        pos += n
        return b
    def string():
        (n,) = struct.unpack(">H", rd(2))
        return rd(n).decode("utf-8", "surrogateescape")
    def payload(t):
        if t == 1: return ("b", struct.unpack(">b", rd(1))[0])
        if t == 2: return ("s", struct.unpack(">h", rd(2))[0])
        if t == 3: return ("i", struct.unpack(">i", rd(4))[0])
        if t == 4: return ("l", struct.unpack(">q", rd(8))[0])
        if t == 5: return ("f", rd(4).hex())
        if t == 6: return ("d", rd(8).hex())
        if t == 7:
            (n,) = struct.unpack(">i", rd(4)); return ("B", rd(n).hex())
        if t == 8: return ("S", string())
        if t == 9:
            et = rd(1)[0]; (n,) = struct.unpack(">i", rd(4))
            return ("L", et, [payload(et) for _ in range(n)])
        if t == 10:
            items = []
            while True:
                ct = rd(1)[0]
                if ct == 0: break
                name = string()
                items.append((name, payload(ct)))
            return ("C", items)
        if t == 11:
            (n,) = struct.unpack(">i", rd(4)); return ("I", list(struct.unpack(">%di" % n, rd(4 * n))))
        if t == 12:
            (n,) = struct.unpack(">i", rd(4)); return ("Lg", list(struct.unpack(">%dq" % n, rd(8 * n))))
        raise ValueError("tag type %d" % t)
    t = rd(1)[0]
    name = string()
    value = payload(t)
    if pos != len(buf):
        raise ValueError("trailing bytes")
    return (name, value)

def canon(v):
    # Compounds keep their written order, so that an order change shows as
    # well as a change of a value or a tag type.
    if v[0] == "C":
        return "{" + ",".join(repr(k) + ":" + canon(x) for k, x in v[1]) + "}"
    if v[0] == "L":
        return "[%d:" % v[1] + ",".join(canon(x) for x in v[2]) + "]"
    return repr(v)

def chunks(path):
    data = open(path, "rb").read()
    if len(data) < 8192:
        return
    for i in range(1024):
        loc = struct.unpack(">I", data[4 * i:4 * i + 4])[0]
        off, count = loc >> 8, loc & 255
        if off == 0:
            continue
        at = off * 4096
        (length,) = struct.unpack(">I", data[at:at + 4])
        kind = data[at + 4]
        body = data[at + 5:at + 4 + length]
        if kind & 128:
            cx = i % 32; cz = i // 32
            body = open(os.path.join(os.path.dirname(path), "c.%d.%d.mcc" % (cx, cz)), "rb").read()
        kind &= 127
        if kind == 1: raw = gzip.decompress(body)
        elif kind == 2: raw = zlib.decompress(body)
        elif kind == 3: raw = body
        else: raise ValueError("%s chunk %d: compression %d" % (path, i, kind))
        yield i, raw

def main():
    world = sys.argv[1]
    listing = "--list" in sys.argv
    total = hashlib.sha256(); canonical = hashlib.sha256(); n = 0
    files = sorted(glob.glob(os.path.join(world, "**", "*.mca"), recursive=True))
    for f in files:
        rel = os.path.relpath(f, world)
        fh = hashlib.sha256(); k = 0
        for i, raw in chunks(f):
            c = canon(parse(raw)).encode()
            total.update(rel.encode() + struct.pack(">I", i) + raw)
            canonical.update(rel.encode() + struct.pack(">I", i) + hashlib.sha256(c).digest())
            fh.update(struct.pack(">I", i) + hashlib.sha256(c).digest())
            k += 1; n += 1
        if listing:
            print(rel, k, fh.hexdigest()[:16])
    print("files %d chunks %d raw %s canonical %s" % (len(files), n, total.hexdigest(), canonical.hexdigest()))

main()

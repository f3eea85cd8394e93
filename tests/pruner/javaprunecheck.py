# Checks a pruned Java Edition world against its pristine copy, reading the
# files with nothing but python3's own modules.
#
# usage: javaprunecheck.py ORIGINAL SAVED X1 Z1 X2 Z2 MODE THRESHOLD
#
# The overworld chunks selected are those whose centre lies in the box
# [X1, X2] x [Z1, Z2] or whose InhabitedTime (from region/; 0 where no chunk
# is stored) compares with THRESHOLD by MODE (0 greater, 1 equal, 2 less).
# A chunk whose time cannot be read is never selected by its time.
#
# Prints one JSON object: "deleted" (selected positions at which region/,
# entities/ or poi/ stored a readable chunk before), per folder "gone" (present
# before, selected) and "kept" (present before, not selected), "filesGone"
# (files no longer there) and "violations" (every mismatch found).
import gzip
import json
import os
import re
import struct
import sys
import zlib

FOLDERS = ("region", "entities", "poi")
UNREADABLE = object()


def payload(b, o, t):
    if t == 1:
        return b[o], o + 1
    if t == 2:
        return struct.unpack_from(">h", b, o)[0], o + 2
    if t == 3:
        return struct.unpack_from(">i", b, o)[0], o + 4
    if t == 4:
        return struct.unpack_from(">q", b, o)[0], o + 8
    if t == 5:
        return None, o + 4
    if t == 6:
        return None, o + 8
    if t == 7:
        return None, o + 4 + struct.unpack_from(">i", b, o)[0]
    if t == 8:
        n = struct.unpack_from(">H", b, o)[0]
        return None, o + 2 + n
    if t == 9:
        et = b[o]
        n = struct.unpack_from(">i", b, o + 1)[0]
        o += 5
        for _ in range(max(n, 0)):
            _, o = payload(b, o, et)
        return None, o
    if t == 10:
        d = {}
        while True:
            tt = b[o]
            o += 1
            if tt == 0:
                return d, o
            n = struct.unpack_from(">H", b, o)[0]
            name = b[o + 2:o + 2 + n].decode("utf-8", "replace")
            o += 2 + n
            v, o = payload(b, o, tt)
            d[name] = (tt, v)
    if t == 11:
        return None, o + 4 + 4 * struct.unpack_from(">i", b, o)[0]
    if t == 12:
        return None, o + 4 + 8 * struct.unpack_from(">i", b, o)[0]
    raise ValueError("tag %d" % t)


def inhabited_time(record):
    try:
        kind = record[4]
        data = record[5:]
        if kind == 1:
            nbt = gzip.decompress(data)
        elif kind == 2:
            nbt = zlib.decompress(data)
        elif kind == 3:
            nbt = bytes(data)
        else:
            return UNREADABLE
        if nbt[0] != 10:
            return UNREADABLE
        n = struct.unpack_from(">H", nbt, 1)[0]
        root, _ = payload(nbt, 3 + n, 10)
        holder = root
        if "Level" in root and root["Level"][0] == 10:
            holder = root["Level"][1]
        if "InhabitedTime" in holder and holder["InhabitedTime"][0] == 4:
            return holder["InhabitedTime"][1]
        return UNREADABLE
    except Exception:
        return UNREADABLE


def records(path):
    """index -> (record bytes, sector offset, sector count)"""
    out = {}
    if not os.path.isfile(path):
        return out
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 8192:
        return out
    for i in range(1024):
        word = struct.unpack_from(">I", data, 4 * i)[0]
        if word == 0:
            continue
        off, cnt = word >> 8, word & 0xFF
        start = off * 4096
        length = struct.unpack_from(">I", data, start)[0] if start + 4 <= len(data) else 0
        out[i] = (data[start:start + 4 + length], off, cnt)
    return out


def stored(path):
    """indexes whose entry names sectors behind the header and inside the file"""
    if not os.path.isfile(path) or os.path.getsize(path) < 8192:
        return set()
    size = os.path.getsize(path)
    with open(path, "rb") as f:
        header = f.read(4096)
    out = set()
    for i in range(1024):
        word = struct.unpack_from(">I", header, 4 * i)[0]
        off, cnt = word >> 8, word & 0xFF
        if cnt > 0 and off >= 2 and (off + cnt) * 4096 <= size:
            out.add(i)
    return out


def main():
    orig, saved = sys.argv[1], sys.argv[2]
    x1, z1, x2, z2 = (float(v) for v in sys.argv[3:7])
    mode, threshold = int(sys.argv[7]), int(sys.argv[8])
    result = {"deleted": 0, "gone": {}, "kept": {}, "filesGone": [], "violations": []}
    bad = result["violations"]
    names = set()
    for folder in FOLDERS:
        d = os.path.join(orig, folder)
        if os.path.isdir(d):
            names |= {n for n in os.listdir(d) if re.fullmatch(r"r\.-?\d+\.-?\d+\.mca", n)}
    for folder in FOLDERS:
        result["gone"][folder] = 0
        result["kept"][folder] = 0
    region_files = set()
    for name in sorted(names):
        rx, rz = (int(v) for v in name.split(".")[1:3])
        before = {f: records(os.path.join(orig, f, name)) for f in FOLDERS}
        selected = set()
        for i in range(1024):
            lx, lz = i % 32, i // 32
            cx, cz = rx * 32 + lx + 0.5, rz * 32 + lz + 0.5
            hit = x1 <= cx <= x2 and z1 <= cz <= z2
            if not hit:
                t = inhabited_time(before["region"][i][0]) if i in before["region"] else 0
                if t is not UNREADABLE:
                    hit = (mode == 0 and t > threshold) or (mode == 1 and t == threshold) or \
                          (mode == 2 and max(t, 0) < threshold)
            if hit:
                selected.add(i)
        present = set()
        for f in FOLDERS:
            present |= stored(os.path.join(orig, f, name))
        result["deleted"] += len(selected & present)
        for f in FOLDERS:
            o_path, s_path = os.path.join(orig, f, name), os.path.join(saved, f, name)
            if not os.path.exists(o_path):
                if os.path.exists(s_path):
                    bad.append("new file " + f + "/" + name)
                continue
            region_files.add(f + "/" + name)
            if not os.path.exists(s_path):
                result["filesGone"].append(f + "/" + name)
                if len(selected) != 1024:
                    bad.append("file removed though not all selected: " + f + "/" + name)
            after = records(s_path)
            for i, (rec, _, _) in before[f].items():
                if i in selected:
                    result["gone"][f] += 1
                    if i in after:
                        bad.append("selected chunk present: %s/%s %d" % (f, name, i))
                else:
                    result["kept"][f] += 1
                    if i not in after or after[i][0] != rec:
                        bad.append("kept chunk changed: %s/%s %d" % (f, name, i))
            for i in after:
                if i not in before[f]:
                    bad.append("chunk appeared: %s/%s %d" % (f, name, i))
            if after:
                size = os.path.getsize(s_path)
                used = []
                for i, (_, off, cnt) in after.items():
                    if off < 2 or (off + cnt) * 4096 > size + 4095:
                        bad.append("sectors outside the file: %s/%s %d" % (f, name, i))
                    used.append((off, off + cnt))
                used.sort()
                for a, b in zip(used, used[1:]):
                    if b[0] < a[1]:
                        bad.append("sectors overlap in %s/%s" % (f, name))
    # Every other file byte for byte.
    for root, _, files in os.walk(orig):
        for n in files:
            rel = os.path.relpath(os.path.join(root, n), orig)
            if rel in region_files:
                continue
            other = os.path.join(saved, rel)
            if not os.path.isfile(other):
                bad.append("file missing: " + rel)
                continue
            with open(os.path.join(root, n), "rb") as a, open(other, "rb") as b:
                if a.read() != b.read():
                    bad.append("file differs: " + rel)
    for root, _, files in os.walk(saved):
        for n in files:
            rel = os.path.relpath(os.path.join(root, n), saved)
            if not os.path.exists(os.path.join(orig, rel)):
                bad.append("file added: " + rel)
    parent = os.path.dirname(os.path.abspath(saved))
    bad += ["left behind: " + n for n in os.listdir(parent) if "_VXLbackup" in n]
    result["filesGone"].sort()
    print(json.dumps(result))


main()

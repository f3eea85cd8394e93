#!/usr/bin/env python3
"""Digest of the records of a Bedrock Edition world's store, read without the
program's own code: for comparing the output of two builds of the converter.

Usage:
  leveldbdigest.py <world folder or its db folder> [--list]

Reads every table file (.ldb, .sst) and log file (.log) of the store, keeps
the newest entry of every key (by sequence number; a deletion removes the
key), and prints the number of live records, their bytes and one SHA-256 over
all of them in key order. Table blocks are read stored (id 0), as zlib
streams (2) or as raw DEFLATE (4). --list also prints one line per record:
the key in hex, the value's length and the value's SHA-256.
"""
import hashlib
import os
import struct
import sys
import zlib

TABLE_MAGIC = 0xDB4775248B80FB57


def varint(data, pos):
    value = 0
    shift = 0
    while True:
        b = data[pos]
        pos += 1
        value |= (b & 0x7F) << shift
        if b < 0x80:
            return value, pos
        shift += 7


def block_handle(data, pos):
    offset, pos = varint(data, pos)
    size, pos = varint(data, pos)
    return offset, size, pos


def read_block(table, offset, size):
    raw = table[offset:offset + size]
    kind = table[offset + size]
    if kind == 0:
        return raw
    if kind == 2:
        return zlib.decompress(raw)
    if kind == 4:
        return zlib.decompress(raw, -15)
    raise ValueError("block compressed with unknown id %d" % kind)


def block_entries(block):
    restarts = struct.unpack_from("<I", block, len(block) - 4)[0]
    end = len(block) - 4 - 4 * restarts
    pos = 0
    key = b""
    while pos < end:
        shared, pos = varint(block, pos)
        unshared, pos = varint(block, pos)
        length, pos = varint(block, pos)
        key = key[:shared] + block[pos:pos + unshared]
        pos += unshared
        yield key, block[pos:pos + length]
        pos += length


def table_records(path):
    with open(path, "rb") as f:
        table = f.read()
    footer = table[-48:]
    if struct.unpack_from("<Q", footer, 40)[0] != TABLE_MAGIC:
        raise ValueError("%s: not a table file" % path)
    _, _, pos = block_handle(footer, 0)  # meta index
    index_offset, index_size, _ = block_handle(footer, pos)
    for _, handle in block_entries(read_block(table, index_offset, index_size)):
        offset, size, _ = block_handle(handle, 0)
        for internal, value in block_entries(read_block(table, offset, size)):
            tag = struct.unpack_from("<Q", internal, len(internal) - 8)[0]
            yield internal[:-8], tag >> 8, tag & 0xFF, value


def log_records(path):
    with open(path, "rb") as f:
        data = f.read()
    pos = 0
    pending = b""
    while pos + 7 <= len(data):
        block_left = 32768 - pos % 32768
        if block_left < 7:
            pos += block_left
            continue
        length, kind = struct.unpack_from("<HB", data, pos + 4)
        payload = data[pos + 7:pos + 7 + length]
        pos += 7 + length
        if kind == 0 and length == 0:
            pos += 32768 - pos % 32768 if pos % 32768 else 0
            continue
        if kind == 1:
            pending = payload
        elif kind == 2:
            pending = payload
            continue
        elif kind == 3:
            pending += payload
            continue
        elif kind == 4:
            pending += payload
        else:
            continue
        batch = pending
        pending = b""
        seq, count = struct.unpack_from("<QI", batch, 0)
        at = 12
        for i in range(count):
            kind = batch[at]
            at += 1
            n, at = varint(batch, at)
            key = batch[at:at + n]
            at += n
            value = b""
            if kind == 1:
                n, at = varint(batch, at)
                value = batch[at:at + n]
                at += n
            yield key, seq + i, kind, value


def live_records(folder):
    """{key: value} of the newest record of every key that is still there,
    read from a LevelDB folder or a Bedrock world folder holding "db"."""
    if os.path.isdir(os.path.join(folder, "db")):
        folder = os.path.join(folder, "db")
    newest = {}
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        if name.endswith((".ldb", ".sst")):
            records = table_records(path)
        elif name.endswith(".log"):
            records = log_records(path)
        else:
            continue
        for key, seq, kind, value in records:
            old = newest.get(key)
            if old is None or old[0] < seq:
                newest[key] = (seq, kind, value)
    return {key: value for key, (_, kind, value) in newest.items() if kind == 1}


def main():
    live = live_records(sys.argv[1])
    digest = hashlib.sha256()
    count = 0
    total = 0
    for key in sorted(live):
        value = live[key]
        count += 1
        total += len(value)
        digest.update(struct.pack("<I", len(key)) + key + struct.pack("<I", len(value)) + value)
        if "--list" in sys.argv:
            print(key.hex(), len(value), hashlib.sha256(value).hexdigest())
    print("records %d bytes %d sha256 %s" % (count, total, digest.hexdigest()))


if __name__ == "__main__":
    main()

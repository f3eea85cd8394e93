#pragma once

// A Bedrock world's database with table blocks damaged as a failing disk
// leaves them, by python3 rather than the program's own store: 20,000 bytes
// of random data written over a table file at a quarter of its length, or
// the blocks those bytes would touch overwritten with zeros (a sector a
// crash zeroed: each block then reads, unchecked, as an empty block). The
// table's footer and index stay whole, so the world opens as an intact one
// does; the store finds the damage only when a read meets it.

#include "testsupport.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

namespace vxltest {

// python3 that reads a table file's layout from the format itself: the
// 48-byte footer (two block handles, then the magic number), blocks of
// entries with shared key prefixes and a restart array, each block followed
// by its type (0 stored, 2 zlib, 4 raw deflate) and a 4-byte checksum.
// data_blocks(d) gives the (offset, size) of every data block of the table
// bytes d; entries(block(d, h)) its (internal key, value) pairs, whose user
// key is the internal key without its last 8 bytes.
inline const char* tableLayoutPython()
{
    return "import struct, zlib\n"
           "def varint(b, i):\n"
           "    r = s = 0\n"
           "    while True:\n"
           "        c = b[i]; i += 1\n"
           "        r |= (c & 0x7f) << s; s += 7\n"
           "        if c < 0x80: return r, i\n"
           "def handle(b, i):\n"
           "    o, i = varint(b, i); n, i = varint(b, i)\n"
           "    return (o, n), i\n"
           "def inflate(raw, kind):\n"
           "    if kind == 0: return bytes(raw)\n"
           "    z = zlib.decompressobj(15 if kind == 2 else -15)\n"
           "    out = z.decompress(bytes(raw))\n"
           "    assert z.eof and not z.unused_data, 'block not whole'\n"
           "    return out\n"
           "def block(d, h):\n"
           "    o, n = h\n"
           "    return inflate(d[o:o + n], d[o + n])\n"
           "def entries(b):\n"
           "    restarts = struct.unpack_from('<I', b, len(b) - 4)[0]\n"
           "    end, i, key, out = len(b) - 4 - 4 * restarts, 0, b'', []\n"
           "    assert 0 <= end <= len(b) - 4\n"
           "    while i < end:\n"
           "        shared, i = varint(b, i); own, i = varint(b, i); size, i = varint(b, i)\n"
           "        assert shared <= len(key) and i + own + size <= end\n"
           "        key = key[:shared] + b[i:i + own]; i += own\n"
           "        out.append((key, b[i:i + size])); i += size\n"
           "    return out\n"
           "def data_blocks(d):\n"
           "    assert d[-8:].hex() == '57fb808b247547db', 'footer'\n"
           "    meta, i = handle(d[-48:], 0)\n"
           "    index, i = handle(d[-48:], i)\n"
           "    return [handle(v, 0)[0] for k, v in entries(block(d, index))]\n";
}

enum class TableDamage { Overwritten, Zeroed };

// Damages `table` (a file name in `world`/db) as `how` says. Returns the
// last 8 bytes of the table in hex (its footer's magic number,
// "57fb808b247547db" when the footer is whole), or empty when the file is
// not there.
inline QString damageBedrockTable(const QString& world, const QString& table,
                                  TableDamage how = TableDamage::Overwritten)
{
    const QByteArray script = QByteArray(tableLayoutPython())
                              + "import os, random, sys\n"
                                "p = os.path.join(sys.argv[1], 'db', sys.argv[2])\n"
                                "d = bytearray(open(p, 'rb').read())\n"
                                "q = len(d) // 4\n"
                                "if sys.argv[3] == 'zeroed':\n"
                                "    hit = [(o, n) for o, n in data_blocks(d) if o < q + 20000 and q < o + n + 5]\n"
                                "    assert hit, 'no data block at a quarter'\n"
                                "    for o, n in hit:\n"
                                "        d[o:o + n + 5] = bytes(n + 5)\n"
                                "else:\n"
                                "    d[q:q + 20000] = random.Random(131).randbytes(20000)\n"
                                "open(p, 'wb').write(bytes(d))\n"
                                "print(d[-8:].hex())\n";
    return QString::fromUtf8(runPython(script.constData(),
                                       {world, table, how == TableDamage::Zeroed ? QStringLiteral("zeroed")
                                                                                 : QStringLiteral("overwritten")}))
        .trimmed();
}

} // namespace vxltest

Q_DECLARE_METATYPE(vxltest::TableDamage)

#pragma once

// Java Edition region files for the pruner's tests: chunk records as the
// game stores them (a big-endian length, compression type 2, zlib NBT with
// DataVersion, xPos, zPos and InhabitedTime), one to a 4 KiB sector.

#include "nbt/nbtparser.h"
#include "nbt/tags.h"

#include <QByteArray>
#include <QList>
#include <QtEndian>

namespace vxltest {

inline QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

inline QByteArray chunkRecord(int x, int z, qint64 inhabitedTime)
{
    TagCompound root;
    root.addChild(new TagInt("DataVersion", 3465));
    root.addChild(new TagInt("xPos", x));
    root.addChild(new TagInt("zPos", z));
    root.addChild(new TagLong("InhabitedTime", inhabitedTime));
    const QByteArray payload = qCompress(NBTParser(false).serialize(&root)).mid(4);
    return be32(quint32(payload.size() + 1)) + char(2) + payload;
}

// A region file r.0.0.mca holding chunks (x, 0) for x in `xs`.
inline QByteArray regionFile(const QList<int>& xs, qint64 inhabitedTime = 100)
{
    QByteArray header(8192, '\0');
    QByteArray body;
    for (int x : xs) {
        const QByteArray rec = chunkRecord(x, 0, inhabitedTime);
        const int sectors = (rec.size() + 4095) / 4096;
        qToBigEndian(quint32(2 + body.size() / 4096) << 8 | quint32(sectors), header.data() + 4 * x);
        body += rec + QByteArray(sectors * 4096 - rec.size(), '\0');
    }
    return header + body;
}

} // namespace vxltest

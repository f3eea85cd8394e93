#pragma once

// The real game files the benchmarks read: the test-data folder and the
// inflated chunks of one region file of a real Java world.

#include "nbt/bytehelpers.h"
#include "nbt/compression.h"

#include <QFile>
#include <QVector>

#include <zlib.h>

namespace benchdata {

inline QString testDataDir()
{
    const QByteArray env = qgetenv("VXL_TESTDATA");
    return env.isEmpty() ? QStringLiteral(VXL_TESTDATA_DIR) : QString::fromLocal8Bit(env);
}

// One member of a zip archive (stored or deflated), or empty. Enough of the
// format for the test worlds: the central directory names each member with
// its method, sizes and the offset of its local header.
inline QByteArray zipMember(const QByteArray& zip, const QByteArray& wanted)
{
    const int eocd = zip.lastIndexOf(QByteArray::fromHex("504B0506"));
    if (eocd < 0 || eocd + 22 > zip.size())
        return QByteArray();
    qint64 at = readUInt32(zip, eocd + 16, true);
    const int entries = readUInt16(zip, eocd + 10, true);
    for (int i = 0; i < entries && at + 46 <= zip.size(); ++i) {
        const int method = readUInt16(zip, at + 10, true);
        const quint32 packed = readUInt32(zip, at + 20, true);
        const quint32 size = readUInt32(zip, at + 24, true);
        const int nameLen = readUInt16(zip, at + 28, true);
        const int extraLen = readUInt16(zip, at + 30, true);
        const int commentLen = readUInt16(zip, at + 32, true);
        const qint64 local = readUInt32(zip, at + 42, true);
        if (zip.mid(int(at + 46), nameLen) == wanted) {
            const qint64 data = local + 30 + readUInt16(zip, local + 26, true) + readUInt16(zip, local + 28, true);
            const QByteArray raw = zip.mid(int(data), int(packed));
            if (method == 0)
                return raw;
            QByteArray out(int(size), Qt::Uninitialized);
            z_stream s{};
            inflateInit2(&s, -MAX_WBITS);
            s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(raw.constData()));
            s.avail_in = uInt(raw.size());
            s.next_out = reinterpret_cast<Bytef*>(out.data());
            s.avail_out = uInt(out.size());
            const int rc = inflate(&s, Z_FINISH);
            inflateEnd(&s);
            return rc == Z_STREAM_END ? out : QByteArray();
        }
        at += 46 + nameLen + extraLen + commentLen;
    }
    return QByteArray();
}

// Names of the members of a zip archive, in central-directory order.
inline QVector<QByteArray> zipMemberNames(const QByteArray& zip)
{
    QVector<QByteArray> names;
    const int eocd = zip.lastIndexOf(QByteArray::fromHex("504B0506"));
    if (eocd < 0 || eocd + 22 > zip.size())
        return names;
    qint64 at = readUInt32(zip, eocd + 16, true);
    const int entries = readUInt16(zip, eocd + 10, true);
    for (int i = 0; i < entries && at + 46 <= zip.size(); ++i) {
        const int nameLen = readUInt16(zip, at + 28, true);
        names << zip.mid(int(at + 46), nameLen);
        at += 46 + nameLen + readUInt16(zip, at + 30, true) + readUInt16(zip, at + 32, true);
    }
    return names;
}

// The inflated NBT of every chunk of one region file (see realChunks for the
// layout), appended to `out`.
inline void regionChunks(const QByteArray& region, QVector<QByteArray>& out)
{
    for (int i = 0; i < 1024 && region.size() >= 8192; ++i) {
        const qint64 offset = qint64(readUInt32(region, i * 4, false) >> 8) * 4096;
        if (offset < 8192 || offset + 5 > region.size())
            continue;
        const qint64 length = readUInt32(region, offset, false);
        if (length < 1 || offset + 4 + length > region.size())
            continue;
        // gzip (1) and zlib (2) alike: the wrapping is told from the header.
        const QByteArray nbt = gUncompress(region.mid(int(offset + 5), int(length - 1)));
        if (!nbt.isEmpty())
            out << nbt;
    }
}

// The inflated NBT of every chunk of every region file (block, entity and
// point-of-interest regions) of every Java world of the test data: several
// game versions, about 10,000 documents.
inline const QVector<QByteArray>& allJavaChunks()
{
    static const QVector<QByteArray> chunks = [] {
        QVector<QByteArray> out;
        for (const char* world : {"JAVA_1_12_2.zip", "JAVA_1_20_5.zip"}) {
            QFile f(testDataDir() + "/worlds/" + world);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray zip = f.readAll();
            for (const QByteArray& name : zipMemberNames(zip)) {
                if (name.endsWith(".mca"))
                    regionChunks(zipMember(zip, name), out);
            }
        }
        return out;
    }();
    return chunks;
}

// The inflated NBT of every chunk of one region file of a real Java world.
// Region layout: 1024 four-byte big-endian locations (sector offset in the
// top 24 bits, 4 KiB sectors); a chunk starts with its 4-byte length and a
// compression byte (2 zlib, 1 gzip).
inline const QVector<QByteArray>& realChunks()
{
    static const QVector<QByteArray> chunks = [] {
        QVector<QByteArray> out;
        QFile f(testDataDir() + "/worlds/JAVA_1_20_5.zip");
        if (!f.open(QIODevice::ReadOnly))
            return out;
        const QByteArray region = zipMember(f.readAll(), "region/r.0.0.mca");
        for (int i = 0; i < 1024 && region.size() >= 8192; ++i) {
            const qint64 offset = qint64(readUInt32(region, i * 4, false) >> 8) * 4096;
            if (offset < 8192 || offset + 5 > region.size())
                continue;
            const qint64 length = readUInt32(region, offset, false);
            if (length < 1 || offset + 4 + length > region.size())
                continue;
            const QByteArray nbt = gUncompress(region.mid(int(offset + 5), int(length - 1)));
            if (!nbt.isEmpty())
                out << nbt;
        }
        return out;
    }();
    return chunks;
}

} // namespace benchdata

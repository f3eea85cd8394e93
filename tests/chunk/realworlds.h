#pragma once

// Helpers of the tests that read the real worlds of the test data (unpacked
// by vxltest::unzip, testzip.h): opening a stored region record, what kind
// of chunk it holds.

#include "nbt/compression.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QString>
#include <QtEndian>

namespace realworlds {

// The uncompressed NBT of a region record (5-byte head: big-endian length
// that counts the compression byte, then the compression byte: 1 gzip,
// 2 zlib, 3 none), or empty for a record that is short or of another kind.
inline QByteArray recordPayload(const QByteArray& record)
{
    if (record.size() < 5)
        return QByteArray();
    const quint32 length = qFromBigEndian<quint32>(record.constData());
    if (length < 1 || length > quint32(record.size() - 4))
        return QByteArray();
    const QByteArray body = record.mid(5, int(length) - 1);
    switch (record.at(4)) {
    case 1:
    case 2: return gUncompress(body);
    case 3: return body;
    default: return QByteArray();
    }
}

// The first int tag named DataVersion in a chunk's NBT bytes, or -1: found
// past the tag reader, to choose the chunks a sample reads by their version
// (realworldsample.h); the tests compare the parsed chunk's own.
inline int dataVersionOf(const QByteArray& nbt)
{
    static const QByteArray tag("\x03\x00\x0b" "DataVersion", 14);
    const int at = nbt.indexOf(tag);
    if (at < 0 || at + tag.size() + 4 > nbt.size())
        return -1;
    return qFromBigEndian<qint32>(nbt.constData() + at + tag.size());
}

// What selects a Java chunk's path through the readers and the converter,
// for a sample's choice: its DataVersion and its generation status (the
// first string tag named Status), found in the bytes as dataVersionOf does.
inline QByteArrayList javaChunkKinds(const QByteArray& nbt)
{
    static const QByteArray tag("\x08\x00\x06" "Status", 9);
    QByteArray status = "none";
    const int at = nbt.indexOf(tag);
    if (at >= 0 && at + tag.size() + 2 <= nbt.size()) {
        const int length = qFromBigEndian<quint16>(nbt.constData() + at + tag.size());
        status = nbt.mid(at + tag.size() + 2, length);
    }
    return {"DataVersion " + QByteArray::number(dataVersionOf(nbt)), "Status " + status};
}

} // namespace realworlds

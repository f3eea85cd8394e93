#pragma once

// Helpers of the tests that read the real worlds of the test data (unpacked
// by vxltest::unzip, testzip.h): opening a stored region record.

#include "nbt/compression.h"

#include <QByteArray>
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

} // namespace realworlds

#include "nbt/compression.h"

#include "nbt/bytehelpers.h"
#include "nbt/deflate.h"

#include <QDebug>
#include <zlib.h>

#include <algorithm>
#include <limits>

QByteArray gUncompress(const QByteArray& data)
{
    if (data.size() <= 4) {
        qDebug().noquote() << "WARNING-gUncompress: Input data is truncated";
        return QByteArray();
    }

    // A gzip header (1F 8B) or else a zlib one.
    const bool gzip = uchar(data.at(0)) == 0x1f && uchar(data.at(1)) == 0x8b;
    constexpr size_t maxSize = size_t(std::numeric_limits<int>::max()) - 64;
    QByteArray out;
    if (!vxldeflate::inflate(gzip ? vxldeflate::Wrapper::Gzip : vxldeflate::Wrapper::Zlib, data.constData(),
                             size_t(data.size()), out, maxSize))
        return QByteArray();
    return out;
}

QByteArray gCompress(const QByteArray& data)
{
    static const char header[10] = {'\x1f', '\x8b', '\x08', 0, 0, 0, 0, 0, 0, '\x0b'};
    QByteArray out(header, 10);
    if (!vxldeflate::compress(vxldeflate::Wrapper::Raw, vxldeflate::kDefaultLevel, data.constData(),
                              size_t(data.size()), out))
        return QByteArray();
    const quint32 crc = quint32(crc32(crc32(0L, Z_NULL, 0),
                                      reinterpret_cast<const Bytef*>(data.constData()),
                                      uInt(data.size())));
    char trailer[8];
    vxlbytes::store<quint32>(trailer, crc, true);
    vxlbytes::store<quint32>(trailer + 4, quint32(data.size()), true);
    out.append(trailer, 8);
    return out;
}

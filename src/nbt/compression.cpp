#include "nbt/compression.h"

#include "nbt/bytehelpers.h"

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

    z_stream strm{};
    strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    strm.avail_in = uInt(data.size());
    // 15 + 32: a zlib or a gzip header is detected automatically.
    if (inflateInit2(&strm, 15 + 32) != Z_OK)
        return QByteArray();

    // Start from a guess and grow geometrically: inflating straight into the
    // result avoids a copy per block.
    constexpr qint64 maxSize = std::numeric_limits<int>::max() - 64;
    qint64 capacity = std::min<qint64>(qint64(data.size()) * 4 + 1024, maxSize);
    QByteArray out(int(capacity), Qt::Uninitialized);
    qint64 produced = 0;
    int rc = Z_OK;
    for (;;) {
        if (produced == capacity) {
            if (capacity >= maxSize) {
                rc = Z_MEM_ERROR;
                break;
            }
            capacity = std::min<qint64>(capacity * 2, maxSize);
            out.resize(int(capacity));
        }
        strm.next_out = reinterpret_cast<Bytef*>(out.data() + produced);
        strm.avail_out = uInt(capacity - produced);
        rc = inflate(&strm, Z_NO_FLUSH);
        produced = capacity - strm.avail_out;
        if (rc == Z_STREAM_END)
            break;
        if (rc != Z_OK) // data, dictionary, memory errors; Z_BUF_ERROR: input ran out
            break;
    }
    inflateEnd(&strm);
    if (rc != Z_STREAM_END)
        return QByteArray();
    out.resize(int(produced));
    return out;
}

QByteArray gCompress(const QByteArray& data)
{
    z_stream strm{};
    // Negative window bits: a raw deflate stream, wrapped below by hand.
    if (deflateInit2(&strm, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return QByteArray();

    static const char header[10] = {'\x1f', '\x8b', '\x08', 0, 0, 0, 0, 0, 0, '\x0b'};
    const uLong bound = deflateBound(&strm, uLong(data.size()));
    QByteArray out(int(10 + bound + 8), Qt::Uninitialized);
    std::copy(header, header + 10, out.data());

    strm.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    strm.avail_in = uInt(data.size());
    strm.next_out = reinterpret_cast<Bytef*>(out.data() + 10);
    strm.avail_out = uInt(bound);
    const int rc = deflate(&strm, Z_FINISH);
    const uLong written = strm.total_out;
    deflateEnd(&strm);
    if (rc != Z_STREAM_END)
        return QByteArray();

    const quint32 crc = quint32(crc32(crc32(0L, Z_NULL, 0),
                                      reinterpret_cast<const Bytef*>(data.constData()),
                                      uInt(data.size())));
    char* trailer = out.data() + 10 + written;
    vxlbytes::store<quint32>(trailer, crc, true);
    vxlbytes::store<quint32>(trailer + 4, quint32(data.size()), true);
    out.resize(int(10 + written + 8));
    return out;
}

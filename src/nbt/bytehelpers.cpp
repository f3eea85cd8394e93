#include "nbt/bytehelpers.h"

namespace {

template <typename T>
QByteArray toBytes(T value, bool littleEndian)
{
    QByteArray out(int(sizeof(T)), Qt::Uninitialized);
    vxlbytes::store<T>(out.data(), value, littleEndian);
    return out;
}

} // namespace

QByteArray uint8ToBytes(quint8 value)
{
    return QByteArray(1, char(value));
}

QByteArray int8ToBytes(qint8 value, bool)
{
    return QByteArray(1, char(value));
}

QByteArray uint16ToBytes(quint16 value, bool littleEndian)
{
    return toBytes<quint16>(value, littleEndian);
}

QByteArray uint16ToBytesLE(quint16 value)
{
    return toBytes<quint16>(value, true);
}

QByteArray uint32ToBytes(quint32 value, bool littleEndian)
{
    return toBytes<quint32>(value, littleEndian);
}

QByteArray uint32ToBytesLE(quint32 value)
{
    return toBytes<quint32>(value, true);
}

QByteArray uint64ToBytes(quint64 value, bool littleEndian)
{
    return toBytes<quint64>(value, littleEndian);
}

QByteArray int64ToBytes(qint64 value)
{
    return toBytes<quint64>(quint64(value), true);
}

quint8 readUInt8(const QByteArray& data, qint64 offset)
{
    return quint8(data.constData()[offset]);
}

quint16 readUInt16(const QByteArray& data, qint64 offset, bool littleEndian)
{
    return vxlbytes::load<quint16>(data.constData() + offset, littleEndian);
}

qint16 readUInt16LE(const QByteArray& data, int offset)
{
    return qint16(vxlbytes::load<quint16>(data.constData() + offset, true));
}

quint32 readUInt32(const QByteArray& data, qint64 offset, bool littleEndian)
{
    return vxlbytes::load<quint32>(data.constData() + offset, littleEndian);
}

quint32 readUInt32LE(const QByteArray& data, qint64 offset)
{
    return vxlbytes::load<quint32>(data.constData() + offset, true);
}

qint32 readInt32(const QByteArray& data, qint64 offset, bool littleEndian)
{
    return qint32(vxlbytes::load<quint32>(data.constData() + offset, littleEndian));
}

qint64 readInt64(const QByteArray& data, qint64 offset, bool littleEndian)
{
    return qint64(vxlbytes::load<quint64>(data.constData() + offset, littleEndian));
}

quint64 readUInt64LE(const QByteArray& data, int offset)
{
    return vxlbytes::load<quint64>(data.constData() + offset, true);
}

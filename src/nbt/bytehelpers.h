#pragma once

// Fixed-width integers to and from byte strings.
//
// Byte-order flag everywhere: false = big-endian (most significant byte
// first), true = little-endian. Readers do no bounds check: the caller
// guarantees offset + width <= size. The raw-pointer forms at the end are
// what the hot loops (the NBT reader and writer) use.

#include <QByteArray>
#include <QtEndian>
#include <cstring>

QByteArray uint8ToBytes(quint8 value);
QByteArray int8ToBytes(qint8 value, bool littleEndian);
QByteArray uint16ToBytes(quint16 value, bool littleEndian);
QByteArray uint16ToBytesLE(quint16 value);
QByteArray uint32ToBytes(quint32 value, bool littleEndian);
QByteArray uint32ToBytesLE(quint32 value);
QByteArray uint64ToBytes(quint64 value, bool littleEndian);
// The eight bytes of the value, least significant first.
QByteArray int64ToBytes(qint64 value);

quint8 readUInt8(const QByteArray& data, qint64 offset);
quint16 readUInt16(const QByteArray& data, qint64 offset, bool littleEndian);
// Little-endian 16 bits returned as a signed 16-bit value (its bits).
qint16 readUInt16LE(const QByteArray& data, int offset);
quint32 readUInt32(const QByteArray& data, qint64 offset, bool littleEndian);
quint32 readUInt32LE(const QByteArray& data, qint64 offset);
qint32 readInt32(const QByteArray& data, qint64 offset, bool littleEndian);
qint64 readInt64(const QByteArray& data, qint64 offset, bool littleEndian);
quint64 readUInt64LE(const QByteArray& data, int offset);

namespace vxlbytes {

// Reads a T (an unsigned integer type) from unaligned memory.
template <typename T>
inline T load(const void* p, bool littleEndian)
{
    T v;
    std::memcpy(&v, p, sizeof(T));
    return littleEndian ? qFromLittleEndian(v) : qFromBigEndian(v);
}

// Writes a T (an unsigned integer type) to unaligned memory.
template <typename T>
inline void store(void* p, T v, bool littleEndian)
{
    v = littleEndian ? qToLittleEndian(v) : qToBigEndian(v);
    std::memcpy(p, &v, sizeof(T));
}

// Appends a T (an unsigned integer type) to a byte string.
template <typename T>
inline void append(QByteArray& out, T v, bool littleEndian)
{
    v = littleEndian ? qToLittleEndian(v) : qToBigEndian(v);
    out.append(reinterpret_cast<const char*>(&v), int(sizeof(T)));
}

} // namespace vxlbytes

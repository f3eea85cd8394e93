#pragma once

#include "nbt/tag.h"

#include <QString>

// Base of the three NBT array types. `data` holds the elements as raw bytes
// in the byte order of the stream they were read from (or whatever order
// their writer chose); the tree never reorders them. Element access takes a
// byte offset into `data` and a byte-order flag (isLE: true little-endian;
// the overloads without it are big-endian). An access that does not lie
// wholly inside `data`, a negative offset included, logs a "WARNING-" line
// naming the signed method family, returns 0 or changes nothing.
class TagArray : public Tag
{
    Q_OBJECT
    VXL_TAG_PROPERTIES
    Q_PROPERTY(int size READ getSize)

public:
    TagArray(const QByteArray& name, Tag::Type type) : Tag(name, type) {}

    VXL_TAG_MEMBERS

    Q_INVOKABLE int getSize() const { return data.size(); }

    Q_INVOKABLE signed char getByte(int index) const;
    Q_INVOKABLE short getShort(int index, bool isLE = false) const;
    Q_INVOKABLE ushort getUShort(int index, bool isLE = false) const;
    Q_INVOKABLE int getInt(int index, bool isLE = false) const;
    Q_INVOKABLE uint getUInt(int index, bool isLE = false) const;
    Q_INVOKABLE qlonglong getLong(qlonglong index, bool isLE = false) const;
    Q_INVOKABLE qulonglong getULong(qlonglong index, bool isLE = false) const;

    Q_INVOKABLE L_WR void setByte(int index, uchar val);
    Q_INVOKABLE L_WR void setShort(int index, ushort val, bool isLE = false);
    Q_INVOKABLE L_WR void setInt(int index, uint val, bool isLE = false);
    Q_INVOKABLE L_WR void setLong(qlonglong index, qulonglong val, bool isLE = false);

    Q_INVOKABLE L_WR void appendByte(uchar val);
    Q_INVOKABLE L_WR void appendShort(ushort val, bool isLE = false);
    Q_INVOKABLE L_WR void appendInt(uint val, bool isLE = false);
    Q_INVOKABLE L_WR void appendLong(qulonglong val, bool isLE = false);
    Q_INVOKABLE L_WR void appendString(const QString& val);

    Q_INVOKABLE L_WR void prependByte(uchar val);
    Q_INVOKABLE L_WR void prependShort(ushort val, bool isLE = false);
    Q_INVOKABLE L_WR void prependInt(uint val, bool isLE = false);
    Q_INVOKABLE L_WR void prependLong(qulonglong val, bool isLE = false);
    Q_INVOKABLE L_WR void prependString(const QString& val);

    Q_INVOKABLE L_WR void clear() { data.clear(); }

    // Bytes per element of an array type (1, 4 or 8); 0 for other types.
    static int elementWidth(Tag::Type type);

    QByteArray data;

private:
    bool inRange(qint64 index, int width, const char* method) const;
};

// The array members each array class declares again for the script bridge.
#define VXL_ARRAY_MEMBERS                                                                \
    Q_INVOKABLE int getSize() const { return TagArray::getSize(); }                      \
    Q_INVOKABLE signed char getByte(int index) const { return TagArray::getByte(index); } \
    Q_INVOKABLE short getShort(int index, bool isLE = false) const                       \
    { return TagArray::getShort(index, isLE); }                                          \
    Q_INVOKABLE ushort getUShort(int index, bool isLE = false) const                     \
    { return TagArray::getUShort(index, isLE); }                                         \
    Q_INVOKABLE int getInt(int index, bool isLE = false) const                           \
    { return TagArray::getInt(index, isLE); }                                            \
    Q_INVOKABLE uint getUInt(int index, bool isLE = false) const                         \
    { return TagArray::getUInt(index, isLE); }                                           \
    Q_INVOKABLE qlonglong getLong(qlonglong index, bool isLE = false) const              \
    { return TagArray::getLong(index, isLE); }                                           \
    Q_INVOKABLE qulonglong getULong(qlonglong index, bool isLE = false) const            \
    { return TagArray::getULong(index, isLE); }                                          \
    Q_INVOKABLE L_WR void setByte(int index, uchar val) { TagArray::setByte(index, val); } \
    Q_INVOKABLE L_WR void setShort(int index, ushort val, bool isLE = false)             \
    { TagArray::setShort(index, val, isLE); }                                            \
    Q_INVOKABLE L_WR void setInt(int index, uint val, bool isLE = false)                 \
    { TagArray::setInt(index, val, isLE); }                                              \
    Q_INVOKABLE L_WR void setLong(qlonglong index, qulonglong val, bool isLE = false)    \
    { TagArray::setLong(index, val, isLE); }                                             \
    Q_INVOKABLE L_WR void appendByte(uchar val) { TagArray::appendByte(val); }           \
    Q_INVOKABLE L_WR void appendShort(ushort val, bool isLE = false)                     \
    { TagArray::appendShort(val, isLE); }                                                \
    Q_INVOKABLE L_WR void appendInt(uint val, bool isLE = false)                         \
    { TagArray::appendInt(val, isLE); }                                                  \
    Q_INVOKABLE L_WR void appendLong(qulonglong val, bool isLE = false)                  \
    { TagArray::appendLong(val, isLE); }                                                 \
    Q_INVOKABLE L_WR void appendString(const QString& val) { TagArray::appendString(val); } \
    Q_INVOKABLE L_WR void prependByte(uchar val) { TagArray::prependByte(val); }         \
    Q_INVOKABLE L_WR void prependShort(ushort val, bool isLE = false)                    \
    { TagArray::prependShort(val, isLE); }                                               \
    Q_INVOKABLE L_WR void prependInt(uint val, bool isLE = false)                        \
    { TagArray::prependInt(val, isLE); }                                                 \
    Q_INVOKABLE L_WR void prependLong(qulonglong val, bool isLE = false)                 \
    { TagArray::prependLong(val, isLE); }                                                \
    Q_INVOKABLE L_WR void prependString(const QString& val) { TagArray::prependString(val); } \
    Q_INVOKABLE L_WR void clear() { TagArray::clear(); }

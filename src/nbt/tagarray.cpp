#include "nbt/tagarray.h"

#include "nbt/bytehelpers.h"

#include <QDebug>

int TagArray::elementWidth(Tag::Type type)
{
    switch (type) {
    case BYTE_ARRAY: return 1;
    case INT_ARRAY: return 4;
    case LONG_ARRAY: return 8;
    default: return 0;
    }
}

bool TagArray::inRange(qint64 index, int width, const char* method) const
{
    if (index >= 0 && index <= qint64(data.size()) - width)
        return true;
    qDebug().noquote() << QStringLiteral("WARNING-Call to '%1' of tag '%2' failed due to an index out of range!")
                              .arg(QLatin1String(method), QString::fromUtf8(name));
    return false;
}

namespace {

template <typename T>
T loadAt(const QByteArray& data, qint64 index, bool isLE)
{
    return vxlbytes::load<T>(data.constData() + index, isLE);
}

template <typename T>
void storeAt(QByteArray& data, qint64 index, T value, bool isLE)
{
    vxlbytes::store<T>(data.data() + index, value, isLE);
}

template <typename T>
void prepend(QByteArray& data, T value, bool isLE)
{
    QByteArray bytes(int(sizeof(T)), Qt::Uninitialized);
    vxlbytes::store<T>(bytes.data(), value, isLE);
    data.prepend(bytes);
}

} // namespace

signed char TagArray::getByte(int index) const
{
    return inRange(index, 1, "getByte") ? static_cast<signed char>(data.constData()[index]) : 0;
}

short TagArray::getShort(int index, bool isLE) const
{
    return inRange(index, 2, "getShort") ? short(loadAt<quint16>(data, index, isLE)) : 0;
}

ushort TagArray::getUShort(int index, bool isLE) const
{
    return inRange(index, 2, "getShort") ? loadAt<quint16>(data, index, isLE) : 0;
}

int TagArray::getInt(int index, bool isLE) const
{
    return inRange(index, 4, "getInt") ? int(loadAt<quint32>(data, index, isLE)) : 0;
}

uint TagArray::getUInt(int index, bool isLE) const
{
    return inRange(index, 4, "getInt") ? loadAt<quint32>(data, index, isLE) : 0;
}

qlonglong TagArray::getLong(qlonglong index, bool isLE) const
{
    return inRange(index, 8, "getLong") ? qlonglong(loadAt<quint64>(data, index, isLE)) : 0;
}

qulonglong TagArray::getULong(qlonglong index, bool isLE) const
{
    return inRange(index, 8, "getLong") ? loadAt<quint64>(data, index, isLE) : 0;
}

void TagArray::setByte(int index, uchar val)
{
    if (inRange(index, 1, "setByte"))
        data.data()[index] = char(val);
}

void TagArray::setShort(int index, ushort val, bool isLE)
{
    if (inRange(index, 2, "setShort"))
        storeAt<quint16>(data, index, val, isLE);
}

void TagArray::setInt(int index, uint val, bool isLE)
{
    if (inRange(index, 4, "setInt"))
        storeAt<quint32>(data, index, val, isLE);
}

void TagArray::setLong(qlonglong index, qulonglong val, bool isLE)
{
    if (inRange(index, 8, "setLong"))
        storeAt<quint64>(data, index, val, isLE);
}

void TagArray::appendByte(uchar val)
{
    data.append(char(val));
}

void TagArray::appendShort(ushort val, bool isLE)
{
    vxlbytes::append<quint16>(data, val, isLE);
}

void TagArray::appendInt(uint val, bool isLE)
{
    vxlbytes::append<quint32>(data, val, isLE);
}

void TagArray::appendLong(qulonglong val, bool isLE)
{
    vxlbytes::append<quint64>(data, val, isLE);
}

void TagArray::appendString(const QString& val)
{
    data.append(val.toUtf8());
}

void TagArray::prependByte(uchar val)
{
    data.prepend(char(val));
}

void TagArray::prependShort(ushort val, bool isLE)
{
    prepend<quint16>(data, val, isLE);
}

void TagArray::prependInt(uint val, bool isLE)
{
    prepend<quint32>(data, val, isLE);
}

void TagArray::prependLong(qulonglong val, bool isLE)
{
    prepend<quint64>(data, val, isLE);
}

void TagArray::prependString(const QString& val)
{
    data.prepend(val.toUtf8());
}

#pragma once

#include "nbt/tag.h"

// NBT STRING: the raw bytes of the stream; never decoded or re-encoded.
class TagString : public Tag
{
    Q_OBJECT
    VXL_TAG_PROPERTIES
    Q_PROPERTY(QByteArray value READ getValue WRITE setValue)

public:
    Q_INVOKABLE explicit TagString(const QByteArray& name = QByteArray(), const QByteArray& value = QByteArray())
        : Tag(name, STRING), value(value)
    {
    }

    VXL_TAG_MEMBERS

    QByteArray getValue() const { return value; }
    void setValue(const QByteArray& v) { value = v; }

    QByteArray value;
};

#pragma once

#include "nbt/tag.h"

// NBT BYTE: a signed 8-bit value.
class TagByte : public Tag
{
    Q_OBJECT
    VXL_TAG_PROPERTIES
    Q_PROPERTY(signed char value READ getValue WRITE setValue)

public:
    Q_INVOKABLE explicit TagByte(const QByteArray& name = QByteArray(), signed char value = 0)
        : Tag(name, BYTE), value(value)
    {
    }

    VXL_TAG_MEMBERS

    signed char getValue() const { return value; }
    void setValue(signed char v) { value = v; }

    qint8 value;
};

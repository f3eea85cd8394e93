#pragma once

#include "nbt/tag.h"

// NBT SHORT: a signed 16-bit value.
class TagShort : public Tag
{
    Q_OBJECT
    VXL_TAG_PROPERTIES
    Q_PROPERTY(short value READ getValue WRITE setValue)

public:
    Q_INVOKABLE explicit TagShort(const QByteArray& name = QByteArray(), short value = 0)
        : Tag(name, SHORT), value(value)
    {
    }

    VXL_TAG_MEMBERS

    short getValue() const { return value; }
    void setValue(short v) { value = v; }

    qint16 value;
};

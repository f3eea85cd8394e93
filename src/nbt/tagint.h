#pragma once

#include "nbt/tag.h"

// NBT INT: a signed 32-bit value.
class TagInt : public Tag
{
    Q_OBJECT
    VXL_TAG_PROPERTIES
    Q_PROPERTY(int value READ getValue WRITE setValue)

public:
    Q_INVOKABLE explicit TagInt(const QByteArray& name = QByteArray(), int value = 0)
        : Tag(name, INT), value(value)
    {
    }

    VXL_TAG_MEMBERS

    int getValue() const { return value; }
    void setValue(int v) { value = v; }

    qint32 value;
};

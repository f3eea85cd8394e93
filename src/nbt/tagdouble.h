#pragma once

#include "nbt/tag.h"

// NBT DOUBLE: a 64-bit IEEE value.
class TagDouble : public Tag
{
    Q_OBJECT
    VXL_TAG_PROPERTIES
    Q_PROPERTY(double value READ getValue WRITE setValue)

public:
    Q_INVOKABLE explicit TagDouble(const QByteArray& name = QByteArray(), double value = 0)
        : Tag(name, DOUBLE), value(value)
    {
    }

    VXL_TAG_MEMBERS

    double getValue() const { return value; }
    void setValue(double v) { value = v; }

    double value;
};

#pragma once

#include "nbt/tag.h"

// NBT FLOAT: a 32-bit IEEE value.
class TagFloat : public Tag
{
    Q_OBJECT
    VXL_TAG_PROPERTIES
    Q_PROPERTY(float value READ getValue WRITE setValue)

public:
    Q_INVOKABLE explicit TagFloat(const QByteArray& name = QByteArray(), float value = 0)
        : Tag(name, FLOAT), value(value)
    {
    }

    VXL_TAG_MEMBERS

    float getValue() const { return value; }
    void setValue(float v) { value = v; }

    float value;
};

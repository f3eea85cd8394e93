#pragma once

#include "nbt/tag.h"

// NBT LONG: a signed 64-bit value.
class TagLong : public Tag
{
    Q_OBJECT
    VXL_TAG_PROPERTIES
    Q_PROPERTY(qlonglong value READ getValue WRITE setValue)

public:
    Q_INVOKABLE explicit TagLong(const QByteArray& name = QByteArray(), qlonglong value = 0)
        : Tag(name, LONG), value(value)
    {
    }

    VXL_TAG_MEMBERS

    qlonglong getValue() const { return value; }
    void setValue(qlonglong v) { value = v; }

    qint64 value;
};

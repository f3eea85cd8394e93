#pragma once

#include "nbt/tagarray.h"

#include <limits>

// NBT LONG_ARRAY: `size` elements of 8 byte(s) each, zero at construction.
class TagLongArray : public TagArray
{
    Q_OBJECT
    VXL_TAG_PROPERTIES
    Q_PROPERTY(int size READ getSize)

public:
    Q_INVOKABLE explicit TagLongArray(const QByteArray& name = QByteArray(), int size = 0)
        : TagArray(name, LONG_ARRAY)
    {
        if (size > 0 && size <= std::numeric_limits<int>::max() / 8)
            data.fill('\0', size * 8);
    }

    VXL_TAG_MEMBERS
    VXL_ARRAY_MEMBERS
};

#pragma once

#include "nbt/tagarray.h"

#include <limits>

// NBT INT_ARRAY: `size` elements of 4 byte(s) each, zero at construction.
class TagIntArray : public TagArray
{
    Q_OBJECT
    VXL_TAG_PROPERTIES
    Q_PROPERTY(int size READ getSize)

public:
    Q_INVOKABLE explicit TagIntArray(const QByteArray& name = QByteArray(), int size = 0)
        : TagArray(name, INT_ARRAY)
    {
        if (size > 0 && size <= std::numeric_limits<int>::max() / 4)
            data.fill('\0', size * 4);
    }

    VXL_TAG_MEMBERS
    VXL_ARRAY_MEMBERS
};

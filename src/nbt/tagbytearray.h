#pragma once

#include "nbt/tagarray.h"

#include <limits>

// NBT BYTE_ARRAY: `size` elements of 1 byte(s) each, zero at construction.
class TagByteArray : public TagArray
{
    Q_OBJECT
    VXL_TAG_PROPERTIES
    Q_PROPERTY(int size READ getSize)

public:
    Q_INVOKABLE explicit TagByteArray(const QByteArray& name = QByteArray(), int size = 0)
        : TagArray(name, BYTE_ARRAY)
    {
        if (size > 0 && size <= std::numeric_limits<int>::max() / 1)
            data.fill('\0', size);
    }

    VXL_TAG_MEMBERS
    VXL_ARRAY_MEMBERS
};

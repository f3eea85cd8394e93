#pragma once

// Nibble arrays of chunk sections: two 4-bit values per byte, the even index
// in the low half.

#include <QtGlobal>

// Bytes of a 4096-block section's nibble array.
constexpr int kSectionNibbleBytes = 2048;

// Nibble `index` of a nibble array, in the low half of its byte for even
// indices; and its setter (only the low four bits of `value` count).
inline quint8 nibbleAt(const char* array, int index)
{
    const quint8 byte = quint8(array[index >> 1]);
    return (index & 1) ? quint8(byte >> 4) : quint8(byte & 0x0F);
}

inline void setNibbleAt(char* array, int index, quint8 value)
{
    char& byte = array[index >> 1];
    if (index & 1)
        byte = char((quint8(byte) & 0x0F) | ((value & 0x0F) << 4));
    else
        byte = char((quint8(byte) & 0xF0) | (value & 0x0F));
}

#pragma once

// Deterministic sample inputs for compressor tests.

#include <QByteArray>

namespace samplebytes {

// Bytes that deflate cannot shrink (xorshift from `seed`).
inline QByteArray noise(int size, quint32 seed)
{
    QByteArray out(size, Qt::Uninitialized);
    quint32 x = seed ? seed : 1;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        out[i] = char(x & 0xff);
    }
    return out;
}

// Text with long repeats, which deflate shrinks well.
inline QByteArray text(int size)
{
    QByteArray out;
    out.reserve(size);
    int line = 0;
    while (out.size() < size)
        out += "block " + QByteArray::number(line++ % 977) + " of the world, stone and dirt and sand;\n";
    out.truncate(size);
    return out;
}

} // namespace samplebytes

#pragma once

// Input generators shared by the LZX and console codec tests.

#include <QByteArray>
#include <QRandomGenerator>

namespace lzxtest {

inline QByteArray randomBytes(int size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char& c : out)
        c = char(rng.bounded(256));
    return out;
}

// Data shaped like chunk storage: long runs of one value (air), pieces copied
// from a small palette of earlier content, a sprinkle of noise.
inline QByteArray repetitiveBytes(int size, quint32 seed)
{
    QRandomGenerator rng(seed);
    const QByteArray palette = randomBytes(1500, seed + 1);
    QByteArray out;
    out.reserve(size);
    while (out.size() < size) {
        switch (rng.bounded(4)) {
        case 0:
            out.append(QByteArray(int(rng.bounded(20, 400)), char(rng.bounded(3))));
            break;
        case 1:
        case 2: {
            const int len = int(rng.bounded(8, 120));
            out.append(palette.mid(int(rng.bounded(palette.size() - len)), len));
            break;
        }
        default:
            out.append(char(rng.bounded(256)));
            break;
        }
    }
    out.truncate(size);
    return out;
}

// Lone 0xFF bytes between other bytes: the run-length form doubles them.
inline QByteArray loneEscapes(int size, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        out[i] = (i % 2 == 0) ? char(0xFF) : char(rng.bounded(255));
    return out;
}

} // namespace lzxtest

#pragma once

// A block state of the block database prepared for matching: the same
// partial rule as BlockState::matches(pattern, true), with the pattern's
// properties split once at load time, so that testing an input state
// allocates nothing. The conversion tables test every block of every
// converted chunk against these.

#include <QByteArray>
#include <QVector>

class BlockState;

class BlockPattern
{
public:
    BlockPattern() = default;
    explicit BlockPattern(const BlockState& pattern);

    // Whether `input` matches the pattern partially: same air flag, name and
    // namespace; empty pattern data matches any data; numbers compare as
    // 8-bit values; every property pair of the pattern must be present in
    // the input with the same value (pairs marked "*" may be missing).
    bool matchedBy(const BlockState& input) const;

private:
    struct Pair
    {
        QByteArray needle; // "key="
        QByteArray value;  // without the optional mark
        bool optional = false;
    };

    bool propertiesMatch(const QByteArray& props) const;

    QByteArray m_name;
    QByteArray m_nameSpace;
    QByteArray m_data;
    QVector<Pair> m_pairs;
    qint64 m_number = 0;
    bool m_dataIsNumber = false;
    quint8 m_isAir = 0;
};

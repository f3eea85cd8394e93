#include "conversion/blockpattern.h"

#include "chunk/blockstate.h"

#include <QList>

#include <cstring>
#include <limits>

BlockPattern::BlockPattern(const BlockState& pattern)
    : m_name(pattern.name), m_nameSpace(pattern.nameSpace), m_data(pattern.data), m_isAir(pattern.isAir)
{
    m_dataIsNumber = decimalValue(m_data, &m_number);
    if (m_dataIsNumber || m_data.isEmpty())
        return;
    for (const QByteArray& part : m_data.split(',')) {
        if (part.isEmpty())
            continue;
        const int eq = part.indexOf('=');
        if (eq < 0)
            continue;
        Pair pair;
        pair.needle = part.left(eq + 1);
        pair.value = part.mid(eq + 1);
        pair.optional = pair.value.endsWith('*');
        if (pair.optional)
            pair.value.chop(1);
        m_pairs.append(pair);
    }
}

bool BlockPattern::matchedBy(const BlockState& input) const
{
    if (input.isAir != m_isAir)
        return false;
    if (m_isAir)
        return true;
    if (input.name != m_name)
        return false;
    if (input.data != m_data && !m_data.isEmpty()) {
        qint64 mine = 0;
        const bool mineIsNumber = decimalValue(input.data, &mine);
        if (mineIsNumber && m_dataIsNumber) {
            if (quint8(mine) != quint8(m_number))
                return false;
        } else if (mineIsNumber || m_dataIsNumber) {
            return false;
        } else if (!propertiesMatch(input.data)) {
            return false;
        }
    }
    return input.nameSpace == m_nameSpace;
}

bool BlockPattern::propertiesMatch(const QByteArray& props) const
{
    const char* p = props.constData();
    const int size = props.size();
    for (const Pair& pair : m_pairs) {
        // The last place where the key starts a pair (at the start, or after
        // "," or "*"), found by one pass over the pair starts.
        const int needleSize = pair.needle.size();
        const char* needle = pair.needle.constData();
        int at = -1;
        for (int startOfPair = 0; startOfPair < size;) {
            if (needleSize <= size - startOfPair && std::memcmp(p + startOfPair, needle, size_t(needleSize)) == 0)
                at = startOfPair;
            int next = startOfPair;
            while (next < size && p[next] != ',' && p[next] != '*')
                ++next;
            startOfPair = next + 1;
        }
        if (at < 0) {
            if (pair.optional)
                continue;
            return false;
        }
        const int start = at + pair.needle.size();
        const int length = pair.value.size();
        if (length > size - start)
            return false;
        if (length > 0 && std::memcmp(p + start, pair.value.constData(), size_t(length)) != 0)
            return false;
        const int end = start + length;
        if (end < size && p[end] != ',' && p[end] != '*')
            return false;
    }
    return true;
}

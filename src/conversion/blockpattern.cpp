#include "conversion/blockpattern.h"

#include "chunk/blockstate.h"

#include <QHash>
#include <QList>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The last place where `needle` ("key=") starts a pair of `props` (at the
// start, or after "," or "*"), found by one pass over the pair starts; -1
// when none.
int lastPairStart(const QByteArray& props, const char* needle, int needleSize)
{
    const char* p = props.constData();
    const int size = props.size();
    int at = -1;
    for (int startOfPair = 0; startOfPair < size;) {
        if (needleSize <= size - startOfPair && std::memcmp(p + startOfPair, needle, size_t(needleSize)) == 0)
            at = startOfPair;
        int next = startOfPair;
        while (next < size && p[next] != ',' && p[next] != '*')
            ++next;
        startOfPair = next + 1;
    }
    return at;
}

} // namespace

BlockPattern::BlockPattern(const BlockState& pattern)
    : m_name(pattern.name), m_nameSpace(pattern.nameSpace), m_data(pattern.data), m_isAir(pattern.isAir)
{
    m_dataIsNumber = decimalValue(m_data, &m_number);
    if (m_dataIsNumber || m_data.isEmpty())
        return;
    // The pairs as m_data.split(',') gives them: parts without "=" are
    // not pairs.
    const char* d = m_data.constData();
    const int size = m_data.size();
    m_pairs.reserve(int(std::count(d, d + size, ',')) + 1);
    for (int start = 0; start <= size;) {
        int end = start;
        while (end < size && d[end] != ',')
            ++end;
        const char* eq = static_cast<const char*>(std::memchr(d + start, '=', size_t(end - start)));
        if (eq) {
            Pair pair;
            pair.needle = start;
            pair.needleLength = int(eq - d) + 1 - start;
            pair.value = start + pair.needleLength;
            pair.valueLength = end - pair.value;
            pair.optional = pair.valueLength > 0 && d[end - 1] == '*';
            if (pair.optional)
                --pair.valueLength;
            m_pairs.append(pair);
        }
        start = end + 1;
    }
    m_pairs.squeeze();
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
    const char* mine = m_data.constData();
    for (const Pair& pair : m_pairs) {
        const int at = lastPairStart(props, mine + pair.needle, pair.needleLength);
        if (at < 0) {
            if (pair.optional)
                continue;
            return false;
        }
        const int start = at + pair.needleLength;
        const int length = pair.valueLength;
        if (length > size - start)
            return false;
        if (length > 0 && std::memcmp(p + start, mine + pair.value, size_t(length)) != 0)
            return false;
        const int end = start + length;
        if (end < size && p[end] != ',' && p[end] != '*')
            return false;
    }
    return true;
}

// ---------------------------------------------------------------- index

namespace {

struct RequiredPair
{
    QByteArray needle;
    QByteArray value;
};

// The pairs a pattern requires, when the index may rely on them: for such a
// pattern an input matches only if, for every pair, the value that follows
// the needle's last start of a pair in the input's data is that value. Not
// so for empty or numeric data (they match by other rules), for data with a
// "*" anywhere (pair starts then differ between the pattern's reading and
// the input's) or a key named twice (equal data matches whatever its pairs
// say).
bool requiredPairs(const QByteArray& data, bool dataIsNumber, QVector<RequiredPair>* out)
{
    if (data.isEmpty() || dataIsNumber || data.contains('*'))
        return false;
    for (const QByteArray& part : data.split(',')) {
        const int eq = part.indexOf('=');
        if (part.isEmpty() || eq < 0)
            continue;
        RequiredPair pair {part.left(eq + 1), part.mid(eq + 1)};
        for (const RequiredPair& seen : *out) {
            if (seen.needle == pair.needle)
                return false;
        }
        out->append(pair);
    }
    return true;
}

// The value of `needle` in `props` as BlockPattern::propertiesMatch reads
// it: after the needle's last start of a pair, up to the next "," or "*".
bool valueIn(const QByteArray& props, const QByteArray& needle, const char** value, int* length)
{
    const char* p = props.constData();
    const int size = props.size();
    const int needleSize = needle.size();
    const int at = lastPairStart(props, needle.constData(), needleSize);
    if (at < 0)
        return false;
    int end = at + needleSize;
    while (end < size && p[end] != ',' && p[end] != '*')
        ++end;
    *value = p + at + needleSize;
    *length = end - at - needleSize;
    return true;
}

} // namespace

BlockPatternIndex::BlockPatternIndex(const QVector<const BlockPattern*>& patterns) : m_patterns(patterns)
{
    QVector<int> members;
    for (int i = 0; i < patterns.size(); ++i) {
        if (patterns.at(i))
            members.append(i);
    }
    build(members, 0);
    m_patterns.clear(); // read while building only
}

int BlockPatternIndex::build(const QVector<int>& members, int depth)
{
    const int index = m_nodes.size();
    m_nodes.append(Node());

    // Splitting stops where a scan is cheap or a split no longer narrows.
    constexpr int leafSize = 4;
    constexpr int maximumDepth = 16;
    if (members.size() <= leafSize || depth >= maximumDepth) {
        m_nodes[index].candidates = members;
        return index;
    }

    // Each member's required pairs (none for the members that cannot be
    // indexed: they go down every branch).
    QVector<QVector<RequiredPair>> required(members.size());
    for (int m = 0; m < members.size(); ++m) {
        const BlockPattern* p = m_patterns.at(members.at(m));
        QVector<RequiredPair> pairs;
        if (requiredPairs(p->m_data, p->m_dataIsNumber, &pairs))
            required[m] = pairs;
    }

    // The key whose largest branch is the smallest.
    QVector<QByteArray> needles;
    for (const QVector<RequiredPair>& pairs : required) {
        for (const RequiredPair& pair : pairs) {
            if (!needles.contains(pair.needle))
                needles.append(pair.needle);
        }
    }
    QByteArray best;
    int bestLargest = members.size();
    for (const QByteArray& needle : needles) {
        QHash<QByteArray, int> groups;
        int withKey = 0;
        for (const QVector<RequiredPair>& pairs : required) {
            for (const RequiredPair& pair : pairs) {
                if (pair.needle == needle) {
                    ++groups[pair.value];
                    ++withKey;
                    break;
                }
            }
        }
        const int without = members.size() - withKey;
        int largest = without;
        for (int n : groups)
            largest = std::max(largest, n + without);
        // Patterns without the key are copied into every branch: keep the
        // copies within the size of the list itself.
        const bool bounded = qint64(without) * groups.size() <= qint64(members.size());
        if (bounded && largest < bestLargest) {
            bestLargest = largest;
            best = needle;
        }
    }
    if (best.isEmpty()) {
        m_nodes[index].candidates = members;
        return index;
    }

    QVector<QByteArray> values;
    QVector<int> withoutMembers;
    QVector<const QByteArray*> memberValue(members.size(), nullptr);
    for (int m = 0; m < members.size(); ++m) {
        for (const RequiredPair& pair : required.at(m)) {
            if (pair.needle == best) {
                memberValue[m] = &pair.value;
                if (!values.contains(pair.value))
                    values.append(pair.value);
                break;
            }
        }
        if (!memberValue.at(m))
            withoutMembers.append(members.at(m));
    }

    QVector<Branch> branches;
    for (const QByteArray& value : values) {
        QVector<int> branchMembers;
        for (int m = 0; m < members.size(); ++m) {
            if (!memberValue.at(m) || *memberValue.at(m) == value)
                branchMembers.append(members.at(m));
        }
        branches.append(Branch {value, build(branchMembers, depth + 1)});
    }
    const int without = build(withoutMembers, depth + 1);
    Node& node = m_nodes[index];
    node.needle = best;
    node.branches = branches;
    node.without = without;
    return index;
}

const QVector<int>* BlockPatternIndex::candidates(const BlockState& input) const
{
    if (m_nodes.isEmpty() || input.isAir)
        return nullptr;
    qint64 number = 0;
    if (decimalValue(input.data, &number))
        return nullptr;
    int at = 0;
    for (;;) {
        const Node& node = m_nodes.at(at);
        if (node.needle.isEmpty())
            return &node.candidates;
        int next = node.without;
        const char* value = nullptr;
        int length = 0;
        if (valueIn(input.data, node.needle, &value, &length)) {
            for (const Branch& branch : node.branches) {
                if (branch.value.size() == length && std::memcmp(branch.value.constData(), value, size_t(length)) == 0) {
                    next = branch.node;
                    break;
                }
            }
        }
        at = next;
    }
}

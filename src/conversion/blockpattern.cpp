#include "conversion/blockpattern.h"

#include "chunk/blockstate.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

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

// What the build works on: every pattern's required pairs, each "key=" and
// each "key=value" numbered once for the whole list, so that choosing a split
// compares and counts small numbers and allocates nothing per member.
struct BlockPatternIndex::Builder
{
    struct Pair
    {
        int needle; // number of the "key="
        int pair;   // number of the "key=value"
    };

    // A pattern's required pairs: [first, first + count) of `pairs`.
    std::vector<int> first, count;
    std::vector<Pair> pairs;
    QVector<QByteArray> needles;   // by needle number
    QVector<QByteArray> values;    // by pair number
    std::vector<int> pairNeedle;   // by pair number

    // Scratch of one node, reset after use.
    std::vector<int> pairCount;     // by pair number
    std::vector<int> needleSeen;    // by needle number: members holding it
    std::vector<int> needleGroups;  // distinct values
    std::vector<int> needleLargest; // largest group
    std::vector<int> touchedPairs;
    std::vector<int> needleOrder;

    // Adds the pairs a pattern requires, when the index may rely on them:
    // for such a pattern an input matches only if, for every pair, the value
    // that follows the needle's last start of a pair in the input's data is
    // that value. Not so for empty or numeric data (they match by other
    // rules), for data with a "*" anywhere (pair starts then differ between
    // the pattern's reading and the input's) or a key named twice (equal
    // data matches whatever its pairs say): those require nothing and go
    // down every branch.
    using Ids = std::unordered_map<std::string_view, int>;
    void addPattern(const BlockPattern* p, Ids* needleIds, Ids* pairIds)
    {
        const int start = int(pairs.size());
        first.push_back(start);
        count.push_back(0);
        const QByteArray& data = p->m_data;
        if (data.isEmpty() || p->m_dataIsNumber || data.contains('*'))
            return;
        const char* d = data.constData();
        const int size = data.size();
        for (int from = 0; from <= size;) {
            int end = from;
            while (end < size && d[end] != ',')
                ++end;
            const char* eq = static_cast<const char*>(std::memchr(d + from, '=', size_t(end - from)));
            if (end > from && eq) {
                const int needleLength = int(eq - d) + 1 - from;
                // The keys point into the patterns' data, which outlives the build.
                const auto n = needleIds->try_emplace(std::string_view(d + from, size_t(needleLength)), needles.size());
                if (n.second)
                    needles.append(QByteArray(d + from, needleLength));
                const int needle = n.first->second;
                for (size_t k = size_t(start); k < pairs.size(); ++k) {
                    if (pairs[k].needle == needle) {
                        pairs.resize(start);
                        return;
                    }
                }
                const auto w = pairIds->try_emplace(std::string_view(d + from, size_t(end - from)), values.size());
                if (w.second) {
                    values.append(QByteArray(d + from + needleLength, end - from - needleLength));
                    pairNeedle.push_back(needle);
                }
                pairs.push_back(Pair {needle, w.first->second});
            }
            from = end + 1;
        }
        count.back() = int(pairs.size()) - start;
    }

    // The pair number of `needle` that pattern `m` requires, or -1.
    int pairOf(int m, int needle) const
    {
        for (int k = first[m], e = k + count[m]; k < e; ++k) {
            if (pairs[k].needle == needle)
                return pairs[k].pair;
        }
        return -1;
    }
};

BlockPatternIndex::BlockPatternIndex(const QVector<const BlockPattern*>& patterns)
{
    Builder b;
    QVector<int> members;
    {
        Builder::Ids needleIds, pairIds;
        for (int i = 0; i < patterns.size(); ++i) {
            const BlockPattern* p = patterns.at(i);
            if (p) {
                members.append(i);
                b.addPattern(p, &needleIds, &pairIds);
            } else {
                b.first.push_back(int(b.pairs.size()));
                b.count.push_back(0);
            }
        }
    }
    b.pairCount.assign(size_t(b.values.size()), 0);
    b.needleSeen.assign(size_t(b.needles.size()), 0);
    b.needleGroups.assign(size_t(b.needles.size()), 0);
    b.needleLargest.assign(size_t(b.needles.size()), 0);
    build(b, members, 0);
}

int BlockPatternIndex::build(Builder& b, const QVector<int>& members, int depth)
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

    // Each key in the order the members first name it, with the members
    // that require it and how they group by value.
    for (int m : members) {
        for (int k = b.first[m], e = k + b.count[m]; k < e; ++k) {
            const Builder::Pair& pair = b.pairs[k];
            if (b.needleSeen[pair.needle]++ == 0)
                b.needleOrder.push_back(pair.needle);
            if (b.pairCount[pair.pair]++ == 0)
                b.touchedPairs.push_back(pair.pair);
        }
    }
    for (int pair : b.touchedPairs) {
        const int needle = b.pairNeedle[pair];
        ++b.needleGroups[needle];
        b.needleLargest[needle] = std::max(b.needleLargest[needle], b.pairCount[pair]);
        b.pairCount[pair] = 0;
    }
    b.touchedPairs.clear();

    // The key whose largest branch is the smallest.
    int best = -1;
    int bestLargest = members.size();
    for (int needle : b.needleOrder) {
        const int without = members.size() - b.needleSeen[needle];
        const int largest = std::max(without, b.needleLargest[needle] + without);
        // Patterns without the key are copied into every branch: keep the
        // copies within the size of the list itself.
        const bool bounded = qint64(without) * b.needleGroups[needle] <= qint64(members.size());
        if (bounded && largest < bestLargest) {
            bestLargest = largest;
            best = needle;
        }
        b.needleSeen[needle] = 0;
        b.needleGroups[needle] = 0;
        b.needleLargest[needle] = 0;
    }
    b.needleOrder.clear();
    if (best < 0) {
        m_nodes[index].candidates = members;
        return index;
    }

    // The values in the order the members first name them.
    QVector<int> values;
    QVector<int> withoutMembers;
    QVector<int> memberPair(members.size(), -1);
    for (int i = 0; i < members.size(); ++i) {
        const int pair = b.pairOf(members.at(i), best);
        memberPair[i] = pair;
        if (pair < 0) {
            withoutMembers.append(members.at(i));
        } else if (b.pairCount[pair]++ == 0) {
            values.append(pair);
        }
    }
    for (int pair : values)
        b.pairCount[pair] = 0;

    QVector<Branch> branches;
    branches.reserve(values.size());
    for (int value : values) {
        QVector<int> branchMembers;
        for (int i = 0; i < members.size(); ++i) {
            if (memberPair.at(i) < 0 || memberPair.at(i) == value)
                branchMembers.append(members.at(i));
        }
        branches.append(Branch {b.values.at(value), build(b, branchMembers, depth + 1)});
    }
    const int without = build(b, withoutMembers, depth + 1);
    Node& node = m_nodes[index];
    node.needle = b.needles.at(best);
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

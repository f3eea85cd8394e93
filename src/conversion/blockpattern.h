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
    friend class BlockPatternIndex;

    // One "key=value" of m_data, as offsets into it: a pattern shares its
    // data with the database's block state and allocates nothing per pair
    // (the tables hold hundreds of thousands of patterns).
    struct Pair
    {
        int needle = 0;       // start of "key="
        int needleLength = 0; // including the "="
        int value = 0;        // start of the value
        int valueLength = 0;  // without the optional mark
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

// Narrows a list of patterns (in their order) to the ones an input state can
// match, by the values of the properties they require: a tree that splits on
// one property per level, each branch keeping, in order, the patterns that
// require that value and the patterns that do not require the property at
// all. A list such as one block's 1,296 wire states is then tested a few
// patterns at a time instead of one by one. The result is a superset of the
// matches, in list order: callers still test each candidate with matchedBy,
// so the first match is the one a scan of the whole list finds.
//
// Patterns that cannot be indexed safely (empty or numeric data, a "*" mark,
// a property named twice) are candidates in every branch. The index keeps
// no reference to the patterns: it holds for the list as it was, and a list
// that changes needs a new one. Read-only after construction.
class BlockPatternIndex
{
public:
    // `patterns` in list order; null ones never match and are left out.
    explicit BlockPatternIndex(const QVector<const BlockPattern*>& patterns);

    // The positions in the list of the patterns `input` may match, in
    // ascending order; null when the index cannot narrow the list for this
    // input (numeric data, air): then every pattern is a candidate.
    // Allocates nothing.
    const QVector<int>* candidates(const BlockState& input) const;

    // Lists shorter than this are scanned whole.
    static constexpr int kMinimumSize = 12;

private:
    struct Branch
    {
        QByteArray value;
        int node = -1;
    };
    struct Node
    {
        QByteArray needle;        // "key=" split on here; empty in a leaf
        QVector<Branch> branches; // by required value
        int without = -1;         // the patterns that do not require the key
        QVector<int> candidates;  // leaf: positions in list order
    };

    struct Builder;
    int build(Builder& b, const QVector<int>& members, int depth);

    QVector<Node> m_nodes; // m_nodes[0] is the root
};


#pragma once

// How much of a real world a test reads. A build with AddressSanitizer (the
// sanitizer pass) records a stack for every allocation and checks every
// access: a test that reads every chunk of the test worlds takes minutes
// there. Such a test reads a bounded sample of each world in that build,
// one that still takes every path the whole world takes, and reads the
// whole world in the plain build (the test is registered in both passes).

#include <QByteArray>
#include <QByteArrayList>
#include <QHash>

#if defined(__SANITIZE_ADDRESS__)
#define VXL_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VXL_TEST_SANITIZED 1
#endif
#endif
#ifndef VXL_TEST_SANITIZED
#define VXL_TEST_SANITIZED 0
#endif

namespace vxltest {

// Whether this program is built with AddressSanitizer (gcc defines
// __SANITIZE_ADDRESS__, clang answers __has_feature).
constexpr bool sanitized() { return VXL_TEST_SANITIZED != 0; }

// Picks the items (chunks, records, sub-chunks) a test reads from a real
// world, in the order the test meets them. The whole world (the plain
// build): every item. A sample (the sanitizer build): the first `first`
// items, and after them each item that is among the first `perKind` of one
// of its kinds: what selects a path through the code under test (a chunk
// version, a storage kind, a dimension, a record type), so that the sample
// reaches every path the whole world reaches. The same world gives the
// same sample on every run.
class RealWorldSample
{
public:
    explicit RealWorldSample(int first, int perKind = 1, bool whole = !sanitized())
        : m_first(first), m_perKind(perKind), m_whole(whole)
    {
    }

    // Whether the next item, of `kinds`, is read.
    bool take(const QByteArrayList& kinds = {})
    {
        ++m_met;
        bool wanted = m_whole || m_taken < m_first;
        for (const QByteArray& kind : kinds)
            wanted = wanted || m_kinds.value(kind) < m_perKind;
        if (!wanted)
            return false;
        for (const QByteArray& kind : kinds)
            ++m_kinds[kind];
        ++m_taken;
        return true;
    }

    bool whole() const { return m_whole; }
    int met() const { return m_met; }
    int taken() const { return m_taken; }
    int kinds() const { return int(m_kinds.size()); }

    // `wholeWorld` when every item is read, else `sample`: a bound a count
    // of the read items must reach.
    int atLeast(int wholeWorld, int sample) const { return m_whole ? wholeWorld : sample; }

    // For the log: "all 4610" or "312 of 4610 (the first 300, 14 kinds)".
    QByteArray summary() const
    {
        if (m_whole)
            return "all " + QByteArray::number(m_met);
        return QByteArray::number(m_taken) + " of " + QByteArray::number(m_met) + " (the first "
            + QByteArray::number(m_first) + ", " + QByteArray::number(m_kinds.size()) + " kinds)";
    }

private:
    int m_first;
    int m_perKind;
    bool m_whole;
    int m_met = 0;
    int m_taken = 0;
    QHash<QByteArray, int> m_kinds; // items taken of each kind
};

// The kind of a Bedrock chunk record (its key's tag and value) for a
// sample's choice: the record type, and the version byte of a chunk version
// (0x2C, 0x76) or a sub-chunk (0x2F) record, the length of a sub-chunk of
// the oldest layout and of a metadata hash (0x3F), and whether a block
// entity record (0x31) is empty.
inline QByteArray bedrockRecordKind(quint8 tag, const QByteArray& value)
{
    QByteArray kind = "record " + QByteArray::number(tag, 16);
    if ((tag == 0x2C || tag == 0x76 || tag == 0x2F) && !value.isEmpty())
        kind += " version " + QByteArray::number(quint8(value.at(0)));
    if ((tag == 0x2F && !value.isEmpty() && value.at(0) == 0) || tag == 0x3F)
        kind += " size " + QByteArray::number(value.size());
    if (tag == 0x31 && value.isEmpty())
        kind += " empty";
    return kind;
}

} // namespace vxltest

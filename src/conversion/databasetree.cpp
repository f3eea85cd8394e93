#include "conversion/databasetree.h"

#include "nbt/nbtparser.h"
#include "nbt/tag.h"
#include "nbt/tagcompound.h"
#include "services/pageadvice.h"
#include "services/pagearena.h"

#include <QFile>

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Type numbers of the NBT stream (Tag::Type).
constexpr quint8 END = Tag::END, BYTE = Tag::BYTE, BYTE_ARRAY = Tag::BYTE_ARRAY, STRING = Tag::STRING,
                 LIST = Tag::LIST, COMPOUND = Tag::COMPOUND, INT_ARRAY = Tag::INT_ARRAY,
                 LONG_ARRAY = Tag::LONG_ARRAY, TYPE_COUNT = Tag::LONG_ARRAY + 1;

// Fewest bytes one bare payload of each type takes (a list count whose
// minimum does not fit in what is left fails at once, as NBTParser does).
constexpr int minPayloadSize[TYPE_COUNT] = {0, 1, 2, 4, 8, 4, 8, 4, 2, 5, 1, 4, 4};
// Bytes of a fixed-size payload; 0 for the others.
constexpr int fixedSize[TYPE_COUNT] = {0, 1, 2, 4, 8, 4, 8, 0, 0, 0, 0, 0, 0};
constexpr int arrayWidth[TYPE_COUNT] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 4, 8};

} // namespace

const QByteArray& DatabaseTree::Node::empty()
{
    static const QByteArray none;
    return none;
}

DatabaseTree::Node DatabaseTree::Node::child(const char* key, int type) const
{
    if (!m_tree || rec().type != COMPOUND)
        return Node();
    const int length = int(qstrlen(key));
    Node found;
    for (Node c : children()) {
        if (c.type() == type && c.nameIs(key, length))
            found = c;
    }
    return found;
}

// One pass over the bytes: nodes are appended in file order and a
// compound's `end` is filled in when its END byte is read.
class TreeReader
{
public:
    TreeReader(const char* bytes, qint64 size, DatabaseTree* tree)
        : start(reinterpret_cast<const uchar*>(bytes)),
          p(start),
          end(p + size),
          nodes(tree->m_nodes),
          strings(tree->m_strings)
    {
        strings.append(QByteArray());
        hashSlots.assign(kInitialSlots, Slot());
    }

    // The root: a named tag that must be a compound.
    bool root()
    {
        if (!need(1) || *p++ != COMPOUND)
            return false;
        quint32 name = 0;
        return readString(&name) && compound(name);
    }

private:
    bool need(qint64 n) const { return n >= 0 && end - p >= n; }

    quint32 take32()
    {
        const quint32 v = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
        p += 4;
        return v;
    }

    // Passes over a 2-byte length and that many bytes, giving where they
    // start and how many there are.
    bool passString(const char** start, int* len)
    {
        if (!need(2))
            return false;
        *len = int(p[0]) << 8 | int(p[1]);
        p += 2;
        if (!need(*len))
            return false;
        *start = reinterpret_cast<const char*>(p);
        p += *len;
        return true;
    }

    // A string as a pool index.
    bool readString(quint32* index)
    {
        const char* start = nullptr;
        int len = 0;
        if (!passString(&start, &len))
            return false;
        *index = intern(start, len);
        return true;
    }

    // The pool index of a string, adding it when new. An open-addressed
    // table of indices: a probe compares bytes in place, against the
    // string's first occurrence in the input, and allocates nothing (the
    // file names a few thousand strings over a million times; the pool's
    // arrays lie scattered over the heap, the input in one buffer).
    quint32 intern(const char* s, int len)
    {
        if (len == 0)
            return 0;
        quint32 hash = 2166136261u; // FNV-1a
        for (int i = 0; i < len; ++i)
            hash = (hash ^ uchar(s[i])) * 16777619u;
        hash |= 1; // 0 marks an empty slot
        const size_t mask = hashSlots.size() - 1;
        for (size_t at = hash & mask;; at = (at + 1) & mask) {
            Slot& slot = hashSlots[at];
            if (slot.hash == 0) {
                const quint32 index = quint32(strings.size());
                strings.append(QByteArray(s, len));
                slot.hash = hash;
                slot.index = index;
                slot.offset = quint32(reinterpret_cast<const uchar*>(s) - start);
                slot.length = quint32(len);
                if (size_t(strings.size()) * 2 > hashSlots.size())
                    grow();
                return index;
            }
            if (slot.hash == hash && slot.length == quint32(len)
                && std::memcmp(start + slot.offset, s, size_t(len)) == 0)
                return slot.index;
        }
    }

    void grow()
    {
        std::vector<Slot> old(hashSlots.size() * 2);
        old.swap(hashSlots);
        const size_t mask = hashSlots.size() - 1;
        for (const Slot& slot : old) {
            if (slot.hash == 0)
                continue;
            size_t at = slot.hash & mask;
            while (hashSlots[at].hash != 0)
                at = (at + 1) & mask;
            hashSlots[at] = slot;
        }
    }

    bool compound(quint32 name)
    {
        if (depth >= NBTParser::maxDepth)
            return false;
        const size_t self = nodes.size();
        DatabaseTree::Record r;
        r.name = name;
        r.type = COMPOUND;
        nodes.push_back(r);
        ++depth;
        for (;;) {
            if (!need(1))
                return false;
            const uchar type = *p++;
            if (type == END)
                break;
            if (type >= TYPE_COUNT)
                return false;
            quint32 childName = 0;
            if (!readString(&childName))
                return false;
            if (type == COMPOUND) {
                if (!compound(childName))
                    return false;
                continue;
            }
            DatabaseTree::Record c;
            c.name = childName;
            c.type = type;
            if (type == BYTE) {
                if (!need(1))
                    return false;
                c.byteValue = qint8(*p++);
            } else if (type == STRING) {
                if (!readString(&c.value))
                    return false;
            } else if (!skip(type)) {
                return false;
            }
            c.end = quint32(nodes.size() + 1);
            nodes.push_back(c);
        }
        --depth;
        nodes[self].end = quint32(nodes.size());
        return true;
    }

    // Checks and passes over a payload that becomes no node of its own
    // (numbers, arrays, lists and everything inside a list).
    bool skip(quint8 type)
    {
        if (fixedSize[type] != 0) {
            if (!need(fixedSize[type]))
                return false;
            p += fixedSize[type];
            return true;
        }
        switch (type) {
        case BYTE_ARRAY:
        case INT_ARRAY:
        case LONG_ARRAY: {
            if (!need(4))
                return false;
            const qint64 bytes = qint64(take32()) * arrayWidth[type];
            if (!need(bytes) || bytes > std::numeric_limits<int>::max())
                return false;
            p += bytes;
            return true;
        }
        case STRING: {
            const char* start = nullptr;
            int len = 0;
            return passString(&start, &len);
        }
        case LIST: {
            if (depth >= NBTParser::maxDepth || !need(5))
                return false;
            const uchar elementType = *p++;
            if (elementType >= TYPE_COUNT)
                return false;
            const quint32 count = take32();
            if (count > 0 && (elementType == END || !need(qint64(count) * minPayloadSize[elementType])))
                return false;
            ++depth;
            for (quint32 i = 0; i < count; ++i) {
                if (!skip(elementType))
                    return false;
            }
            --depth;
            return true;
        }
        case COMPOUND: {
            if (depth >= NBTParser::maxDepth)
                return false;
            ++depth;
            for (;;) {
                if (!need(1))
                    return false;
                const uchar t = *p++;
                if (t == END)
                    break;
                const char* name = nullptr;
                int len = 0;
                if (t >= TYPE_COUNT || !passString(&name, &len))
                    return false;
                if (!skip(t))
                    return false;
            }
            --depth;
            return true;
        }
        default: return false;
        }
    }

    const uchar* const start;
    const uchar* p;
    const uchar* const end;
    int depth = 0;
    std::vector<DatabaseTree::Record>& nodes;
    QVector<QByteArray>& strings;

    struct Slot
    {
        quint32 hash = 0; // 0: empty
        quint32 index = 0;
        quint32 offset = 0; // of the string's first occurrence in the input
        quint32 length = 0;
    };
    static constexpr size_t kInitialSlots = 32768; // a power of two
    std::vector<Slot> hashSlots;
};

DatabaseTree* DatabaseTree::parse(const QByteArray& bytes)
{
    return parse(bytes.constData(), bytes.size());
}

DatabaseTree* DatabaseTree::parse(const char* bytes, qint64 size)
{
    // Offsets into the input are kept in 32 bits.
    if (size < 0 || quint64(size) > std::numeric_limits<quint32>::max())
        return nullptr;
    std::unique_ptr<DatabaseTree> tree(new DatabaseTree());
    // About one node per 17 bytes in the program's own database: reserving
    // one per 16 avoids a regrowth, whose copy would double the peak.
    tree->m_nodes.reserve(size_t(size / 16 + 16));
    // Megabytes filled at once: mapped in one step, not a page fault per
    // 4 KiB as the nodes are appended.
    prepareFreshBuffer(reinterpret_cast<char*>(tree->m_nodes.data()),
                       qint64(tree->m_nodes.capacity() * sizeof(Record)));
    TreeReader reader(bytes, size, tree.get());
    if (!reader.root())
        return nullptr;
    tree->m_strings.squeeze();
    return tree.release();
}

DatabaseTree* DatabaseTree::parseFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    const qint64 size = file.size();
    if (size < 0 || quint64(size) > std::numeric_limits<quint32>::max())
        return nullptr;
    // The file's bytes are needed only while parsing: they are read into
    // memory of their own, faulted in by huge pages, and given back whole.
    PageArena arena(size_t(size) + 1);
    char* const bytes = static_cast<char*>(arena.allocate(size_t(size) + 1, 1));
    qint64 got = 0;
    while (got < size) {
        const qint64 n = file.read(bytes + got, size - got);
        if (n <= 0)
            break;
        got += n;
    }
    // A file that shrank while being read is parsed as far as it was read
    // (and is then refused as truncated); one that grew is read as it was
    // when opened.
    return parse(bytes, got);
}

DatabaseTree* DatabaseTree::fromTag(const TagCompound* compound)
{
    if (!compound)
        return nullptr;
    const QByteArray bytes = NBTParser(false).serialize(compound);
    return bytes.isEmpty() ? nullptr : parse(bytes);
}

#include "nbt/nbtparser.h"

#include "nbt/bytehelpers.h"
#include "nbt/tags.h"
#include "services/fileutils.h"

#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Allocates a tag: with `holder` together with its shared reference count
// (one allocation), handed over in *holder; without, as a plain heap object
// that the caller owns (a root).
template <typename T, typename... Args>
T* make(QSharedPointer<Tag>* holder, Args&&... args)
{
    if (!holder)
        return new T(std::forward<Args>(args)...);
    QSharedPointer<T> p = QSharedPointer<T>::create(std::forward<Args>(args)...);
    T* raw = p.data();
    *holder = std::move(p);
    return raw;
}

void discard(Tag* tag, QSharedPointer<Tag>* holder)
{
    if (holder)
        holder->reset();
    else
        delete tag;
}

// Fewest bytes one bare payload of each type takes in a stream; a list
// count whose minimum does not fit in the bytes left fails before anything
// is allocated for it.
constexpr int minPayloadSize[13] = {0, 1, 2, 4, 8, 4, 8, 4, 2, 5, 1, 4, 4};

// Names and short strings repeat a lot, within a document and from one
// document to the next (the keys of every chunk and section, block and
// biome names): a direct-mapped cache lets repeated ones share one
// implicitly shared byte array instead of allocating each time. Each thread
// keeps its own pair of caches for as long as it lives, so the second chunk
// a thread reads finds its keys already there; a slot holds at most
// maxLength bytes, so a cache never holds more than about 100 KiB. The
// arrays a tag takes from it are ordinary implicitly shared byte arrays
// (atomic counts): the tag may be renamed, or freed on any thread.
class ByteCache
{
public:
    QByteArray get(const uchar* s, int len)
    {
        if (len == 0)
            return QByteArray();
        if (len > maxLength)
            return QByteArray(reinterpret_cast<const char*>(s), len);
        // The hash looks at the length and the first and last (up to) eight
        // bytes only: names that share both ends share a slot, and the
        // comparison below tells them apart.
        quint64 head = 0, tail = 0;
        const int n = len < 8 ? len : 8;
        std::memcpy(&head, s, size_t(n));
        std::memcpy(&tail, s + len - n, size_t(n));
        quint64 h = (head * 0x9E3779B97F4A7C15ull) ^ (tail * 0xC2B2AE3D27D4EB4Full) ^ quint64(len);
        h ^= h >> 29;
        h *= 0xBF58476D1CE4E5B9ull;
        QByteArray& slot = table[(h >> 40) & (tableSize - 1)];
        if (slot.size() != len || std::memcmp(slot.constData(), s, size_t(len)) != 0)
            slot = QByteArray(reinterpret_cast<const char*>(s), len);
        return slot;
    }

private:
    static constexpr int tableSize = 1024;
    static constexpr int maxLength = 64;
    QByteArray table[tableSize];
};

struct ThreadCaches
{
    ByteCache names;
    ByteCache strings;
    // The children of the compounds being read, innermost last: a compound
    // gathers its children here and takes them over in a vector of the
    // exact size, instead of growing its own vector step by step.
    std::vector<QSharedPointer<Tag>> pending;
};

ThreadCaches& threadCaches()
{
    static thread_local ThreadCaches caches;
    return caches;
}

class Reader
{
public:
    Reader(const QByteArray& data, qint64 offset, bool littleEndian)
        : begin(reinterpret_cast<const uchar*>(data.constData())),
          end(begin + data.size()),
          p(begin + offset),
          le(littleEndian),
          names(threadCaches().names),
          strings(threadCaches().strings),
          pending(threadCaches().pending)
    {
    }

    qint64 offset() const { return p - begin; }

    // A named tag. An END tag is returned as a plain Tag.
    Tag* named(QSharedPointer<Tag>* holder)
    {
        if (!need(1))
            return nullptr;
        const uchar type = *p++;
        if (type >= 13)
            return nullptr;
        if (type == Tag::END)
            return make<Tag>(holder, QByteArray(), Tag::END);
        QByteArray name;
        if (!readName(name))
            return nullptr;
        return payload(Tag::Type(type), std::move(name), holder);
    }

    Tag* payload(Tag::Type type, QByteArray&& name, QSharedPointer<Tag>* holder)
    {
        switch (type) {
        case Tag::BYTE:
            if (!need(1))
                return nullptr;
            return make<TagByte>(holder, std::move(name), qint8(*p++));
        case Tag::SHORT:
            if (!need(2))
                return nullptr;
            return make<TagShort>(holder, std::move(name), qint16(take<quint16>()));
        case Tag::INT:
            if (!need(4))
                return nullptr;
            return make<TagInt>(holder, std::move(name), qint32(take<quint32>()));
        case Tag::LONG:
            if (!need(8))
                return nullptr;
            return make<TagLong>(holder, std::move(name), qint64(take<quint64>()));
        case Tag::FLOAT: {
            if (!need(4))
                return nullptr;
            const quint32 bits = take<quint32>();
            float f;
            std::memcpy(&f, &bits, sizeof f);
            return make<TagFloat>(holder, std::move(name), f);
        }
        case Tag::DOUBLE: {
            if (!need(8))
                return nullptr;
            const quint64 bits = take<quint64>();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return make<TagDouble>(holder, std::move(name), d);
        }
        case Tag::BYTE_ARRAY: return array<TagByteArray>(1, std::move(name), holder);
        case Tag::INT_ARRAY: return array<TagIntArray>(4, std::move(name), holder);
        case Tag::LONG_ARRAY: return array<TagLongArray>(8, std::move(name), holder);
        case Tag::STRING: {
            if (!need(2))
                return nullptr;
            const int len = take<quint16>();
            if (!need(len))
                return nullptr;
            QByteArray value = strings.get(p, len);
            p += len;
            return make<TagString>(holder, std::move(name), value);
        }
        case Tag::LIST: return list(std::move(name), holder);
        case Tag::COMPOUND: return compound(std::move(name), holder);
        default: return nullptr;
        }
    }

private:
    bool need(qint64 n) const { return n >= 0 && end - p >= n; }

    template <typename T>
    T take()
    {
        const T v = vxlbytes::load<T>(p, le);
        p += sizeof(T);
        return v;
    }

    bool readName(QByteArray& name)
    {
        if (!need(2))
            return false;
        const int len = take<quint16>();
        if (!need(len))
            return false;
        name = names.get(p, len);
        p += len;
        return true;
    }

    template <typename T>
    Tag* array(int width, QByteArray&& name, QSharedPointer<Tag>* holder)
    {
        if (!need(4))
            return nullptr;
        const qint64 bytes = qint64(take<quint32>()) * width;
        if (!need(bytes) || bytes > std::numeric_limits<int>::max())
            return nullptr;
        T* t = make<T>(holder, std::move(name));
        t->data = QByteArray(reinterpret_cast<const char*>(p), int(bytes));
        p += bytes;
        return t;
    }

    Tag* list(QByteArray&& name, QSharedPointer<Tag>* holder)
    {
        if (depth >= NBTParser::maxDepth || !need(5))
            return nullptr;
        const uchar elementType = *p++;
        if (elementType >= 13)
            return nullptr;
        const quint32 count = take<quint32>();
        if (count > 0 && (elementType == Tag::END
                          || !need(qint64(count) * minPayloadSize[elementType])))
            return nullptr;
        TagList* list = make<TagList>(holder, std::move(name));
        list->children.reserve(int(count));
        ++depth;
        for (quint32 i = 0; i < count; ++i) {
            QSharedPointer<Tag> element;
            if (!payload(Tag::Type(elementType), QByteArray(), &element)) {
                discard(list, holder);
                return nullptr;
            }
            list->appendNew(std::move(element));
        }
        --depth;
        return list;
    }

    Tag* compound(QByteArray&& name, QSharedPointer<Tag>* holder)
    {
        if (depth >= NBTParser::maxDepth)
            return nullptr;
        TagCompound* compound = make<TagCompound>(holder, std::move(name));
        const size_t first = pending.size();
        ++depth;
        for (;;) {
            if (!need(1))
                return failCompound(compound, holder, first);
            if (*p == Tag::END) {
                ++p;
                break;
            }
            QSharedPointer<Tag> child;
            if (!named(&child))
                return failCompound(compound, holder, first);
            pending.push_back(std::move(child));
        }
        --depth;
        compound->children.reserve(int(pending.size() - first));
        for (size_t i = first; i < pending.size(); ++i)
            compound->appendNew(std::move(pending[i]));
        pending.resize(first);
        return compound;
    }

    Tag* failCompound(TagCompound* compound, QSharedPointer<Tag>* holder, size_t first)
    {
        pending.resize(first);
        discard(compound, holder);
        return nullptr;
    }

    const uchar* const begin;
    const uchar* const end;
    const uchar* p;
    const bool le;
    int depth = 0;
    ByteCache& names;
    ByteCache& strings;
    std::vector<QSharedPointer<Tag>>& pending;
};

// Two passes: measure() validates the tree and computes its encoded size,
// write() then fills a buffer of exactly that size, so a tree that cannot
// be written leaves the output untouched and nothing is reallocated.
class Writer
{
public:
    explicit Writer(bool littleEndian) : le(littleEndian) {}

    // Encoded size of the tag, or -1 when it cannot be written.
    qint64 measure(const Tag* t, bool inList, int depth) const
    {
        if (!Tag::isValidType(t->type))
            return -1;
        qint64 n = 0;
        if (!inList) {
            if (t->name.size() > 0xFFFF)
                return -1;
            n = 3 + t->name.size();
        }
        switch (t->type) {
        case Tag::BYTE: return n + 1;
        case Tag::SHORT: return n + 2;
        case Tag::INT:
        case Tag::FLOAT: return n + 4;
        case Tag::LONG:
        case Tag::DOUBLE: return n + 8;
        case Tag::STRING: {
            const int len = static_cast<const TagString*>(t)->value.size();
            if (len > NBTParser::maxStringLength)
                return -1;
            return n + 2 + len;
        }
        case Tag::BYTE_ARRAY:
        case Tag::INT_ARRAY:
        case Tag::LONG_ARRAY: {
            const int size = static_cast<const TagArray*>(t)->data.size();
            if (size % TagArray::elementWidth(t->type) != 0)
                return -1;
            return n + 4 + size;
        }
        case Tag::LIST: {
            if (depth >= NBTParser::maxDepth)
                return -1;
            const Tag::Type elementType = listElementType(t);
            n += 5;
            for (const QSharedPointer<Tag>& c : t->children) {
                if (c->type != elementType)
                    return -1;
                const qint64 m = measure(c.data(), true, depth + 1);
                if (m < 0)
                    return -1;
                n += m;
            }
            return n;
        }
        case Tag::COMPOUND: {
            if (depth >= NBTParser::maxDepth)
                return -1;
            for (const QSharedPointer<Tag>& c : t->children) {
                const qint64 m = measure(c.data(), false, depth + 1);
                if (m < 0)
                    return -1;
                n += m;
            }
            return n + 1;
        }
        default: return -1;
        }
    }

    // Writes a tag that measure() accepted; returns the end of what it wrote.
    char* write(char* p, const Tag* t, bool inList) const
    {
        if (!inList) {
            *p++ = char(t->type);
            p = put<quint16>(p, quint16(t->name.size()));
            p = bytes(p, t->name.constData(), t->name.size());
        }
        switch (t->type) {
        case Tag::BYTE: *p++ = char(static_cast<const TagByte*>(t)->value); return p;
        case Tag::SHORT: return put<quint16>(p, quint16(static_cast<const TagShort*>(t)->value));
        case Tag::INT: return put<quint32>(p, quint32(static_cast<const TagInt*>(t)->value));
        case Tag::LONG: return put<quint64>(p, quint64(static_cast<const TagLong*>(t)->value));
        case Tag::FLOAT: {
            quint32 bits;
            std::memcpy(&bits, &static_cast<const TagFloat*>(t)->value, sizeof bits);
            return put<quint32>(p, bits);
        }
        case Tag::DOUBLE: {
            quint64 bits;
            std::memcpy(&bits, &static_cast<const TagDouble*>(t)->value, sizeof bits);
            return put<quint64>(p, bits);
        }
        case Tag::STRING: {
            const QByteArray& value = static_cast<const TagString*>(t)->value;
            p = put<quint16>(p, quint16(value.size()));
            return bytes(p, value.constData(), value.size());
        }
        case Tag::BYTE_ARRAY:
        case Tag::INT_ARRAY:
        case Tag::LONG_ARRAY: {
            const QByteArray& data = static_cast<const TagArray*>(t)->data;
            p = put<quint32>(p, quint32(data.size() / TagArray::elementWidth(t->type)));
            return bytes(p, data.constData(), data.size());
        }
        case Tag::LIST: {
            *p++ = char(listElementType(t));
            p = put<quint32>(p, quint32(t->children.size()));
            for (const QSharedPointer<Tag>& c : t->children)
                p = write(p, c.data(), true);
            return p;
        }
        case Tag::COMPOUND: {
            for (const QSharedPointer<Tag>& c : t->children)
                p = write(p, c.data(), false);
            *p++ = 0;
            return p;
        }
        default: return p;
        }
    }

private:
    // An empty list (listType UNDEFINED) is written with element type
    // COMPOUND.
    static Tag::Type listElementType(const Tag* t)
    {
        const Tag::Type lt = static_cast<const TagList*>(t)->listType;
        return lt == Tag::UNDEFINED ? Tag::COMPOUND : lt;
    }

    template <typename T>
    char* put(char* p, T v) const
    {
        vxlbytes::store<T>(p, v, le);
        return p + sizeof(T);
    }

    static char* bytes(char* p, const char* src, int len)
    {
        if (len > 0)
            std::memcpy(p, src, size_t(len));
        return p + len;
    }

    const bool le;
};

} // namespace

TagCompound* NBTParser::parse(const QByteArray& data, qint64 offset) const
{
    Tag* root = readTag(data, offset, Tag::UNDEFINED);
    if (!root)
        return nullptr;
    if (root->type != Tag::COMPOUND) {
        delete root;
        return nullptr;
    }
    return static_cast<TagCompound*>(root);
}

TagCompound* NBTParser::parseFile(const QString& path) const
{
    return parse(readWholeFile(path), 0);
}

Tag* NBTParser::readTag(const QByteArray& data, qint64& offset, Tag::Type type) const
{
    if (offset < 0 || offset > data.size())
        return nullptr;
    Reader reader(data, offset, littleEndian);
    Tag* tag = nullptr;
    if (type == Tag::UNDEFINED)
        tag = reader.named(nullptr);
    else if (Tag::isValidType(type))
        tag = reader.payload(type, QByteArray(), nullptr);
    if (tag)
        offset = reader.offset();
    // A huge compound must not keep its room on the thread for good.
    std::vector<QSharedPointer<Tag>>& pending = threadCaches().pending;
    if (pending.empty() && pending.capacity() > 4096)
        std::vector<QSharedPointer<Tag>>().swap(pending);
    return tag;
}

QByteArray NBTParser::serialize(const Tag* tag) const
{
    QByteArray out;
    if (!writeTag(out, tag, false))
        return QByteArray();
    return out;
}

bool NBTParser::writeTag(QByteArray& out, const Tag* tag, bool inList) const
{
    if (!tag)
        return false;
    Writer writer(littleEndian);
    const qint64 size = writer.measure(tag, inList, 0);
    if (size < 0 || size > qint64(std::numeric_limits<int>::max()) - 64 - out.size())
        return false;
    const int start = out.size();
    out.resize(start + int(size));
    writer.write(out.data() + start, tag, inList);
    return true;
}

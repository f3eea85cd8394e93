#pragma once

// The block database file held in memory as a compact, read-only tree: what
// the lookup and conversion tables are built from, kept for as long as the
// database is loaded so that tables for another output version can be built
// later.
//
// The file is big-endian NBT (layout in nbt/nbtparser.h) whose root is a
// compound. Every compound and every named tag directly inside one is a
// node of 16 bytes, in file order (depth first, so a node's subtree is the
// run of nodes from it up to its `end`). Names and string values are kept
// once each in a pool of distinct byte arrays (the file repeats a few
// thousand names and about thirteen thousand values over hundreds of
// thousands of tags); a table that keeps a string shares the pool's array
// and so stays valid after the tree is gone. BYTE values are kept in the
// node; the payloads of other kinds (numbers, arrays, lists) are checked
// and skipped: nothing built from the database reads them, and a list's
// elements are not nodes.
//
// What is accepted matches NBTParser exactly (a type byte of 13 or more, a
// length past the end, nesting deeper than NBTParser::maxDepth and a list
// of END elements with a non-zero count fail the whole file; bytes after
// the root are ignored), so a file the tag reader refuses is refused here
// too.
//
// Threads: parsed on one thread; afterwards every method is const and any
// number of threads may read the tree at once.

#include <QByteArray>
#include <QVector>

#include <cstring>
#include <vector>

class TagCompound;

class DatabaseTree
{
    struct Record
    {
        quint32 name = 0;  // pool index of the name
        quint32 value = 0; // pool index of a STRING value
        quint32 end = 0;   // one past the last node of this node's subtree
        quint8 type = 0;
        qint8 byteValue = 0; // a BYTE value
    };

public:
    // A node of a tree, or the null node. A plain value: copying it is free;
    // it is valid while its tree lives.
    class Node
    {
    public:
        Node() = default;

        bool isNull() const { return !m_tree; }
        explicit operator bool() const { return m_tree != nullptr; }
        // The NBT type number (Tag::Type); 0 for the null node.
        int type() const { return m_tree ? rec().type : 0; }
        // The name (empty for the root's and the null node's).
        const QByteArray& name() const { return m_tree ? m_tree->m_strings.at(int(rec().name)) : empty(); }
        // A STRING value, empty for any other node.
        const QByteArray& string() const
        {
            return m_tree && rec().type == stringType ? m_tree->m_strings.at(int(rec().value)) : empty();
        }
        // A BYTE value, `absent` for any other node.
        int byteValue(int absent) const { return m_tree && rec().type == byteType ? rec().byteValue : absent; }
        bool nameIs(const char* text, int length) const
        {
            const QByteArray& n = name();
            return n.size() == length && std::memcmp(n.constData(), text, size_t(length)) == 0;
        }

        // The last child named `key` with that type (as a tag compound
        // finds a repeated key), or the null node.
        Node child(const char* key, int type) const;

        // The direct children of a compound, in file order.
        class Iterator
        {
        public:
            Node operator*() const { return Node(m_tree, m_index); }
            Iterator& operator++()
            {
                m_index = m_tree->m_nodes[m_index].end;
                return *this;
            }
            bool operator!=(const Iterator& other) const { return m_index != other.m_index; }

        private:
            friend class Node;
            Iterator(const DatabaseTree* tree, quint32 index) : m_tree(tree), m_index(index) {}
            const DatabaseTree* m_tree;
            quint32 m_index;
        };
        struct Children
        {
            Iterator b, e;
            Iterator begin() const { return b; }
            Iterator end() const { return e; }
        };
        Children children() const
        {
            if (!m_tree)
                return {Iterator(nullptr, 0), Iterator(nullptr, 0)};
            return {Iterator(m_tree, m_index + 1), Iterator(m_tree, rec().end)};
        }

    private:
        friend class DatabaseTree;
        Node(const DatabaseTree* tree, quint32 index) : m_tree(tree), m_index(index) {}
        const Record& rec() const { return m_tree->m_nodes[m_index]; }
        static const QByteArray& empty();

        const DatabaseTree* m_tree = nullptr;
        quint32 m_index = 0;
    };

    // The tree of big-endian NBT `bytes`, or null (nothing kept) when they
    // do not hold a compound as NBTParser reads it. Owned by the caller.
    static DatabaseTree* parse(const QByteArray& bytes);
    // The same over `size` bytes at `bytes` (null above 4 GiB).
    static DatabaseTree* parse(const char* bytes, qint64 size);
    // parse() of a whole file; null for a missing, unreadable or damaged one.
    static DatabaseTree* parseFile(const QString& path);
    // The tree of a tag compound (its encoding parsed again); null when the
    // compound cannot be encoded.
    static DatabaseTree* fromTag(const TagCompound* compound);

    DatabaseTree(const DatabaseTree&) = delete;
    DatabaseTree& operator=(const DatabaseTree&) = delete;

    Node root() const { return Node(this, 0); }
    // Nodes and distinct strings held (what the tree costs).
    int nodeCount() const { return int(m_nodes.size()); }
    int stringCount() const { return m_strings.size(); }

private:
    friend class TreeReader;
    DatabaseTree() = default;

    static constexpr int byteType = 1;
    static constexpr int stringType = 8;

    std::vector<Record> m_nodes;
    QVector<QByteArray> m_strings; // index 0: the empty array
};

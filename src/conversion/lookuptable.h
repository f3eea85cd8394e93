#pragma once

// One category ("blocks", "items", "biomes", ...) of the block database file
// read for one edition family, answering which entry an id, meta and
// variant is at a given version.
//
// File layout (big-endian NBT, read whole):
//   root -> "data" (compound) -> one compound per category.
//   A category is a tree of compounds walked depth first in file order; its
//   direct children whose name starts with "_" are not entries. A node named
//   "_entry" is an entry record; any other node adds "<name> " to the key of
//   everything below it, unless its name is empty or "(...)" (a grouping
//   node). The key is that text trimmed: stone/(types)/granite/_entry has
//   the key "stone granite".
//   An entry record holds "j", "b" and "c" (Java, Bedrock, console) edition
//   compounds, "tags" (comma-separated, and in "blocks" "tags_n" ...
//   "tags_d" for face variants), "tint", and keys the conversion tables
//   read. An edition compound holds one compound per game version, named by
//   the decimal version number, with "id" (required; "minecraft:" removed),
//   "meta" (blanks removed; in "blocks" also "meta_n" ... "meta_d"),
//   "variant" (BYTE, 255 when absent), "preventInput" and "preventOutput".
//
// Tables are built by one call of load() and read-only afterwards; lookups
// may then run on any number of threads at once. The entries and their block
// states live in memory the table owns (a PageArena: mappings advised for
// huge pages), freed with the table; each loading thread fills its own part
// of it. Every load goes through LoadScopes that gather what a run of
// records adds; a large "blocks" category (kParallelRecords) is split into
// several runs loaded on several threads inside that call. Subclasses keep
// what they gather while loading in the scope they are handed, never in the
// table.

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <memory>
#include <memory_resource>
#include <new>
#include <utility>
#include <vector>

#include "conversion/blockpattern.h"
#include "conversion/databasetree.h"
#include "services/pagearena.h"

class BlockState;
class TagCompound;

class LookupTable
{
public:
    // One database entry at one version, input side.
    class Entry
    {
    public:
        Entry() = default;
        // Copies clone the block state.
        Entry(const Entry& other);
        Entry& operator=(const Entry& other);
        virtual ~Entry();

        // Takes ownership of `newState` (freeing the previous one) and
        // prepares it for matching.
        void setState(BlockState* newState);
        // The same for a state that lives in its table's memory: destroyed,
        // not freed, with the entry.
        void setStateInTable(BlockState* newState);
        // Whether `input` matches this entry's block state partially; an
        // entry without a state never matches. Allocates nothing.
        bool stateMatchedBy(const BlockState& input) const;
        // The prepared block state; null without one.
        const BlockPattern* pattern() const { return state ? &m_pattern : nullptr; }

        QString name;           // entry key
        QByteArray id;          // without "minecraft:"
        QByteArray meta;        // without blanks; empty when absent
        QStringList tags;
        quint8 variant = 255;   // 255: none
        BlockState* state = nullptr; // owned; "blocks" tables only
        // Cached indices into the block database's icon list, written once
        // (under the caching code's own lock) and read without it.
        std::atomic<int> icon{-1};     // icon index: -1 not rendered yet, 0 none
        std::atomic<int> mapColor{-1}; // map colour index, -1 until computed
        quint8 tint = 0;        // 0 none, 2 foliage, 3 grass, 4 birch, 5 spruce, 6 water, 7 + n redstone_n

    protected:
        // Destroys a state held by an entry: freed, or only destroyed when
        // it lives in the table's memory.
        static void release(BlockState* state, bool inTable);

    private:
        BlockPattern m_pattern;
        bool m_stateInTable = false;
    };

    // The entries of one id at one version, in file order (owned).
    struct VersionEntries
    {
        int version = 0;
        QVector<Entry*> list;
        // Built by load() over a long list of block states; used while the
        // list keeps the size it was built for.
        std::shared_ptr<const BlockPatternIndex> index;
        int indexedSize = -1;

        // The positions in `list` of the entries `input` may match, in
        // ascending order; null when every entry is a candidate.
        const QVector<int>* candidates(const BlockState& input) const
        {
            return index && indexedSize == list.size() ? index->candidates(input) : nullptr;
        }
    };

    // `edition` chooses the edition compound read: 0 and -1 "j", 1 "b",
    // 2, 3 and 4 "c"; any other value reads nothing.
    LookupTable(const QString& category, int edition);
    virtual ~LookupTable();
    LookupTable(const LookupTable&) = delete;
    LookupTable& operator=(const LookupTable&) = delete;

    using Node = DatabaseTree::Node;

    // Builds the entries from a category node. The table keeps no reference
    // to the tree: the strings it keeps are shared with the tree's pool.
    virtual void load(const Node& category);
    // load() of a category held as tags (converted to a tree first).
    void load(const TagCompound* category);
    // Adds the entries of one more entry record after a load (lookups go
    // through the hash until the next load rebuilds the key index).
    void addRecord(const Node& entryRecord, const QString& key);

    // The entry for an id (with or without "minecraft:"), meta and variant
    // at the highest version not above `version` (-1: any); null when none.
    // In "blocks" the meta is matched as block states (every state of the
    // entry present in `meta`); elsewhere an empty entry meta matches any.
    Entry* find(QByteArray id, const QByteArray& meta, int version, quint8 variant) const;

    // A new state owned by the caller: `id` (numeric or "[namespace:]name")
    // with `meta` applied by `blockFormat`: -1 as written (a number is data,
    // other text the states); 1 (NAME_DATA) the number or 0; 2 (NAME_STATES)
    // the states, empty for a number; any other value leaves the data out.
    static BlockState* makeBlockState(const QByteArray& id, const QByteArray& meta, int blockFormat);

    // Helpers shared with the conversion tables.
    // The edition compound key of an edition ("j", "b", "c"), empty for none.
    static QByteArray editionKey(int edition);
    static QByteArray stripGameNamespace(const QByteArray& id);
    static QByteArray withoutBlanks(const QByteArray& text);
    // Comma-separated names, trimmed, empty ones dropped.
    static QStringList splitTags(const QByteArray& text);
    static quint8 tintCode(const QByteArray& text);
    // A version name read as a floating-point number, clamped to the int
    // range and truncated toward zero; 0 (with *isNumber false) for a name
    // that is no finite number.
    static int versionOf(const QByteArray& name, bool* isNumber = nullptr, double* exact = nullptr);
    // The child `key` of `compound` when it has that type, else the null
    // node (the last one of a repeated key).
    static Node childOf(const Node& compound, const char* key, int type);
    static QByteArray stringOf(const Node& compound, const char* key, bool* present = nullptr);
    static int byteOf(const Node& compound, const char* key, int absent);

    // A "blocks" category of at least this many records loads on several
    // threads when the process may use more than one core.
    static constexpr int kParallelRecords = 4096;

    QString category;
    int edition;
    QHash<QByteArray, QVector<VersionEntries>> entries; // ascending versions
    bool makesStates;

    // The versions `entries` holds for the id of `size` bytes at `id`, or
    // null. Once a load is done this goes through a key index of its own
    // (the lookups of every block of a conversion ask it); any change to
    // `entries` drops the index until the next load ends.
    const QVector<VersionEntries>* versionsOf(const char* id, int size) const;
    const QVector<VersionEntries>* versionsOf(const QByteArray& id) const { return versionsOf(id.constData(), id.size()); }
    // The same for an id that may carry the game's namespace, which is
    // skipped in place rather than copied off (see stripGameNamespace).
    const QVector<VersionEntries>* versionsOfId(const QByteArray& id) const;

protected:
    // The face-variant suffixes of "blocks", in the order they are read,
    // the record keys they make, and the suffixes as byte arrays.
    static const char* const faceSuffixes[7];
    static const char* const metaKeys[7];
    static const char* const tagsKeys[7];
    static const QVector<QByteArray>& suffixes();

    // What the load of one run of records gathers, in file order; the
    // loading thread adds it to the table afterwards (addScope). A scope is
    // used by one thread at a time.
    struct LoadScope
    {
        // Takes its memory from `table` (the table's arena).
        explicit LoadScope(std::pmr::memory_resource* table);
        LoadScope(LoadScope&&) = default;
        LoadScope& operator=(LoadScope&&) = default;

        // A new T built in the table's memory: it lives until the table
        // destroys it (entries and block states only).
        template <typename T, typename... Args>
        T* make(Args&&... args)
        {
            return new (memory->allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
        }
        // A new block state in the table's memory (see makeBlockState).
        BlockState* makeState(const QByteArray& id, const QByteArray& meta, int blockFormat);

        // This scope's own run of the table's memory (no lock per object).
        std::unique_ptr<std::pmr::monotonic_buffer_resource> memory;

        struct Added
        {
            QByteArray id;
            VersionEntries version; // the entries of one version record
        };
        std::vector<Added> added; // moved, not copied, as it grows
        QVector<QPair<QString, Entry*>> named; // (key, last entry of the record)
        // Caches of the load (the file repeats a few thousand lists over
        // tens of thousands of entries).
        QHash<QByteArray, QStringList> tagLists;
        QHash<QByteArray, quint64> packedTags;
        Entry* lastOfEntry = nullptr;
    };

    // Reads one entry record into `scope`.
    virtual void loadEntry(LoadScope& scope, const Node& entryRecord, const QString& key);
    // Stores a heap copy of `entry` in `version` (a version record of
    // `scope`), with its block state in "blocks". Subclasses pair it with
    // the output side.
    virtual void addEntry(LoadScope& scope, VersionEntries* version, const Node& entryRecord,
                          const Entry& entry, const QString& key, const QByteArray& suffix);
    // While a scope is added to the table, in file order: each pair a
    // subclass put into its `named` (nothing here).
    virtual void onRecordLoaded(const QString& key, Entry* last);

    // splitTags(text), split once per distinct text within `scope`; copies
    // of the list share it.
    static const QStringList& tagList(LoadScope& scope, const QByteArray& text);

private:
    struct PendingRecord
    {
        Node record;
        QString key;
    };
    void buildIndexes();
    void buildKeyIndex();
    // An id's first 16 bytes as two words (zeros past its end) and its hash.
    struct KeyPrefix
    {
        quint64 w0 = 0;
        quint64 w1 = 0;
        quint64 hash = 0;
    };
    static KeyPrefix keyPrefix(const char* key, int size);
    static void fillBlockState(BlockState* state, const QByteArray& id, const QByteArray& meta, int blockFormat);
    // The table's memory, made by the first scope.
    std::pmr::memory_resource* memory();
    // Where the entries and their states live; destroyed after them.
    std::unique_ptr<PageArena> m_memory;

    // Open addressing over the keys of `entries` (their bytes and values
    // are those of the hash's own nodes); empty while not built.
    struct KeySlot
    {
        quint64 w0 = 0;
        quint64 w1 = 0;
        const char* key = nullptr;
        int size = 0;
        quint32 hash = 0;
        const QVector<VersionEntries>* versions = nullptr;
    };
    std::vector<KeySlot> m_keySlots;
    quint64 m_keyMask = 0;
    void walk(const Node& node, const QString& prefix, QVector<PendingRecord>* records);
    // Loads the records into runs of scopes on up to `threads` threads and
    // adds the scopes in file order.
    void loadRecords(const QVector<PendingRecord>& records, int threads);
    void addScope(LoadScope& scope);
    VersionEntries* versionSlot(QByteArray* id, int version);
};

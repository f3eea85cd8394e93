#pragma once

// A lookup table whose every input entry is paired, at load time, with the
// output record of the same database entry for one output edition and
// version. Serves one category by id and meta; BlockConversionTable and
// BiomeConversionTable add what blocks and biomes need.
//
// Choosing the output record: of the compounds of the output edition ("j"
// for Java and the render-only target, "b", "c") whose names read as numbers
// v >= 0, those with truncated v <= output.version (unsigned; any for the
// render-only target) and without a non-zero "preventOutput" are eligible;
// every eligible record with the greatest v and an "id" becomes one output.
// No eligible record: the input entry is dropped.
//
// Read-only after loading; lookups run on many threads at once.

#include "chunk/conversiontableinterface.h"
#include "chunk/versioninfo.h"
#include "conversion/lookuptable.h"

#include <QMap>

class ConversionTable : public LookupTable, public ConversionTableInterface
{
public:
    class ConversionEntry : public Entry
    {
    public:
        ConversionEntry() = default;
        explicit ConversionEntry(const Entry& input) : Entry(input) {}
        // Copies clone both block states.
        ConversionEntry(const ConversionEntry& other);
        ConversionEntry& operator=(const ConversionEntry&) = delete;
        ~ConversionEntry() override;

        QByteArray outId;             // as written in the output record
        QByteArray outMeta;           // blanks removed; empty when absent
        int outVersion = 0;
        quint8 outVariant = 255;      // 255: none; the selector lookups compare
        BlockState* outState = nullptr; // owned; block tables only (see setOutStateInTable)
        // The output record names another block because the output version
        // has none of this one ("fallback"); `fallbackUsed` is set once a
        // conversion wrote it (any thread; read when the conversion ends).
        bool outFallback = false;
        QByteArray outFallbackName;   // the other block's name where the output id is a number; else empty
        mutable std::atomic<bool> fallbackUsed {false};
        // The block's form in the other water state, where the output keeps
        // no water in a block and the two forms differ (a numbered coral:
        // water in water, a dead bush out of it): written instead of
        // `outState` for an input whose `waterlogged` is `twinWhen` (1 in
        // water, 2 not); 0 none. `twinFallbackName` names the other block
        // it is, for the report; `twinUsed` as `fallbackUsed`.
        BlockState* outTwinState = nullptr; // owned, as outState
        quint8 twinWhen = 0;
        QByteArray twinFallbackName;
        mutable std::atomic<bool> twinUsed {false};

        // Takes `state` (in the table's memory) as the output state,
        // releasing the previous one.
        void setOutStateInTable(BlockState* state);
        // Takes `state` (in the table's memory) as the twin's output state.
        void setTwinStateInTable(BlockState* state);

    private:
        bool m_outStateInTable = false;
        bool m_twinStateInTable = false;
    };

    ConversionTable(const QString& category, int inputEdition, const VersionInfo& output);


    // The entry whose input block state `input` matches partially, at the
    // highest version not above input.version (-1: any), with this output
    // variant; null when none. Allocates nothing beyond the key lookup.
    ConversionEntry* find(const BlockState& input, quint8 variant) const;
    // The entry of an id (a leading "minecraft:" ignored) whose input meta is
    // empty or equal to `meta`, at the highest version not above `version`
    // (-1: any), with this output variant; null when none.
    ConversionEntry* findById(const QByteArray& id, const QByteArray& meta, int version, quint8 variant) const;
    // findById for the chunk-format handlers; biome entries add their tints.
    bool findOutputById(const QByteArray& id, const QByteArray& meta, int version, quint8 variant,
                        Output* out) const override;
    // The entry last stored under an entry key; null when none.
    ConversionEntry* findByName(const QString& key) const { return byName.value(key); }

    VersionInfo output;
    QMap<QString, ConversionEntry*> byName; // not owning

protected:
    void loadEntry(LoadScope& scope, const Node& entryRecord, const QString& key) override;
    void onRecordLoaded(const QString& key, Entry* last) override;
    void addEntry(LoadScope& scope, VersionEntries* version, const Node& entryRecord, const Entry& entry,
                  const QString& key, const QByteArray& suffix) override;
    // The packed block properties of a record (0 here; see BlockConversionTable).
    virtual quint64 parseProperties(LoadScope& scope, const Node& entryRecord, const QByteArray& suffix);
    // A new output entry for an input entry (subclasses make their own
    // kind), in the table's memory through `scope`.
    virtual ConversionEntry* createEntry(LoadScope& scope, const Entry& input) const;
    // Completes an entry from its record and chosen output record.
    virtual void completeEntry(LoadScope& scope, ConversionEntry* entry, const Node& entryRecord,
                               const Node& outputRecord, const QByteArray& suffix);
};

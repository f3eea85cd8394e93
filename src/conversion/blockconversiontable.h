#pragma once

// The "blocks" conversion table: matches whole input block states and
// builds each output block state once at load time, with its packed
// properties in BlockState::tags (layout in chunk/blocktags.h):
//   bytes 0-5: up to six tag codes in the order of the block's tag list
//              (128 + n names tag modifier n);
//   byte 6:    64 + sky-light diffusion, else 128 + luminance (+ 64 when
//              opaque on all faces), else the opaque-faces mask;
//   byte 7:    solid 1, liquid 2, leaves 8, default-waterlogged 16, log 32.
// A render-only table (`renders`) also caches each output block's map
// colour, computed from its top view through the block database.
//
// Threads: built on one thread; `convert` and `applyNeighbourRules` then run
// on the conversion's pool threads at once. The output states stay owned by
// the table: callers clone them before changing them.

#include "conversion/conversiontable.h"
#include "conversion/tagmodifier.h"

#include <QMutex>
#include <cstring>
#include <type_traits>

class ConversionTableSet;

class BlockConversionTable : public ConversionTable
{
public:
    BlockConversionTable(int inputEdition, const VersionInfo& output, ConversionTableSet* set);

    // Reads "_tagModifiers" first (registering its codes in the table set),
    // then the entries.
    void load(const Node& category) override;
    using LookupTable::load;

    // The output state of the entry that `input` matches, or null. Owned by
    // the table. A hit allocates nothing beyond the key lookup. Callers pass
    // 255 for the ordinary conversion.
    BlockState* convert(const BlockState& input, quint8 variant) const override;

    // Applies to `state` the modifiers named by the codes of its tags bytes
    // 0-5 that have the top bit set, judged by `neighbourhood`: 27 packed
    // tags values (0 where no block is known) at index
    // (dx + 1) * 9 + (dz + 1) * 3 + (dy + 1), the block itself at 13. A
    // condition holds when the neighbour at its position carries any of its
    // codes in bytes 0-5 (inverted when negated); a group holds when all its
    // conditions hold; a rule applies when any group holds. Per target (id,
    // then meta) the first applying rule in file order gives the value,
    // else the default (none: unchanged). Returns whether the state changed.
    bool applyNeighbourRules(BlockState* state, const quint64* neighbourhood) const override;

    // The positions of the neighbourhood that the conditions of the state's
    // modifiers read (bit i for index i): the only ones applyNeighbourRules
    // looks at.
    quint32 neighbourPositions(quint64 tags) const override;

    // The same over any 8-byte neighbourhood record whose bytes are the
    // packed tags value (the chunk model's gathered 216-byte buffer).
    template <typename Block>
    bool applyNeighbourRules(BlockState* state, const Block* neighbourhood) const
    {
        static_assert(sizeof(Block) == sizeof(quint64) && std::is_trivially_copyable<Block>::value,
                      "a neighbourhood entry is one packed 64-bit tags value");
        quint64 packed[27];
        std::memcpy(packed, neighbourhood, sizeof(packed));
        return applyNeighbourRules(state, static_cast<const quint64*>(packed));
    }

    // Applies the defaults of the modifiers named in the state's tags.
    void applyTagModifiers(BlockState* state) const;

    bool renders = false;
    QVector<TagModifier> modifiers; // by modifier index; 128 once "_tagModifiers" is read
    ConversionTableSet* tableSet;   // not owned: the registry of tag codes

protected:
    quint64 parseProperties(LoadScope& scope, const Node& entryRecord, const QByteArray& suffix) override;
    void completeEntry(LoadScope& scope, ConversionEntry* entry, const Node& entryRecord, const Node& outputRecord,
                       const QByteArray& suffix) override;

private:
    void parseTagModifiers(const Node& modifiersTag);
    void fillModifier(TagModifier* modifier, const Node& versionTag);
    quint8 tagCode(const QString& name, bool registerMissing);
    void computeMapColor(ConversionEntry* entry) const;
    void lightStandInsAsTheirBlock();

    mutable QMutex m_colourMutex; // one top-view render per entry
};

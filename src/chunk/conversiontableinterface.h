#pragma once

// What the chunk-format handlers need of a conversion table. The tables
// themselves live in the conversion engine, which sits above the chunk
// model; they implement this interface so that the handler table can reach
// them through ConversionTargets without depending on that layer.
//
// Threads: the tables are read-only while chunks are converted; every
// member here runs on many pool threads at once.

#include <QByteArray>
#include <QtGlobal>

class BlockState;

class ConversionTableInterface
{
public:
    // The output side of one table entry, as found by `findOutputById`.
    struct Output
    {
        QByteArray outId;         // as written in the output record (a biome: its decimal number)
        QByteArray outMeta;
        int outVersion = 0;
        const BlockState* outState = nullptr; // owned by the table; block tables only
        // Biome tints (ARGB); the defaults on tables that carry none.
        quint32 grassTint = 0xFF91BD59;
        quint32 foliageTint = 0xFF77AB2F;
        quint32 waterTint = 0xFF3F76E4;
    };

    virtual ~ConversionTableInterface() = default;

    // The output state of the entry that `input` matches, or null. The state
    // stays owned by the table: clone it before changing it. `variant` 255
    // (-1 as a signed byte) is the ordinary conversion. Tables of other
    // categories answer null.
    virtual BlockState* convert(const BlockState& input, quint8 variant) const
    {
        Q_UNUSED(input)
        Q_UNUSED(variant)
        return nullptr;
    }

    // Applies the neighbour rules named by `state`'s tags to `state`, judged by
    // 27 packed tags values at index (dx + 1) * 9 + (dz + 1) * 3 + (dy + 1)
    // (the block itself at 13). True when the state changed. Tables of other
    // categories change nothing.
    virtual bool applyNeighbourRules(BlockState* state, const quint64* neighbourhood) const
    {
        Q_UNUSED(state)
        Q_UNUSED(neighbourhood)
        return false;
    }

    // The positions of the 27 (bit i for index i) whose blocks the rules
    // named by `tags` read: applyNeighbourRules gives the same answer when
    // only these are filled in. All of them unless a table knows better.
    virtual quint32 neighbourPositions(quint64 tags) const
    {
        Q_UNUSED(tags)
        return (quint32(1) << 27) - 1;
    }

    // Looks an id up (a leading "minecraft:" ignored; an entry with empty meta
    // matches any meta; the highest version not above `version`, -1 any) and
    // fills `out`. False, leaving `out` alone, when there is no such entry.
    virtual bool findOutputById(const QByteArray& id, const QByteArray& meta, int version, quint8 variant,
                                Output* out) const = 0;
};

#pragma once

// The common part of the output handlers' setSection slot
// (chunk/chunkconverter.h): one input section of up to 4096 blocks written
// with a handful of per-block calls instead of 4096.
//
// firstPass walks the blocks in the order of the block-by-block walk (y,
// then z, then x) and hands the first block of every palette entry to the
// handler's own setBlock or clearBlock, so that output palettes grow in the
// same order, caches bind the same way and nothing else is done differently.
// The handler then looks at what that call left behind and either binds the
// entry in bulk (one output value for all of its blocks: the entry's later
// blocks are skipped by the walk and written by fill) or keeps calling the
// per-block handler for each of its blocks in walk order (tile entities,
// neighbour rules, a full palette: whatever depends on the position or on
// the order of the calls). Writing the bulk entries' blocks after the walk
// changes nothing as long as the per-block calls read none of the indices
// the walk has not written yet, which the handlers using this guarantee.
//
// Block positions: i = (x << 8) | (z << 4) | y inside the section, which is
// also the index of the Bedrock and intermediate block arrays.

#include "chunk/blockstate.h"

#include <QVector>
#include <QtGlobal>

#include <algorithm>

namespace SectionWalk {

// An entry's value during a walk: its first block not met yet, every block
// through the per-block handler, or (>= 0) the value its blocks get in bulk.
constexpr qint32 kUnseen = -1;
constexpr qint32 kEachBlock = -2;

// The lowest and highest section Y whose heights (sectionY * 16 + 0 ... 15)
// fit the 16-bit y of the per-block slots.
constexpr int kMinSectionY = -2048;
constexpr int kMaxSectionY = 2047;

// What an output's setSection makes of a section before writing it:
// Nothing (a one-entry palette of air: the block walk writes nothing
// either), Decline (the block walk must do it: no indices where they are
// needed, or heights outside [minY, maxY] once raised) or Write, with the
// section's lowest output height in `low`.
enum class Start { Write, Nothing, Decline };
inline Start startSection(const QVector<BlockState>& palette, const quint16* indices, int sectionY, bool raise,
                          int minY, int maxY, int* low)
{
    const int size = palette.size();
    if (size == 0 || (!indices && size > 1) || sectionY < kMinSectionY || sectionY > kMaxSectionY)
        return Start::Decline;
    if (size == 1 && palette.first().isAir)
        return Start::Nothing;
    *low = raise ? sectionY * 16 + 64 : sectionY * 16;
    if (*low < minY || *low + 15 > maxY)
        return Start::Decline;
    return Start::Write;
}

// The palette entry of block i; >= size for an index outside the palette.
// A one-entry palette may come without indices.
inline int entryAt(int size, const quint16* indices, int i)
{
    return size == 1 ? 0 : indices[i];
}

// Readies `bound` (size + 1 values) for a walk of a palette of `size`
// entries: every entry unseen, and the last value, which fill reads for
// every index past the palette, kEachBlock.
inline void startBound(qint32* bound, int size)
{
    for (int p = 0; p < size; ++p)
        bound[p] = kUnseen;
    bound[size] = kEachBlock;
}

// The walk. `bound`: as startBound left it. For every
// block whose entry is not bound in bulk, `visit(p, state, x, z, y, first)`
// (y 0-15 inside the section; `first` once per entry, for its first block)
// does the per-block call and returns the entry's value from then on:
// kEachBlock or a bulk value >= 0. Indices outside the palette are skipped,
// as the block-by-block walk skips them.
template <typename Visit>
void firstPass(const QVector<BlockState>& palette, const quint16* indices, qint32* bound, Visit visit)
{
    const int size = palette.size();
    int unbound = size; // once every entry is bound in bulk, nothing is left to visit
    for (int y = 0; y < 16; ++y) {
        for (int z = 0; z < 16; ++z) {
            for (int x = 0; x < 16; ++x) {
                const int p = entryAt(size, indices, (x << 8) | (z << 4) | y);
                if (p >= size)
                    continue;
                qint32& value = bound[p];
                if (value >= 0)
                    continue;
                value = visit(p, palette.at(p), x, z, y, value == kUnseen);
                if (value >= 0 && --unbound == 0)
                    return;
            }
        }
    }
}

// The entry of block i, or `size` (the sentinel of `bound`) for an index
// outside the palette.
inline int entryOrSentinel(int size, const quint16* indices, int i)
{
    return size == 1 ? 0 : qMin(int(indices[i]), size);
}

// Calls write(i, p, value) for every block i whose entry p is bound in bulk,
// in index order: column by column (x * 16 + z = i >> 4), y (i & 15) upwards
// within each, so that the last raising block a column reports is its
// highest.
template <typename Write>
void fill(int size, const quint16* indices, const qint32* bound, Write write)
{
    if (size == 1) {
        if (bound[0] >= 0) {
            for (int i = 0; i < 4096; ++i)
                write(i, 0, bound[0]);
        }
        return;
    }
    for (int i = 0; i < 4096; ++i) {
        const int p = entryOrSentinel(size, indices, i); // past the palette: the kEachBlock sentinel
        const qint32 value = bound[p];
        if (value >= 0)
            write(i, p, value);
    }
}

// The highest y (0-15) in column `column` (x * 16 + z) of a section whose
// block's entry has `bit` in `flags` (size + 1 values, the last one for
// indices past the palette), or -1. Searched from the column's top down:
// where the blocks are mixed, testing every block on the way up would cost
// a mispredicted branch per block.
inline int columnTop(int size, const quint16* indices, const quint8* flags, quint8 bit, int column)
{
    for (int y = 15; y >= 0; --y) {
        if (flags[entryOrSentinel(size, indices, (column << 4) | y)] & bit)
            return y;
    }
    return -1;
}

// fill for outputs whose bulk value is all they write per block: every block
// whose entry is bound in bulk gets its value in `out` (4096 values, index
// order), the others keep theirs. Without a branch per block, so that noise
// (each block a random entry) costs no mispredictions.
inline void fillValues(int size, const quint16* indices, const qint32* bound, quint16* out)
{
    if (size == 1) {
        if (bound[0] >= 0)
            std::fill(out, out + 4096, quint16(bound[0]));
        return;
    }
    // Every entry bound in bulk (the common case): a plain table lookup per
    // block; only an index outside the palette (which keeps its value)
    // takes the branch.
    bool allBound = true;
    for (int p = 0; p < size; ++p)
        allBound = allBound && bound[p] >= 0;
    if (allBound) {
        const unsigned limit = unsigned(size);
        for (int i = 0; i < 4096; ++i) {
            const unsigned p = indices[i];
            if (Q_LIKELY(p < limit))
                out[i] = quint16(bound[p]);
        }
        return;
    }
    for (int i = 0; i < 4096; ++i) {
        const qint32 value = bound[entryOrSentinel(size, indices, i)];
        out[i] = value >= 0 ? quint16(value) : out[i];
    }
}

} // namespace SectionWalk

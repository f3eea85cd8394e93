/*
 * Implements the chunk the map views draw. Its tree-facing overrides return the bare root, empty
 * bytes or nothing. Block and tint sections get their index arrays on first write through the
 * write accessors, and tintsAt() reads the tints back.
 */
#include "chunk/chunkrenderable.h"

#include "chunk/blockstate.h"
#include "chunk/chunkformat.h"

ChunkRenderable::ChunkRenderable(int x, int z, int dimension) : Chunk(x, z, quint8(dimension), 0, RENDERABLE) {}

ChunkRenderable::~ChunkRenderable() = default;

ChunkRenderable::BlockSection::~BlockSection()
{
    // Palette states belong to the section. Of the cache, only the `owned` copies are freed, since
    // `state` may point into a table.
    qDeleteAll(palette);
    for (const CacheRecord& record : qAsConst(cache))
        delete record.owned;
}

void ChunkRenderable::ensureSectionBuffer(BlockSection& section)
{
    // Zero-filled, so every block starts at palette entry 0.
    if (!section.indices)
        section.indices.reset(new quint16[kSectionBlocks]());
    section.present = 1;
}

TagCompound* ChunkRenderable::tag()
{
    return root;
}

QByteArray ChunkRenderable::serialize()
{
    return QByteArray();
}

int ChunkRenderable::version()
{
    return renderVersion;
}

void ChunkRenderable::parse()
{
    renderVersion = -1;
}

void ChunkRenderable::store() {}

ChunkRenderable::BlockSection& ChunkRenderable::blockSectionForWrite(int y)
{
    BlockSection& s = blockSections[sectionOf(y)];
    ensureSectionBuffer(s);
    return s;
}

ChunkRenderable::TintSection& ChunkRenderable::tintSectionForWrite(int y)
{
    TintSection& s = tintSections[sectionOf(y)];
    // A section counts as present only once it has indices.
    if (!s.indices) {
        s.indices.reset(new quint16[kSectionBlocks]());
        s.present = 1;
    }
    return s;
}

BiomeTints ChunkRenderable::tintsAt(int x, int z, int y, quint16* paletteIndex) const
{
    // The unsigned wrap maps y -2032 to 2030 onto 0 to 4062; anything lower wraps past 4062 and is
    // rejected.
    if (quint16(y + 2032) > 4062)
        return BiomeTints();
    const TintSection& s = tintSections[sectionOf(y)];
    if (!s.present || !s.indices)
        return BiomeTints();
    const quint16 index = s.indices[tintIndex(x, z, y)];
    if (paletteIndex)
        *paletteIndex = index;
    // An index beyond the palette yields the default triple.
    return index < s.palette.size() ? s.palette.at(index) : BiomeTints();
}

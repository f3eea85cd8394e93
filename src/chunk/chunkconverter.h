#pragma once

// Converts one chunk from the format it was read in to the format of the
// conversion's target, block by block: a table of nine handlers, two input
// handlers chosen by the input chunk's ChunkFormat and seven output handlers
// chosen by the format of the output chunk that the constructor creates. The
// input handler walks the input and feeds every block, biome, tick and
// entity list to the output handlers, so each format is read once and
// written once.
//
// Slots: 0 convertInput, 1 mergeTileEntities (input); 2 setBlock,
// 3 clearBlock, 4 setBiomes, 5 setInhabitedTime, 6 addScheduledTick,
// 7 convertEntities, 8 finish, 9 setSection, 10 setBiomeSection (output).
// The handler sets per format are
// `inputHandlers` and `outputHandlers`; every handler takes the converter
// as its first argument. setSection is optional (null where a format has
// none): input handlers that hold a whole paletted section offer it there
// first and walk the blocks one by one only when it is null or declines;
// setBiomeSection (also optional) is the same for biomes kept per block.
//
// Ownership: the input chunk, `prepared`, the targets and the tables are not
// owned. The output chunk passes to the caller (convertInput returns it;
// the converter never deletes it). `pendingTileEntities` belongs to the
// caller too, who deletes it after the conversion.
//
// Threads: one converter and its chunks belong to one pool thread; the
// targets, their tables and the options are shared read-only.

#include "chunk/conversionoptions.h"
#include "chunk/versioninfo.h"
#include "lua/conversioncontext.h"

#include <QByteArray>
#include <QVector>
#include <memory>

class BlockState;
class Chunk;
class ConversionTableInterface;
class ConversionTargets;
class LeafDistances;
class LuaScriptHost;
class TagCompound;
class TagList;

class ChunkConverter
{
public:
    struct InputHandlers
    {
        // Walks the input, drives the output handlers, returns the output chunk.
        Chunk* (*convertInput)(ChunkConverter* self);
        // Adds the queued tile entities to the input's tile-entity list.
        void (*mergeTileEntities)(ChunkConverter* self);
    };

    struct OutputHandlers
    {
        // x, z local (0-15); y absolute; layer 0 the main block layer.
        void (*setBlock)(ChunkConverter* self, const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer);
        // `key`: 0, or the input's palette index of the air found (Bedrock).
        // Every output reads air at a position of a section it has begun
        // where nothing was written: input walks leave positions out.
        void (*clearBlock)(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer);
        // The box [x, x + widthX) x [z, z + widthZ) x [y, y + height).
        void (*setBiomes)(ChunkConverter* self, const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z,
                          qint16 y, quint8 widthX, quint8 widthZ, qint16 height);
        void (*setInhabitedTime)(ChunkConverter* self, qint64 time);
        void (*addScheduledTick)(ChunkConverter* self, const BlockState* block, int x, int z, int y, qint64 time);
        // Takes ownership of `entities` (the input's entity and tile-entity lists).
        void (*convertEntities)(ChunkConverter* self, TagCompound* entities);
        void (*finish)(ChunkConverter* self);
        // One paletted section of the input, with the effect of the block
        // walk Java2844Handlers::walkSection does (setBlock per block of
        // `palette[p]`, clearBlock for an air entry, indices p >= size
        // skipped), only faster. `indices`: 4096, (x << 8) | (z << 4) | y;
        // may be null for a one-entry palette. Blocks are at absolute height
        // sectionY * 16 + y. Called with at least one entry, and never with
        // a one-entry palette of air (that walk writes nothing). False: the
        // handler declined without changing anything, and the caller walks
        // the blocks itself. May be null.
        bool (*setSection)(ChunkConverter* self, const QVector<BlockState>& palette, const quint16* indices,
                           int sectionY);
        // One section of biomes kept block by block (Bedrock's 3-D
        // record): `ids[p]` is the input's biome id of entry p, `indices`
        // 4096 entries at (x << 8) | (z << 4) | y, blocks at absolute height
        // sectionY * 16 + y. The effect of setBiomes called for every block
        // as a 1 x 1 x 1 box with `inputVersion`, y outermost, then z, then
        // x, entries >= ids.size() skipped; only faster: an output that keeps
        // biomes per cell or per column reads just the blocks that decide
        // them and looks each id up once. May be null: the caller makes
        // those calls. ChunkConverter::noBiomeSection where the output keeps
        // no biomes at all (setBiomes does nothing either): the caller may
        // then leave the input's biomes unread.
        void (*setBiomeSection)(ChunkConverter* self, const QVector<QByteArray>& ids, const quint16* indices,
                                int inputVersion, int sectionY);
    };

    // Slot 10 of the outputs that keep no biomes.
    static void noBiomeSection(ChunkConverter* self, const QVector<QByteArray>& ids, const quint16* indices,
                               int inputVersion, int sectionY);

    // Indexed by ChunkFormat: input formats 0-7, output formats 0-8.
    static const InputHandlers inputHandlers[8];
    static const OutputHandlers outputHandlers[9];

    // Builds the table for `input` (not owned; null makes a converter that
    // converts nothing). `targets`: the conversion's descriptors and tables
    // (may be null only with `prepare`). With `prepare` the output is a new
    // intermediate chunk at the input's position.
    ChunkConverter(Chunk* input, ConversionTargets* targets, const ConversionOptions& options, bool prepare);
    ChunkConverter(const ChunkConverter&) = delete;
    ChunkConverter& operator=(const ChunkConverter&) = delete;

    // Keeps the pool thread's script host, binds the input and output chunks
    // to its chunk access object and tells it which target's tables to use.
    // Null clears the context.
    void setContext(LuaScriptHost* host);

    // Queues a tile entity for a converted block at local (x, z) and output
    // height y: world coordinates with the offsets, "y" back in the input's
    // frame when raise is set, and the id under "VXL_QueuedTileEntity".
    void queueTileEntity(const QByteArray& id, int x, int z, int y);

    // What "ConvertChunk" gives for `entities` when the call can be left
    // out: the script host declares that it skips empty chunks and every
    // child of `entities` is an empty list. Then a new compound with an
    // empty "TileEntities" list and, when `entities` has an "Entities" or
    // "entities" list, an empty "Entities" list; otherwise null (call it).
    TagCompound* resultWithoutScript(const TagCompound* entities) const;

    // The slots.
    Chunk* convertInput() { return inputSlots->convertInput(this); }
    void mergeTileEntities() { inputSlots->mergeTileEntities(this); }
    void setBlock(const BlockState* block, quint8 x, quint8 z, qint16 y, quint8 layer)
    {
        outputSlots->setBlock(this, block, x, z, y, layer);
    }
    void clearBlock(quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer)
    {
        outputSlots->clearBlock(this, key, x, z, y, layer);
    }
    void setBiomes(const QByteArray& biomeId, int inputVersion, quint8 x, quint8 z, qint16 y, quint8 widthX,
                   quint8 widthZ, qint16 height)
    {
        outputSlots->setBiomes(this, biomeId, inputVersion, x, z, y, widthX, widthZ, height);
    }
    void setInhabitedTime(qint64 time) { outputSlots->setInhabitedTime(this, time); }
    void addScheduledTick(const BlockState* block, int x, int z, int y, qint64 time)
    {
        if (!outputHoldsHeight(y)) {
            ++outOfHeights;
            return;
        }
        outputSlots->addScheduledTick(this, block, x, z, y, time);
    }
    // Whether the output has blocks at height `y` (output frame, after the
    // depth fixer's raise): y 0-255 in the Java Edition formats before 1.18
    // and on the consoles (their Nether 0-127); any height elsewhere, whose
    // own handlers bound their blocks. Nothing is written where no block can
    // stand.
    bool outputHoldsHeight(double y) const;
    // Removes from the output's "TileEntities", "Entities" and "TileTicks"
    // lists under `level` what stands at a height the output does not hold
    // (outputHoldsHeight), counting them in `outOfHeights`.
    void dropOutOfHeights(TagCompound* level);
    void convertEntities(TagCompound* entities) { outputSlots->convertEntities(this, entities); }
    void finish() { outputSlots->finish(this); }

    const InputHandlers* inputSlots = nullptr;   // never null
    const OutputHandlers* outputSlots = nullptr; // never null
    Chunk* input = nullptr;
    Chunk* prepared = nullptr; // the intermediate chunk of the same position, set by the caller
    Chunk* output = nullptr;
    quint8 useAlternateTarget = 0; // index of the descriptor and tables in use
    LuaScriptHost* context = nullptr;
    const ConversionTableInterface* blockTable = nullptr; // null: every lookup finds nothing
    const ConversionTableInterface* biomeTable = nullptr;
    ConversionContext conversionContext;
    quint8 lowDetail = 0; // render target drawn at a zoom below 0.25
    TagList* pendingTileEntities = nullptr;
    // Entities, block entities and ticks left out for lack of height.
    int outOfHeights = 0;
    // The leaves' distances of the prepared chunk, made on the first leaf
    // whose input did not store its distance.
    std::shared_ptr<LeafDistances> leafDistances;
};

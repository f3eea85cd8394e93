#pragma once

// One chunk column of a Bedrock Edition world.
//
// On disk a Bedrock chunk is a family of database records whose keys share
// the chunk's key prefix; the world hands them over together as a record
// bundle (below). The chunk turns the bundle into one NBT tree, a compound
// `Level` under the root with one child per record kind and a list
// `Sections` of sub-chunks, and writes that tree back as a bundle of records
// in the game's own byte formats. Block access decodes the sub-chunks'
// block storages (a palette plus packed indices) into flat arrays.
//
// Record bundle: records one after another, no header, count or padding:
//   [u16 big-endian key length][key][u32 big-endian value length][value]
//
// Chunk key prefix: x, z (each 4 bytes little-endian) and, only outside the
// overworld, the dimension (4 bytes little-endian). A chunk record's key is
// prefix + one tag byte; a sub-chunk record's key is prefix + 0x2F + the
// sub-chunk y index (signed 8-bit).
//
// Sub-chunk record value: a version byte v, then
//   v 0, 2-7 (legacy): 4096 block ids, 2048 bytes of data nibbles (low nibble
//     for even y), optionally 4096 bytes of light (not kept);
//   v 1: one block storage; v 8: a count byte, then the storages;
//   v 9: a count byte, the y index byte, then the storages.
// Block storage: a header byte h (bit 0: runtime palette, bits 1-5: bits per
// block b). h 0: one little-endian NBT palette compound and nothing else.
// Otherwise ceil(4096 / floor(32 / b)) words of 4 bytes little-endian (block
// i = x*256 + z*16 + y sits in word i / k at bit (i % k) * b, k = 32 / b),
// a u32 little-endian palette count, then the palette: little-endian NBT
// compounds (name, states or val, version), or u32 little-endian runtime ids
// when bit 0 is set. Widths: 1-6, 8 and 16 bits.
//
// Anything the reader cannot decode is kept as raw bytes in the tree (a
// sub-chunk as BYTE_ARRAY `UnrecognizedChunkData`, any other record as a
// BYTE_ARRAY named "0x" + the hex of its key after the prefix) and written
// back unchanged.
//
// Threads: one thread at a time; no locks.

#include "chunk/chunk.h"
#include "chunk/smallkeymap.h"

#include <QByteArray>
#include <QVector>
#include <memory>
#include <unordered_map>
#include <vector>

class BlockState;
class TagByte;
class TagByteArray;
class TagInt;
class TagIntArray;
class TagList;

// One layer of blocks of a sub-chunk, built over one compound of the
// sub-chunk's `BlockStorages` list. The layer owns its decoded palette and
// cache; the tag pointers point into the chunk's tree and are not owned.
class BlockStorage
{
public:
    // A conversion cache entry: the palette position an input block was bound
    // to (0xFFFF until bound), what placing that entry entails (the output
    // handlers' flags of it), and the converted state (owned by the
    // conversion table or a shared constant, never freed here) with whether
    // neighbour rules adjust it per position.
    struct CacheEntry
    {
        quint16 index = 0xFFFF;
        quint8 placedFlags = 0;
        bool neighbourRules = false;
        const BlockState* converted = nullptr;
    };

    static constexpr int kBlocks = 4096;

    // Looks up the compound's `Palette` (list of compounds) and `BlockStates`
    // (int array); allocates zero-filled indices.
    explicit BlockStorage(TagCompound* tag);
    ~BlockStorage();
    BlockStorage(const BlockStorage&) = delete;
    BlockStorage& operator=(const BlockStorage&) = delete;

    // Rebuilds `Palette` and `BlockStates` from `states` and `indices` when
    // the layer is modified; the palette entries carry "val", "states" and
    // "version" as the block-state version asks, and "val" always when
    // `valPalette` is set.
    void writeBack(int blockStateVersion);

    // Marks every position as not written yet (kUnwritten), for a layer
    // that is being filled position by position: positions that nothing
    // reaches before the layer is stored must read as air, whatever entry
    // the palette holds first.
    void markUnwritten();
    // Gives every position still marked the layer's air entry (`air`
    // appended when the palette has none). Nothing to do unless
    // markUnwritten() was called.
    void fillUnwritten(const BlockState& air);
    static constexpr quint16 kUnwritten = 0xFFFF;

    TagList* paletteTag = nullptr;
    TagIntArray* blockStatesTag = nullptr;
    TagCompound* tag = nullptr;
    bool modified = false;
    QVector<BlockState*> states;              // owned, palette order
    std::unique_ptr<quint16[]> indices;       // 4096, x*256 + z*16 + y
    quint16 airIndex = 0xFFFF;
    SmallKeyMap<CacheEntry> cache;            // by the input block's cacheKey
    // The stored indices could not be decoded (a width the format does not
    // have, too few words) or the palette is not one of named blocks: the
    // layer is shown as unknown blocks and `setBlock` leaves it alone, so
    // that the stored data is never rewritten from a wrong reading.
    bool unreadable = false;
    // The stored palette gives its blocks' data as "val" (worlds of about
    // 1.12 to 1.14, whose block-state version already allows "states"): the
    // layer is written back the same way, so that no block loses its data.
    bool valPalette = false;
    // Some positions may still hold kUnwritten (markUnwritten).
    bool holdsUnwritten = false;
};

// Per-sub-chunk 3D biome data, filled and read by the converter's Bedrock
// handlers: a palette of biome ids and 4096 indices (x*256 + z*16 + y).
// While the palette has at most one entry every index is 0 and `indices`
// stays empty; it is made (all 0) when a second entry comes.
struct BiomeStorage
{
    QVector<quint32> palette;
    std::vector<quint16> indices;
};

// One entry of the chunk's 256 sub-chunks (by the y index as an unsigned
// byte). Tag pointers point into the tree; the storages are owned.
class SubChunk
{
public:
    // Fills the entry from a section compound: records its tags and decodes
    // the palette and indices of every storage. Clears the entry first.
    void read(TagCompound* section, int gameVersion);
    // Back to empty (frees the storages).
    void clear();
    // Whether the entry holds a section with a palette version (1, 8, 9)
    // whose blocks come from `BlockStorages`.
    bool hasPaletteLayers() const;

    TagCompound* section = nullptr;
    TagByte* Y = nullptr;
    TagByte* Version = nullptr;
    TagByteArray* Blocks = nullptr;
    TagByteArray* Data = nullptr;
    TagList* BlockStorages = nullptr;
    std::vector<std::unique_ptr<BlockStorage>> storages;
    // The converter's output handlers: the first layer once they found it
    // writable (a palette sub-chunk with a readable layer), so that each
    // block does not check the section's tags again. Cleared with the
    // entry; the handlers drop it after anything that may change the tree.
    BlockStorage* writableLayer = nullptr;
    // The highest block-state version ("version") that a named entry of
    // its palettes carries as read; 0 when none carries one.
    quint32 newestBlockVersion = 0;
};

class ChunkBedrock : public Chunk
{
public:
    static constexpr int kSubChunks = 256;

    // Platform 1, chunk format 3, versionInfo of Bedrock 1.20.80.
    ChunkBedrock(int x, int z, quint8 dimension);
    ~ChunkBedrock() override;

    // Writes every modified layer back into the tree, then returns the root.
    TagCompound* tag() override;
    // The record bundle of the chunk; empty without `Level`. Modified
    // layers are written from their states and indices, without bringing
    // their `Palette` and `BlockStates` tags up to date (tag() does that).
    QByteArray serialize() override;
    // The game version: the world's resolved version when it gave one, else
    // the mapped `Version` (or `VersionLegacy`) byte, else 0.
    int version() override;
    void parse() override;
    // An empty chunk of `versionInfo`'s version.
    void store() override;
    // y -2032 to 2030 (0 to 255 before 1.18.0.2); a copy of the palette
    // entry (first layer) or the legacy id and data; null when unknown.
    BlockState* blockAt(int x, int z, int y) override;
    // Named blocks only; creates the sub-chunk (palette version of
    // `versionInfo`) when missing. A sub-chunk kept as raw or legacy bytes,
    // or a layer that could not be decoded, is left unchanged.
    // A block with waterlogged 1 also puts still water in the second layer
    // at its place, as the game stores a block standing in water.
    void setBlock(int x, int z, int y, const BlockState& block) override;
    // The second layer's palette index of still water in `entry`, creating
    // the layer ([air, water]) when the sub-chunk has only one; -1 when it
    // cannot hold it (no storage list, an undecoded layer, a full palette).
    static int waterIndex(SubChunk& entry, int blockFormat);

    // Replaces the tree by the one built from a record bundle. Records whose
    // stated lengths run past the end of the bundle end the reading there.
    void loadRecords(const QByteArray& bundle);

    // Completes sub-chunk `entry` (creating `Level` and `Sections` when
    // missing): a section compound, `Y` = section, `Version` =
    // subChunkVersion, `BlockStorages` and a first layer. False when the
    // `Sections` list holds something other than compounds.
    bool ensureSubChunk(SubChunk& entry, int section, int subChunkVersion);
    // fillUnwritten() for every layer, with the air of the chunk's block
    // format; tag() and serialize() do it before they write.
    void fillUnwrittenLayers();

    // The packed words (little-endian bytes) of 4096 indices for a palette of
    // `paletteSize` entries, and the bits per block chosen.
    static QByteArray packBlockIndices(const quint16* indices, int paletteSize, quint8* bitsOut);
    // Decodes packed words into `indices`; the width comes from the byte
    // length (length / 512). False (indices untouched) for a width the format
    // does not have or too few words.
    static bool unpackBlockIndices(const QByteArray& words, quint16* indices);
    // Words a storage of `bits` per block takes (0 for a width of 0 or above 32).
    static int wordCount(int bits);
    // Whether the format has this width (1-6, 8, 16).
    static bool validBits(int bits);

    // The highest block-state version of the named palette entries read by
    // parse() (the game that saved the blocks last); 0 when none has one.
    quint32 newestBlockVersion() const;

    static int bedrockVersionFromChunkVersion(int chunkVersion);
    static int bedrockVersionFromBlockVersion(int blockVersion);
    // x, z and (outside the overworld) the dimension, 4 bytes little-endian each.
    static QByteArray keyPrefix(int x, int z, int dimension);

    // Tag cache: nodes found by `parse` or made by `store`; null when absent.
    TagCompound* Level = nullptr;
    TagByteArray* Data2D = nullptr;
    TagByteArray* Data3D = nullptr;
    TagByteArray* BlendingData = nullptr;
    TagByte* VersionLegacy = nullptr;
    TagByte* Version = nullptr;
    TagList* Sections = nullptr;
    TagByteArray* TerrainLegacy = nullptr;
    TagCompound* PendingTicks = nullptr;
    TagList* tickList = nullptr;
    TagInt* currentTick = nullptr;

    SubChunk subChunks[kSubChunks];
    qint32 gameVersion = 0;
    std::vector<BiomeStorage> biomeStorages;
    quint32 resolvedVersion = 0;
    // Some stored layer had a "val" palette: layers `setBlock` adds write
    // "val" too.
    bool valPalettes = false;

private:
    void resetParsed();
    void writeBackLayers();
    void readSubChunkRecord(TagCompound* section, const QByteArray& value);
};

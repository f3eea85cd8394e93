#include "chunk/consoleinputhandlers.h"

#include "chunk/blockstate.h"
#include "chunk/chunkconsolenbt.h"
#include "chunk/chunkconsolev12.h"
#include "chunk/chunkconsolev8.h"
#include "chunk/chunkconverter.h"
#include "chunk/tagaccess.h"
#include "nbt/tags.h"

#include <cstring>
#include <memory>
#include <vector>

namespace ConsoleInputHandlers {

namespace {

constexpr int kHalf = 32768;      // ids of one half (y 0-127) of a column array
constexpr int kColumns = 256;
constexpr int kV12Values = 131072; // 65536 16-bit values
constexpr int kWaterloggedId = 2048;

// The states handed to the output handlers, built once per cache key and
// handed out again for every position that holds the same block. Keys are
// (waterlogged * 4096 + id) * 16 + data.
//
// The slots are kept in pages of 256 keys (16 ids), made when a key of the
// page is first asked for: a chunk holds a few dozen distinct blocks, and
// one flat table of every key (a megabyte for the 12-bit ids) would be
// cleared and freed again for each chunk, twice per conversion.
class ConsoleNumericStates
{
public:
    // `ids`: one more than the largest id (256 for byte ids, 4096 for the
    // 12-bit ids of version 12, which also have waterlogged variants).
    ConsoleNumericStates(int version, int ids)
        : m_version(version), m_keys(ids == 4096 ? 2 * 4096 * 16 : ids * 16), m_pages(size_t((m_keys + kPage - 1) / kPage))
    {
    }

    const BlockState* get(quint16 id, quint8 data, bool waterlogged)
    {
        const int key = ((waterlogged ? 4096 : 0) + (id & 0xFFF)) * 16 + (data & 15);
        if (key >= m_keys)
            return nullptr;
        std::unique_ptr<Page>& page = m_pages[size_t(key / kPage)];
        if (!page)
            page.reset(new Page());
        std::unique_ptr<BlockState>& slot = page->states[key % kPage];
        if (!slot) {
            slot.reset(new BlockState(id & 0xFFF, data & 15));
            slot->cacheKey = key;
            slot->version = m_version;
            if (waterlogged)
                slot->waterlogged = 1;
        }
        return slot.get();
    }

private:
    static constexpr int kPage = 256;
    struct Page
    {
        std::unique_ptr<BlockState> states[kPage];
    };
    int m_version;
    int m_keys;
    std::vector<std::unique_ptr<Page>> m_pages;
};

// Air is handed to the output once per section: the first air position of
// each 16-block band goes to clearBlock, later ones are left out. The output
// chunk is new and every position is visited once, and a section of any
// output reads air wherever nothing was written, so the later calls would
// only store what is there already; the first keeps the section and the
// place of air in its palette as they were. A run of 16 heights that is all
// air in a band that had its air is skipped unread.
class AirOnce
{
public:
    // True the first time air is found in `band` (y / 16).
    bool first(int band)
    {
        const quint32 bit = quint32(1) << band;
        if (m_handed & bit)
            return false;
        m_handed |= bit;
        return true;
    }
    bool handed(int band) const { return (m_handed & (quint32(1) << band)) != 0; }

private:
    quint32 m_handed = 0;
};

// True when the `n` bytes at `p` are all zero (n a multiple of 8).
bool zeroBytes(const char* p, int n)
{
    quint64 any = 0;
    for (int i = 0; i < n; i += 8) {
        quint64 word;
        std::memcpy(&word, p + i, 8);
        any |= word;
    }
    return any == 0;
}

// Column-ordered ids with data nibbles (NBT and v8-v11 layouts): for each
// half, x, z, y; the first position of a half always goes to setBlock, air
// after it to clearBlock (once per band, AirOnce).
void columnBlocks(ChunkConverter* self, const QByteArray& blocks, const QByteArray& data, int halves,
                  ConsoleNumericStates& states)
{
    const char* ids = blocks.constData();
    const char* nibbles = data.constData();
    AirOnce air;
    for (int h = 0; h < halves; ++h) {
        bool first = true;
        for (int x = 0; x < 16; ++x) {
            for (int z = 0; z < 16; ++z) {
                const int column = h * kHalf + (x * 16 + z) * 128;
                for (int y0 = 0; y0 < 128; y0 += 16) {
                    const int band = (h * 128 + y0) >> 4;
                    if (!first && air.handed(band) && zeroBytes(ids + column + y0, 16))
                        continue;
                    for (int y = y0; y < y0 + 16; ++y) {
                        const quint8 id = quint8(ids[column + y]);
                        const qint16 by = qint16(h * 128 + y);
                        if (id == 0 && !first) {
                            if (air.first(band))
                                self->clearBlock(0, quint8(x), quint8(z), by, 0);
                            continue;
                        }
                        const quint8 two = quint8(nibbles[h * (kHalf / 2) + (x * 16 + z) * 64 + y / 2]);
                        const quint8 value = (y & 1) ? quint8(two >> 4) : quint8(two & 15);
                        self->setBlock(states.get(id, value, false), quint8(x), quint8(z), by, 0);
                        first = false;
                    }
                }
            }
        }
    }
}

// 16-bit little-endian values, column by column, y 0-255: id in bits 4-15
// (bit 15 marks a waterlogged block), data in bits 0-3; 0 is air (AirOnce).
void valueBlocks(ChunkConverter* self, const QByteArray& blocks, ConsoleNumericStates& states)
{
    const char* bytes = blocks.constData();
    const uchar* v = reinterpret_cast<const uchar*>(bytes);
    AirOnce air;
    for (int x = 0; x < 16; ++x) {
        for (int z = 0; z < 16; ++z) {
            const int column = (x * 16 + z) * 256 * 2;
            for (int band = 0; band < 16; ++band) {
                if (air.handed(band) && zeroBytes(bytes + column + band * 32, 32))
                    continue;
                for (int y = band * 16; y < band * 16 + 16; ++y) {
                    const int at = column + y * 2;
                    const quint16 value = quint16(v[at] | (v[at + 1] << 8));
                    if (value == 0) {
                        if (air.first(band))
                            self->clearBlock(0, quint8(x), quint8(z), qint16(y), 0);
                        continue;
                    }
                    quint16 id = value >> 4;
                    const bool waterlogged = id >= kWaterloggedId;
                    if (waterlogged)
                        id -= kWaterloggedId;
                    self->setBlock(states.get(id, quint8(value & 15), waterlogged), quint8(x), quint8(z),
                                   qint16(y), 0);
                }
            }
        }
    }
}

// One biome byte per column (index z * 16 + x). An array too short for the
// 256 columns is left alone rather than read past its end.
void columnBiomes(ChunkConverter* self, const TagByteArray* biomes, int version)
{
    if (!biomes || biomes->data.size() < kColumns)
        return;
    const char* b = biomes->data.constData();
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z)
            self->setBiomes(QByteArray::number(quint8(b[z * 16 + x])), version, quint8(x), quint8(z), 0, 1, 1, 256);
}

// Ticks with int "x", "z", "y", "t" and "i" (the numeric block id); others
// are skipped.
void tileTicks(ChunkConverter* self, const TagList* ticks, int version)
{
    if (!self->conversionContext.tileTicks || !ticks)
        return;
    const ConversionContext& c = self->conversionContext;
    for (int n = 0; n < ticks->childCount; ++n) {
        const Tag* t = ticks->child(n);
        if (!t || t->type != Tag::COMPOUND)
            continue;
        const auto* tick = static_cast<const TagCompound*>(t);
        const auto* x = childOf<TagInt>(tick, "x", Tag::INT);
        const auto* z = childOf<TagInt>(tick, "z", Tag::INT);
        const auto* y = childOf<TagInt>(tick, "y", Tag::INT);
        const auto* delay = childOf<TagInt>(tick, "t", Tag::INT);
        const auto* id = childOf<TagInt>(tick, "i", Tag::INT);
        if (!x || !z || !y || !delay || !id)
            continue;
        const quint16 numeric = quint16(id->value & 0xFFFF);
        BlockState state(numeric, 0);
        state.cacheKey = numeric * 16;
        state.version = version;
        self->addScheduledTick(&state, x->value - 16 * c.xOffset, z->value - 16 * c.zOffset,
                               c.raise ? y->value + 64 : y->value, qint64(delay->value));
    }
}

// Copies of Level's "Entities" and "TileEntities" (lists of compounds) go to
// convertEntities, which takes them over; nothing goes when neither exists.
void handEntities(ChunkConverter* self, const TagCompound* level)
{
    if (!level)
        return;
    std::unique_ptr<TagCompound> handed(new TagCompound(QByteArray()));
    for (const char* name : {"Entities", "TileEntities"}) {
        const auto* list = childOf<TagList>(level, name, Tag::LIST);
        if (!list || list->listType != Tag::COMPOUND)
            continue;
        if (Tag* copy = list->clone())
            handed->appendNew(QSharedPointer<Tag>(copy));
    }
    if (handed->childCount > 0)
        self->convertEntities(handed.release());
}

} // namespace

Chunk* convertNbt(ChunkConverter* self)
{
    auto* chunk = dynamic_cast<ChunkConsoleNbt*>(self->input);
    if (!chunk)
        return self->output;
    chunk->parse();
    const int version = chunk->levelVersion;
    if (chunk->Blocks && chunk->Data) {
        const int b = chunk->Blocks->data.size();
        const int d = chunk->Data->data.size();
        const int halves = (b == kHalf && d == kHalf / 2) ? 1 : (b == 2 * kHalf && d == kHalf) ? 2 : 0;
        if (halves > 0) {
            ConsoleNumericStates states(version, 256);
            columnBlocks(self, chunk->Blocks->data, chunk->Data->data, halves, states);
        }
    }
    columnBiomes(self, chunk->Biomes, version);
    tileTicks(self, chunk->TileTicks, version);
    self->mergeTileEntities();
    handEntities(self, chunk->Level);
    self->finish();
    return self->output;
}

Chunk* convertV8(ChunkConverter* self)
{
    auto* chunk = dynamic_cast<ChunkConsoleV8*>(self->input);
    if (!chunk)
        return self->output;
    chunk->parse();
    const int version = chunk->levelVersion;
    if (chunk->blocks && chunk->dataNibbles && chunk->blocks->data.size() == 2 * kHalf
        && chunk->dataNibbles->data.size() == kHalf) {
        ConsoleNumericStates states(version, 256);
        columnBlocks(self, chunk->blocks->data, chunk->dataNibbles->data, 2, states);
    }
    columnBiomes(self, chunk->biomes, version);
    tileTicks(self, chunk->tileTicks, version);
    self->mergeTileEntities();
    if (chunk->inhabitedTime)
        self->setInhabitedTime(chunk->inhabitedTime->value);
    handEntities(self, chunk->level);
    self->finish();
    return self->output;
}

Chunk* convertV12(ChunkConverter* self)
{
    auto* chunk = dynamic_cast<ChunkConsoleV12*>(self->input);
    if (!chunk)
        return self->output;
    chunk->parse();
    const int version = 12;
    if (chunk->blocks && chunk->liquid && chunk->blocks->data.size() == kV12Values
        && chunk->liquid->data.size() == kV12Values) {
        ConsoleNumericStates states(version, 4096);
        valueBlocks(self, chunk->blocks->data, states);
    }
    columnBiomes(self, chunk->biomes, version);
    tileTicks(self, chunk->tileTicks, version);
    self->mergeTileEntities();
    if (chunk->inhabitedTime)
        self->setInhabitedTime(chunk->inhabitedTime->value);
    handEntities(self, chunk->level);
    self->finish();
    return self->output;
}

} // namespace ConsoleInputHandlers

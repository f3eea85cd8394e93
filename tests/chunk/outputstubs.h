#pragma once

// Small stand-ins for the output-handler tests: an input chunk that only
// carries a position, platform, format and version, and conversion tables
// whose entries a test writes by hand. The handlers under test are driven
// through a real ChunkConverter built for a chosen target.

#include "chunk/blockstate.h"
#include "chunk/chunk.h"
#include "chunk/chunkconverter.h"
#include "chunk/conversiontargets.h"
#include "chunk/versioninfo.h"

#include <QHash>
#include <functional>
#include <memory>

namespace outputstubs {

class InputChunk : public Chunk
{
public:
    InputChunk(int x, int z, quint8 dim, int platform, quint8 format, int version)
        : Chunk(x, z, dim, platform, format), m_version(version)
    {
    }
    TagCompound* tag() override { return root; }
    QByteArray serialize() override { return QByteArray(); }
    int version() override { return m_version; }
    void parse() override {}
    void store() override {}

private:
    int m_version;
};

// Blocks by the input's name (for numeric states the decimal id) and data;
// biomes by id. Entries are owned by the table.
class StubTable : public ConversionTableInterface
{
public:
    ~StubTable() override { qDeleteAll(blocks); }

    // `data` empty matches any input data.
    BlockState* addBlock(const QByteArray& inputName, const QByteArray& inputData, const BlockState& out)
    {
        BlockState* state = out.clone();
        blocks.insert(inputName + '|' + inputData, state);
        return state;
    }
    void addBiome(const QByteArray& id, const QByteArray& outId, quint32 grass = 0xFF91BD59,
                  quint32 foliage = 0xFF77AB2F, quint32 water = 0xFF3F76E4)
    {
        Output o;
        o.outId = outId;
        o.grassTint = grass;
        o.foliageTint = foliage;
        o.waterTint = water;
        biomes.insert(id, o);
    }

    BlockState* convert(const BlockState& input, quint8 variant) const override
    {
        Q_UNUSED(variant)
        ++conversions;
        if (BlockState* s = blocks.value(input.name + '|' + input.data))
            return s;
        return blocks.value(input.name + '|');
    }
    bool applyNeighbourRules(BlockState* state, const quint64* neighbourhood) const override
    {
        return neighbourRule ? neighbourRule(state, neighbourhood) : false;
    }
    bool findOutputById(const QByteArray& id, const QByteArray&, int, quint8, Output* out) const override
    {
        auto it = biomes.find(id);
        if (it == biomes.end())
            return false;
        *out = it.value();
        return true;
    }

    QHash<QByteArray, BlockState*> blocks;
    QHash<QByteArray, Output> biomes;
    std::function<bool(BlockState*, const quint64*)> neighbourRule;
    mutable int conversions = 0;
};

// A target set of one descriptor with the two stub tables.
struct Targets
{
    ConversionTargets targets;
    StubTable blocks;
    StubTable biomes;

    explicit Targets(const VersionInfo& target)
    {
        targets.versions = {target};
        targets.tables.append({{"blocks", &blocks}, {"biomes", &biomes}});
    }
};

// A numeric input state as the console and legacy readers hand it over.
inline BlockState numeric(int id, int data, qint32 key = -1)
{
    BlockState s{quint16(id), quint8(data)};
    s.cacheKey = key >= 0 ? key : id * 16 + data;
    return s;
}

// A named input state with a cache key.
inline BlockState named(const QByteArray& name, const QByteArray& states, qint32 key, quint8 waterlogged = 0)
{
    BlockState s = BlockState::fromNameStates(name, states);
    s.cacheKey = key;
    s.waterlogged = waterlogged;
    return s;
}

} // namespace outputstubs

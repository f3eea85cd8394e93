#pragma once

// Small stand-ins for the Java Edition handler tests: a conversion table
// that maps a few input blocks and biomes by name, a script host over a
// runtime of the test's own, a recorder that replaces a converter's output
// slots, and helpers that build converters for a given input and target.

#include "chunk/blockstate.h"
#include "chunk/chunkconverter.h"
#include "chunk/conversiontableinterface.h"
#include "chunk/conversiontargets.h"
#include "chunk/versioninfo.h"
#include "lua/luascripthost.h"

#include <QHash>
#include <QVector>
#include <memory>

namespace javastub {

// Blocks by their input id() (numeric ids as text, names without
// "minecraft:"), biomes by id text. Unknown inputs find nothing.
class MapTable : public ConversionTableInterface
{
public:
    BlockState* convert(const BlockState& input, quint8) const override
    {
        ++convertCalls;
        return blocks.value(input.id(), nullptr);
    }
    bool applyNeighbourRules(BlockState* state, const quint64* neighbourhood) const override
    {
        // The rule of the tests: a block above something with tags 0xAA
        // (index 12: dy = -1) gets "up=true".
        if (neighbourhood[12] == 0xAA) {
            state->setState("up", "true");
            return true;
        }
        return false;
    }
    bool findOutputById(const QByteArray& id, const QByteArray&, int, quint8, Output* out) const override
    {
        auto it = biomes.constFind(id);
        if (it == biomes.constEnd())
            return false;
        out->outId = it.value();
        return true;
    }

    // Takes ownership of `state`.
    BlockState* addBlock(const QByteArray& inputId, BlockState* state)
    {
        owned.emplace_back(state);
        blocks.insert(inputId, state);
        return state;
    }

    QHash<QByteArray, BlockState*> blocks;
    QHash<QByteArray, QByteArray> biomes;
    std::vector<std::unique_ptr<BlockState>> owned;
    mutable int convertCalls = 0;
};

inline BlockState* named(const QByteArray& name, const QByteArray& states = QByteArray(), quint64 tags = 0)
{
    auto* s = new BlockState(BlockState::fromNameStates(name, states));
    s->tags = tags;
    return s;
}

inline BlockState* numeric(quint16 id, quint8 data, quint64 tags = 0)
{
    auto* s = new BlockState(id, data);
    s->tags = tags;
    return s;
}

// One target with the same table for blocks and biomes.
struct OneTarget
{
    ConversionTargets targets;
    MapTable table;

    explicit OneTarget(const VersionInfo& v)
    {
        targets.versions = {v, v};
        targets.tables.append({{"blocks", &table}, {"biomes", &table}});
        targets.tables.append({{"blocks", &table}, {"biomes", &table}});
    }
};

// A script host whose runtime the test owns.
class TestHost : public LuaScriptHost
{
public:
    explicit TestHost(LuaRuntime* rt) : runtime(rt) {}
    LuaRuntime* luaRuntime() const override { return runtime; }
    void bindChunks(Chunk*, Chunk*) override {}
    void setVersionIndex(int) override {}
    bool skipsEmptyChunks() const override { return skipEmpty; }
    LuaRuntime* runtime;
    bool skipEmpty = false;
};

// What the output slots of a converter received.
struct Call
{
    char kind; // 'S' setBlock, 'C' clearBlock, 'B' setBiomes, 'I' inhabited time, 'T' tick, 'E' entities, 'F' finish
    QByteArray text; // block id or biome id
    int x, z, y;
    int a = 0, b = 0, c = 0; // widths and height; tick time in a; biome version in a
    quint8 layer = 0;
    int cacheKey = 0;
    quint8 waterlogged = 0;
    QByteArray names; // children of the entity compound, joined with ","
};

struct Recorder
{
    static QVector<Call>& calls()
    {
        static QVector<Call> c;
        return c;
    }
    static void setBlock(ChunkConverter*, const BlockState* b, quint8 x, quint8 z, qint16 y, quint8 layer)
    {
        Call c{'S', b->id(), x, z, y};
        c.layer = layer;
        c.cacheKey = b->cacheKey;
        c.waterlogged = b->waterlogged;
        calls().append(c);
    }
    static void clearBlock(ChunkConverter*, quint32, quint8 x, quint8 z, qint16 y, quint8 layer)
    {
        Call c{'C', QByteArray(), x, z, y};
        c.layer = layer;
        calls().append(c);
    }
    static void setBiomes(ChunkConverter*, const QByteArray& id, int version, quint8 x, quint8 z, qint16 y, quint8 w,
                          quint8 d, qint16 h)
    {
        Call c{'B', id, x, z, y};
        c.a = w;
        c.b = d;
        c.c = h;
        c.layer = 0;
        c.cacheKey = version;
        calls().append(c);
    }
    static void inhabited(ChunkConverter*, qint64 t)
    {
        Call c{'I', QByteArray(), 0, 0, 0};
        c.a = int(t);
        calls().append(c);
    }
    static void tick(ChunkConverter*, const BlockState* b, int x, int z, int y, qint64 t)
    {
        Call c{'T', b->fullName(), x, z, y};
        c.a = int(t);
        c.cacheKey = b->version;
        calls().append(c);
    }
    static void entities(ChunkConverter*, TagCompound* e);
    static void finish(ChunkConverter*) { calls().append(Call{'F', QByteArray(), 0, 0, 0}); }

    static const ChunkConverter::OutputHandlers* outputs()
    {
        static const ChunkConverter::OutputHandlers s = {setBlock, clearBlock, setBiomes, inhabited,
                                                         tick,     entities,   finish,    nullptr,
                                                         nullptr};
        return &s;
    }
    static int count(char kind)
    {
        int n = 0;
        for (const Call& c : calls())
            n += c.kind == kind;
        return n;
    }
};

} // namespace javastub

#include "nbt/tagcompound.h"

inline void javastub::Recorder::entities(ChunkConverter*, TagCompound* e)
{
    Call c{'E', QByteArray(), 0, 0, 0};
    for (int i = 0; i < e->childCount; ++i) {
        if (i)
            c.names += ',';
        c.names += e->child(i)->name;
    }
    calls().append(c);
    delete e;
}

#pragma once

#include "../chunk/outputstubs.h"
#include "chunk/blockstate.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkrenderable.h"
#include "chunk/sectionfunctions.h"

#include <QHash>
#include <QSet>

#include <memory>

// A render conversion whose output chunk the tests fill through the
// render output's handlers, as the map's conversion does: the stub block
// table hands out the drawn states, each section is first cleared to air
// (a conversion writes every position), then the blocks are set.
struct Canvas
{
    outputstubs::InputChunk input;
    outputstubs::Targets t{versionInfoFromNumber(EDITION_RENDER, 0)};
    std::unique_ptr<ChunkConverter> conv;
    std::unique_ptr<Chunk> out;
    QHash<QByteArray, qint32> keys; // drawn state -> input cache key
    QSet<int> cleared;

    explicit Canvas(int dimension = 0) : input(0, 0, quint8(dimension), EDITION_JAVA, JAVA_1451, 1976)
    {
        conv.reset(new ChunkConverter(&input, &t.targets, ConversionOptions(), false));
        out.reset(conv->output);
    }
    ChunkRenderable& chunk() const { return *static_cast<ChunkRenderable*>(out.get()); }

    void put(int x, int z, int y, const BlockState& state)
    {
        if (!cleared.contains(floorDiv16(y))) {
            cleared.insert(floorDiv16(y));
            const int base = floorDiv16(y) * 16;
            for (int cx = 0; cx < 16; ++cx) {
                for (int cz = 0; cz < 16; ++cz) {
                    for (int cy = 0; cy < 16; ++cy)
                        conv->clearBlock(0, quint8(cx), quint8(cz), qint16(base + cy), 0);
                }
            }
        }
        const QByteArray name = state.name + '#' + QByteArray::number(state.mapColor) + '#'
                                + QByteArray::number(state.tintKind) + '#' + QByteArray::number(state.layers.size());
        if (!keys.contains(name)) {
            keys.insert(name, keys.size() + 1);
            t.blocks.addBlock(name, "", state);
        }
        const BlockState in = outputstubs::named(name, "", keys.value(name));
        conv->setBlock(&in, quint8(x), quint8(z), qint16(y), 0);
    }

    void putTints(int x, int z, int y, const BiomeTints& tints)
    {
        const QByteArray id = "biome" + QByteArray::number(t.biomes.biomes.size());
        t.biomes.addBiome(id, id, tints.grass, tints.foliage, tints.water);
        conv->setBiomes(id, 0, quint8(x), quint8(z), qint16(y), 1, 1, 1);
    }
};

#pragma once

// The generated Java Edition chunk the conversion benchmarks share
// (DataVersion 3837): four filled sections below y 0 with palettes of 10 to
// 40 states (20 block names, the later ones with an "axis" property), twenty
// sections of air above, plains biomes, a chest with three stacks in every
// eighth chunk and a sign in every fourth.
// About 12 KB of NBT once written.
//
// How the filled sections use their palettes:
// - Terrain: stone with clusters of every other state (one or two balls of
//   radius 1 or 2 each, about a fifth of the blocks in all), the way ground
//   holds ores, gravel and caves. Like a world of the game, it compresses
//   several times over.
// - Noise: every block an independent random state. Nothing in a world looks
//   like this, and neither the region files nor the converted store compress
//   it; it is the worst case for the compressors on both ends.

#include "nbt/tagbyte.h"
#include "nbt/tagcompound.h"
#include "nbt/tagint.h"
#include "nbt/taglist.h"
#include "nbt/taglong.h"
#include "nbt/taglongarray.h"
#include "nbt/tagstring.h"

#include <QRandomGenerator>
#include <QVector>
#include <QtEndian>

namespace benchchunks {

inline const char* const kBlocks[] = {"stone", "granite", "diorite", "andesite", "dirt", "gravel", "sand", "coal_ore",
                               "iron_ore", "gold_ore", "deepslate", "tuff", "water", "lava", "bedrock", "oak_log",
                               "oak_planks", "glass", "clay", "obsidian"};

enum class Fill { Terrain, Noise };

// Palette indices of one filled section of `size` states, index y * 256 +
// z * 16 + x.
inline QVector<quint16> sectionIndices(int size, Fill fill, QRandomGenerator& rng)
{
    QVector<quint16> cells(4096, 0);
    if (fill == Fill::Noise) {
        for (quint16& c : cells)
            c = quint16(rng.bounded(size));
        return cells;
    }
    for (int state = 1; state < size; ++state) {
        const int balls = 1 + int(rng.bounded(2));
        for (int b = 0; b < balls; ++b) {
            const int cx = int(rng.bounded(16)), cy = int(rng.bounded(16)), cz = int(rng.bounded(16));
            const int r = 1 + int(rng.bounded(2));
            for (int y = qMax(0, cy - r); y <= qMin(15, cy + r); ++y)
                for (int z = qMax(0, cz - r); z <= qMin(15, cz + r); ++z)
                    for (int x = qMax(0, cx - r); x <= qMin(15, cx + r); ++x)
                        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) + (z - cz) * (z - cz) <= r * r)
                            cells[y * 256 + z * 16 + x] = quint16(state);
        }
    }
    return cells;
}

inline TagCompound* makeChunk(int x, int z, QRandomGenerator& rng, Fill fill)
{
    auto* root = new TagCompound("");
    root->addChild(new TagInt("DataVersion", 3837));
    root->addChild(new TagInt("xPos", x));
    root->addChild(new TagInt("zPos", z));
    root->addChild(new TagInt("yPos", -4));
    root->addChild(new TagString("Status", "minecraft:full"));
    root->addChild(new TagLong("InhabitedTime", 100));
    auto* sections = new TagList("sections");
    for (int y = -4; y < 20; ++y) {
        auto* s = new TagCompound("");
        s->addChild(new TagByte("Y", static_cast<signed char>(y)));
        auto* states = new TagCompound("block_states");
        auto* palette = new TagList("palette");
        const bool filled = y < 0;
        const int size = filled ? 10 + int(rng.bounded(31)) : 1;
        for (int i = 0; i < size; ++i) {
            auto* e = new TagCompound("");
            if (!filled) {
                e->addChild(new TagString("Name", "minecraft:air"));
            } else {
                e->addChild(new TagString("Name", QByteArray("minecraft:") + kBlocks[i % 20]));
                if (i >= 20) {
                    auto* props = new TagCompound("Properties");
                    props->addChild(new TagString("axis", i % 2 ? "x" : "z"));
                    e->addChild(props);
                }
            }
            palette->addChild(e);
        }
        states->addChild(palette);
        if (filled) {
            const int bits = qMax(4, 32 - int(qCountLeadingZeroBits(quint32(size - 1))));
            const int perLong = 64 / bits;
            const int longs = (4096 + perLong - 1) / perLong;
            auto* arr = new TagLongArray("data", longs);
            const QVector<quint16> cells = sectionIndices(size, fill, rng);
            for (int l = 0; l < longs; ++l) {
                quint64 v = 0;
                for (int k = 0; k < perLong && l * perLong + k < 4096; ++k)
                    v |= quint64(cells.at(l * perLong + k)) << (k * bits);
                qToBigEndian(v, reinterpret_cast<uchar*>(arr->data.data() + l * 8));
            }
            states->addChild(arr);
        }
        s->addChild(states);
        auto* biomes = new TagCompound("biomes");
        auto* bp = new TagList("palette");
        bp->addChild(new TagString("", "minecraft:plains"));
        biomes->addChild(bp);
        s->addChild(biomes);
        sections->addChild(s);
    }
    root->addChild(sections);
    auto* blockEntities = new TagList("block_entities");
    if ((x + z) % 8 == 0) {
        auto* chest = new TagCompound("");
        chest->addChild(new TagString("id", "minecraft:chest"));
        chest->addChild(new TagInt("x", x * 16 + 1));
        chest->addChild(new TagInt("y", -60));
        chest->addChild(new TagInt("z", z * 16 + 1));
        auto* items = new TagList("Items");
        for (int slot = 0; slot < 3; ++slot) {
            auto* item = new TagCompound("");
            item->addChild(new TagByte("Slot", qint8(slot)));
            item->addChild(new TagString("id", slot == 0 ? "minecraft:cobblestone" : "minecraft:iron_ingot"));
            item->addChild(new TagInt("count", 16 + slot));
            items->addChild(item);
        }
        chest->addChild(items);
        blockEntities->addChild(chest);
    }
    if ((x + z) % 4 == 0) {
        auto* sign = new TagCompound("");
        sign->addChild(new TagString("id", "minecraft:sign"));
        sign->addChild(new TagInt("x", x * 16 + 2));
        sign->addChild(new TagInt("y", -60));
        sign->addChild(new TagInt("z", z * 16 + 2));
        auto* front = new TagCompound("front_text");
        auto* messages = new TagList("messages");
        for (const char* line : {"{\"text\":\"Spawn\"}", "\"\"", "{\"text\":\"this way\"}", "\"\""})
            messages->addChild(new TagString("", line));
        front->addChild(messages);
        front->addChild(new TagString("color", "black"));
        sign->addChild(front);
        blockEntities->addChild(sign);
    }
    root->addChild(blockEntities);
    return root;
}

} // namespace benchchunks

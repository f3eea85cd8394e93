#include "chunk/chunkconsolenbt.h"

#include "chunk/blockstate.h"
#include "chunk/chunkformat.h"
#include "chunk/tagaccess.h"
#include "nbt/tags.h"

ChunkConsoleNbt::ChunkConsoleNbt(int x, int z, quint8 dimension, int platform)
    : Chunk(x, z, dimension, platform, CONSOLE_NBT)
{
    versionInfo = versionInfoFromNumber(platform, 6);
}

TagCompound* ChunkConsoleNbt::tag()
{
    return root;
}

QByteArray ChunkConsoleNbt::serialize()
{
    auto* level = childOf<TagCompound>(root, "Level", Tag::COMPOUND);
    int at = -1;
    if (level) {
        for (int i = level->children.size() - 1; i >= 0; --i) {
            const Tag* child = level->children.at(i).data();
            if (child->type == Tag::BYTE && child->name == "Version") {
                at = i;
                break;
            }
        }
    }
    if (at < 0)
        return parser.serialize(root);

    // The same tag object goes back (at the end), so that holders of it,
    // such as an editor's tree view, keep a valid pointer.
    QSharedPointer<Tag> held = level->children.at(at);
    level->removeChild(at);
    const QByteArray bytes = parser.serialize(root);
    level->appendNew(held);
    return bytes;
}

int ChunkConsoleNbt::version()
{
    const auto* v = childOf<TagByte>(childOf<TagCompound>(root, "Level", Tag::COMPOUND), "Version", Tag::BYTE);
    return v ? v->value : 0;
}

void ChunkConsoleNbt::parse()
{
    if (parsed)
        return;
    if (auto* level = childOf<TagCompound>(root, "Level", Tag::COMPOUND)) {
        Level = level;
        Blocks = childOf<TagByteArray>(level, "Blocks", Tag::BYTE_ARRAY);
        Data = childOf<TagByteArray>(level, "Data", Tag::BYTE_ARRAY);
        Biomes = childOf<TagByteArray>(level, "Biomes", Tag::BYTE_ARRAY);
        HeightMap = childOf<TagIntArray>(level, "HeightMap", Tag::INT_ARRAY);
        if (const auto* v = childOf<TagByte>(level, "Version", Tag::BYTE))
            levelVersion = v->value;
        auto* ticks = childOf<TagList>(level, "TileTicks", Tag::LIST);
        if (ticks && (ticks->listType == Tag::COMPOUND || ticks->listType == Tag::UNDEFINED))
            TileTicks = ticks;
    }
    parsed = true;
}

void ChunkConsoleNbt::store() {}

BlockState* ChunkConsoleNbt::blockAt(int x, int z, int y)
{
    if (y < 0 || y > 255)
        return nullptr;
    parse();
    if (!Blocks || !Data)
        return nullptr;
    const int blockBytes = Blocks->data.size();
    const int dataBytes = Data->data.size();
    const bool oneHalf = blockBytes == kHalfBlocks && dataBytes == kHalfBlocks / 2;
    const bool twoHalves = blockBytes == 2 * kHalfBlocks && dataBytes == kHalfBlocks;
    if (!(twoHalves || (oneHalf && y < 128)))
        return nullptr;
    const int cell = (y >> 7) * 256 + (x & 15) * 16 + (z & 15);
    const int inHalf = y & 127;
    const quint8 id = quint8(Blocks->data.constData()[cell * 128 + inHalf]);
    const quint8 two = quint8(Data->data.constData()[cell * 64 + inHalf / 2]);
    auto* state = new BlockState(id, (inHalf & 1) ? quint8(two >> 4) : quint8(two & 0x0F));
    state->version = 6;
    return state;
}

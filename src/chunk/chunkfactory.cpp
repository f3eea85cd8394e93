#include "chunk/chunkfactory.h"

#include "chunk/chunk.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkjavalegacy.h"
#include "chunk/chunkjavav1451.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/chunkconsolenbt.h"
#include "chunk/chunkconsolev12.h"
#include "chunk/chunkconsolev8.h"
#include "nbt/bytehelpers.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"

#include <memory>

// One branch per platform family. Each branch builds its chunk class, hands
// it the data and sets `versionInfo`; a family whose chunk class is missing
// answers null.

namespace {

constexpr int kFirstPaletteVersion = 1451;  // Java: named block states in palettes
constexpr int kFirstRootSectionsVersion = 2844; // Java: no Level wrapper, y below 0

// Java Edition: the class follows DataVersion (absent counts as 0).
Chunk* newJavaChunk(int x, int z, quint8 dimension, int dataVersion, bool forSave)
{
    if (dataVersion < kFirstPaletteVersion)
        return new ChunkJavaLegacy(x, z, dimension);
    if (dataVersion < kFirstRootSectionsVersion || forSave)
        return new ChunkJavaV1451(x, z, dimension);
    return new ChunkJavaV2844(x, z, dimension);
}

Chunk* createJava(int x, int z, quint8 dimension, const QByteArray& data)
{
    TagCompound* root = NBTParser(false).parse(data, 0);
    if (!root)
        return nullptr;
    const int dataVersion = Chunk::intValue(root, "DataVersion", 0);
    Chunk* chunk = newJavaChunk(x, z, dimension, dataVersion, false);
    chunk->setTag(root);
    chunk->versionInfo = versionInfoFromNumber(0, dataVersion);
    return chunk;
}

// Bedrock: the chunk loads the record bundle; the version comes from it.
Chunk* createBedrock(int x, int z, quint8 dimension, const QByteArray& data)
{
    auto* chunk = new ChunkBedrock(x, z, dimension);
    chunk->loadRecords(data);
    chunk->versionInfo = versionInfoFromNumber(1, chunk->version());
    return chunk;
}

// Consoles: the version decides the layout. Bytes starting 0A 00 are a bare
// NBT compound (version 6, or the SHORT Level/version when present);
// otherwise the low byte of the big-endian 16-bit number at offset 0 is the
// binary chunk's header version.
Chunk* createConsole(int x, int z, quint8 dimension, int platform, const QByteArray& data)
{
    const bool nbtLayout = data.size() >= 2 && quint8(data.at(0)) == 0x0A && data.at(1) == 0;
    int consoleVersion = 6;
    if (!nbtLayout) {
        if (data.size() < 2)
            return nullptr;
        consoleVersion = readUInt16(data, 0, false) & 0xFF;
    }

    Chunk* chunk = nullptr;
    switch (consoleVersion) {
    case 6: {
        std::unique_ptr<TagCompound> root(NBTParser(false).parse(data, 0));
        if (!root)
            return nullptr;
        auto* level = static_cast<TagCompound*>(Chunk::findTag(root.get(), "Level", Tag::COMPOUND));
        if (!level)
            return nullptr;
        if (const Tag* v = Chunk::findTag(level, "version", Tag::SHORT))
            consoleVersion = quint8(static_cast<const TagShort*>(v)->value);
        level->appendNew(QSharedPointer<Tag>(new TagByte("Version", qint8(consoleVersion))));
        chunk = new ChunkConsoleNbt(x, z, dimension, platform);
        chunk->setTag(root.release());
        break;
    }
    case 8:
    case 9:
    case 10:
    case 11: {
        auto* binary = new ChunkConsoleV8(x, z, dimension, platform);
        binary->readBinary(data);
        chunk = binary;
        break;
    }
    case 12: {
        auto* binary = new ChunkConsoleV12(x, z, dimension, platform);
        binary->readBinary(data);
        chunk = binary;
        break;
    }
    default:
        return nullptr;
    }
    chunk->versionInfo = versionInfoFromNumber(platform, consoleVersion);
    return chunk;
}

Chunk* createBedrockForSave(int x, int z, quint8 dimension, TagCompound* root)
{
    auto* chunk = new ChunkBedrock(x, z, dimension);
    chunk->setTag(root);
    chunk->versionInfo = versionInfoFromNumber(1, chunk->version());
    return chunk;
}

Chunk* createConsoleForSave(int x, int z, quint8 dimension, int platform, TagCompound* root)
{
    auto* level = static_cast<TagCompound*>(Chunk::findTag(root, "Level", Tag::COMPOUND));
    const Tag* version = level ? Chunk::findTag(level, "Version", Tag::BYTE) : nullptr;
    if (!version)
        return nullptr;
    const int consoleVersion = quint8(static_cast<const TagByte*>(version)->value);
    // A SHORT Level/version exists only in the NBT layout (the binary layouts
    // keep their version in the header): such a tree is written back as NBT
    // whatever number it carries, as it was read.
    const bool nbtLayout = Chunk::findTag(level, "version", Tag::SHORT) != nullptr;
    Chunk* chunk = nullptr;
    if (consoleVersion == 6 || nbtLayout)
        chunk = new ChunkConsoleNbt(x, z, dimension, platform);
    else if (consoleVersion >= 8 && consoleVersion <= 11)
        chunk = new ChunkConsoleV8(x, z, dimension, platform);
    else if (consoleVersion == 12)
        chunk = new ChunkConsoleV12(x, z, dimension, platform);
    else
        return nullptr;
    chunk->setTag(root);
    chunk->versionInfo = versionInfoFromNumber(platform, consoleVersion);
    return chunk;
}

} // namespace

Chunk* createChunk(int x, int z, quint8 dimension, int platform, const QByteArray& data)
{
    if (data.isEmpty())
        return nullptr;
    switch (platform) {
    case 0:
        return createJava(x, z, dimension, data);
    case 1:
        return createBedrock(x, z, dimension, data);
    case 2:
    case 3:
    case 4:
        return createConsole(x, z, dimension, platform, data);
    default:
        return nullptr;
    }
}

Chunk* createChunkForSave(int x, int z, quint8 dimension, int platform, TagCompound* root)
{
    if (!root)
        return nullptr;
    switch (platform) {
    case 0: {
        const int dataVersion = Chunk::intValue(root, "DataVersion", 0);
        Chunk* chunk = newJavaChunk(x, z, dimension, dataVersion, true);
        chunk->setTag(root);
        chunk->versionInfo = versionInfoFromNumber(0, dataVersion);
        return chunk;
    }
    case 1:
        return createBedrockForSave(x, z, dimension, root);
    case 2:
    case 3:
    case 4:
        return createConsoleForSave(x, z, dimension, platform, root);
    default:
        return nullptr;
    }
}

#include "conversion/leveldatio.h"

#include "chunk/chunk.h"
#include "chunk/versioninfo.h"
#include "nbt/bytehelpers.h"
#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/tagcompound.h"
#include "nbt/tagint.h"

namespace {
constexpr int kBedrockHeaderBytes = 8;
}

TagCompound* LevelDatIO::read(const QByteArray& data, int edition)
{
    switch (edition) {
    case EDITION_JAVA: {
        if (data.isEmpty())
            return nullptr;
        if (static_cast<quint8>(data.at(0)) == 0x1F) {
            const QByteArray inflated = gUncompress(data);
            if (inflated.isEmpty())
                return nullptr;
            return NBTParser(false).parse(inflated);
        }
        return NBTParser(false).parse(data);
    }
    case EDITION_BEDROCK:
        if (data.size() < kBedrockHeaderBytes)
            return nullptr;
        return NBTParser(true).parse(data, kBedrockHeaderBytes);
    case EDITION_X360:
    case EDITION_PS3:
    case EDITION_WIIU:
        return NBTParser(false).parse(data);
    default:
        return nullptr;
    }
}

QByteArray LevelDatIO::write(const TagCompound* root, const VersionInfo& output)
{
    if (!root)
        return {};
    switch (output.edition) {
    case EDITION_JAVA: {
        const QByteArray nbt = NBTParser(false).serialize(root);
        return nbt.isEmpty() ? QByteArray() : gCompress(nbt);
    }
    case EDITION_BEDROCK: {
        const QByteArray nbt = NBTParser(true).serialize(root);
        if (nbt.isEmpty())
            return {};
        int storage = bedrockStorageVersion(output);
        if (const Tag* own = Chunk::findTag(root, "StorageVersion", Tag::INT))
            storage = static_cast<const TagInt*>(own)->value;
        QByteArray out;
        out.reserve(kBedrockHeaderBytes + nbt.size());
        out += uint32ToBytesLE(static_cast<quint32>(storage));
        out += uint32ToBytesLE(static_cast<quint32>(nbt.size()));
        out += nbt;
        return out;
    }
    case EDITION_X360:
    case EDITION_PS3:
    case EDITION_WIIU:
        return NBTParser(false).serialize(root);
    default:
        return {};
    }
}

int LevelDatIO::bedrockStorageVersion(const VersionInfo& output)
{
    // Header versions the game has written, by the first release using each.
    const int v = output.version;
    if (v >= 18030000)
        return v >= 19000000 ? 10 : 9;
    if (v >= 12000000)
        return 8;
    if (v >= 11000000)
        return 7;
    if (v >= 8000000)
        return 6;
    return 5;
}

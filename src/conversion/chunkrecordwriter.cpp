#include "conversion/chunkrecordwriter.h"

#include "chunk/versioninfo.h"
#include "world/consoleworld.h"
#include "world/virtualworldpath.h"
#include "world/worldaccess.h"

#include <QtEndian>

QString ChunkRecordWriter::path(int edition, int dimension, int x, int z, int record)
{
    if (dimension < 0 || dimension > 2)
        return {};
    switch (edition) {
    case EDITION_JAVA:
        if (record == 0)
            return VirtualWorldPath::javaChunk(dimension, x, z, VirtualWorldPath::RegionFolder::Region);
        if (record == 1)
            return VirtualWorldPath::javaChunk(dimension, x, z, VirtualWorldPath::RegionFolder::Entities);
        return {};
    case EDITION_BEDROCK:
        return record == 0 ? VirtualWorldPath::chunkBundle(dimension, x, z) : QString();
    case EDITION_X360:
    case EDITION_PS3:
    case EDITION_WIIU:
        return record == 0 ? VirtualWorldPath::consoleChunk(dimension, x, z) : QString();
    default:
        return {};
    }
}

QByteArray ChunkRecordWriter::javaRecord(const QByteArray& nbt)
{
    if (nbt.isEmpty())
        return {};
    // qCompress gives a 4-byte big-endian size prefix and the zlib stream;
    // the prefix becomes the record length (stream + compression byte) and
    // the compression byte goes in after it.
    QByteArray record = qCompress(nbt, -1);
    if (record.size() <= 4)
        return {};
    const quint32 length = static_cast<quint32>(record.size() - 4 + 1);
    qToBigEndian(length, reinterpret_cast<uchar*>(record.data()));
    record.insert(4, char(2));
    return record;
}

bool ChunkRecordWriter::write(WorldAccess* output, int dimension, int x, int z, int record,
                              const QByteArray& serialised, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (!output)
        return fail(QStringLiteral("no output world"));
    const QString target = path(output->platform, dimension, x, z, record);
    if (target.isEmpty())
        return fail(QStringLiteral("record %1 has no place in this edition").arg(record));
    if (serialised.isEmpty())
        return fail(QStringLiteral("the chunk serialised to nothing"));

    QByteArray data;
    switch (output->platform) {
    case EDITION_JAVA:
        data = javaRecord(serialised);
        break;
    case EDITION_BEDROCK:
        data = serialised;
        break;
    default: {
        auto* console = qobject_cast<ConsoleWorld*>(output);
        if (!console || !console->chunkCompressor)
            return fail(QStringLiteral("the output world has no chunk compressor"));
        const bool versioned = serialised.size() >= 2 && serialised.at(0) == 0 && serialised.at(1) == 0x0C;
        data = console->chunkCompressor(serialised, true, versioned);
        break;
    }
    }
    if (data.isEmpty())
        return fail(QStringLiteral("the record could not be compressed"));
    if (!output->writeFile(target, data, true))
        return fail(QStringLiteral("the world did not store ") + target);
    return true;
}

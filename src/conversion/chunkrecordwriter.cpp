#include "conversion/chunkrecordwriter.h"

#include "chunk/versioninfo.h"
#include "nbt/deflate.h"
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
    // The 4-byte length (stream + compression byte) and the byte 2 go in
    // front of the zlib stream.
    QByteArray record(5, Qt::Uninitialized);
    if (!vxldeflate::compress(vxldeflate::Wrapper::Zlib, vxldeflate::kDefaultLevel, nbt.constData(),
                              size_t(nbt.size()), record))
        return {};
    const quint32 length = static_cast<quint32>(record.size() - 4);
    qToBigEndian(length, reinterpret_cast<uchar*>(record.data()));
    record[4] = char(2);
    return record;
}

ChunkRecordWriter::Encoded ChunkRecordWriter::encode(WorldAccess* output, int dimension, int x, int z, int record,
                                                    const QByteArray& serialised)
{
    Encoded encoded;
    encoded.dimension = dimension;
    encoded.x = x;
    encoded.z = z;
    encoded.record = record;
    if (!output) {
        encoded.error = QStringLiteral("no output world");
        return encoded;
    }
    if (path(output->platform, dimension, x, z, record).isEmpty()) {
        encoded.error = QStringLiteral("record %1 has no place in this edition").arg(record);
        return encoded;
    }
    if (serialised.isEmpty()) {
        encoded.error = QStringLiteral("the chunk serialised to nothing");
        return encoded;
    }
    switch (output->platform) {
    case EDITION_JAVA:
        encoded.data = javaRecord(serialised);
        break;
    case EDITION_BEDROCK:
        encoded.data = serialised;
        break;
    default: {
        auto* console = qobject_cast<ConsoleWorld*>(output);
        if (!console || !console->chunkCompressor) {
            encoded.error = QStringLiteral("the output world has no chunk compressor");
            return encoded;
        }
        const bool versioned = serialised.size() >= 2 && serialised.at(0) == 0 && serialised.at(1) == 0x0C;
        encoded.data = console->chunkCompressor(serialised, true, versioned);
        break;
    }
    }
    if (encoded.data.isEmpty())
        encoded.error = QStringLiteral("the record could not be compressed");
    return encoded;
}

bool ChunkRecordWriter::store(WorldAccess* output, const Encoded& encoded, QString* error)
{
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (encoded.data.isEmpty())
        return fail(encoded.error.isEmpty() ? QStringLiteral("the record is empty") : encoded.error);
    if (!output)
        return fail(QStringLiteral("no output world"));
    const QString target = path(output->platform, encoded.dimension, encoded.x, encoded.z, encoded.record);
    if (target.isEmpty())
        return fail(QStringLiteral("record %1 has no place in this edition").arg(encoded.record));
    if (!output->writeFile(target, encoded.data, true))
        return fail(QStringLiteral("the world did not store ") + target);
    return true;
}

bool ChunkRecordWriter::write(WorldAccess* output, int dimension, int x, int z, int record,
                              const QByteArray& serialised, QString* error)
{
    return store(output, encode(output, dimension, x, z, record, serialised), error);
}

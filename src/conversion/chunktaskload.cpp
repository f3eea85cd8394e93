/*
 * Reads a cell's stored records from the input world into entry->raw for Parse. recordPath maps a
 * chunk position to its virtual path on each platform. It splits the position into region and
 * local coordinates. An empty read drops the chunk uncounted, unless the world names a problem. In
 * that case the chunk is logged and dropped as unreadable against its file. Java records are each
 * framed by their length, with the entities record appended when enabled; other platforms keep the
 * record unchanged.
 */
#include "conversion/chunktaskload.h"

#include "chunk/sectionfunctions.h"
#include "conversion/areadelegator.h"
#include "nbt/bytehelpers.h"
#include "world/bedrockworld.h"
#include "world/javaworld.h"
#include "world/virtualworldpath.h"
#include "world/worldaccess.h"

#include <QDebug>

namespace {

// Appends one record as its 4-byte big-endian length and the bytes.
void appendRecord(QByteArray& raw, const QByteArray& record)
{
    // The prefix counts only the record's bytes: a 300-byte record gets 00 00 01 2C.
    raw += uint32ToBytes(quint32(record.size()), false);
    raw += record;
}

} // namespace

QString ChunkTaskLoad::recordPath(int platform, int x, int z, int dimension, bool entities)
{
    // Rounds down, so x = -1 gives rx -1, lx 31, and x = 33 gives rx 1, lx 1.
    const int rx = floorDiv32(x);
    const int rz = floorDiv32(z);
    const int lx = x - rx * 32;
    const int lz = z - rz * 32;
    switch (platform) {
    case WorldAccess::JAVA: {
        // Dimension 1 lives under "DIM-1/", 2 under "DIM1/", any other at the world's root.
        QString path = dimension == 1 ? QStringLiteral("DIM-1/") : dimension == 2 ? QStringLiteral("DIM1/") : QString();
        path += entities ? QStringLiteral("entities/") : QStringLiteral("region/");
        return path + QStringLiteral("r.%1.%2.mca/:CHUNK/%3,%4").arg(rx).arg(rz).arg(lx).arg(lz);
    }
    case WorldAccess::BEDROCK:
        return QStringLiteral(":DB/:CHUNK/%1,%2,%3").arg(dimension).arg(x).arg(z);
    case WorldAccess::X360:
    case WorldAccess::PS3:
    case WorldAccess::WIIU: {
        // The nether prefix joins the file name with no slash; the End's is a folder.
        const QString prefix = dimension == 1 ? QStringLiteral("DIM-1r.")
            : dimension == 2                  ? QStringLiteral("DIM1/r.")
                                              : QStringLiteral("r.");
        return prefix + QStringLiteral("%1.%2.mcr/:CHUNK/%3,%4").arg(rx).arg(rz).arg(lx).arg(lz);
    }
    default:
        return QString();
    }
}

void ChunkTaskLoad::run()
{
    const StageClock clock(this, STAGE_LOAD);
    const int platform = inputWorld->platform;
    const QString path = recordPath(platform, entry->x, entry->z, entry->dimension, false);
    // A platform without a path is read as empty and takes the absent-chunk branch.
    const QByteArray record = path.isEmpty() ? QByteArray() : inputWorld->readFile(path);
    if (record.isEmpty()) {
        // Absent (never generated) is no error; a chunk its region file
        // lists but that cannot be read (a truncated or damaged file), or a
        // Bedrock chunk whose records the store failed to read, is an
        // invalid chunk, counted as one by its file.
        QString problem;
        if (platform == WorldAccess::JAVA && !path.isEmpty()) {
            if (auto* java = qobject_cast<JavaWorld*>(inputWorld))
                problem = java->chunkProblem(path);
        } else if (platform == WorldAccess::BEDROCK) {
            if (auto* bedrock = qobject_cast<BedrockWorld*>(inputWorld))
                problem = bedrock->chunkProblem(entry->dimension, entry->x, entry->z);
        }
        // No reported problem means the chunk was never stored, so it is dropped uncounted.
        if (problem.isEmpty()) {
            delegator->setState(index, -1, false);
            return;
        }
        const QString file = platform == WorldAccess::BEDROCK ? QStringLiteral("db") : VirtualWorldPath::parse(path).file();
        qDebug().noquote() << QStringLiteral("WARNING-Chunk %1, %2 of \"%3\" cannot be read: %4")
                                  .arg(entry->x)
                                  .arg(entry->z)
                                  .arg(file, problem);
        delegator->dropUnreadable(index, file);
        return;
    }
    if (platform == WorldAccess::JAVA) {
        entry->raw.clear();
        appendRecord(entry->raw, record);
        // A missing entities record leaves one framed record, which Parse treats as terrain only.
        if (settings.entities) {
            const QByteArray entities =
                inputWorld->readFile(recordPath(platform, entry->x, entry->z, entry->dimension, true));
            if (!entities.isEmpty())
                appendRecord(entry->raw, entities);
        }
    } else {
        entry->raw = record;
    }
    delegator->advanceState(index);
}

#include "world/virtualworldpath.h"

#include <QDir>
#include <QStringList>
#include <QVector>

namespace {

const QString kDatabasePrefix = QStringLiteral(":DB/");
const QString kChunkSection = QStringLiteral(":CHUNK");
const QString kChunkSeparator = QStringLiteral("/:CHUNK/");

// The Java Edition dimension folder prefix: overworld at the top, the nether
// in "DIM-1/", the end in "DIM1/".
QString javaDimensionPrefix(int dimension)
{
    switch (dimension) {
    case 1: return QStringLiteral("DIM-1/");
    case 2: return QStringLiteral("DIM1/");
    default: return QString();
    }
}

bool isHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

} // namespace

int VirtualWorldPath::regionCoord(int chunkCoord)
{
    // Arithmetic shift is floor division by 32 for negatives as well.
    return chunkCoord >> 5;
}

int VirtualWorldPath::localCoord(int chunkCoord)
{
    return chunkCoord & (kRegionChunks - 1);
}

QString VirtualWorldPath::databaseRecord(const QByteArray& key)
{
    return kDatabasePrefix + QString::fromLatin1(key.toHex());
}

QString VirtualWorldPath::chunkBundle(int dimension, int x, int z)
{
    return kDatabasePrefix + kChunkSection + QLatin1Char('/') + QString::number(dimension) + QLatin1Char(',')
        + QString::number(x) + QLatin1Char(',') + QString::number(z);
}

QString VirtualWorldPath::javaRegionFile(int dimension, int regionX, int regionZ, RegionFolder folder)
{
    QString sub;
    switch (folder) {
    case RegionFolder::Region: sub = QStringLiteral("region/"); break;
    case RegionFolder::Entities: sub = QStringLiteral("entities/"); break;
    case RegionFolder::Poi: sub = QStringLiteral("poi/"); break;
    }
    return javaDimensionPrefix(dimension) + sub + QStringLiteral("r.") + QString::number(regionX) + QLatin1Char('.')
        + QString::number(regionZ) + QStringLiteral(".mca");
}

QString VirtualWorldPath::javaChunk(int dimension, int x, int z, RegionFolder folder)
{
    return regionChunk(javaRegionFile(dimension, regionCoord(x), regionCoord(z), folder), localCoord(x),
                       localCoord(z));
}

QString VirtualWorldPath::consoleRegionFile(int dimension, int regionX, int regionZ)
{
    QString prefix;
    switch (dimension) {
    case 1: prefix = QStringLiteral("DIM-1"); break; // the consoles put no separator here
    case 2: prefix = QStringLiteral("DIM1/"); break;
    default: break;
    }
    return prefix + QStringLiteral("r.") + QString::number(regionX) + QLatin1Char('.') + QString::number(regionZ)
        + QStringLiteral(".mcr");
}

QString VirtualWorldPath::consoleChunk(int dimension, int x, int z)
{
    return regionChunk(consoleRegionFile(dimension, regionCoord(x), regionCoord(z)), localCoord(x), localCoord(z));
}

QString VirtualWorldPath::regionChunk(const QString& regionFile, int localX, int localZ)
{
    return regionFile + kChunkSeparator + QString::number(localX) + QLatin1Char(',') + QString::number(localZ);
}

namespace {

// Cleaning turns ./\x into \x: a name inside the folder here, but the root
// of the drive where a backslash separates names.
bool startsWithSeparator(const QString& path)
{
    return path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\'));
}

} // namespace

bool VirtualWorldPath::isSafeRelativePath(const QString& relative)
{
    if (relative.isEmpty())
        return false;
    if (relative.startsWith(QLatin1Char('/')) || relative.startsWith(QLatin1Char('\\')))
        return false;
    if (relative.contains(QLatin1Char(':')) || relative.contains(QChar(0)))
        return false;
    // Either separator counts: names can come from archives written on Windows.
    QString normal = relative;
    normal.replace(QLatin1Char('\\'), QLatin1Char('/'));
    bool anyName = false;
    const QVector<QStringRef> parts = normal.splitRef(QLatin1Char('/'));
    for (const QStringRef& part : parts) {
        if (part == QLatin1String(".."))
            return false;
        if (!part.isEmpty() && part != QLatin1String("."))
            anyName = true;
    }
    return anyName; // "." or "./" would name the folder itself
}

VirtualWorldPath VirtualWorldPath::parse(const QString& path)
{
    VirtualWorldPath result;
    if (path.startsWith(kDatabasePrefix)) {
        const QString rest = path.mid(kDatabasePrefix.size());
        const int slash = rest.indexOf(QLatin1Char('/'));
        const QString section = slash < 0 ? rest : rest.left(slash);
        if (section == kChunkSection) {
            // Coordinates: a part that is missing or not a number reads as 0.
            const QString coords = slash < 0 ? QString() : rest.mid(slash + 1);
            const QStringList parts = coords.split(QLatin1Char(','));
            int values[3] = {0, 0, 0};
            for (int i = 0; i < 3 && i < parts.size(); ++i) {
                bool ok = false;
                const int v = parts.at(i).trimmed().toInt(&ok);
                values[i] = ok ? v : 0;
            }
            result.m_kind = Kind::ChunkBundle;
            result.m_dimension = values[0];
            result.m_x = values[1];
            result.m_z = values[2];
            return result;
        }
        // The whole rest is the key; it must be whole hex byte pairs.
        if (rest.size() % 2 != 0)
            return result;
        for (QChar c : rest) {
            if (!isHexDigit(c))
                return result;
        }
        result.m_kind = Kind::DatabaseRecord;
        result.m_key = QByteArray::fromHex(rest.toLatin1());
        return result;
    }

    const int chunkAt = path.lastIndexOf(kChunkSeparator);
    if (chunkAt >= 0) {
        const QString file = path.left(chunkAt);
        const QStringList coords = path.mid(chunkAt + kChunkSeparator.size()).split(QLatin1Char(','));
        if (coords.size() != 2 || !isSafeRelativePath(file))
            return result;
        bool okX = false;
        bool okZ = false;
        const int lx = coords.at(0).toInt(&okX);
        const int lz = coords.at(1).toInt(&okZ);
        if (!okX || !okZ || lx < 0 || lx >= kRegionChunks || lz < 0 || lz >= kRegionChunks)
            return result;
        // One spelling per file: the world keys its caches by this name.
        const QString clean = QDir::cleanPath(file);
        if (startsWithSeparator(clean))
            return result;
        result.m_kind = Kind::RegionChunk;
        result.m_file = clean;
        result.m_x = lx;
        result.m_z = lz;
        return result;
    }

    // Any other ":" makes a path that names nothing.
    if (!isSafeRelativePath(path))
        return result;
    const QString clean = QDir::cleanPath(path);
    if (startsWithSeparator(clean))
        return result;
    result.m_kind = Kind::PlainFile;
    result.m_file = clean;
    return result;
}

QString buildChunkPath(int edition, int dimension, int x, int z, const QString& folder)
{
    switch (edition) {
    case 0: {
        // The layout of javaChunk, with the folder name joined as given (the
        // world reads any region file whose name ends ".mca").
        const QString sub = folder.isEmpty() ? QStringLiteral("region") : folder;
        const QString regionFile = javaDimensionPrefix(dimension) + sub + QStringLiteral("/r.")
            + QString::number(VirtualWorldPath::regionCoord(x)) + QLatin1Char('.')
            + QString::number(VirtualWorldPath::regionCoord(z)) + QStringLiteral(".mca");
        return VirtualWorldPath::regionChunk(regionFile, VirtualWorldPath::localCoord(x),
                                             VirtualWorldPath::localCoord(z));
    }
    case 1:
        if (folder.isEmpty())
            return VirtualWorldPath::chunkBundle(dimension, x, z);
        return kDatabasePrefix + folder + QLatin1Char('/') + QString::number(dimension) + QLatin1Char(',')
            + QString::number(x) + QLatin1Char(',') + QString::number(z);
    case 2:
    case 3:
    case 4: return VirtualWorldPath::consoleChunk(dimension, x, z);
    default: return QString();
    }
}

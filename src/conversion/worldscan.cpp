#include "conversion/worldscan.h"

#include "services/logger.h"

#include "chunk/sectionfunctions.h"
#include "chunk/versioninfo.h"
#include "conversion/chunktaskload.h"
#include "conversion/chunktaskparse.h"
#include "nbt/nbtparser.h"
#include "nbt/tagcompound.h"
#include "services/logger.h"
#include "world/bedrockworld.h"
#include "world/worldaccess.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace {

const QString kScanStopped = QStringLiteral("Conversion Stopped");

quint64 regionKey(int rx, int rz)
{
    return (quint64(quint32(rx)) << 32) | quint32(rz);
}

// A chunk record's tag byte: terrain and block-entity records up to 0x40,
// and the version record 0x76. 0x41 and above (other than 0x76) belong to
// other data that shares the key shape.
bool isChunkTag(quint8 tag)
{
    return tag <= 0x40 || tag == 0x76;
}

// The region files r.<rx>.<rz>.mca of one dimension's folder of a Java
// Edition world, by name; other names, and regions beyond the border, take
// no part.
struct RegionFile
{
    int rx;
    int rz;
    QString path;
};

QList<RegionFile> javaRegionFiles(const QString& worldPath, int dimension)
{
    static const QRegularExpression regionName(QStringLiteral("^r\\.(-?\\d{1,7})\\.(-?\\d{1,7})\\.mca$"));
    static const char* const folders[3] = {"/region", "/DIM-1/region", "/DIM1/region"};
    const int maxRegion = WorldScan::kMaxChunkCoord / 32;
    const QDir folder(worldPath + QLatin1String(folders[dimension]));
    const QStringList names =
        folder.entryList({QStringLiteral("*.mca")}, QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    QList<RegionFile> out;
    for (const QString& name : names) {
        const QRegularExpressionMatch m = regionName.match(name);
        if (!m.hasMatch())
            continue;
        const int rx = m.captured(1).toInt();
        const int rz = m.captured(2).toInt();
        if (qAbs(rx) > maxRegion || qAbs(rz) > maxRegion)
            continue;
        out.append({rx, rz, folder.filePath(name)});
    }
    return out;
}

} // namespace

WorldScan::WorldScan(WorldAccess* input, int outputEdition, const ConversionOptions& options,
                     const std::atomic<bool>* stop)
    : m_input(input), m_outputEdition(outputEdition), m_options(options), m_stop(stop)
{
}

bool WorldScan::stopped() const
{
    return m_stop && m_stop->load(std::memory_order_relaxed);
}

bool WorldScan::run(QString* message)
{
    areas.clear();
    outsideChunks = 0;
    partlyGeneratedOutside = 0;
    bool ok = true;
    if (isConsoleEdition(m_outputEdition)) {
        // Offsets are a user's numbers: keep the centres inside the world.
        const int cx = qBound(-kMaxChunkCoord, m_options.offsetX, kMaxChunkCoord);
        const int cz = qBound(-kMaxChunkCoord, m_options.offsetZ, kMaxChunkCoord);
        const int nx = int(std::floor(double(cx) / 3.0 + 0.5));
        const int nz = int(std::floor(double(cz) / 3.0 + 0.5));
        ok = (!m_options.overworld || scanConsoleSquare(0, 27, cx, cz))
             && (!m_options.nether || scanConsoleSquare(1, 9, nx, nz))
             && (!m_options.theEnd || scanConsoleSquare(2, 27, 0, 0))
             && countOutsideConsoleAreas();
    } else if (m_input && m_input->platform == EDITION_JAVA) {
        ok = scanJava();
    } else if (m_input && m_input->platform == EDITION_BEDROCK) {
        ok = scanBedrock();
    } else if (m_input && isConsoleEdition(m_input->platform)) {
        ok = (!m_options.overworld || scanConsoleSquare(0, 27, 0, 0))
             && (!m_options.nether || scanConsoleSquare(1, 27, 0, 0))
             && (!m_options.theEnd || scanConsoleSquare(2, 27, 0, 0));
    }
    if (!ok && message)
        *message = kScanStopped;
    return ok;
}

bool WorldScan::scanConsoleSquare(int dimension, int size, int centreX, int centreZ)
{
    for (int x1 : {centreX - size, centreX}) {
        for (int z1 : {centreZ - size, centreZ}) {
            if (stopped())
                return false;
            areas.append(Area {x1, x1 + size, z1, z1 + size, dimension});
        }
    }
    return true;
}

bool WorldScan::scanJava()
{
    const bool enabled[3] = {m_options.overworld, m_options.nether, m_options.theEnd};

    for (int dimension = 0; dimension < 3; ++dimension) {
        if (!enabled[dimension])
            continue;
        // The regions of this folder, by coordinates.
        QList<QPair<int, int>> regions;
        QSet<quint64> present;
        for (const RegionFile& file : javaRegionFiles(m_input->path, dimension)) {
            regions.append({file.rx, file.rz});
            present.insert(regionKey(file.rx, file.rz));
        }
        auto has = [&present](int rx, int rz) { return present.contains(regionKey(rx, rz)); };

        for (const auto& region : regions) {
            if (stopped())
                return false;
            const int rx = region.first;
            const int rz = region.second;
            auto add = [&](int dx, int dz) {
                const int x1 = (2 * rx + dx) * 16;
                const int z1 = (2 * rz + dz) * 16;
                areas.append(Area {x1, x1 + 32, z1, z1 + 32, dimension});
            };
            add(1, 1);
            if (!has(rx - 1, rz - 1))
                add(-1, -1);
            if (!has(rx + 1, rz) && !has(rx, rz - 1))
                add(1, -1);
            if (!has(rx - 1, rz + 1) && !has(rx - 1, rz) && !has(rx, rz + 1))
                add(-1, 1);
        }
    }
    return true;
}

bool WorldScan::scanBedrock()
{
    QSet<quint64> seen[3];
    bool haveLast[3] = {false, false, false};
    quint64 last[3] = {0, 0, 0};
    return forEachBedrockChunk([&](int dimension, qint32 x, qint32 z) {
        const int rx = floorDiv32(x);
        const int rz = floorDiv32(z);
        const quint64 k = regionKey(rx, rz);
        if (haveLast[dimension] && last[dimension] == k)
            return;
        haveLast[dimension] = true;
        last[dimension] = k;
        if (!seen[dimension].contains(k)) {
            seen[dimension].insert(k);
            areas.append(Area {32 * rx, 32 * rx + 32, 32 * rz, 32 * rz + 32, dimension});
        }
    });
}

bool WorldScan::forEachBedrockChunk(const std::function<void(int, qint32, qint32)>& visit)
{
    auto* world = qobject_cast<BedrockWorld*>(m_input);
    if (!world)
        return true;
    QMutexLocker lock(&world->mutex);
    leveldb::DB* db = world->database.db;
    if (!db)
        return true;

    const leveldb::Snapshot* snapshot = db->GetSnapshot();
    // Blocks are checked as every read checks them: a damaged block is the
    // store's error below, never a run of chunks taken as never generated.
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(world->database.snapshotReadOptions(snapshot)));

    bool ok = true;
    it->SeekToFirst();
    while (it->Valid()) {
        if (stopped()) {
            ok = false;
            break;
        }
        const leveldb::Slice key = it->key();
        const auto* bytes = reinterpret_cast<const uchar*>(key.data());
        const size_t size = key.size();

        size_t prefix = 0;
        int dimension = 0;
        if ((size == 9 || size == 10) && isChunkTag(bytes[8])) {
            prefix = 8;
        } else if ((size == 13 || size == 14) && isChunkTag(bytes[12])) {
            prefix = 12;
            dimension = qFromLittleEndian<qint32>(bytes + 8);
        }
        if (prefix == 0) {
            it->Next();
            continue;
        }

        const bool taken = prefix == 8 ? m_options.overworld
                                       : ((dimension == 1 && m_options.nether) || (dimension == 2 && m_options.theEnd));
        const qint32 x = qFromLittleEndian<qint32>(bytes);
        const qint32 z = qFromLittleEndian<qint32>(bytes + 4);
        if (taken && qAbs(qint64(x)) <= kMaxChunkCoord && qAbs(qint64(z)) <= kMaxChunkCoord)
            visit(dimension, x, z);

        // Every other record of this chunk sorts between its prefix and the
        // prefix followed by 0xFF.
        std::string next(key.data(), prefix);
        next.push_back(char(0xFF));
        it->Seek(next);
    }
    // A damaged table block is passed over: the chunks only it held are not
    // found, and the world keeps the damage for the run's report.
    if (!it->status().ok()) {
        logError(QStringLiteral("The input's database could not be read whole: ")
                 + QString::fromStdString(it->status().ToString()));
        world->noteReadDamage(it->status(), BedrockWorld::RecordKind::Unknown);
    }
    it.reset();
    db->ReleaseSnapshot(snapshot);
    return ok;
}

bool WorldScan::forEachJavaChunk(const std::function<void(int, qint32, qint32)>& visit)
{
    const bool enabled[3] = {m_options.overworld, m_options.nether, m_options.theEnd};
    for (int dimension = 0; dimension < 3; ++dimension) {
        if (!enabled[dimension])
            continue;
        for (const RegionFile& region : javaRegionFiles(m_input->path, dimension)) {
            if (stopped())
                return false;
            const int rx = region.rx;
            const int rz = region.rz;
            // The file's first 4 KiB: one big-endian word per chunk, 0 where
            // the file holds none. A shorter header is a damaged file whose
            // chunks are not counted.
            QFile file(region.path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QByteArray header = file.read(4096);
            if (header.size() != 4096)
                continue;
            for (int i = 0; i < 1024; ++i) {
                if (qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(header.constData()) + 4 * i) != 0)
                    visit(dimension, rx * 32 + (i & 31), rz * 32 + (i >> 5));
            }
        }
    }
    return true;
}

bool WorldScan::partlyGeneratedJavaChunk(int dimension, qint32 x, qint32 z) const
{
    const QByteArray record = m_input->readFile(ChunkTaskLoad::recordPath(EDITION_JAVA, x, z, dimension, false));
    const QByteArray data = ChunkTaskParse::inflateRecord(record);
    if (data.isEmpty())
        return false; // unreadable: it would have been counted as invalid, not skipped
    const std::unique_ptr<TagCompound> root(NBTParser(false).parse(data));
    return root && ChunkTaskParse::isPartlyGenerated(root.get());
}

bool WorldScan::countOutsideConsoleAreas()
{
    const auto inside = [this](int dimension, qint32 x, qint32 z) {
        for (const Area& a : qAsConst(areas)) {
            if (a.dimension == dimension && x >= a.x1 && x < a.x2 && z >= a.z1 && z < a.z2)
                return true;
        }
        return false;
    };
    const auto count = [&](int dimension, qint32 x, qint32 z) {
        if (!inside(dimension, x, z))
            ++outsideChunks;
    };
    if (m_input && m_input->platform == EDITION_JAVA) {
        // A partly generated chunk is no loss: no conversion keeps it.
        // Only chunks outside the square are read for their status.
        const auto countWhole = [&](int dimension, qint32 x, qint32 z) {
            if (inside(dimension, x, z))
                return;
            if (m_options.skipProtoChunks && partlyGeneratedJavaChunk(dimension, x, z))
                ++partlyGeneratedOutside;
            else
                ++outsideChunks;
        };
        return forEachJavaChunk(countWhole);
    }
    if (m_input && m_input->platform == EDITION_BEDROCK)
        return forEachBedrockChunk(count);
    return true;
}

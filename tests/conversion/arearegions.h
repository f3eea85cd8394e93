#pragma once

// The real test worlds cut into region-aligned areas, for the tests that run
// the area pipeline over them (unpacked by vxltest::unzipWorld, testzip.h):
// the regions of a Java Edition world folder, and the regions (and chunk
// ids) of a Bedrock world as the converter's scan takes its chunk keys.

#include "testsupport.h"

#include "nbt/bytehelpers.h"
#include "world/bedrockworld.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSet>
#include <QStringList>
#include <memory>

namespace areatest {

inline int floorDiv32(int v)
{
    return v >= 0 ? v / 32 : -((-v + 31) / 32);
}

struct RegionArea
{
    int dimension;
    int rx;
    int rz;
    bool operator==(const RegionArea& o) const { return dimension == o.dimension && rx == o.rx && rz == o.rz; }
};
inline uint qHash(const RegionArea& r, uint seed = 0)
{
    return ::qHash(qMakePair(qMakePair(r.dimension, r.rx), r.rz), seed);
}

// The region files of the three dimensions of a Java Edition world folder.
inline QList<RegionArea> javaRegions(const QString& folder)
{
    QList<RegionArea> out;
    const QList<QPair<int, QString>> dims {{0, "region"}, {1, "DIM-1/region"}, {2, "DIM1/region"}};
    for (const auto& d : dims) {
        const QStringList files = QDir(folder + "/" + d.second).entryList({QStringLiteral("r.*.*.mca")}, QDir::Files);
        for (const QString& f : files) {
            const QStringList parts = f.split('.');
            bool okX = false, okZ = false;
            const int rx = parts.value(1).toInt(&okX);
            const int rz = parts.value(2).toInt(&okZ);
            if (okX && okZ && parts.size() == 4)
                out.append({d.first, rx, rz});
        }
    }
    return out;
}

// The regions holding a chunk key that the converter's scan takes, in key
// order; `chunkIds` (when given) gets every such chunk as (dimension, (x, z)).
inline QList<RegionArea> bedrockRegions(BedrockWorld* world, QSet<QPair<int, QPair<int, int>>>* chunkIds)
{
    QList<RegionArea> regions;
    QSet<RegionArea> seen;
    std::unique_ptr<leveldb::Iterator> it(world->database.db->NewIterator(world->database.readOptions));
    for (it->SeekToFirst(); it->Valid(); it->Next()) {
        const QByteArray key(it->key().data(), int(it->key().size()));
        int dim = 0;
        int tagAt = 8;
        if (key.size() == 13 || key.size() == 14) {
            tagAt = 12;
            dim = readInt32(key, 8, true);
            if (dim != 1 && dim != 2)
                continue;
        } else if (key.size() != 9 && key.size() != 10) {
            continue;
        }
        const quint8 tag = quint8(key.at(tagAt));
        if (!(tag <= 0x40 || tag == 0x76))
            continue;
        const int x = readInt32(key, 0, true);
        const int z = readInt32(key, 4, true);
        if (chunkIds)
            chunkIds->insert(qMakePair(dim, qMakePair(x, z)));
        const RegionArea r {dim, floorDiv32(x), floorDiv32(z)};
        if (!seen.contains(r)) {
            seen.insert(r);
            regions.append(r);
        }
    }
    return regions;
}

} // namespace areatest

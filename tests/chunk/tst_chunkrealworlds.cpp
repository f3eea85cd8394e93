#include "chunk/blockstate.h"
#include "chunk/chunk.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkjavalegacy.h"
#include "chunk/chunkjavav1451.h"
#include "chunk/chunkjavav2844.h"
#include "chunkfixtures.h"
#include "nbt/compression.h"
#include "nbt/tags.h"
#include "realworlds.h"
#include "realworldsample.h"
#include "testsupport.h"
#include "testzip.h"
#include "world/javaworld.h"

#include <QCryptographicHash>
#include <QDir>
#include <QRegularExpression>
#include <memory>
#include <numeric>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_chunkrealworlds {

// Every chunk of two real Java Edition worlds, read through the Java world:
// its class, its stored bytes after parsing, its blocks against the python
// reader (a sample), and a block-by-block copy into a new chunk. The
// sanitizer build, where reading a block is many times slower, reads a
// sample of each world (realworldsample.h) and fewer chunks against python.

namespace {

// The chunks of a world the sanitizer build parses before only the first of
// each kind (DataVersion, status, region file, compression) is.
constexpr int kFirstChunks = 100;
// Chunks between two read against python (the sanitizer build: six times as many).
constexpr int kOracleStride = vxltest::sanitized() ? 606 : 101;

struct RealChunk
{
    QString regionFile; // relative to the world folder
    int index;          // lx + 32 * lz
    int x;
    int z;
    QByteArray record;  // as stored: 5-byte head, compressed NBT, padding
};

using realworlds::recordPayload;

QVector<RealChunk> readChunks(const QString& folder)
{
    QVector<RealChunk> out;
    JavaWorld world(folder, false);
    QStringList files = *world.listFiles();
    files.sort();
    static const QRegularExpression name(QStringLiteral("^region/r\\.(-?\\d+)\\.(-?\\d+)\\.mca$"));
    for (const QString& file : files) {
        const QRegularExpressionMatch m = name.match(file);
        if (!m.hasMatch())
            continue;
        const int rx = m.captured(1).toInt();
        const int rz = m.captured(2).toInt();
        for (int index = 0; index < 1024; ++index) {
            const QByteArray record =
                world.readFile(QStringLiteral("%1/:CHUNK/%2,%3").arg(file).arg(index % 32).arg(index / 32));
            if (!record.isEmpty())
                out.append(RealChunk{file, index, rx * 32 + index % 32, rz * 32 + index / 32, record});
        }
    }
    return out;
}

// One text line per block, as the python reader writes them.
QByteArray blockText(const Chunk& chunk, const BlockState* b)
{
    if (!b)
        return QByteArrayLiteral("-");
    if (chunk.format == JAVA_LEGACY)
        return QByteArray::number(b->numericId()) + ':' + QByteArray::number(b->numericData());
    return b->fullName() + '|' + b->data;
}

QByteArray sectionDigest(Chunk& chunk, int sectionY)
{
    QByteArray text;
    text.reserve(4096 * 24);
    for (int y = 0; y < 16; ++y) {
        for (int z = 0; z < 16; ++z) {
            for (int x = 0; x < 16; ++x) {
                std::unique_ptr<BlockState> b(chunk.blockAt(x, z, sectionY * 16 + y));
                if (!text.isEmpty())
                    text.append('\n');
                text.append(blockText(chunk, b.get()));
            }
        }
    }
    return QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex();
}

// The section Ys a chunk holds (records with a Y tag).
QList<int> sectionYs(Chunk& chunk)
{
    QList<int> ys;
    chunk.parse();
    if (auto* c = dynamic_cast<ChunkJavaLegacy*>(&chunk)) {
        for (int i = 0; i < 16; ++i)
            if (c->sections[i].Y)
                ys.append(c->sections[i].Y->value);
    } else if (auto* c = dynamic_cast<ChunkJavaV1451*>(&chunk)) {
        for (const auto& s : c->sections)
            if (s.Y)
                ys.append(s.Y->value);
    } else if (auto* c = dynamic_cast<ChunkJavaV2844*>(&chunk)) {
        for (const auto& s : c->sections)
            if (s.Y)
                ys.append(s.Y->value);
    }
    std::sort(ys.begin(), ys.end());
    return ys;
}

// `ours` equals `theirs` except where the writer gave an empty list the
// element type COMPOUND (0x0A) that the game wrote as END (0x00).
bool sameBytesButEmptyLists(const QByteArray& ours, const QByteArray& theirs)
{
    if (ours.size() != theirs.size())
        return false;
    for (int i = 0; i < ours.size(); ++i) {
        if (ours.at(i) == theirs.at(i))
            continue;
        if (!(theirs.at(i) == 0 && ours.at(i) == 0x0A && i + 5 <= ours.size()
              && ours.mid(i + 1, 4) == QByteArray(4, '\0')))
            return false;
    }
    return true;
}

Chunk* newChunkLike(const Chunk& chunk)
{
    Chunk* copy = nullptr;
    switch (chunk.format) {
    case JAVA_LEGACY: copy = new ChunkJavaLegacy(chunk.x, chunk.z, chunk.dimension); break;
    case JAVA_1451: copy = new ChunkJavaV1451(chunk.x, chunk.z, chunk.dimension); break;
    default: copy = new ChunkJavaV2844(chunk.x, chunk.z, chunk.dimension); break;
    }
    copy->versionInfo = chunk.versionInfo;
    copy->store();
    return copy;
}

} // namespace

class TestChunkRealWorlds : public QObject
{
    Q_OBJECT

    QVector<RealChunk> m_chunks[2];

    static void worldRows()
    {
        QTest::addColumn<int>("world");
        QTest::newRow("1.12.2") << 0;
        QTest::newRow("1.20.5") << 1;
    }

private slots:
    void initTestCase()
    {
        VXL_REQUIRE_TESTDATA(data);
        const char* zips[2] = {"JAVA_1_12_2.zip", "JAVA_1_20_5.zip"};
        for (int i = 0; i < 2; ++i) {
            const QString folder = vxltest::makeTempDir(QStringLiteral("world"));
            QString why;
            QVERIFY2(vxltest::unzip(data + QStringLiteral("/worlds/") + zips[i], folder, &why), qPrintable(why));
            m_chunks[i] = readChunks(folder);
            // Both worlds hold thousands of chunks.
            QVERIFY2(m_chunks[i].size() >= 1000, qPrintable(QString::number(m_chunks[i].size())));
            for (RealChunk& c : m_chunks[i])
                c.regionFile = folder + '/' + c.regionFile;
        }
    }

    // Every chunk: the class its DataVersion selects, blocks readable, and
    // the bytes it was read from after parsing and reading.
    void everyChunk_data() { worldRows(); }
    void everyChunk()
    {
        QFETCH(int, world);
        QSet<int> versionsSeen;
        qint64 found = 0;
        vxltest::RealWorldSample sample(kFirstChunks);
        for (const RealChunk& rc : qAsConst(m_chunks[world])) {
            const QByteArray nbt = recordPayload(rc.record);
            QVERIFY2(!nbt.isEmpty(), qPrintable(rc.regionFile));
            if (!sample.take(realworlds::javaChunkKinds(nbt)
                             << rc.regionFile.toUtf8() << "compression " + QByteArray::number(rc.record.at(4))))
                continue;
            std::unique_ptr<Chunk> chunk(createChunk(rc.x, rc.z, 0, 0, nbt));
            QVERIFY(chunk);
            const int dataVersion = Chunk::intValue(chunk->root, "DataVersion", 0);
            versionsSeen.insert(dataVersion);
            const int expectFormat = dataVersion < 1451 ? JAVA_LEGACY : dataVersion < 2844 ? JAVA_1451 : JAVA_2844;
            QCOMPARE(int(chunk->format), expectFormat);
            QCOMPARE(chunk->versionInfo.version, dataVersion);
            QCOMPARE(chunk->version(), dataVersion);

            // A sparse read of every section (64 positions each).
            for (int y : sectionYs(*chunk)) {
                for (int k = 0; k < 64; ++k) {
                    std::unique_ptr<BlockState> b(chunk->blockAt(k * 7, k * 3, y * 16 + (k & 15)));
                    found += b ? 1 : 0;
                }
            }
            QVERIFY2(sameBytesButEmptyLists(chunk->serialize(), nbt),
                     qPrintable(QStringLiteral("%1 chunk %2").arg(rc.regionFile).arg(rc.index)));
        }
        QVERIFY(found > 0);
        qInfo("chunks parsed: %s", sample.summary().constData());
        if (world == 0)
            QCOMPARE(versionsSeen, QSet<int>{1343});
        else
            QCOMPARE(versionsSeen, (QSet<int>{3700, 3837}));
    }

    // Every block of a sample of chunks against the python reader.
    void blocksAgainstOracle_data() { worldRows(); }
    void blocksAgainstOracle()
    {
        QFETCH(int, world);
        const QVector<RealChunk>& chunks = m_chunks[world];
        QMap<QString, QStringList> sample; // region file -> indices
        // Every 101st chunk, and the largest records (the fullest chunks).
        QVector<int> sampled;
        for (int n = 0; n < chunks.size(); n += kOracleStride)
            sampled.append(n);
        QVector<int> bySize(chunks.size());
        std::iota(bySize.begin(), bySize.end(), 0);
        std::sort(bySize.begin(), bySize.end(),
                  [&](int a, int b) { return chunks.at(a).record.size() > chunks.at(b).record.size(); });
        for (int k = 0; k < (vxltest::sanitized() ? 3 : 10); ++k)
            if (!sampled.contains(bySize.at(k)))
                sampled.append(bySize.at(k));
        for (int n : qAsConst(sampled))
            sample[chunks.at(n).regionFile].append(QString::number(chunks.at(n).index));
        QStringList args{QStringLiteral("blocks")};
        QStringList regionOfArg;
        for (auto it = sample.cbegin(); it != sample.cend(); ++it) {
            args.append(it.key() + '=' + it.value().join(','));
            regionOfArg.append(it.key());
        }
        const QByteArray out = chunkfix::runOracle(QFINDTESTDATA("chunkoracle.py"), args);
        QVERIFY(!out.isEmpty());
        QMap<QString, QMap<int, QByteArray>> expected; // "region index" -> Y -> digest
        for (const QByteArray& line : out.split('\n')) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() != 4 || f[2] == "DataVersion")
                continue;
            expected[regionOfArg.at(f[0].toInt()) + ' ' + f[1]].insert(f[2].toInt(), f[3]);
        }
        int sections = 0;
        for (int n : qAsConst(sampled)) {
            const RealChunk& rc = chunks.at(n);
            std::unique_ptr<Chunk> chunk(createChunk(rc.x, rc.z, 0, 0, recordPayload(rc.record)));
            QVERIFY(chunk);
            const QMap<int, QByteArray> want = expected.value(rc.regionFile + ' ' + QString::number(rc.index));
            QCOMPARE(sectionYs(*chunk), want.keys());
            for (auto it = want.cbegin(); it != want.cend(); ++it) {
                QVERIFY2(sectionDigest(*chunk, it.key()) == it.value(),
                         qPrintable(QStringLiteral("%1 chunk %2 section %3").arg(rc.regionFile).arg(rc.index).arg(it.key())));
                ++sections;
            }
        }
        QVERIFY(sections >= sampled.size()); // every sampled chunk has a section
        qInfo("%d sections of %d chunks checked by the python reader", sections, int(sampled.size()));
    }

    // Every block of a chunk copied into a new chunk of the same version
    // (store, setBlock, serialize, createChunk) reads back the same.
    void copyBlockByBlock_data() { worldRows(); }
    void copyBlockByBlock()
    {
        QFETCH(int, world);
        const QVector<RealChunk>& chunks = m_chunks[world];
        int copied = 0;
        const int wanted = vxltest::sanitized() ? 1 : 4;
        for (int n = 0; n < chunks.size() && copied < wanted; n += 97) {
            const RealChunk& rc = chunks.at(n);
            std::unique_ptr<Chunk> chunk(createChunk(rc.x, rc.z, 0, 0, recordPayload(rc.record)));
            QVERIFY(chunk);
            const QList<int> ys = sectionYs(*chunk);
            std::unique_ptr<Chunk> copy(newChunkLike(*chunk));
            int blocks = 0;
            for (int y : ys)
                for (int i = 0; i < 4096; ++i) {
                    std::unique_ptr<BlockState> b(chunk->blockAt(i >> 8, (i >> 4) & 15, y * 16 + (i & 15)));
                    if (b) {
                        copy->setBlock(i >> 8, (i >> 4) & 15, y * 16 + (i & 15), *b);
                        blocks += b->isAir ? 0 : 1;
                    }
                }
            if (blocks == 0)
                continue;
            ++copied;
            std::unique_ptr<Chunk> back(createChunk(rc.x, rc.z, 0, 0, copy->serialize()));
            QVERIFY(back);
            QCOMPARE(int(back->format), int(chunk->format));
            for (int y : ys)
                for (int i = 0; i < 4096; ++i) {
                    const int x = i >> 8, z = (i >> 4) & 15, by = y * 16 + (i & 15);
                    std::unique_ptr<BlockState> a(chunk->blockAt(x, z, by));
                    std::unique_ptr<BlockState> b(back->blockAt(x, z, by));
                    if (a)
                        QCOMPARE(blockText(*back, b.get()), blockText(*chunk, a.get()));
                    else
                        QVERIFY(!b || b->isAir);
                }
        }
        QCOMPARE(copied, wanted);
    }
};

} // namespace tst_chunkrealworlds

VXL_TEST_MAIN(tst_chunkrealworlds::TestChunkRealWorlds)
#include "tst_chunkrealworlds.moc"

// The Java Edition handlers with the real block database tables and the
// converter script: single chunks made by hand, then every chunk of a region
// of two real worlds through the chunk classes, converted, written, parsed
// again and compared block by block with what the tables map the input to.

#include "chunk/blocktags.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkjavalegacy.h"
#include "chunk/chunkjavav1451.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/conversionoptions.h"
#include "chunkfixtures.h"
#include "handlerfixture.h"
#include "nbt/compression.h"
#include "nbt/tags.h"
#include "realworlds.h"
#include "realworldsample.h"
#include "services/ziputils.h"
#include "testsupport.h"
#include "world/javaworld.h"

#include <QCryptographicHash>
#include <QDir>
#include <QtEndian>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_javahandlers_endtoend {

namespace {

// The sanitizer build records a stack per allocation, and every block read
// allocates: there the real-world tests convert a sample of the region's
// chunks (realworldsample.h), these first ones and then the first few of
// each DataVersion and status (the first chunks of a region may be empty
// ones), and the python reader reads each of them instead of every n-th.
constexpr int kFirstChunks = 16;
constexpr int kPerKind = 6;
constexpr int oracleStep(int wholeRegion) { return vxltest::sanitized() ? 1 : wholeRegion; }

template <typename T>
T* add(TagContainer* parent, T* tag)
{
    parent->appendNew(QSharedPointer<Tag>(tag));
    return tag;
}

template <typename T>
T* child(const TagCompound* c, const char* name, Tag::Type type)
{
    return static_cast<T*>(Chunk::findTag(c, name, type));
}

using realworlds::recordPayload;

// A region record of `nbt`, gzip-compressed.
QByteArray recordOf(const QByteArray& nbt)
{
    const QByteArray body = gCompress(nbt);
    QByteArray record(5, 0);
    qToBigEndian<quint32>(quint32(body.size() + 1), record.data());
    record[4] = 1;
    return record + body;
}

struct RegionChunk
{
    int x;
    int z;
    QByteArray nbt;
};

// Every chunk of region `rx`, `rz` of the world folder.
QVector<RegionChunk> regionChunks(const QString& folder, int rx, int rz)
{
    QVector<RegionChunk> out;
    JavaWorld world(folder, false);
    const QString file = QStringLiteral("region/r.%1.%2.mca").arg(rx).arg(rz);
    for (int index = 0; index < 1024; ++index) {
        const QByteArray record =
            world.readFile(QStringLiteral("%1/:CHUNK/%2,%3").arg(file).arg(index % 32).arg(index / 32));
        if (!record.isEmpty())
            out.append(RegionChunk{rx * 32 + index % 32, rz * 32 + index / 32, recordPayload(record)});
    }
    return out;
}

// Extracts only the one region file of a test world.
bool extractRegion(const QString& zip, const QString& into, const QString& region)
{
    const ZipUtils::Result r = ZipUtils::extractFile(zip, into, [&](const QString& name) {
        return name == QLatin1String("region/") || name == region || name == QLatin1String("level.dat");
    });
    return r.ok;
}

QByteArray describe(const BlockState* b)
{
    if (!b || b->isAir)
        return QByteArrayLiteral("air");
    return b->fullName() + (b->data.isEmpty() ? QByteArray() : '[' + b->data + ']');
}

// Compares every block of `input` between `minY` and `maxY` with the parsed
// output: the block table's conversion, air where the table has none.
// Positions whose input carries a waterlogged mark or whose conversion
// depends on its neighbours are left out (the table alone does not say what
// they become). Counts compared positions and non-air matches.
struct Comparison
{
    int compared = 0;
    int nonAir = 0;
    QString firstMismatch;
};

void compareBlocks(Chunk* input, Chunk* output, const ConversionTableInterface* table, qint32 outputFormat,
                   int minY, int maxY, int yShift, Comparison* result)
{
    for (int y = minY; y <= maxY; ++y) {
        for (int z = 0; z < 16; ++z) {
            for (int x = 0; x < 16; ++x) {
                std::unique_ptr<BlockState> in(input->blockAt(x, z, y));
                const BlockState* expected = nullptr;
                if (in && !in->isAir) {
                    if (in->waterlogged != 0)
                        continue;
                    expected = table->convert(*in, 255);
                    if (expected && expected->blockFormat != outputFormat)
                        expected = nullptr;
                    if (expected && BlockTags::hasNeighbourRules(expected->tags))
                        continue;
                }
                std::unique_ptr<BlockState> got(output->blockAt(x, z, y + yShift));
                ++result->compared;
                const bool same = expected ? (got && got->matches(*expected, false)) : (!got || got->isAir);
                if (!same && result->firstMismatch.isEmpty()) {
                    result->firstMismatch = QStringLiteral("(%1,%2,%3) of chunk %4,%5: input %6, expected %7, got %8")
                                                .arg(x)
                                                .arg(z)
                                                .arg(y)
                                                .arg(input->x)
                                                .arg(input->z)
                                                .arg(QString::fromUtf8(describe(in.get())))
                                                .arg(QString::fromUtf8(describe(expected)))
                                                .arg(QString::fromUtf8(describe(got.get())));
                }
                if (same && expected && !expected->isAir)
                    ++result->nonAir;
            }
        }
    }
}

// A one-section 2844 chunk of stone: every name in `palette` (with its
// properties text) at the positions `indices` gives.
ChunkJavaV2844* handMade2844(const QList<QPair<QByteArray, QByteArray>>& palette, const QVector<quint16>& indices)
{
    auto* root = new TagCompound();
    add(root, new TagInt("DataVersion", 3700));
    auto* sections = add(root, new TagList("sections"));
    auto* s = add(sections, new TagCompound());
    add(s, new TagByte("Y", 0));
    auto* states = add(s, new TagCompound("block_states"));
    auto* list = add(states, new TagList("palette"));
    for (const auto& entry : palette) {
        auto* e = add(list, new TagCompound());
        add(e, new TagString("Name", entry.first));
        if (!entry.second.isEmpty()) {
            auto* props = add(e, new TagCompound("Properties"));
            for (const QByteArray& pair : entry.second.split(',')) {
                const QList<QByteArray> kv = pair.split('=');
                add(props, new TagString(kv.at(0), kv.at(1)));
            }
        }
    }
    if (palette.size() > 1)
        add(states, new TagLongArray("data"))->data =
            ChunkJavaV2844::packBlockStates2844(indices.constData(), palette.size());
    auto* chunk = new ChunkJavaV2844(0, 0, 0);
    chunk->setTag(root);
    return chunk;
}

// SHA-1 of one section's blocks as text lines in y, z, x order (x fastest):
// "namespace:name|k=v,..." per block, "-" where there is none; the python
// reader writes the same.
QByteArray sectionDigest(Chunk& chunk, int sectionY)
{
    QByteArray text;
    for (int y = 0; y < 16; ++y) {
        for (int z = 0; z < 16; ++z) {
            for (int x = 0; x < 16; ++x) {
                std::unique_ptr<BlockState> b(chunk.blockAt(x, z, sectionY * 16 + y));
                if (!text.isEmpty())
                    text.append('\n');
                text.append(b ? b->fullName() + '|' + b->data : QByteArrayLiteral("-"));
            }
        }
    }
    return QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex();
}

QList<int> sectionYs(Chunk& chunk)
{
    QList<int> ys;
    chunk.parse();
    if (auto* c = dynamic_cast<ChunkJavaV1451*>(&chunk)) {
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

// Every n-th chunk of a region the world wrote, read by the python reader
// straight from the file and by the chunk classes, section by section.
// Returns the number of sections compared, -1 when the reader failed.
int checkWithOracle(const QString& regionFile, const QVector<RegionChunk>& chunks, int step)
{
    QStringList indices;
    QVector<int> sampled;
    for (int n = 0; n < chunks.size(); n += step) {
        sampled.append(n);
        indices.append(QString::number((chunks.at(n).x & 31) + 32 * (chunks.at(n).z & 31)));
    }
    const QByteArray out = chunkfix::runOracle(QFINDTESTDATA("chunkoracle.py"),
                                               {QStringLiteral("blocks"), regionFile + '=' + indices.join(',')});
    if (out.isEmpty())
        return -1;
    QMap<int, QMap<int, QByteArray>> expected; // index -> Y -> digest
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() == 4 && f[2] != "DataVersion")
            expected[f[1].toInt()].insert(f[2].toInt(), f[3]);
    }
    int sections = 0;
    for (int n : qAsConst(sampled)) {
        const RegionChunk& rc = chunks.at(n);
        std::unique_ptr<Chunk> chunk(createChunk(rc.x, rc.z, 0, EDITION_JAVA, rc.nbt));
        const QMap<int, QByteArray> want = expected.value((rc.x & 31) + 32 * (rc.z & 31));
        if (!chunk || sectionYs(*chunk) != want.keys()) {
            qWarning("chunk %d,%d: sections differ from the python reader's", rc.x, rc.z);
            return -1;
        }
        for (auto it = want.cbegin(); it != want.cend(); ++it) {
            if (sectionDigest(*chunk, it.key()) != it.value()) {
                qWarning("chunk %d,%d section %d differs from the python reader", rc.x, rc.z, it.key());
                return -1;
            }
            ++sections;
        }
    }
    return sections;
}

ConversionOptions plainOptions()
{
    ConversionOptions o;
    o.addBedrock = false;
    o.raise = false;
    return o;
}

// One chunk converted through `targets` and the script host into a new
// output chunk, with what the converter chose for it.
struct Converted
{
    bool raise = false;
    int tableIndex = 0;
    std::unique_ptr<Chunk> output;
};

Converted convertChunk(Chunk* input, ConversionTableSet* targets, const ConversionOptions& options,
                       LuaScriptHost* host)
{
    ChunkConverter conv(input, targets, options, false);
    Converted c;
    c.raise = conv.conversionContext.raise;
    c.tableIndex = conv.useAlternateTarget;
    c.output.reset(conv.output);
    if (!c.output)
        return c;
    c.output->store();
    conv.setContext(host);
    conv.convertInput();
    delete conv.pendingTileEntities;
    return c;
}

} // namespace

class TestJavaHandlersEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<HandlerFixture> fx;

private slots:
    void initTestCase()
    {
        fx.reset(new HandlerFixture());
        QVERIFY(fx->ok());
    }

    // A hand-made 2844 chunk to the 1451 bridge version: blocks through the
    // tables, the chest's tile entity queued, merged into the input's list
    // and named by the script, kelp gaining its waterlogged property, the
    // water tick among the liquid ticks.
    void chunk2844To1451WithTables()
    {
        QVector<quint16> indices(4096, 0);
        indices[0 * 256 + 0 * 16 + 0] = 1; // stone at (0, 0, 0)
        indices[3 * 256 + 4 * 16 + 5] = 2; // chest at (3, 4, 5)
        indices[6 * 256 + 6 * 16 + 6] = 3; // kelp at (6, 6, 6)
        indices[7 * 256 + 7 * 16 + 7] = 4; // a block the database does not know
        std::unique_ptr<ChunkJavaV2844> inputChunk(handMade2844({{"minecraft:air", QByteArray()},
                                                                 {"minecraft:stone", QByteArray()},
                                                                 {"minecraft:chest", QByteArray("facing=north")},
                                                                 {"minecraft:kelp", QByteArray()},
                                                                 {"minecraft:unknown_block", QByteArray()}},
                                                                indices));
        ChunkJavaV2844& input = *inputChunk;
        TagCompound* root = input.root;
        auto* fluid = add(root, new TagList("fluid_ticks"));
        auto* t = add(fluid, new TagCompound());
        for (const char* k : {"x", "y", "z", "t"})
            add(t, new TagInt(k, 1));
        add(t, new TagString("i", "minecraft:stone"));
        add(root, new TagList("block_entities"));

        ConversionTableSet* targets = fx->targets(EDITION_JAVA, EDITION_JAVA, 2730);
        ChunkConverter conv(&input, targets, plainOptions(), false);
        std::unique_ptr<Chunk> output(conv.output);
        QCOMPARE(int(output->format), int(JAVA_1451));
        output->store();
        std::unique_ptr<LuaScriptHost> host = fx->host(targets);
        QVERIFY(host && host->luaRuntime());
        conv.setContext(host.get());
        QCOMPARE(conv.convertInput(), output.get());
        std::unique_ptr<TagList> pending(conv.pendingTileEntities);
        QVERIFY(pending);
        QCOMPARE(pending->childCount, 1);

        // Written, parsed again.
        std::unique_ptr<Chunk> back(createChunk(0, 0, 0, EDITION_JAVA, output->serialize()));
        QVERIFY(back);
        QCOMPARE(int(back->format), int(JAVA_1451));
        auto at = [&](int x, int z, int y) {
            std::unique_ptr<BlockState> b(back->blockAt(x, z, y));
            return describe(b.get());
        };
        QCOMPARE(at(0, 0, 0), QByteArray("minecraft:stone"));
        QCOMPARE(at(3, 4, 5), QByteArray("minecraft:chest[facing=north]"));
        QCOMPARE(at(7, 7, 7), QByteArray("air"));
        QCOMPARE(at(1, 0, 0), QByteArray("air"));
        QVERIFY(at(6, 6, 6).startsWith("minecraft:kelp"));

        // The queued chest reached the script through the input's list.
        auto* blockEntities = child<TagList>(input.root, "block_entities", Tag::LIST);
        QCOMPARE(blockEntities->childCount, 1);
        const auto* queued = static_cast<const TagCompound*>(blockEntities->child(0));
        QCOMPARE(Chunk::intValue(queued, "x", -1), 3);
        QCOMPARE(Chunk::intValue(queued, "y", -1), 5);
        QCOMPARE(Chunk::intValue(queued, "z", -1), 4);

        auto* level = child<TagCompound>(back->root, "Level", Tag::COMPOUND);
        auto* ticks = child<TagList>(level, "TileTicks", Tag::LIST);
        QVERIFY(ticks);
        QCOMPARE(ticks->childCount, 1);
        QCOMPARE(child<TagString>(static_cast<TagCompound*>(ticks->child(0)), "i", Tag::STRING)->value,
                 QByteArray("minecraft:stone"));
        QCOMPARE(child<TagList>(level, "LiquidTicks", Tag::LIST)->childCount, 0);
    }

    // Stairs take their shape from their neighbours in the prepared chunk:
    // a lone one and the centre of a plane of stairs differ, though both
    // come from one input state (which therefore is never cached).
    void neighbourRulesFromThePreparedChunk_data()
    {
        QTest::addColumn<int>("version");
        QTest::newRow("to 2844") << 3700;
        QTest::newRow("to 1451") << 2730;
    }
    void neighbourRulesFromThePreparedChunk()
    {
        QFETCH(int, version);
        QVector<quint16> indices(4096, 0);
        indices[2 * 256 + 2 * 16 + 5] = 1; // lone
        for (int x = 9; x <= 11; ++x)
            for (int z = 9; z <= 11; ++z)
                indices[x * 256 + z * 16 + 5] = 1;
        std::unique_ptr<ChunkJavaV2844> input(handMade2844(
            {{"minecraft:air", QByteArray()}, {"minecraft:oak_stairs", QByteArray("facing=north,half=bottom")}},
            indices));

        ConversionTableSet* targets = fx->targets(EDITION_JAVA, EDITION_JAVA, version);
        ChunkConverter prepare(input.get(), targets, plainOptions(), true);
        std::unique_ptr<Chunk> prepared(prepare.convertInput());
        QVERIFY(prepared);
        QCOMPARE(int(prepared->format), int(INTERNAL));
        delete prepare.pendingTileEntities;

        ChunkConverter conv(input.get(), targets, plainOptions(), false);
        std::unique_ptr<Chunk> output(conv.output);
        output->store();
        conv.prepared = prepared.get();
        conv.convertInput();
        delete conv.pendingTileEntities;

        std::unique_ptr<Chunk> back(createChunk(0, 0, 0, EDITION_JAVA, output->serialize()));
        QVERIFY(back);
        auto shape = [&](int x, int z) {
            std::unique_ptr<BlockState> b(back->blockAt(x, z, 5));
            if (!b || b->name != "oak_stairs")
                return QByteArray("-");
            for (const QByteArray& pair : b->data.split(','))
                if (pair.startsWith("shape="))
                    return pair.mid(6);
            return QByteArray();
        };
        QCOMPARE(shape(2, 2), QByteArray("outer_left"));
        QCOMPARE(shape(10, 10), QByteArray("inner_left"));
        QCOMPARE(shape(3, 3), QByteArray("-"));
    }

    // A hand-made legacy chunk, its chest queued and merged (not twice when
    // the chunk has it already), the script's lists in the output.
    void legacyChunkTileEntities()
    {
        auto* root = new TagCompound();
        add(root, new TagInt("DataVersion", 1343));
        auto* level = add(root, new TagCompound("Level"));
        auto* sections = add(level, new TagList("Sections"));
        auto* s = add(sections, new TagCompound());
        add(s, new TagByte("Y", 0));
        auto* blocks = add(s, new TagByteArray("Blocks"));
        blocks->data = QByteArray(4096, 0);
        blocks->data[2 * 256 + 3 * 16 + 1] = char(54); // chest at (1, 3, 2)
        blocks->data[5 * 256 + 5 * 16 + 5] = char(54); // chest at (5, 5, 5): no tile entity yet
        add(s, new TagByteArray("Data"))->data = QByteArray(2048, 0);
        auto* tiles = add(level, new TagList("TileEntities"));
        auto* te = add(tiles, new TagCompound());
        add(te, new TagString("id", "minecraft:chest"));
        add(te, new TagInt("x", 16 + 1));
        add(te, new TagInt("y", 2));
        add(te, new TagInt("z", 3));
        ChunkJavaLegacy input(1, 0, 0);
        input.setTag(root);

        ConversionTableSet* targets = fx->targets(EDITION_JAVA, EDITION_JAVA, 3700);
        ConversionOptions options = plainOptions();
        options.mixedComp = true;
        ChunkConverter conv(&input, targets, options, false);
        std::unique_ptr<Chunk> output(conv.output);
        QCOMPARE(int(conv.useAlternateTarget), 1);
        QCOMPARE(int(output->format), int(JAVA_1451));
        output->store();
        std::unique_ptr<LuaScriptHost> host = fx->host(targets);
        conv.setContext(host.get());
        conv.convertInput();
        std::unique_ptr<TagList> pending(conv.pendingTileEntities);
        QVERIFY(pending);
        QCOMPARE(pending->childCount, 2);

        auto* outLevel = child<TagCompound>(output->root, "Level", Tag::COMPOUND);
        auto* outTiles = child<TagList>(outLevel, "TileEntities", Tag::LIST);
        QVERIFY(outTiles);
        QCOMPARE(outTiles->childCount, 2);
        QSet<QString> ids;
        for (int i = 0; i < outTiles->childCount; ++i) {
            const auto* c = static_cast<const TagCompound*>(outTiles->child(i));
            ids.insert(QString::fromUtf8(child<TagString>(c, "id", Tag::STRING)->value));
        }
        // The chunk's own chest and the queued one, which the script named.
        QCOMPARE(ids, QSet<QString>({"minecraft:chest", "chest"}));
        QVERIFY(child<TagList>(outLevel, "Entities", Tag::LIST));
    }

    // Every chunk of a region of a DataVersion 2844+ world to the 1451 bridge
    // version (raised by 64) and to Bedrock; the 1451 chunks also go through
    // a new world's region file and come back.
    void realWorld2844_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("version");
        QTest::newRow("to Java 1.17.1") << int(EDITION_JAVA) << 2730;
        QTest::newRow("to Bedrock 1.20.80") << int(EDITION_BEDROCK) << 20080000;
    }
    void realWorld2844()
    {
        QFETCH(int, edition);
        QFETCH(int, version);
        VXL_REQUIRE_TESTDATA(data);
        const QString folder = vxltest::makeTempDir(QStringLiteral("world2844"));
        QVERIFY(extractRegion(data + QStringLiteral("/worlds/JAVA_1_20_5.zip"), folder,
                              QStringLiteral("region/r.-1.-1.mca")));
        const QVector<RegionChunk> chunks = regionChunks(folder, -1, -1);
        QVERIFY(chunks.size() > 10);

        ConversionTableSet* targets = fx->targets(EDITION_JAVA, edition, version);
        const ConversionTableInterface* table = targets->tables.at(0).value(QStringLiteral("blocks"));
        QVERIFY(table);
        std::unique_ptr<LuaScriptHost> host = fx->host(targets);
        const QString outFolder = vxltest::makeTempDir(QStringLiteral("out2844"));
        int written = 0;
        Comparison cmp;
        {
            JavaWorld outWorld(outFolder, true);
            vxltest::RealWorldSample sample(kFirstChunks, kPerKind);
            for (const RegionChunk& rc : chunks) {
                if (!sample.take(realworlds::javaChunkKinds(rc.nbt)))
                    continue;
                std::unique_ptr<Chunk> input(createChunk(rc.x, rc.z, 0, EDITION_JAVA, rc.nbt));
                QVERIFY(input);
                QCOMPARE(int(input->format), int(JAVA_2844));
                // The world's ground lies below y 0: the old-height target
                // takes it raised by 64.
                ConversionOptions options = plainOptions();
                options.raise = true;
                Converted conv = convertChunk(input.get(), targets, options, host.get());
                QCOMPARE(conv.raise, edition == EDITION_JAVA);
                const std::unique_ptr<Chunk>& output = conv.output;
                QVERIFY(output);

                const QByteArray bytes = output->serialize();
                QVERIFY(!bytes.isEmpty());
                std::unique_ptr<Chunk> back(createChunk(rc.x, rc.z, 0, edition, bytes));
                QVERIFY(back);
                QCOMPARE(int(back->format), int(output->format));
                if (edition == EDITION_JAVA) {
                    compareBlocks(input.get(), back.get(), table, BlockState::NAME_STATES, -64, 191, 64, &cmp);
                    // Nothing lands outside the old world's height.
                    std::unique_ptr<BlockState> below(back->blockAt(0, 0, -1));
                    QVERIFY(!below);
                    std::unique_ptr<BlockState> above(back->blockAt(0, 0, 256));
                    QVERIFY(!above);
                    QVERIFY(outWorld.writeFile(QStringLiteral("region/r.%1.%2.mca/:CHUNK/%3,%4")
                                                   .arg(rc.x >> 5)
                                                   .arg(rc.z >> 5)
                                                   .arg(rc.x & 31)
                                                   .arg(rc.z & 31),
                                               recordOf(bytes), true));
                    ++written;
                } else {
                    compareBlocks(input.get(), back.get(), table, output->versionInfo.blockFormat, -64, 319, 0,
                                  &cmp);
                }
                QVERIFY2(cmp.firstMismatch.isEmpty(), qPrintable(cmp.firstMismatch));
            }
        }
        QVERIFY2(cmp.nonAir > 1000, qPrintable(QStringLiteral("%1 of %2").arg(cmp.nonAir).arg(cmp.compared)));

        if (edition != EDITION_JAVA)
            return;
        // The region written by the world opens again and holds every chunk.
        const QVector<RegionChunk> again = regionChunks(outFolder, -1, -1);
        QCOMPARE(again.size(), written);
        for (const RegionChunk& rc : again) {
            std::unique_ptr<Chunk> c(createChunk(rc.x, rc.z, 0, EDITION_JAVA, rc.nbt));
            QVERIFY(c);
            QCOMPARE(int(c->format), int(JAVA_1451));
            QCOMPARE(c->version(), 2730);
        }
        const int sections = checkWithOracle(outFolder + QStringLiteral("/region/r.-1.-1.mca"), again, oracleStep(23));
        QVERIFY2(sections > 5, qPrintable(QString::number(sections)));
    }

    // Heightmaps as the game reads them: its own files store, for every
    // column, the height above the top block counted from the Overworld's
    // bottom (y -64). Converted chunks follow that rule, also those of an
    // older, lower world whose lowest section is at y 0.
    void realWorld2844Heightmaps_data()
    {
        QTest::addColumn<QString>("world");
        QTest::addColumn<int>("regionZ");
        QTest::addColumn<int>("lowestSection");
        QTest::newRow("1.20.5") << "JAVA_1_20_5.zip" << -1 << -4;
        QTest::newRow("1.12.2") << "JAVA_1_12_2.zip" << 0 << 0;
    }
    void realWorld2844Heightmaps()
    {
        QFETCH(QString, world);
        QFETCH(int, regionZ);
        QFETCH(int, lowestSection);
        VXL_REQUIRE_TESTDATA(data);
        const QString folder = vxltest::makeTempDir(QStringLiteral("heights2844"));
        QVERIFY(extractRegion(data + QStringLiteral("/worlds/") + world, folder,
                              QStringLiteral("region/r.-1.%1.mca").arg(regionZ)));
        const QVector<RegionChunk> chunks = regionChunks(folder, -1, regionZ);
        QVERIFY(chunks.size() > 10);
        ConversionTableSet* targets = fx->targets(EDITION_JAVA, EDITION_JAVA, 3700);
        std::unique_ptr<LuaScriptHost> host = fx->host(targets);

        // The top block's height + 1, counted from y -64; 0 for an empty
        // column.
        const auto expected = [](Chunk* chunk, int column) {
            for (int y = 319; y >= -64; --y) {
                std::unique_ptr<BlockState> b(chunk->blockAt(column / 16, column % 16, y));
                if (b && !b->isAir)
                    return y + 1 + 64;
            }
            return 0;
        };
        const auto stored = [](const TagLongArray* map, int column) {
            return ChunkJavaV1451::readPackedValue(map->data, 9, (column % 16) * 16 + column / 16, true);
        };
        int gameChunks = 0;
        int ours = 0;
        // About 40 chunks of the region.
        const int stride = qMax(1, chunks.size() / 40);
        int n = 0;
        for (const RegionChunk& rc : chunks) {
            if (n++ % stride != 0)
                continue;
            std::unique_ptr<Chunk> input(createChunk(rc.x, rc.z, 0, EDITION_JAVA, rc.nbt));
            QVERIFY(input);
            if (input->format == JAVA_2844) {
                // The game's own heightmaps, where it finished the chunk.
                auto* in = static_cast<ChunkJavaV2844*>(input.get());
                in->parse();
                if (!in->Status || in->Status->value != "minecraft:full" || !in->WORLD_SURFACE)
                    continue;
                for (int c = 0; c < 256; c += 5)
                    QCOMPARE(stored(in->WORLD_SURFACE, c), expected(input.get(), c));
                ++gameChunks;
            }

            // Straight to the 2844 layout, without the bridge version.
            ConversionOptions options = plainOptions();
            options.mixedComp = false;
            const Converted conv = convertChunk(input.get(), targets, options, host.get());
            QVERIFY(conv.output);
            std::unique_ptr<Chunk> back(createChunk(rc.x, rc.z, 0, EDITION_JAVA, conv.output->serialize()));
            QVERIFY(back);
            QCOMPARE(int(back->format), int(JAVA_2844));
            auto* out = static_cast<ChunkJavaV2844*>(back.get());
            out->parse();
            QVERIFY(out->WORLD_SURFACE);
            QCOMPARE(child<TagInt>(out->root, "yPos", Tag::INT)->value, lowestSection);
            for (int c = 0; c < 256; c += 5)
                QCOMPARE(stored(out->WORLD_SURFACE, c), expected(back.get(), c));
            ++ours;
        }
        QVERIFY2(ours >= 10, qPrintable(QString::number(ours)));
        QVERIFY(lowestSection == 0 || gameChunks >= 10);
    }

    // Every top-level key that the game writes in each chunk of its 1.20.5
    // world is in a chunk converted to that version from another edition,
    // and from a legacy Java world, with the lists and compounds it keeps
    // empty written empty.
    void outputHasTheGamesKeys_data()
    {
        QTest::addColumn<int>("inputEdition");
        QTest::newRow("from Bedrock") << int(EDITION_BEDROCK);
        QTest::newRow("from Java 1.12.2") << int(EDITION_JAVA);
    }
    void outputHasTheGamesKeys()
    {
        QFETCH(int, inputEdition);
        VXL_REQUIRE_TESTDATA(data);
        const QString folder = vxltest::makeTempDir(QStringLiteral("keys3837"));
        QVERIFY(extractRegion(data + QStringLiteral("/worlds/JAVA_1_20_5.zip"), folder,
                              QStringLiteral("region/r.-1.-1.mca")));
        QSet<QByteArray> always;
        int gameChunks = 0;
        for (const RegionChunk& rc : regionChunks(folder, -1, -1)) {
            std::unique_ptr<Chunk> c(createChunk(rc.x, rc.z, 0, EDITION_JAVA, rc.nbt));
            QVERIFY(c);
            if (c->version() != 3837)
                continue;
            QSet<QByteArray> keys;
            for (const auto& t : c->root->children)
                keys.insert(t->name);
            always = gameChunks++ == 0 ? keys : always.intersect(keys);
        }
        QVERIFY2(gameChunks > 10, qPrintable(QString::number(gameChunks)));
        QVERIFY(always.contains("block_entities"));

        std::unique_ptr<Chunk> input;
        if (inputEdition == EDITION_BEDROCK) {
            auto* bedrock = new ChunkBedrock(2, -3, 0);
            input.reset(bedrock);
            bedrock->store();
            for (int x = 0; x < 16; ++x)
                bedrock->setBlock(x, 5, 40, BlockState::fromNameStates("minecraft:stone", QByteArray()));
            input.reset(createChunk(2, -3, 0, EDITION_BEDROCK, bedrock->serialize()));
        } else {
            const QString legacy = vxltest::makeTempDir(QStringLiteral("keyslegacy"));
            QVERIFY(extractRegion(data + QStringLiteral("/worlds/JAVA_1_12_2.zip"), legacy,
                                  QStringLiteral("region/r.-1.0.mca")));
            const QVector<RegionChunk> chunks = regionChunks(legacy, -1, 0);
            QVERIFY(!chunks.isEmpty());
            input.reset(createChunk(chunks.at(0).x, chunks.at(0).z, 0, EDITION_JAVA, chunks.at(0).nbt));
        }
        QVERIFY(input);
        ConversionTableSet* targets = fx->targets(inputEdition, EDITION_JAVA, 3837);
        std::unique_ptr<LuaScriptHost> host = fx->host(targets);
        ConversionOptions options = plainOptions();
        options.mixedComp = false;
        const Converted conv = convertChunk(input.get(), targets, options, host.get());
        QVERIFY(conv.output);
        std::unique_ptr<Chunk> back(createChunk(input->x, input->z, 0, EDITION_JAVA, conv.output->serialize()));
        QVERIFY(back);
        QCOMPARE(int(back->format), int(JAVA_2844));
        QCOMPARE(back->version(), 3837);
        QSet<QByteArray> written;
        for (const auto& t : back->root->children)
            written.insert(t->name);
        for (const QByteArray& key : qAsConst(always))
            QVERIFY2(written.contains(key), key.constData());

        const auto* blockEntities = child<TagList>(back->root, "block_entities", Tag::LIST);
        QVERIFY(blockEntities);
        if (inputEdition == EDITION_BEDROCK)
            QCOMPARE(blockEntities->childCount, 0);
        const auto* structures = child<TagCompound>(back->root, "structures", Tag::COMPOUND);
        QVERIFY(structures);
        QVERIFY(child<TagCompound>(structures, "References", Tag::COMPOUND));
        QVERIFY(child<TagCompound>(structures, "starts", Tag::COMPOUND));
        const auto* postProcessing = child<TagList>(back->root, "PostProcessing", Tag::LIST);
        QVERIFY(postProcessing);
        QCOMPARE(postProcessing->childCount, 24);
        for (int i = 0; i < postProcessing->childCount; ++i) {
            QCOMPARE(int(postProcessing->child(i)->type), int(Tag::LIST));
            QCOMPARE(static_cast<const TagList*>(postProcessing->child(i))->childCount, 0);
        }
    }

    // Every chunk of a region of a legacy world to a 2844 target: with
    // mixedComp the bridge descriptor (Java 1.17.1, the 1451 class) and its
    // tables, without it 2844 chunks through the first target's tables.
    void realWorldLegacy_data()
    {
        QTest::addColumn<bool>("mixed");
        QTest::newRow("mixedComp") << true;
        QTest::newRow("without mixedComp") << false;
    }
    void realWorldLegacy()
    {
        QFETCH(bool, mixed);
        VXL_REQUIRE_TESTDATA(data);
        const QString folder = vxltest::makeTempDir(QStringLiteral("worldlegacy"));
        QVERIFY(extractRegion(data + QStringLiteral("/worlds/JAVA_1_12_2.zip"), folder,
                              QStringLiteral("region/r.-1.0.mca")));
        const QVector<RegionChunk> chunks = regionChunks(folder, -1, 0);
        QVERIFY(chunks.size() > 10);

        ConversionTableSet* targets = fx->targets(EDITION_JAVA, EDITION_JAVA, 3700);
        const int tableIndex = mixed ? 1 : 0;
        const ConversionTableInterface* table = targets->tables.at(tableIndex).value(QStringLiteral("blocks"));
        QVERIFY(table);
        std::unique_ptr<LuaScriptHost> host = fx->host(targets);
        ConversionOptions options = plainOptions();
        options.mixedComp = mixed;
        Comparison cmp;
        int tileEntitiesIn = 0;
        int tileEntitiesOut = 0;
        int written = 0;
        const QString outFolder = vxltest::makeTempDir(QStringLiteral("outlegacy"));
        {
            JavaWorld outWorld(outFolder, true);
            vxltest::RealWorldSample sample(kFirstChunks, kPerKind);
            for (const RegionChunk& rc : chunks) {
                if (!sample.take(realworlds::javaChunkKinds(rc.nbt)))
                    continue;
                ++written;
                std::unique_ptr<Chunk> input(createChunk(rc.x, rc.z, 0, EDITION_JAVA, rc.nbt));
                QVERIFY(input);
                QCOMPARE(int(input->format), int(JAVA_LEGACY));
                if (auto* te = child<TagList>(child<TagCompound>(input->root, "Level", Tag::COMPOUND),
                                              "TileEntities", Tag::LIST))
                    tileEntitiesIn += te->childCount;
                const Converted conv = convertChunk(input.get(), targets, options, host.get());
                const std::unique_ptr<Chunk>& output = conv.output;
                QVERIFY(output);
                QCOMPARE(conv.tableIndex, tableIndex);
                QCOMPARE(int(output->format), int(mixed ? JAVA_1451 : JAVA_2844));
                QCOMPARE(output->versionInfo.version, mixed ? 2730 : 3700);

                const QByteArray bytes = output->serialize();
                std::unique_ptr<Chunk> back(createChunk(rc.x, rc.z, 0, EDITION_JAVA, bytes));
                QVERIFY(back);
                QCOMPARE(int(back->format), int(output->format));
                compareBlocks(input.get(), back.get(), table, BlockState::NAME_STATES, 0, 255, 0, &cmp);
                QVERIFY2(cmp.firstMismatch.isEmpty(), qPrintable(cmp.firstMismatch));

                // The script hands the tile entities back; queued ones at the
                // place of an existing one are not added again.
                const TagCompound* holder = mixed ? child<TagCompound>(back->root, "Level", Tag::COMPOUND) : back->root;
                if (auto* te = child<TagList>(holder, mixed ? "TileEntities" : "block_entities", Tag::LIST)) {
                    tileEntitiesOut += te->childCount;
                    QSet<QString> positions;
                    for (int i = 0; i < te->childCount; ++i) {
                        const auto* c = static_cast<const TagCompound*>(te->child(i));
                        const QString p = QStringLiteral("%1,%2,%3")
                                              .arg(Chunk::intValue(c, "x", 0))
                                              .arg(Chunk::intValue(c, "y", 0))
                                              .arg(Chunk::intValue(c, "z", 0));
                        QVERIFY2(!positions.contains(p), qPrintable(p));
                        positions.insert(p);
                    }
                }
                QVERIFY(outWorld.writeFile(QStringLiteral("region/r.-1.0.mca/:CHUNK/%1,%2").arg(rc.x & 31).arg(rc.z & 31),
                                           recordOf(bytes), true));
            }
        }
        QVERIFY2(cmp.nonAir > 1000, qPrintable(QStringLiteral("%1 of %2").arg(cmp.nonAir).arg(cmp.compared)));
        QVERIFY(tileEntitiesOut >= tileEntitiesIn);
        const QVector<RegionChunk> again = regionChunks(outFolder, -1, 0);
        QCOMPARE(again.size(), written);
        const int sections = checkWithOracle(outFolder + QStringLiteral("/region/r.-1.0.mca"), again, oracleStep(5));
        QVERIFY(sections > 10);
    }
};

} // namespace tst_javahandlers_endtoend

VXL_TEST_MAIN(tst_javahandlers_endtoend::TestJavaHandlersEndToEnd)
#include "tst_javahandlers_endtoend.moc"

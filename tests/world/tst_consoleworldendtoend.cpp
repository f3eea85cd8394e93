#include "world/consoleworld.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "world/ps3savedata.h"
#include "world/virtualworldpath.h"
#include "world/xmemcodecloader.h"
#include "lzxtestdata.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <memory>

// A whole save of each edition, built here from chunk NBT, opened as a world,
// changed in one chunk, saved, and opened again.

namespace {

struct Chunk
{
    QString path;
    QByteArray nbt; // the chunk's uncompressed bytes
};

// A chunk compound in the old console layout: coordinates, block and data
// arrays with some structure, and a list of entities.
QByteArray chunkNbt(int x, int z, quint32 seed, int extraBytes = 0)
{
    TagCompound root;
    auto* level = new TagCompound("Level");
    level->addChild(new TagInt("xPos", x));
    level->addChild(new TagInt("zPos", z));
    level->addChild(new TagLong("LastUpdate", 1000 + seed));
    auto* blocks = new TagByteArray("Blocks");
    blocks->data = lzxtest::repetitiveBytes(32768, seed);
    level->addChild(blocks);
    auto* data = new TagByteArray("Data");
    data->data = QByteArray(16384, char(0xFF)); // long runs of the escape byte
    level->addChild(data);
    if (extraBytes > 0) {
        auto* extra = new TagByteArray("Extra");
        extra->data = lzxtest::randomBytes(extraBytes, seed);
        level->addChild(extra);
    }
    auto* entities = new TagList("Entities");
    level->addChild(entities);
    level->addChild(new TagString("Biome", QByteArray("plains ").repeated(int(seed % 7) + 1)));
    root.addChild(level);
    return NBTParser(false).serialize(&root);
}

// A region file laid out by hand: the chunks' sectors one after the other
// in index order, each entry = first sector * 256 + sector count.
QByteArray regionFile(const QMap<int, QByteArray>& payloads)
{
    QByteArray file(8192, '\0');
    for (auto it = payloads.cbegin(); it != payloads.cend(); ++it) {
        QByteArray sectors = it.value();
        sectors.append(QByteArray((4096 - sectors.size() % 4096) % 4096, '\0'));
        const quint32 entry = quint32(file.size() / 4096) << 8 | quint32(sectors.size() / 4096);
        qToBigEndian<quint32>(entry, file.data() + 4 * it.key());
        qToBigEndian<quint32>(0x5F000000u + quint32(it.key()), file.data() + 4096 + 4 * it.key());
        file.append(sectors);
    }
    return file;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TestConsoleWorldEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initConsoleRle();
        QCOMPARE(XMemCodecLoader::load(QStringLiteral("/nonexistent/XnaNative.dll")), 0);
    }
    void cleanupTestCase() { XMemCodecLoader::unload(); }

    void saveRoundTrip_data()
    {
        QTest::addColumn<int>("platform");
        QTest::newRow("Xbox 360") << int(WorldAccess::X360);
        QTest::newRow("PlayStation 3") << int(WorldAccess::PS3);
        QTest::newRow("Wii U") << int(WorldAccess::WIIU);
    }
    void saveRoundTrip()
    {
        QFETCH(int, platform);
        const ConsoleCodecs codecs = consoleCodecs(platform);
        QVERIFY(codecs.isValid());

        // Chunks in two dimensions and two regions, every other one with the
        // run-length step.
        QList<Chunk> chunks;
        QMap<QString, QMap<int, QByteArray>> regions;
        const QList<QPair<int, QPoint>> places = {
            {0, {0, 0}}, {0, {1, 0}}, {0, {31, 31}}, {0, {-1, 5}}, {0, {-32, -1}}, {1, {3, 4}}, {1, {4, 3}},
            {2, {0, 0}}};
        for (int i = 0; i < places.size(); ++i) {
            const int dim = places[i].first;
            const QPoint c = places[i].second;
            const QByteArray nbt = chunkNbt(c.x(), c.y(), quint32(i * 31 + 7));
            const QByteArray payload = codecs.chunkCompressor(nbt, i % 2 == 0, i % 3 == 0);
            QVERIFY(!payload.isEmpty());
            const QString region = VirtualWorldPath::consoleRegionFile(dim, VirtualWorldPath::regionCoord(c.x()),
                                                                       VirtualWorldPath::regionCoord(c.y()));
            regions[region][VirtualWorldPath::localCoord(c.x()) + 32 * VirtualWorldPath::localCoord(c.y())] = payload;
            chunks.append({VirtualWorldPath::consoleChunk(dim, c.x(), c.y()), nbt});
        }
        ConsoleSaveArchive built;
        built.version = QByteArray::fromHex("000a000b");
        built.files.append({QStringLiteral("level.dat"), chunkNbt(0, 0, 999)});
        for (auto it = regions.cbegin(); it != regions.cend(); ++it)
            built.files.append({it.key(), regionFile(it.value())});
        built.files.append({QStringLiteral("players/ab12.dat"), QByteArray("player")});
        const QByteArray container = built.serialize();
        QVERIFY(!container.isEmpty());

        const QString dir = vxltest::makeTempDir();
        QString saveFile;
        switch (platform) {
        case WorldAccess::X360: saveFile = dir + QStringLiteral("/world.dat"); break;
        case WorldAccess::PS3:
            saveFile = dir + QStringLiteral("/GAMEDATA");
            QVERIFY(PS3SaveData(QDir(dir)).writeParamSfo(QByteArray(16, 'a'), QByteArray(16, 'p'), 3, "Round Trip",
                                                         QStringLiteral("SAVE-01")));
            break;
        default: saveFile = dir + QStringLiteral("/world.wii"); break;
        }
        QVERIFY(vxltest::writeFile(saveFile, codecs.saveCompressor(container)));

        // Open and read every chunk.
        const QString changedPath = chunks[1].path;
        const QByteArray changedNbt = chunkNbt(1, 0, 4242, 30000); // several sectors more than before
        {
            ConsoleWorld world(dir, platform, false);
            QVERIFY(!world.isDamaged());
            QCOMPARE(world.saveFile(), saveFile);
            QCOMPARE(world.listFiles()->size(), built.files.size());
            for (const Chunk& chunk : qAsConst(chunks)) {
                const QByteArray sectors = world.readFile(chunk.path);
                QVERIFY2(!sectors.isEmpty() && sectors.size() % 4096 == 0, qPrintable(chunk.path));
                QCOMPARE(world.chunkDecompressor(sectors), chunk.nbt);
                const std::unique_ptr<TagCompound> root(NBTParser(false).parse(chunk.nbt));
                QVERIFY(root && root->contains("Level", Tag::COMPOUND));
            }
            const QByteArray payload = world.chunkCompressor(changedNbt, true, false);
            QVERIFY(world.writeFile(changedPath, payload, false));
            QVERIFY(world.writeSave(saveFile));
        }

        ConsoleWorld reopened(dir, platform, false);
        QVERIFY(!reopened.isDamaged());
        QCOMPARE(reopened.archive().version.toHex(), QByteArray("000a000b"));
        QStringList names;
        for (const ConsoleSaveFile& f : qAsConst(built.files))
            names << f.name;
        QCOMPARE(*reopened.listFiles(), names);
        QCOMPARE(reopened.readFile(QStringLiteral("level.dat")), built.files[0].data);
        QCOMPARE(reopened.readFile(QStringLiteral("players/ab12.dat")), QByteArray("player"));
        for (const Chunk& chunk : qAsConst(chunks)) {
            const QByteArray nbt = reopened.chunkDecompressor(reopened.readFile(chunk.path));
            QCOMPARE(nbt, chunk.path == changedPath ? changedNbt : chunk.nbt);
        }
        // The chunks behind the grown one moved; their second-table words stayed.
        const ConsoleSaveArchive after = reopened.archive();
        const QByteArray region = after.files[after.indexOf(QStringLiteral("r.0.0.mcr"))].data;
        const QByteArray before = built.files[built.indexOf(QStringLiteral("r.0.0.mcr"))].data;
        const int last = 4 * (31 + 32 * 31);
        QVERIFY(qFromBigEndian<quint32>(region.constData() + last) >> 8
                > qFromBigEndian<quint32>(before.constData() + last) >> 8);
        QCOMPARE(qFromBigEndian<quint32>(region.constData() + 4096 + last), 0x5F000000u + 31 + 32 * 31);
        if (platform == WorldAccess::PS3)
            QCOMPARE(reopened.summary.name, QStringLiteral("Round Trip"));
        QVERIFY(fileBytes(saveFile) == reopened.saveData());
    }
};

VXL_TEST_MAIN(TestConsoleWorldEndToEnd)
#include "tst_consoleworldendtoend.moc"

/*
 * Exercises the block database singleton end to end: each test installs an NBT database file into
 * its own temporary working directory, loads it, and checks the lookup tables per edition family,
 * the render-only conversion sets, the icon list and conversion sets built afterwards by
 * ConversionTableSet. Fake icon and top renderers, installed through setRendererFactories, count
 * their calls in file-level globals so a test can prove each icon or map colour is drawn once and
 * then cached. init points the working directory at a fresh folder before every test, and cleanup
 * removes the renderer factories so only the test that installs them sees rendering.
 * loadGeneration counts every load, failed ones included, and several tests check it.
 */
#include "chunk/blockstate.h"
#include "chunk/blocktags.h"
#include "conversion/biomeconversiontable.h"
#include "conversion/blockconversiontable.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockrenderers.h"
#include "conversion/conversiontableset.h"
#include "dbfixture.h"
#include "services/appsettings.h"
#include "testsupport.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_blockdatabase {

using namespace nbtbuild;
using dbfixture::E;

namespace {

// Builds the output version that addVersion builds tables toward: edition 0 with name-and-states
// blocks at the given version.
VersionInfo javaOutput(int version)
{
    VersionInfo v;
    v.edition = 0;
    v.version = version;
    v.blockFormat = BlockState::NAME_STATES;
    return v;
}

// Render call counters; globals because the database makes its own renderer instances from the
// factories, so the test never holds them.
int iconRenders = 0;
int topRenders = 0;

// Draws a 16 x 16 red icon only for the stone block and a null pixmap for anything else; a null
// result leaves the entry on icon 0, the shared empty icon.
class FakeIcons : public BlockIconRenderer
{
public:
    QPixmap renderIcon(int, const QString& category, const QString& id, const QString&, quint8) override
    {
        ++iconRenders;
        if (category != QLatin1String("blocks") || id != QLatin1String("stone"))
            return QPixmap();
        QPixmap p(16, 16);
        p.fill(Qt::red);
        return p;
    }
};

// Records the tints it was given and returns a null pixmap for water, so water gets map colour 0,
// and a solid blue image for any other state.
class FakeTops : public BlockTopRenderer
{
public:
    QPixmap renderTop(const BlockState& state, quint32 grass, quint32 foliage, quint32 water) override
    {
        ++topRenders;
        lastTints = {grass, foliage, water};
        if (state.name == "water")
            return QPixmap();
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(QColor(0, 0, 200));
        return QPixmap::fromImage(image);
    }
    // Grass, foliage and water tints of the latest renderTop call, compared after the stone render
    // in iconsAndMapColoursAreRenderedOnce.
    static QVector<quint32> lastTints;
};
QVector<quint32> FakeTops::lastTints;

} // namespace

// QtTest runs each private slot in order, with init before and cleanup after every one.
class TestBlockDatabase : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void missingFileLeavesEmptyDatabase();
    void lookupTablesPerFamily();
    void lookupRules();
    void conversionTablesFromFile();
    void renderOnlySets();
    void tablesOutliveAReload();
    void iconsAndMapColoursAreRenderedOnce();
    void badInput_data();
    void badInput();

private:
    void installAndLoad(const Node& root);
    void installBytesAndLoad(const QByteArray& bytes);
    // Temporary working directory of the current test; databasePath is expected to resolve inside
    // it.
    QString m_dir;
};

// A fresh directory per test keeps a file removed or rewritten by one test from reaching the next.
void TestBlockDatabase::init()
{
    m_dir = vxltest::makeTempDir(QStringLiteral("workdir"));
    AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), m_dir);
}

// Clearing the factories leaves later tests without renderers, where icons stay at -1 and map
// colours are not computed.
void TestBlockDatabase::cleanup()
{
    BlockDatabase::setRendererFactories({}, {});
}

// A failing QVERIFY or QCOMPARE here records the failure and returns from this helper only, so the
// caller continues.
void TestBlockDatabase::installBytesAndLoad(const QByteArray& bytes)
{
    QVERIFY(dbfixture::install(m_dir, bytes));
    QCOMPARE(BlockDatabase::databasePath(), m_dir + QStringLiteral("/APP/database/database.nbt"));
    BlockDatabase::instance()->load();
}

void TestBlockDatabase::installAndLoad(const Node& root)
{
    // The node tree is encoded to NBT bytes first, then installed as the database file.
    installBytesAndLoad(encode(root));
}

void TestBlockDatabase::missingFileLeavesEmptyDatabase()
{
    // A loaded database first, so that the reload must drop everything.
    installAndLoad(dbfixture::database());
    BlockDatabase* db = BlockDatabase::instance();
    QVERIFY(db->iconIndex(0, "blocks", "stone", "", -1, 255));
    // Deleting the file makes the next load fail after a successful one.
    QVERIFY(QFile::remove(BlockDatabase::databasePath()));

    // Every load counts, a failed one too: the old tree is gone either way,
    // and with it what tables built before pointed into.
    const quint64 generation = db->loadGeneration();
    db->load();
    QCOMPARE(db->loadGeneration(), generation + 1);
    QVERIFY(!db->root);
    // The empty icon at index 0 survives the reload, so the count is 1 and not 0.
    QCOMPARE(db->iconCount(), 1);
    QVERIFY(db->icon(0).isNull());
    QCOMPARE(db->icon(0).color, QColor(Qt::transparent));
    // Families 0 to 2 each still get a lookup map and a render set; both are empty but never null.
    for (int e = 0; e < 3; ++e) {
        QVERIFY(db->lookupTables(e)->isEmpty());
        QVERIFY(db->renderTables(e));
        QCOMPARE(db->renderTables(e)->tables.size(), 1);
        QVERIFY(db->renderTables(e)->tables.at(0).isEmpty());
    }
    QVERIFY(!db->iconIndex(0, "blocks", "stone", "", -1, 255));
    QVERIFY(!db->iconIndex(1, "items", "diamond", "", -1, 255));
    // A conversion set built after the failed load still gets its table map, with no tables in it.
    ConversionTableSet set;
    set.addVersion(0, javaOutput(2000));
    QVERIFY(set.tables.at(0).isEmpty());
}

void TestBlockDatabase::lookupTablesPerFamily()
{
    installAndLoad(dbfixture::database());
    BlockDatabase* db = BlockDatabase::instance();
    QVERIFY(db->root);
    // All three families expose the same three categories of the fixture file.
    for (int e = 0; e < 3; ++e)
        QCOMPARE(db->lookupTables(e)->keys(), (QStringList{"biomes", "blocks", "items"}));

    // The first "items" of "data" is built, the later one of the same name not.
    QVERIFY(db->iconIndex(0, "items", "diamond", "", -1, 255));
    QVERIFY(!db->iconIndex(0, "items", "emerald", "", -1, 255));

    // Each family reads its own edition compound.
    QVERIFY(db->iconIndex(0, "blocks", "grass_block", "snowy=false", -1, 255));
    QVERIFY(!db->iconIndex(0, "blocks", "grass", "", -1, 255));
    QVERIFY(db->iconIndex(1, "blocks", "grass", "", -1, 255));
    QVERIFY(!db->iconIndex(0, "blocks", "bedrock_only", "", -1, 255));
    QVERIFY(db->iconIndex(1, "blocks", "bedrock_only", "", -1, 255));

    // Edition arguments 2, 3 and 4 all resolve to this same entry object, while 5 and -1 are
    // outside the families and give null.
    LookupTable::Entry* console = db->iconIndex(2, "blocks", "1", "0", -1, 255).get();
    QVERIFY(console);
    QCOMPARE(console->name, QStringLiteral("stone"));
    QCOMPARE(db->iconIndex(3, "blocks", "1", "0", -1, 255).get(), console);
    QCOMPARE(db->iconIndex(4, "blocks", "1", "0", -1, 255).get(), console);
    QVERIFY(!db->iconIndex(5, "blocks", "1", "0", -1, 255));
    QVERIFY(!db->iconIndex(-1, "blocks", "stone", "", -1, 255));
    QVERIFY(!db->iconIndex(0, "nothing", "stone", "", -1, 255));

    // Without a renderer nothing is drawn or cached.
    QCOMPARE(console->icon, -1);
    QCOMPARE(db->iconCount(), 1);
}

void TestBlockDatabase::lookupRules()
{
    installAndLoad(dbfixture::database());
    BlockDatabase* db = BlockDatabase::instance();
    LookupTable* blocks = db->lookupTables(0)->value("blocks");
    QVERIFY(blocks);

    const QVector<LookupTable::VersionEntries> stone = blocks->entries.value("stone");
    // Stone has three version records, sorted ascending as 100, 1343 and 2566.
    QCOMPARE(stone.size(), 3);
    QCOMPARE(stone.at(0).version, 100);
    QCOMPARE(stone.at(1).version, 1343);
    QCOMPARE(stone.at(2).version, 2566);
    // A lookup takes the highest record not above the requested version: 2000 gives 1343, 1342
    // falls back to 100, 99 is below every record and gives null, and -1 means the highest, 2566.
    QCOMPARE(blocks->find("stone", "", 2000, 255), stone.at(1).list.at(0));
    QCOMPARE(blocks->find("stone", "", 1342, 255), stone.at(0).list.at(0));
    QCOMPARE(blocks->find("stone", "", -1, 255), stone.at(2).list.at(0));
    // A "minecraft:" prefix on the requested id is stripped before matching.
    QCOMPARE(blocks->find("minecraft:stone", "", 2000, 255), stone.at(1).list.at(0));
    QVERIFY(!blocks->find("stone", "", 99, 255));
    QVERIFY(!blocks->find("stone", "", 2000, 1));
    QCOMPARE(stone.at(1).list.at(0)->id, QByteArray("stone")); // "minecraft:" removed in the file too
    QCOMPARE(stone.at(1).list.at(0)->tags, QStringList{"solid"});

    // Meta texts lose their blanks; a grouping node adds nothing to the key.
    LookupTable::Entry* stairs = blocks->find("oak_stairs", "half=top,facing=north,waterlogged=false", -1, 255);
    QVERIFY(stairs);
    // The entry matches because its two pairs are both in the query; the extra waterlogged pair is
    // ignored, while a query holding only facing=north lacks half=top and fails.
    QCOMPARE(stairs->meta, QByteArray("facing=north,half=top"));
    QCOMPARE(stairs->name, QStringLiteral("oak_stairs"));
    QVERIFY(!blocks->find("oak_stairs", "facing=north", -1, 255));

    // Face variants give one entry each and none for the plain meta.
    const QVector<LookupTable::VersionEntries> furnace = blocks->entries.value("furnace");
    // Furnace has a single version record holding two face entries, north then south.
    QCOMPARE(furnace.size(), 1);
    QCOMPARE(furnace.at(0).list.size(), 2);
    QCOMPARE(furnace.at(0).list.at(0)->meta, QByteArray("facing=north"));
    QCOMPARE(furnace.at(0).list.at(1)->meta, QByteArray("facing=south"));

    // Names beginning with "_" at the top of a category are no entries.
    QVERIFY(!blocks->entries.contains("hidden"));
    QVERIFY(!blocks->entries.contains("stairs_shape"));

    // Tint kinds come straight from the file: 6 for water, 3 for grass_block, 2 for oak_leaves.
    QCOMPARE(blocks->find("water", "level=0", -1, 255)->tint, quint8(6));
    QCOMPARE(blocks->find("grass_block", "snowy=false", -1, 255)->tint, quint8(3));
    QCOMPARE(blocks->find("oak_leaves", "distance=7,persistent=false", -1, 255)->tint, quint8(2));
    QCOMPARE(stairs->icon, -1);
    QCOMPARE(stairs->mapColor, -1);

    // Other categories: an empty entry meta matches any; icons by category.
    LookupTable* items = db->lookupTables(0)->value("items");
    // The diamond entry has an empty meta, so even an arbitrary meta text matches it; items carry
    // no block state.
    LookupTable::Entry* diamond = items->find("diamond", "whatever", -1, 255);
    QVERIFY(diamond);
    QCOMPARE(diamond->icon, -1);
    QVERIFY(!diamond->state);
    LookupTable::Entry* plains = db->lookupTables(0)->value("biomes")->find("plains", "", -1, 255);
    QVERIFY(plains);
    // Biomes get icon 0 at once without any renderer, since only blocks and items render.
    QCOMPARE(plains->icon, 0);
}

void TestBlockDatabase::conversionTablesFromFile()
{
    installAndLoad(dbfixture::database());
    ConversionTableSet set;
    set.addVersion(0, javaOutput(1500));
    set.addVersion(1, javaOutput(1500));
    // Each addVersion call appends one version and one category map, indexed in the order of the
    // calls.
    QCOMPARE(set.versions.size(), 2);
    QCOMPARE(set.tables.size(), 2);
    QCOMPARE(set.tables.at(0).keys(), (QStringList{"biomes", "blocks", "items"}));

    auto* blocks = dynamic_cast<BlockConversionTable*>(set.tables.at(0).value("blocks"));
    QVERIFY(blocks);
    QVERIFY(!blocks->renders);
    QVERIFY(dynamic_cast<BiomeConversionTable*>(set.tables.at(0).value("biomes")));
    QCOMPARE(set.tagCodes.value("stairs_shape"), quint8(128));
    QCOMPARE(set.tagCodes.value("stairs"), quint8(1));
    QCOMPARE(set.tagCodes.size(), 2); // the second table reused the codes

    // One conversion case: the input state with the expected output name, data, light byte, flags
    // and tint kind.
    struct Expect
    {
        BlockState in;
        QByteArray name;
        QByteArray data;
        int light;
        int flags;
        int tint;
    };
    // Worked cases: leaves input "persistent=false,distance=7" comes out sorted, kelp loses age=3
    // entirely, and oak_stairs gains shape=straight.
    const QVector<Expect> cases{
        {BlockState::fromNameStates("stone", ""), "stone", "", 63, 1, 0},
        {BlockState::fromNameStates("minecraft:water", "level=0"), "water", "level=0", 66, 2, 6},
        {BlockState::fromNameStates("grass_block", "snowy=false"), "grass_block", "snowy=false", 63, 1, 3},
        {BlockState::fromNameStates("oak_leaves", "persistent=false,distance=7"), "oak_leaves",
         "distance=7,persistent=false", 0, 8, 2},
        {BlockState::fromNameStates("kelp", "age=3"), "kelp", "", 0, 16, 0},
        {BlockState::fromNameStates("oak_stairs", "facing=north,half=top"), "oak_stairs",
         "facing=north,half=top,shape=straight", 0, 0, 0},
        {BlockState::fromNameStates("air", ""), "air", "", 0, 0, 0},
    };
    for (const Expect& c : cases) {
        const BlockState* out = blocks->convert(c.in, 255);
        QVERIFY2(out, c.name.constData());
        QCOMPARE(out->name, c.name);
        QCOMPARE(out->data, c.data);
        QCOMPARE(int(BlockTags::lightByte(out->tags)), c.light);
        QCOMPARE(int(BlockTags::flags(out->tags)), c.flags);
        QCOMPARE(int(out->tintKind), c.tint);
        QCOMPARE(out->blockFormat, qint32(BlockState::NAME_STATES));
        // No renderer is installed, so converted states keep map colour -1.
        QCOMPARE(out->mapColor, -1);
    }
    const BlockState* stairs = blocks->convert(BlockState::fromNameStates("oak_stairs", "facing=north,half=top"), 255);
    // The stairs tags hold code 1 in byte 0 and code 128 in byte 1, the codes of stairs and
    // stairs_shape recorded in tagCodes.
    QCOMPARE(int(BlockTags::byteAt(stairs->tags, 0)), 1);
    QCOMPARE(int(BlockTags::byteAt(stairs->tags, 1)), 128);
    QCOMPARE(blocks->convert(BlockState::fromNameStates("furnace", "facing=south"), 255)->tileEntity,
             QByteArray("furnace"));
    // Only the north and south furnace variants exist, so west converts to null.
    QVERIFY(!blocks->convert(BlockState::fromNameStates("furnace", "facing=west"), 255));
    // The eight tags of "tagged" have no codes in this file.
    QCOMPARE(blocks->convert(BlockState::fromNameStates("tagged", ""), 255)->tags, quint64(0));

    // Bedrock input to Java output.
    auto* fromBedrock = static_cast<BlockConversionTable*>(set.tables.at(1).value("blocks"));
    // The second table map came from addVersion(1, ...), so it converts edition-1 names such as
    // grass and leaves.
    const BlockState* grass = fromBedrock->convert(BlockState::fromName("grass", 255), 255);
    QVERIFY(grass);
    QCOMPARE(grass->name, QByteArray("grass_block"));
    const BlockState* leaves = fromBedrock->convert(BlockState::fromName("leaves", 0), 255);
    QVERIFY(leaves);
    QCOMPARE(leaves->name, QByteArray("oak_leaves"));

    auto* biomes = static_cast<BiomeConversionTable*>(set.tables.at(0).value("biomes"));
    // At version 2000 the lookup picks the second plains record, the same pointer read directly
    // from entries.
    auto* plains = static_cast<BiomeConversionTable::BiomeConversionEntry*>(biomes->findById("minecraft:plains", "", 2000, 255));
    QVERIFY(plains);
    QCOMPARE(plains, biomes->entries.value("plains").at(1).list.at(0));
    QCOMPARE(plains->grassTint, 0xFF91BD59u);
    auto* badlands = static_cast<BiomeConversionTable::BiomeConversionEntry*>(biomes->findById("badlands", "", -1, 255));
    QVERIFY(badlands);
    QCOMPARE(badlands->grassTint, 0xFFFF0000u);
    QCOMPARE(badlands->foliageTint, 0xFF77AB2Fu);
    QCOMPARE(badlands->waterTint, 0xFF3F76E4u);
    // The edition-1 biome table maps the id "1" to the namespaced plains id.
    QCOMPARE(static_cast<ConversionTable*>(set.tables.at(1).value("biomes"))->findById("1", "", -1, 255)->outId,
             QByteArray("minecraft:plains"));
}

// What a thread holds of the database (render tables, lookup tables, an
// entry) stays alive and answers as before while other loads replace the
// database: a pool thread converts through a held render set the whole time.
void TestBlockDatabase::tablesOutliveAReload()
{
    installAndLoad(dbfixture::database());
    BlockDatabase* db = BlockDatabase::instance();
    // These shared pointers keep the old render set, lookup map and entry alive across the reloads
    // below.
    const std::shared_ptr<ConversionTableSet> set = db->renderTables(0);
    const std::shared_ptr<const BlockDatabase::LookupTables> lookup = db->lookupTables(0);
    const std::shared_ptr<LookupTable::Entry> entry = db->iconIndex(0, "blocks", "stone", "", -1, 255);
    QVERIFY(set && entry);
    QCOMPARE(entry->id, QByteArray("stone"));
    // A raw pointer into the held set, valid only while set stays in scope.
    auto* blocks = static_cast<BlockConversionTable*>(set->tables.at(0).value("blocks"));
    QVERIFY(blocks);

    std::atomic<bool> stop {false};
    std::atomic<int> wrong {0};
    std::atomic<int> lookups {0};
    std::thread converting([&] {
        const BlockState stone = BlockState::fromNameStates("stone", "");
        // The loop keeps going until stop is set and at least one lookup has run, so a zero wrong
        // count always covers real lookups.
        while (!stop.load() || lookups.load() == 0) {
            const ConversionTable::ConversionEntry* found = blocks->find(stone, 255);
            // 2566 is the highest stone record, which render tables use.
            if (!found || found->outVersion != 2566)
                ++wrong;
            ++lookups;
        }
    });
    const quint64 generation = db->loadGeneration();
    // Each reload must build new render tables; comparing pointers proves the held set is no
    // longer the current one.
    for (int i = 0; i < 4; ++i) {
        installAndLoad(dbfixture::database());
        QVERIFY(db->renderTables(0).get() != set.get());
    }
    stop = true;
    converting.join();
    QCOMPARE(wrong.load(), 0);
    // Four reloads add exactly four to the generation count.
    QCOMPARE(db->loadGeneration(), generation + 4);
    QCOMPARE(lookup->keys(), (QStringList {"biomes", "blocks", "items"}));
    QCOMPARE(lookup->value("blocks")->find("stone", "", -1, 255), entry.get());
    QCOMPARE(entry->id, QByteArray("stone"));
}

void TestBlockDatabase::renderOnlySets()
{
    installAndLoad(dbfixture::database());
    BlockDatabase* db = BlockDatabase::instance();
    for (int e = 0; e < 3; ++e) {
        QVERIFY(db->renderTables(e));
        QCOMPARE(db->renderTables(e)->versions.size(), 1);
        // Render-only sets carry a single version with edition -1 and format id 8, built with
        // renders switched on.
        QCOMPARE(db->renderTables(e)->versions.at(0).edition, -1);
        QCOMPARE(int(db->renderTables(e)->versions.at(0).formatId), 8);
        auto* blocks = dynamic_cast<BlockConversionTable*>(db->renderTables(e)->tables.at(0).value("blocks"));
        QVERIFY(blocks);
        QVERIFY(blocks->renders);
    }
    auto* java = static_cast<BlockConversionTable*>(db->renderTables(0)->tables.at(0).value("blocks"));
    ConversionTable::ConversionEntry* stone = java->find(BlockState::fromNameStates("stone", ""), 255);
    QVERIFY(stone);
    QCOMPARE(stone->outVersion, 2566); // the highest record, whatever its number
    auto* console = static_cast<BlockConversionTable*>(db->renderTables(2)->tables.at(0).value("blocks"));
    // A numeric state converted through the family-2 render table comes out as a named state with
    // its data text.
    const BlockState* water = console->convert(BlockState(quint16(9), quint8(0)), 255);
    QVERIFY(water);
    QCOMPARE(water->fullName(), QByteArray("minecraft:water"));
    QCOMPARE(water->data, QByteArray("level=0"));
    QCOMPARE(water->mapColor, -1); // no renderer: not computed
}

void TestBlockDatabase::iconsAndMapColoursAreRenderedOnce()
{
    // The factories are installed before the load, so the loaded database has renderers to draw
    // with.
    BlockDatabase::setRendererFactories([] { return new FakeIcons; }, [] { return new FakeTops; });
    installAndLoad(dbfixture::database());
    BlockDatabase* db = BlockDatabase::instance();
    // The counters are zeroed after loading, so only the lookups below count.
    iconRenders = topRenders = 0;

    LookupTable::Entry* stone = db->iconIndex(0, "blocks", "stone", "", -1, 255).get();
    QVERIFY(stone);
    // Icon 0 is the empty icon, so the first rendered icon is appended as index 1; the second
    // lookup reads the cached index and the render count stays 1.
    QCOMPARE(stone->icon, 1);
    QCOMPARE(db->iconIndex(0, "blocks", "stone", "", -1, 255)->icon, 1);
    QCOMPARE(iconRenders, 1);
    const MetaPixmap icon = db->icon(1);
    QCOMPARE(icon.size(), QSize(16, 16));
    QCOMPARE(icon.toImage().pixelColor(3, 3), QColor(Qt::red));
    // Icons get no colour; only top renders set one.
    QVERIFY(!icon.color.isValid());

    LookupTable::Entry* water = db->iconIndex(0, "blocks", "water", "level=0", -1, 255).get();
    // The null icon render leaves water on icon 0, and that result is cached too, so two lookups
    // make one render.
    QCOMPARE(water->icon, 0);
    QCOMPARE(db->iconIndex(0, "blocks", "water", "level=0", -1, 255)->icon, 0);
    QCOMPARE(iconRenders, 2);
    // Only stone added an icon, so the list holds the empty icon plus one.
    QCOMPARE(db->iconCount(), 2);
    // Categories other than blocks and items never render.
    QCOMPARE(db->iconIndex(0, "biomes", "plains", "", -1, 255)->icon, 0);
    QCOMPARE(iconRenders, 2);

    auto* render = static_cast<BlockConversionTable*>(db->renderTables(0)->tables.at(0).value("blocks"));
    const BlockState* top = render->convert(BlockState::fromNameStates("stone", ""), 255);
    QVERIFY(top);
    // The stone top render is appended after the stone icon as index 2; its colour, read back
    // below, is the blue fill.
    QCOMPARE(top->mapColor, 2);
    QCOMPARE(render->convert(BlockState::fromNameStates("stone", ""), 255)->mapColor, 2);
    QCOMPARE(topRenders, 1);
    QCOMPARE(FakeTops::lastTints, (QVector<quint32>{0xFF91BD59u, 0xFF77AB2Fu, 0xFF3F76E4u}));
    QCOMPARE(db->icon(2).color, QColor(0, 0, 200));
    QCOMPARE(db->icon(2).transparent, 0u);
    // A null top render gives map colour 0 and is also cached: two converts, one more render.
    QCOMPARE(render->convert(BlockState::fromNameStates("water", "level=0"), 255)->mapColor, 0);
    QCOMPARE(render->convert(BlockState::fromNameStates("water", "level=0"), 255)->mapColor, 0);
    QCOMPARE(topRenders, 2);

    // Indices below zero or past the end give a null icon, which reports itself transparent.
    QVERIFY(db->icon(-1).isNull());
    QVERIFY(db->icon(db->iconCount()).isNull());
    QCOMPARE(db->icon(db->iconCount()).transparent, 1u);

    // A reload starts a new list and forgets the cached indices.
    db->load();
    QCOMPARE(db->iconCount(), 1);
    QCOMPARE(db->lookupTables(0)->value("blocks")->find("stone", "", -1, 255)->icon, -1);
}

void TestBlockDatabase::badInput_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("parses");
    // Each spec is "category/id/version" looked up in the family-0 tables with an empty meta.
    QTest::addColumn<QStringList>("found");  // "category/id/version" found in the Java tables
    QTest::addColumn<QStringList>("missing");

    const QByteArray whole = encode(dbfixture::database());
    // Half a file fails to parse, so nothing is built and stone is missing.
    QTest::newRow("truncated") << whole.left(whole.size() / 2) << false << QStringList() << QStringList{"blocks/stone/-1"};
    QTest::newRow("last byte missing") << whole.left(whole.size() - 1) << false << QStringList() << QStringList();
    QTest::newRow("empty file") << QByteArray() << false << QStringList() << QStringList();
    QTest::newRow("not nbt") << QByteArray(300, 'x') << false << QStringList() << QStringList();
    // A "data" that is a string, or a file without "data", parses but builds no tables.
    QTest::newRow("data is no compound") << encode(C("", {S("data", "blocks")})) << true << QStringList()
                                         << QStringList{"blocks/stone/-1"};
    QTest::newRow("no data") << encode(C("", {dbfixture::blocks()})) << true << QStringList()
                             << QStringList{"blocks/stone/-1"};

    // Among the malformed items only the "ok" record under "d" at version 100 is built; the
    // integer id 5 and a blocks entry are never found.
    QTest::newRow("wrong types")
        << encode(C("", {C("data", {I("blocks", 1),
                                    C("items", {C("a", {S("_entry", "x")}), C("b", {E({S("j", "x")})}),
                                                C("c", {E({C("j", {C("100", {I("id", 5)})})})}),
                                                C("d", {E({S("tags", "x"), I("tint", 3),
                                                           C("j", {S("100", "x"), V("100", "ok", {I("meta", 3), S("variant", "x")})})})})})})}))
        << true << QStringList{"items/ok/100"} << QStringList{"items/5/-1", "blocks/ok/-1"};

    Node deep = E({C("j", {V("100", "deep")})});
    // 400 levels of nesting still parse and reach the record inside.
    for (int i = 0; i < 400; ++i)
        deep = C("n", {deep});
    QTest::newRow("deep but readable") << encode(C("", {C("data", {C("blocks", {deep})})})) << true
                                       << QStringList{"blocks/deep/100"} << QStringList();
    Node tooDeep = E({C("j", {V("100", "deep")})});
    // 5000 levels make the whole file fail to parse.
    for (int i = 0; i < 5000; ++i)
        tooDeep = C("n", {tooDeep});
    QTest::newRow("too deep") << encode(C("", {C("data", {C("blocks", {tooDeep})})})) << false << QStringList()
                              << QStringList{"blocks/deep/-1"};

    // Version names are clamped or fall back: "1e12" and "2147483648" rank above 2000, "-1e12" is
    // found at the lowest int, and "1e400" and "abc" are found at version 0.
    QTest::newRow("huge version names")
        << encode(C("", {C("data", {C("blocks", {C("odd", {E({C("j", {V("1e12", "big"), V("-1e12", "small"), V("1e400", "overflow"),
                                                                      V("nan", "nan"), V("abc", "word"), V("2147483648", "edge")})})})})})}))
        << true << QStringList{"blocks/big/-1", "blocks/small/-2147483648", "blocks/overflow/0", "blocks/word/0", "blocks/edge/-1"}
        << QStringList{"blocks/big/2000", "blocks/edge/2000"};
}

void TestBlockDatabase::badInput()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, parses);
    QFETCH(QStringList, found);
    QFETCH(QStringList, missing);

    BlockDatabase* db = BlockDatabase::instance();
    const quint64 generation = db->loadGeneration();
    installBytesAndLoad(bytes);
    // Every load counts, whether or not the bytes parse.
    QCOMPARE(db->loadGeneration(), generation + 1);
    QCOMPARE(db->root != nullptr, parses);
    // Whatever the input, the icon list restarts with only the empty icon.
    QCOMPARE(db->iconCount(), 1);
    // A failed number parse leaves version 0; a missing table or a version below the int range
    // gives null before find.
    auto lookup = [&](const QString& spec) -> LookupTable::Entry* {
        const QStringList p = spec.split('/');
        LookupTable* t = db->lookupTables(0)->value(p.at(0));
        bool ok = false;
        const qint64 version = p.at(2).toLongLong(&ok);
        if (!t || version < std::numeric_limits<int>::min())
            return nullptr;
        return t->find(p.at(1).toUtf8(), QByteArray(), int(version), 255);
    };
    for (const QString& spec : found)
        QVERIFY2(lookup(spec), qPrintable(spec));
    for (const QString& spec : missing)
        QVERIFY2(!lookup(spec), qPrintable(spec));
    // The render-only sets and a conversion set build from whatever loaded.
    for (int e = 0; e < 3; ++e)
        QVERIFY(db->renderTables(e));
    ConversionTableSet set;
    set.addVersion(0, javaOutput(2000));
    QCOMPARE(set.tables.size(), 1);
    // Only the row with huge version names lists "big"; its 1e12 record ranks highest, so the
    // render table converts to it.
    if (found.contains("blocks/big/-1")) {
        auto* render = static_cast<BlockConversionTable*>(db->renderTables(0)->tables.at(0).value("blocks"));
        const BlockState* out = render->convert(BlockState::fromNameStates("big", ""), 255);
        QVERIFY(out);
        QCOMPARE(out->name, QByteArray("big")); // 1e12 is the highest record
    }
}

} // namespace tst_blockdatabase

VXL_TEST_MAIN(tst_blockdatabase::TestBlockDatabase)
#include "tst_blockdatabase.moc"

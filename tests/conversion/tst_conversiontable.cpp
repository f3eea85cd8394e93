/*
 * Tests for the block and biome conversion tables. Each test builds a small database tree with the
 * nbtbuild helpers, loads one category of it into a BlockConversionTable, BiomeConversionTable or
 * LookupTable, and checks what the lookups and conversions return. Block tables share a
 * ConversionTableSet that hands out tag and modifier codes, so a second table loaded with the same
 * set reuses them. The output VersionInfo decides which output record a table keeps. The class's
 * slots are declared first, and three of them are defined after VXL_TEST_MAIN, still inside this
 * namespace.
 */
#include "chunk/blockstate.h"
#include "chunk/blocktags.h"
#include "conversion/biomeconversiontable.h"
#include "conversion/blockconversiontable.h"
#include "conversion/conversiontableset.h"
#include "nbtbuild.h"
#include "testsupport.h"

#include <QtTest>

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_conversiontable {

using namespace nbtbuild;

namespace {

// A Java output (edition 0) in name-and-states format. Output records are compared against
// `version`, so with 1500 a record at 1343 can be kept but not one at 1519.
VersionInfo javaOutput(int version)
{
    VersionInfo v;
    v.edition = 0;
    v.version = version;
    v.blockFormat = BlockState::NAME_STATES;
    return v;
}

// The target with edition -1 and version 0. choosesOutputRecord and tagModifiersStored expect it
// to take the highest-version record and modifier, whatever its number.
VersionInfo renderOutput()
{
    VersionInfo v;
    v.edition = -1;
    v.version = 0;
    v.formatId = 8;
    v.blockFormat = BlockState::NAME_STATES;
    return v;
}

// An "_entry" node.
Node E(const QVector<Node>& kids)
{
    // The loaders read each name's records from under this key, so every fixture passes its keys
    // through E.
    return C("_entry", kids);
}

// A parsed category compound holding `kids`.
struct Category
{
    // `category` borrows the parsed root's first child, the "blocks" compound, and is valid only
    // while `root` holds the tree. If the parse fails, QVERIFY records the failure and returns
    // from the constructor, leaving `category` null.
    explicit Category(const QVector<Node>& kids) : root(parse(C("", {C("blocks", kids)})))
    {
        QVERIFY(root);
        category = static_cast<TagCompound*>(root->child(0));
    }
    std::unique_ptr<TagCompound> root;
    TagCompound* category = nullptr;
};

// The input state as a name plus states text. Tests that care about the input version set
// `.version` afterwards: in faceVariantsAndBlockFields, 50 falls below the only record's 100.
BlockState input(const QByteArray& name, const QByteArray& states)
{
    return BlockState::fromNameStates(name, states);
}

// The stairs fixture: a shape modifier with a default and two rules, the
// second negated, and one stairs block carrying it.
QVector<Node> stairsCategory()
{
    // Modifier "stairs_shape" has versions 100 and 3000, so a Java output at 1500 takes 100's
    // default and its two rules. A rule key names neighbour positions and its value names their
    // tags: "N>W" pairs N with "stairs" and W with "stairs, glass", "!S" negates, and "EE" leaves
    // the neighbourhood.
    return {
        C("_tagModifiers",
          {C("j",
             {C("stairs_shape",
                {C("100", {C("meta", {S("default", "shape = straight"),
                                      C("shape=inner_left", {S("N>W", "stairs>stairs, glass")}),
                                      C("shape=outer_right", {S("!S", "stairs"), S("EE", "stairs")})})}),
                 C("3000", {C("meta", {S("default", "shape=future")})})})})}),
        C("oak_stairs", {C("(facing)", {C("east", {E({S("tags", "stairs, stairs_shape"),
                                                     C("j", {V("100", "minecraft:oak_stairs",
                                                               {S("meta", "facing=east")})})})})})}),
        C("glass", {E({S("tags", "glass"), C("j", {V("100", "glass")})})}),
    };
}

} // namespace

// The slots after neighbourRules are defined below the moc include, in the same namespace.
class TestConversionTable : public QObject
{
    Q_OBJECT

private slots:
    void choosesOutputRecord_data();
    void choosesOutputRecord();
    void equalVersionRecordsBothStored();
    void packsProperties_data();
    void packsProperties();
    void packsOnlySixTags();
    void variantsSelectRecords();
    void faceVariantsAndBlockFields();
    void findByIdTakesHighestVersionNotAbove();
    void biomeColours();
    void tagModifiersStored();
    void defaultsAppliedAtLoad();
    void neighbourRules_data();
    void neighbourRules();
    void neighbourRulesThroughEightByteRecords();
    void numericAirFindsItsEntry();
    void longListsKeepFirstMatchInFileOrder_data();
    void longListsKeepFirstMatchInFileOrder();
    void largeCategoriesKeepFileOrder();
    void everyIdFoundThroughKeyIndex();
    void numberedStandInsLightAsTheirBlock();
};

// Each row gives the "j" records of one entry and the id the table should keep. Against an output
// at 1500, records 1343, 1519 and 1631 keep 1343 "a", because the other two lie above.
void TestConversionTable::choosesOutputRecord_data()
{
    QTest::addColumn<QVector<Node>>("records");
    QTest::addColumn<bool>("render");
    QTest::addColumn<QByteArray>("expectedId"); // empty: dropped

    QTest::newRow("highest not above") << QVector<Node>{V("1343", "a"), V("1519", "b"), V("1631", "c")} << false
                                       << QByteArray("a");
    // preventOutput 1 removes the 1343 record, so the next lower one, 100 "old", is taken. 1519 is
    // still above 1500.
    QTest::newRow("preventOutput takes older")
        << QVector<Node>{V("100", "old"), V("1343", "a", {B("preventOutput", 1)}), V("1519", "b")} << false
        << QByteArray("old");
    QTest::newRow("preventOutput 0 is no prevention")
        << QVector<Node>{V("100", "old"), V("1343", "a", {B("preventOutput", 0)})} << false << QByteArray("a");
    // With 1343 prevented and 1631 above 1500 no record remains, so the entry is left out and
    // findByName returns null.
    QTest::newRow("none left: dropped")
        << QVector<Node>{V("1343", "a", {B("preventOutput", 1)}), V("1631", "c")} << false << QByteArray();
    QTest::newRow("render takes highest") << QVector<Node>{V("1343", "a"), V("1631", "c"), V("1519", "b")} << true
                                          << QByteArray("c");
    // Per the row name, "1e12" clamps to a high version rather than wrapping to a small one, so it
    // stays above 1500 and 100 is kept.
    QTest::newRow("huge version clamps, not above")
        << QVector<Node>{V("1e12", "huge"), V("100", "old")} << false << QByteArray("old");
    // "abc", "-5" and "nan" are not read as versions at all, not even "-5", which would lie below
    // 1500.
    QTest::newRow("names that are no number are skipped")
        << QVector<Node>{V("abc", "x"), V("-5", "y"), V("nan", "z"), V("100", "old")} << false << QByteArray("old");
    // A record with meta but no id gives no entry.
    QTest::newRow("record without id") << QVector<Node>{C("1343", {S("meta", "1")})} << false << QByteArray();
}

void TestConversionTable::choosesOutputRecord()
{
    QFETCH(QVector<Node>, records);
    QFETCH(bool, render);
    QFETCH(QByteArray, expectedId);

    // Bedrock input, Java output: the output records are not read as input.
    Category cat({C("thing", {E({C("b", {V("100", "thing")}), C("j", records)})})});
    ConversionTableSet set;
    // Input edition 1 reads the "b" records as input. The "j" records are outputs only.
    BlockConversionTable table(1, render ? renderOutput() : javaOutput(1500), &set);
    table.load(cat.category);
    ConversionTable::ConversionEntry* e = table.findByName(QStringLiteral("thing"));
    if (expectedId.isEmpty()) {
        QVERIFY(!e);
        return;
    }
    QVERIFY(e);
    QCOMPARE(e->outId, expectedId);
    // The output state carries the same name as outId.
    QCOMPARE(e->outState->name, expectedId);
}

void TestConversionTable::equalVersionRecordsBothStored()
{
    // "1343" and "1343.0" are the same version under different keys, and neither replaces the
    // other.
    Category cat({C("thing", {E({C("b", {V("100", "thing")}), C("j", {V("1343", "first"), V("1343.0", "second")})})})});
    ConversionTableSet set;
    BlockConversionTable table(1, javaOutput(1500), &set);
    table.load(cat.category);
    // The one input entry pairs with both output records.
    const auto versions = table.entries.value("thing");
    QCOMPARE(versions.size(), 1);
    QCOMPARE(versions.at(0).version, 100);
    QCOMPARE(versions.at(0).list.size(), 2);
    auto* a = static_cast<ConversionTable::ConversionEntry*>(versions.at(0).list.at(0));
    auto* b = static_cast<ConversionTable::ConversionEntry*>(versions.at(0).list.at(1));
    QCOMPARE(a->outId, QByteArray("first"));
    QCOMPARE(b->outId, QByteArray("second"));
    QCOMPARE(a->outVersion, 1343);
    // With both stored, findByName returns the later one in file order.
    QCOMPARE(table.findByName(QStringLiteral("thing")), b);
}

// lightByte and flagByte are the two packed bytes that BlockTags reads from an output state's
// tags. Each row gives an entry's keys and both expected bytes.
void TestConversionTable::packsProperties_data()
{
    QTest::addColumn<QVector<Node>>("keys");
    QTest::addColumn<int>("lightByte");
    QTest::addColumn<int>("flagByte");

    // Only upper-case face letters count. N, S, W and E together give 60, S alone gives 16, and
    // "all" gives 63.
    QTest::newRow("NSWE") << QVector<Node>{S("opaque", "NSWE")} << 60 << 0;
    QTest::newRow("all") << QVector<Node>{S("opaque", "all")} << 63 << 0;
    QTest::newRow("none") << QVector<Node>{S("opaque", "none")} << 0 << 0;
    QTest::newRow("S alone") << QVector<Node>{S("opaque", "S")} << 16 << 0;
    QTest::newRow("lower case ignored") << QVector<Node>{S("opaque", "nsweud")} << 0 << 0;
    QTest::newRow("all + luminance 7") << QVector<Node>{S("opaque", "all"), B("luminance", 7)} << 199 << 0;
    // Luminance 15 with only N and S opaque and luminance 100 with no faces both expect 143, the
    // same byte.
    QTest::newRow("luminance not all faces") << QVector<Node>{S("opaque", "NS"), B("luminance", 15)} << 143 << 0;
    QTest::newRow("luminance clamps") << QVector<Node>{B("luminance", 100)} << 143 << 0;
    // skyLightDiffuse overrides both the full opacity and the luminance, giving 65.
    QTest::newRow("sky diffuse wins") << QVector<Node>{S("opaque", "all"), B("luminance", 7), B("skyLightDiffuse", 1)}
                                      << 65 << 0;
    // solid, liquid, leaves and defaultWaterlogged expect bits 1, 2, 8 and 16. Bit 16 is also what
    // isAlwaysWaterlogged reports, as checked in packsProperties.
    QTest::newRow("flags") << QVector<Node>{B("solid", 1), B("liquid", 2), B("leaves", 1), B("defaultWaterlogged", 1)}
                           << 0 << (1 | 2 | 8 | 16);
    QTest::newRow("zero flags unset") << QVector<Node>{B("solid", 0), B("leaves", 0)} << 0 << 0;
    // Keys of an unexpected tag type (an int opaque or luminance, a string solid, an int leaves)
    // are treated as absent.
    QTest::newRow("wrong types are absent")
        << QVector<Node>{I("opaque", 63), I("luminance", 7), S("solid", "1"), I("leaves", 1)} << 0 << 0;
}

void TestConversionTable::packsProperties()
{
    QFETCH(QVector<Node>, keys);
    QFETCH(int, lightByte);
    QFETCH(int, flagByte);

    Category cat({C("thing", {E(keys + QVector<Node>{C("j", {V("100", "thing")})})})});
    ConversionTableSet set;
    // Input edition 0 reads the "j" records as input too, so the one record is both what convert
    // matches and what it outputs.
    BlockConversionTable table(0, javaOutput(1500), &set);
    table.load(cat.category);
    // Variant 255 means no variant, as variantsSelectRecords shows.
    BlockState* out = table.convert(input("thing", QByteArray()), 255);
    QVERIFY(out);
    QCOMPARE(int(BlockTags::lightByte(out->tags)), lightByte);
    QCOMPARE(int(BlockTags::flags(out->tags)), flagByte);
    QCOMPARE(BlockTags::isAlwaysWaterlogged(out->tags), bool(flagByte & 16));
}

void TestConversionTable::packsOnlySixTags()
{
    // Ten comma-separated items, one of them empty and one unknown. t1..t8 have codes 11..18, but
    // only the first six known ones, t1..t6, land in bytes 0..5, while the light and flag bytes
    // stay 0.
    Category cat({C("thing", {E({S("tags", "t1, t2,unknown,,t3,t4,t5,t6,t7,t8"), C("j", {V("100", "thing")})})})});
    ConversionTableSet set;
    // Codes are registered before the load. "unknown" has none and is skipped without taking a
    // byte slot.
    for (int i = 1; i <= 8; ++i)
        set.tagCodes.insert("t" + QByteArray::number(i), quint8(10 + i));
    BlockConversionTable table(0, javaOutput(1500), &set);
    table.load(cat.category);
    BlockState* out = table.convert(input("thing", QByteArray()), 255);
    QVERIFY(out);
    for (int i = 0; i < 6; ++i)
        QCOMPARE(int(BlockTags::byteAt(out->tags, i)), 11 + i);
    QCOMPARE(int(BlockTags::lightByte(out->tags)), 0);
    QCOMPARE(int(BlockTags::flags(out->tags)), 0);
    QVERIFY(!set.tagCodes.contains("unknown")); // block tags never register codes
}

void TestConversionTable::variantsSelectRecords()
{
    // Two records at 200, with 100 "thing" older: "plain" without a variant and "special" marked
    // variant 1.
    Category cat({C("thing", {E({C("j", {V("100", "thing"), V("200", "plain"), V("200", "special", {B("variant", 1)})})})})});
    ConversionTableSet set;
    BlockConversionTable table(0, javaOutput(1500), &set);
    table.load(cat.category);
    BlockState* plain = table.convert(input("thing", QByteArray()), 255);
    // Variant 1 selects the record marked 1 and 255 the unmarked one. Variant 2, which no record
    // has, gives null.
    BlockState* special = table.convert(input("thing", QByteArray()), 1);
    QVERIFY(plain && special);
    QCOMPARE(plain->name, QByteArray("plain"));
    QCOMPARE(special->name, QByteArray("special"));
    QVERIFY(!table.convert(input("thing", QByteArray()), 2));
    // The chunk handlers pass -1 for "no variant": the same byte as 255.
    QCOMPARE(table.convert(input("thing", QByteArray()), quint8(-1)), plain);
}

void TestConversionTable::faceVariantsAndBlockFields()
{
    // Keys ending in _n or _s are per-face copies. meta_n and meta_s on the "b" record become two
    // input entries, and tags_n, opaque_n and the "j" meta_n apply to the north entry only.
    Category cat({C("furnace",
                    {E({S("tags_n", "north_tag"), S("tileEntity", "minecraft:furnace"), S("tint", "redstone_15"),
                        S("opaque_n", "N"), S("opaque", "all"),
                        C("b", {V("100", "furnace", {S("meta_n", "facing = north"), S("meta_s", "facing=south")})}),
                        C("j", {V("1343", "minecraft:furnace", {S("meta", "lit=false"), S("meta_n", "facing=north,lit=true")})})})})});
    ConversionTableSet set;
    set.tagCodes.insert("north_tag", 7);
    BlockConversionTable table(1, javaOutput(1500), &set);
    table.load(cat.category);

    const auto versions = table.entries.value("furnace");
    QCOMPARE(versions.size(), 1);
    QCOMPARE(versions.at(0).list.size(), 2); // "_n" and "_s" only
    // The spaces in "facing = north" are gone after the load.
    QCOMPARE(versions.at(0).list.at(0)->meta, QByteArray("facing=north"));
    QCOMPARE(versions.at(0).list.at(1)->meta, QByteArray("facing=south"));

    BlockState* north = table.convert(input("furnace", "facing=north,lit=false"), 255);
    QVERIFY(north);
    QCOMPARE(north->data, QByteArray("facing=north,lit=true"));
    QCOMPARE(north->blockFormat, qint32(BlockState::NAME_STATES));
    QCOMPARE(north->tileEntity, QByteArray("minecraft:furnace"));
    QCOMPARE(int(north->tintKind), 7 + 15);
    QCOMPARE(int(BlockTags::byteAt(north->tags, 0)), 7);
    // opaque_n "N" replaces opaque "all" for the north entry, giving 32 rather than 63.
    QCOMPARE(int(BlockTags::lightByte(north->tags)), 32);

    BlockState* south = table.convert(input("furnace", "facing=south"), 255);
    QVERIFY(south);
    QCOMPARE(south->data, QByteArray("lit=false")); // no "meta_s" output: the plain meta
    QCOMPARE(int(BlockTags::byteAt(south->tags, 0)), 0);
    QCOMPARE(int(BlockTags::lightByte(south->tags)), 63);

    // There is no entry for facing=west. The "other:" namespace is not matched to "furnace",
    // unlike the "minecraft:" prefix accepted by findById below.
    QVERIFY(!table.convert(input("furnace", "facing=west"), 255));
    QVERIFY(!table.convert(input("other:furnace", "facing=north"), 255));
    // The input version limits the versions searched.
    BlockState old = input("furnace", "facing=north");
    old.version = 50;
    QVERIFY(!table.convert(old, 255));
}

void TestConversionTable::findByIdTakesHighestVersionNotAbove()
{
    std::unique_ptr<TagCompound> root(parse(C("", {C("biomes", {
        C("plains", {E({C("j", {V("100", "plains"), V("1343", "minecraft:plains"), V("2566", "plains")})})}),
        C("ocean", {E({C("j", {V("100", "ocean", {S("meta", "deep")}), V("200", "ocean")})})}),
    })})));
    QVERIFY(root);
    // Input edition 0: the "j" records at 100, 1343 and 2566 are the input versions, at positions
    // 0, 1 and 2.
    BiomeConversionTable table(0, javaOutput(2000));
    table.load(static_cast<TagCompound*>(root->child(0)));

    // Arguments are id, meta, version and variant. At 2000, "minecraft:plains" takes 1343, the
    // highest of 100, 1343 and 2566 not above 2000.
    ConversionTable::ConversionEntry* e = table.findById("minecraft:plains", "", 2000, 255);
    QVERIFY(e);
    QCOMPARE(table.entries.value("plains").at(1).version, 1343);
    QCOMPARE(e, table.entries.value("plains").at(1).list.at(0));
    QCOMPARE(e->outVersion, 1343);
    // Version -1 sets no limit and takes the newest, 2566. 1342 falls back to 100, and 99 is below
    // all three.
    QCOMPARE(table.findById("plains", "", -1, 255), table.entries.value("plains").at(2).list.at(0));
    QCOMPARE(table.findById("plains", "", 1342, 255), table.entries.value("plains").at(0).list.at(0));
    QVERIFY(!table.findById("plains", "", 99, 255));
    // Variant 1 has no record, so null even at 2000.
    QVERIFY(!table.findById("plains", "", 2000, 1));
    // An empty entry meta matches any meta; a set one only itself.
    QCOMPARE(table.findById("ocean", "anything", 250, 255), table.entries.value("ocean").at(1).list.at(0));
    QCOMPARE(table.findById("ocean", "deep", 150, 255), table.entries.value("ocean").at(0).list.at(0));
    QVERIFY(!table.findById("ocean", "shallow", 150, 255));
}

void TestConversionTable::biomeColours()
{
    std::unique_ptr<TagCompound> root(parse(C("", {C("biomes", {
        C("red", {E({S("grassTint", "#ff0000"), C("j", {V("100", "red")})})}),
        C("all", {E({S("grassTint", "#80112233"), S("foliageTint", "#abc"), S("waterTint", "blue"), C("j", {V("100", "all")})})}),
        C("bad", {E({S("grassTint", "not a colour"), I("waterTint", 5), C("j", {V("100", "bad")})})}),
    })})));
    QVERIFY(root);
    BiomeConversionTable table(0, javaOutput(2000));
    table.load(static_cast<TagCompound*>(root->child(0)));
    auto tints = [&](const char* id) {
        auto* e = static_cast<BiomeConversionTable::BiomeConversionEntry*>(table.findById(id, "", -1, 255));
        return e ? QVector<quint32>{e->grassTint, e->foliageTint, e->waterTint} : QVector<quint32>();
    };
    // The missing foliage and water tints keep the defaults the other rows also show, and
    // "#ff0000" gains an opaque alpha.
    QCOMPARE(tints("red"), (QVector<quint32>{0xFFFF0000u, 0xFF77AB2Fu, 0xFF3F76E4u}));
    // "#80112233" keeps its alpha 0x80, "#abc" widens each digit to AABBCC, and "blue" is read as
    // a colour name.
    QCOMPARE(tints("all"), (QVector<quint32>{0x80112233u, 0xFFAABBCCu, 0xFF0000FFu}));
    // An unreadable grass tint gives opaque black rather than the default. The int waterTint is
    // ignored, keeping the default.
    QCOMPARE(tints("bad"), (QVector<quint32>{0xFF000000u, 0xFF77AB2Fu, 0xFF3F76E4u}));
}

void TestConversionTable::tagModifiersStored()
{
    Category cat(stairsCategory());
    ConversionTableSet set;
    BlockConversionTable table(0, javaOutput(1500), &set);
    table.load(cat.category);

    // Modifier tags take codes from 128 up, counted by nextModifierIndex. Plain tags take codes
    // from 1, counted by nextTagCode.
    QCOMPARE(set.tagCodes.value("stairs_shape"), quint8(128));
    QCOMPARE(int(set.nextModifierIndex), 1);
    // Condition tags are registered in order of appearance.
    QCOMPARE(set.tagCodes.value("stairs"), quint8(1));
    QCOMPARE(set.tagCodes.value("glass"), quint8(2));
    QCOMPARE(int(set.nextTagCode), 3);

    // `modifiers` has 128 slots with a single modifier loaded. Slot 0 holds the modifier coded
    // 128.
    QCOMPARE(table.modifiers.size(), 128);
    const TagModifier& m = table.modifiers.at(0);
    QCOMPARE(m.meta, QByteArray("shape=straight")); // version 3000 is above the output
    QVERIFY(m.id.isEmpty());
    QCOMPARE(m.rules.size(), 2);

    const ModifierRule& inner = m.rules.at(0);
    QCOMPARE(inner.target, ModifierRule::META);
    QCOMPARE(inner.value, QByteArray("shape=inner_left"));
    QCOMPARE(inner.groups.size(), 1);
    QCOMPARE(inner.groups.at(0).size(), 2);
    // A position is 9a+3b+c over a 3×3×3 neighbourhood, with 13 (1,1,1) the block itself. N is 10,
    // W is 4 and S is 16.
    QCOMPARE(int(inner.groups.at(0).at(0).position), 9 * 1 + 3 * 0 + 1); // N
    QCOMPARE(inner.groups.at(0).at(0).codes, QVector<quint8>{1});
    QCOMPARE(int(inner.groups.at(0).at(1).position), 9 * 0 + 3 * 1 + 1); // W
    QCOMPARE(inner.groups.at(0).at(1).codes, (QVector<quint8>{1, 2}));
    QVERIFY(!inner.groups.at(0).at(0).negated);

    const ModifierRule& outer = m.rules.at(1);
    QCOMPARE(outer.groups.size(), 2);
    QCOMPARE(outer.groups.at(0).size(), 1);
    QVERIFY(outer.groups.at(0).at(0).negated);
    QCOMPARE(int(outer.groups.at(0).at(0).position), 9 * 1 + 3 * 2 + 1); // S
    // "EE" leaves the neighbourhood: the condition is dropped.
    QCOMPARE(outer.groups.at(1).size(), 0);
    // The states texts split once, and the positions the conditions read.
    QCOMPARE(inner.pairs, (QVector<StatePair>{{"shape", "inner_left"}}));
    QCOMPARE(m.metaPairs, (QVector<StatePair>{{"shape", "straight"}}));
    // `positions` sets one bit per position a condition reads: bits 10, 4 and 16 for N, W and S.
    QCOMPARE(m.positions, quint32((1u << (9 + 1)) | (1u << (3 + 1)) | (1u << (9 + 6 + 1))));

    // A second table of the same set reuses the codes, and the render-only
    // target takes the newest modifier version.
    BlockConversionTable render(0, renderOutput(), &set);
    render.load(cat.category);
    // Still three codes after the second load, so no code was handed out twice.
    QCOMPARE(set.tagCodes.size(), 3);
    QCOMPARE(render.modifiers.at(0).meta, QByteArray("shape=future"));
    QVERIFY(render.modifiers.at(0).rules.isEmpty());
}

void TestConversionTable::defaultsAppliedAtLoad()
{
    Category cat(stairsCategory());
    ConversionTableSet set;
    BlockConversionTable table(0, javaOutput(1500), &set);
    table.load(cat.category);
    // The input's shape=outer_left is replaced by the modifier default "shape = straight", without
    // spaces, after the record's facing=east.
    BlockState* out = table.convert(input("oak_stairs", "facing=east,shape=outer_left"), 255);
    QVERIFY(out);
    // Tags "stairs, stairs_shape": plain code 1, modifier 128.
    QCOMPARE(int(BlockTags::byteAt(out->tags, 0)), 1);
    QCOMPARE(int(BlockTags::byteAt(out->tags, 1)), 128);
    // True because a modifier code sits among the tags.
    QVERIFY(BlockTags::hasNeighbourRules(out->tags));
    QCOMPARE(out->data, QByteArray("facing=east,shape=straight"));
    // The entry name joins the block name with its "(facing)" value.
    QCOMPARE(table.entries.value("oak_stairs").at(0).list.at(0)->name, QStringLiteral("oak_stairs east"));
}

void TestConversionTable::neighbourRules_data()
{
    QTest::addColumn<QVector<int>>("positions");   // neighbours set
    QTest::addColumn<QVector<quint64>>("tags");    // their tags values
    QTest::addColumn<QByteArray>("expected");      // resulting states
    QTest::addColumn<bool>("changed");

    // Each neighbour's tags value packs one code per byte. Only bytes 0..5 are tag bytes, as the
    // last row checks.
    const quint64 stairs = 1;                // code 1 in byte 0
    const quint64 glassLate = quint64(2) << 40; // code 2 in byte 5
    // Positions from 9a+3b+c: N 10, W 4, S 16, and up 14, which is the centre with c=2.
    const int n = 9 + 0 + 1, w = 0 + 3 + 1, s = 9 + 6 + 1, up = 9 + 3 + 2;

    // Every rule fails (a stairs block to the south blocks the negated one):
    // the default.
    QTest::newRow("default") << QVector<int>{s} << QVector<quint64>{stairs}
                             << QByteArray("facing=east,shape=straight") << false;
    // N holds stairs and W holds glass in byte 5, so "N>W" holds. S's stairs only matters to the
    // second rule.
    QTest::newRow("first rule") << QVector<int>{n, w, s} << QVector<quint64>{stairs, glassLate, stairs}
                                << QByteArray("facing=east,shape=inner_left") << true;
    QTest::newRow("first rule wins over second") << QVector<int>{n, w} << QVector<quint64>{stairs, stairs}
                                                 << QByteArray("facing=east,shape=inner_left") << true;
    // The first rule fails without N. The group left empty by the dropped "EE" passes, so the
    // second rule holds on "!S" alone.
    QTest::newRow("negated holds when absent") << QVector<int>{up} << QVector<quint64>{stairs}
                                               << QByteArray("facing=east,shape=outer_right") << true;
    QTest::newRow("empty neighbourhood: negated") << QVector<int>{} << QVector<quint64>{}
                                                  << QByteArray("facing=east,shape=outer_right") << true;
    // Here W holds code 1 in byte 6, outside the tag bytes, so "N>W" fails, and S's stairs fails
    // "!S". The default stays.
    QTest::newRow("codes beyond byte 5 do not count")
        << QVector<int>{n, w, s} << QVector<quint64>{stairs, quint64(1) << 48, stairs}
        << QByteArray("facing=east,shape=straight") << false;
}

void TestConversionTable::neighbourRules()
{
    QFETCH(QVector<int>, positions);
    QFETCH(QVector<quint64>, tags);
    QFETCH(QByteArray, expected);
    QFETCH(bool, changed);

    Category cat(stairsCategory());
    ConversionTableSet set;
    BlockConversionTable table(0, javaOutput(1500), &set);
    table.load(cat.category);
    // convert already turns inner_right into straight, so any later change comes from the rules
    // alone.
    const BlockState* converted = table.convert(input("oak_stairs", "facing=east,shape=inner_right"), 255);
    QVERIFY(converted);

    // One tags value per position. Unset positions are 0, which matches no code.
    quint64 neighbourhood[27] = {};
    for (int i = 0; i < positions.size(); ++i)
        neighbourhood[positions.at(i)] = tags.at(i);
    // The centre holds the block's own tags.
    neighbourhood[13] = converted->tags;
    // applyNeighbourRules edits the state it is given, so it gets a clone. The table's own state
    // must stay as converted, which the last check confirms.
    std::unique_ptr<BlockState> state(converted->clone());
    QCOMPARE(table.applyNeighbourRules(state.get(), neighbourhood), changed);
    QCOMPARE(state->data, expected);
    QCOMPARE(state->name, QByteArray("oak_stairs"));
    // Only the positions the table names are read: the same answer from
    // those alone.
    const quint32 read = table.neighbourPositions(converted->tags);
    quint64 some[27] = {};
    for (int i = 0; i < 27; ++i)
        some[i] = (read >> i) & 1 ? neighbourhood[i] : 0;
    std::unique_ptr<BlockState> fromSome(converted->clone());
    QCOMPARE(table.applyNeighbourRules(fromSome.get(), some), changed);
    QCOMPARE(fromSome->data, expected);
    QCOMPARE(converted->data, QByteArray("facing=east,shape=straight")); // the table's state is untouched
}

void TestConversionTable::neighbourRulesThroughEightByteRecords()
{
    Category cat(stairsCategory());
    ConversionTableSet set;
    BlockConversionTable table(0, javaOutput(1500), &set);
    table.load(cat.category);
    // The clone, owned here, is what the rules may edit. The state convert returned stays the
    // table's.
    std::unique_ptr<BlockState> state(table.convert(input("oak_stairs", "facing=east"), 255)->clone());

    // The chunk model gathers 27 eight-byte records into a 216-byte buffer.
    struct Record
    {
        quint64 packed;
    };
    // Records holds only the packed field, so the array has the same 27×8-byte layout as a quint64
    // array.
    Record records[27] = {};
    // N and W hold code 1, stairs, which satisfies the first rule.
    records[9 + 0 + 1].packed = 1;
    records[0 + 3 + 1].packed = 1;
    QVERIFY(table.applyNeighbourRules(state.get(), records));
    QCOMPARE(state->data, QByteArray("facing=east,shape=inner_left"));

    // A state without modifier codes is left alone.
    BlockState plain = input("glass", QByteArray());
    // glass carries no modifier code, so nothing changes. A null state also gives false.
    QVERIFY(!table.applyNeighbourRules(&plain, records));
    QVERIFY(!table.applyNeighbourRules(nullptr, records));
}

void TestConversionTable::numericAirFindsItsEntry()
{
    std::unique_ptr<TagCompound> root(parse(C("", {C("blocks", {
        C("air", {E({C("c", {V("0", "0")}), C("j", {V("100", "minecraft:air")})})}),
        C("stone", {E({C("c", {V("0", "1", {S("meta", "0")})}), C("j", {V("100", "stone")})})}),
    })})));
    QVERIFY(root);
    ConversionTableSet set;
    // Input edition 2 reads the "c" records, whose ids are numbers: air is "0", and stone is "1"
    // with meta "0".
    BlockConversionTable table(2, javaOutput(1500), &set);
    table.load(static_cast<TagCompound*>(root->child(0)));
    // Air's record has no meta, so data 255 still finds it. Stone needs data 0, and data 3 has no
    // entry.
    BlockState* air = table.convert(BlockState(quint16(0), quint8(255)), 255);
    QVERIFY(air);
    QVERIFY(air->isAir);
    BlockState* stone = table.convert(BlockState(quint16(1), quint8(0)), 255);
    QVERIFY(stone);
    QCOMPARE(stone->name, QByteArray("stone"));
    QVERIFY(!table.convert(BlockState(quint16(1), quint8(3)), 255));
}

// One block with more entries than a list scanned whole, in an order where
// an early partial, optional, repeated-key, numeric or empty pattern decides
// what a later exact one would otherwise take.
QVector<Node> wireCategory()
{
    // Every entry has one "b" record "wire" at 100 with the given meta and an output named "out_"
    // plus the entry name, so the output name tells which entry matched.
    auto entry = [](const QByteArray& name, const QByteArray& meta) {
        return C(name, {E({C("b", {V("100", "wire", {S("meta", meta)})}), C("j", {V("100", "out_" + name)})})});
    };
    QVector<Node> kids = {entry("w0", "power=0,east=side"), entry("dup", "east=up,east=none"),
                          entry("opt", "power=1*"), entry("w2", "power=2")};
    // p3..p12 make the list long enough that it is not scanned whole, as the note above the
    // function says.
    for (int n = 3; n <= 12; ++n)
        kids.append(entry("p" + QByteArray::number(n), "power=" + QByteArray::number(n) + ",north=side"));
    kids.append(entry("mid", "power=13*x,north=side"));
    kids.append(entry("num", "5"));
    kids.append(entry("nup", "north=up"));
    // An empty meta matches any data, so "any" is the last resort in file order.
    kids.append(entry("any", ""));
    return {C("wire", kids)};
}

void TestConversionTable::longListsKeepFirstMatchInFileOrder_data()
{
    QTest::addColumn<QByteArray>("states");
    QTest::addColumn<QByteArray>("entry");
    QTest::newRow("exact") << QByteArray("power=0,east=side") << QByteArray("w0");
    QTest::newRow("extra properties") << QByteArray("east=side,power=0,north=side") << QByteArray("w0");
    QTest::newRow("extra property is the split key")
        << QByteArray("power=12,north=side,waterlogged=false") << QByteArray("p12");
    // "power=1*" marks the pair optional, so north=side with no power matches opt, which comes
    // before the p entries.
    QTest::newRow("optional pair absent") << QByteArray("north=side") << QByteArray("opt");
    QTest::newRow("optional pair present") << QByteArray("power=1,north=side") << QByteArray("opt");
    QTest::newRow("repeated key, equal data") << QByteArray("east=up,east=none") << QByteArray("dup");
    // East=none before east=up does not match dup's order, so this falls to opt, whose only pair
    // is optional.
    QTest::newRow("repeated key, other order") << QByteArray("east=none,east=up") << QByteArray("opt");
    QTest::newRow("one pair differs") << QByteArray("power=12,north=up") << QByteArray("nup");
    // power=14 is neither 1 nor absent, so opt fails. Only the empty "any" remains.
    QTest::newRow("value no entry names") << QByteArray("power=14") << QByteArray("any");
    QTest::newRow("mark inside a value") << QByteArray("power=13*x,north=side") << QByteArray("mid");
    QTest::newRow("mark as separator") << QByteArray("power=3*north=side") << QByteArray("p3");
    // With power given twice, p4 matches the later value, 4.
    QTest::newRow("key twice in the input") << QByteArray("power=3,north=side,power=4") << QByteArray("p4");
    QTest::newRow("value is a prefix") << QByteArray("power=1,north=side0") << QByteArray("opt");
    // Data "5" without "=" matches the entry whose meta is "5".
    QTest::newRow("numeric data") << QByteArray("5") << QByteArray("num");
    // Empty data matches opt, whose only pair is optional, before "any".
    QTest::newRow("empty data") << QByteArray() << QByteArray("opt");
}

void TestConversionTable::longListsKeepFirstMatchInFileOrder()
{
    QFETCH(QByteArray, states);
    QFETCH(QByteArray, entry);
    Category cat(wireCategory());

    ConversionTableSet set;
    BlockConversionTable table(1, javaOutput(1500), &set);
    table.load(cat.category);
    BlockState in = input("wire", states);
    in.version = 100;
    const BlockState* out = table.convert(in, 255);
    QVERIFY(out);
    QCOMPARE(out->name, "out_" + entry);

    // The database's own lookups take the same entry.
    LookupTable lookup(QStringLiteral("blocks"), 1);
    lookup.load(cat.category);
    const LookupTable::Entry* found = lookup.find("minecraft:wire", states, 100, 255);
    QVERIFY(found);
    QCOMPARE(found->name, QString::fromUtf8("wire " + entry));
}

} // namespace tst_conversiontable

VXL_TEST_MAIN(tst_conversiontable::TestConversionTable)
#include "tst_conversiontable.moc"

namespace tst_conversiontable {

// A category large enough to load on several threads: one id spread over
// every record (its versions named out of order), keys named twice far
// apart, and a long list behind a pattern index. The table must be the one a
// single thread builds in file order.
void TestConversionTable::largeCategoriesKeepFileOrder()
{
    // Twice kParallelRecords plus 37 records, so the count is not a multiple of the parallel
    // share.
    const int count = LookupTable::kParallelRecords * 2 + 37;
    // Versions cycle by i % 3, so file order and version order differ.
    const QByteArray versions[3] = {"300", "100", "200"};
    QVector<Node> kids;
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        // Every 1,000th record is keyed "same"; the last of them holds the key.
        const QByteArray name = i % 1000 == 0 ? QByteArray("same") : "r" + n;
        kids.append(C(name, {E({S("tags", i % 2 ? "odd, all" : "all"),
                                C("b", {V(versions[i % 3], "shared", {S("meta", "n=" + n)})}),
                                C("j", {V("1000", "out_" + n)})})}));
    }
    Category cat(kids);

    ConversionTableSet set;
    BlockConversionTable table(1, javaOutput(1500), &set);
    table.load(cat.category);
    LookupTable lookup(QStringLiteral("blocks"), 1);
    lookup.load(cat.category);

    // Both kinds of table must hold the same entries.
    for (const LookupTable* t : {static_cast<const LookupTable*>(&table), static_cast<const LookupTable*>(&lookup)}) {
        QCOMPARE(t->entries.size(), 1);
        const QVector<LookupTable::VersionEntries>& list = t->entries.value("shared");
        QCOMPARE(list.size(), 3);
        int seen = 0;
        for (int v = 0; v < 3; ++v) {
            // The version lists are sorted ascending: 100, 200 and 300 at positions 0..2.
            QCOMPARE(list.at(v).version, 100 * (v + 1));
            // File order within the version: ascending record numbers.
            int previous = -1;
            for (const LookupTable::Entry* e : list.at(v).list) {
                // The meta "n=<i>" gives back the record number.
                const int i = e->meta.mid(2).toInt();
                QVERIFY2(i > previous, e->meta.constData());
                QCOMPARE(versions[i % 3].toInt(), list.at(v).version);
                QCOMPARE(e->tags, i % 2 ? QStringList({"odd", "all"}) : QStringList({"all"}));
                previous = i;
                ++seen;
            }
            // Every version list has its pattern index built.
            QVERIFY(list.at(v).index);
        }
        QCOMPARE(seen, count);
    }

    // The highest multiple of 1000 below count, which is the last "same" record.
    const int lastSame = (count - 1) / 1000 * 1000;
    QVERIFY(table.findByName("same"));
    QCOMPARE(table.findByName("same")->outId, "out_" + QByteArray::number(lastSame));
    QCOMPARE(table.findByName("r4097")->outId, QByteArray("out_4097"));
    const int probes[] = {1, 4096, count - 1};
    for (int i : probes) {
        BlockState in = input("shared", "n=" + QByteArray::number(i));
        // Version 300 lets all three version lists be searched.
        in.version = 300;
        const BlockState* out = table.convert(in, 255);
        QVERIFY(out);
        QCOMPARE(out->name, "out_" + QByteArray::number(i));
        QCOMPARE(lookup.find("shared", "n=" + QByteArray::number(i), 300, 255)->meta, "n=" + QByteArray::number(i));
    }
}

// Ids of every length around the 8-byte steps of the key hash, many of them
// sharing long prefixes: each is found with its own versions, and ids that
// differ by a byte, a length or a namespace are not (or find their own).
void TestConversionTable::everyIdFoundThroughKeyIndex()
{
    QVector<Node> kids;
    QVector<QByteArray> ids;
    for (int i = 0; i < 600; ++i) {
        // The prefix length is i % 31, followed by "k" and the number. For example, i=33 gives
        // "bl" + "k33" = "blk33", and i=31 gives "k31".
        const QByteArray id = QByteArray("block_of_a_long_shared_prefix_").left(i % 31) + "k" + QByteArray::number(i);
        ids.append(id);
        // Input edition 0 reads "j" as input, and the Bedrock output takes the "b" record
        // whichever comes first.
        kids.append(C("r" + QByteArray::number(i), {E({C("j", {V("100", id)}), C("b", {V("100", "out_" + id)})})}));
    }
    Category cat(kids);
    ConversionTableSet set;
    VersionInfo bedrock;
    // Edition 1 at version 200, so the "b" records at 100 are kept as outputs.
    bedrock.edition = 1;
    bedrock.version = 200;
    bedrock.blockFormat = BlockState::NAME_STATES;
    BlockConversionTable table(0, bedrock, &set);
    table.load(cat.category);
    QCOMPARE(table.entries.size(), ids.size());

    for (const QByteArray& id : qAsConst(ids)) {
        const QVector<LookupTable::VersionEntries>* found = table.versionsOf(id);
        QVERIFY2(found, id.constData());
        // versionsOf returns a pointer into `entries` itself, the same node constFind reaches.
        QCOMPARE(found, &*table.entries.constFind(id));
        QCOMPARE(table.findById("minecraft:" + id, QByteArray(), -1, 255)->outId, "out_" + id);
        const BlockState* out = table.convert(input(id, QByteArray()), 255);
        QVERIFY2(out, id.constData());
        QCOMPARE(out->name, "out_" + id);
        QVERIFY(!table.versionsOf(id + 'x'));
        // Dropping the last byte must either miss or land on another listed id.
        QVERIFY(!table.versionsOf(id.left(id.size() - 1)) || ids.contains(id.left(id.size() - 1)));
        QByteArray changed = id;
        // Flipping bit 0x20 of the first byte changes its letter case, so ids differing by one
        // byte must not match.
        changed[0] = char(changed.at(0) ^ 0x20);
        QVERIFY(!table.versionsOf(changed));
    }
    QVERIFY(!table.versionsOf(QByteArray()));
    QVERIFY(!table.convert(input("other:" + ids.first(), QByteArray()), 255));

    // An entry added after the load is found as well (the index is dropped).
    const std::unique_ptr<TagCompound> extra(parse(E({C("j", {V("100", "late_addition")}), C("b", {V("100", "late")})})));
    QVERIFY(extra);
    const std::unique_ptr<DatabaseTree> tree(DatabaseTree::fromTag(extra.get()));
    QVERIFY(tree);
    // Added after the load. The note above says the key index is dropped, so both the new id and
    // the loaded ones are still found.
    table.addRecord(tree->root(), QStringLiteral("late"));
    QVERIFY(table.versionsOf(QByteArray("late_addition")));
    QCOMPARE(table.findById("late_addition", QByteArray(), -1, 255)->outId, QByteArray("late"));
    QVERIFY(table.versionsOf(ids.last()));
}

// A numbered stand-in is written as another block's number: it lights and
// tops its column as that block (scaffolding written as planks is opaque),
// keeping its own family's water marks; a stand-in whose number no block
// of the table writes as its own keeps its family's light, and named
// outputs keep theirs.
void TestConversionTable::numberedStandInsLightAsTheirBlock()
{
    Category cat({
        C("planks", {E({S("opaque", "all"), B("solid", 1), C("b", {V("100", "planks")}),
                        C("j", {V("1343", "5", {S("meta", "0")}), V("1500", "planks")})})}),
        C("scaffolding", {E({S("opaque", "none"), B("waterloggable", 1), C("b", {V("100", "scaffolding")}),
                             C("j", {V("1343", "5", {S("meta", "0"), B("fallback", 1), S("fallbackName", "planks")}),
                                     V("1500", "scaffolding")})})}),
        C("lantern", {E({B("luminance", 15), C("b", {V("100", "lantern")}),
                         C("j", {V("1343", "89", {B("fallback", 1), S("fallbackName", "glowstone")}),
                                 V("1500", "lantern")})})}),
    });
    ConversionTableSet set;
    VersionInfo numbered = javaOutput(1343);
    // Java 1343 in ID_DATA format: the 1343 records, numbered "5" and "89", are the outputs kept.
    numbered.blockFormat = BlockState::ID_DATA;
    BlockConversionTable old(1, numbered, &set);
    old.load(cat.category);
    const BlockState* planks = old.findByName(QStringLiteral("planks"))->outState;
    const BlockState* scaffolding = old.findByName(QStringLiteral("scaffolding"))->outState;
    // scaffolding's output is number 5, meta 0, which planks writes as its own, so it takes
    // planks' light byte 63 instead of its own opacity "none".
    QCOMPARE(int(BlockTags::lightByte(scaffolding->tags)), 63);
    QCOMPARE(int(BlockTags::lightByte(planks->tags)), 63);
    // It also tops its column as planks does.
    QVERIFY(BlockTags::raisesHeight(scaffolding->tags));
    // Its flags stay its own family's: waterloggable only, without planks' solid bit.
    QCOMPARE(int(BlockTags::flags(scaffolding->tags)), int(BlockTags::FLAG_WATERLOGGABLE));
    // lantern's "89" is no block's own number in this table, so it keeps its own luminance byte,
    // 128 + 15.
    QCOMPARE(int(BlockTags::lightByte(old.findByName(QStringLiteral("lantern"))->outState->tags)), 128 + 15);

    BlockConversionTable named(1, javaOutput(1500), &set);
    named.load(cat.category);
    // With named output at 1500, scaffolding keeps its own opacity "none", giving byte 0.
    QCOMPARE(int(BlockTags::lightByte(named.findByName(QStringLiteral("scaffolding"))->outState->tags)), 0);
}

} // namespace tst_conversiontable

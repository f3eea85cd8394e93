/*
 * Tests BlockState as a value holding a name, a namespace and a data text in one of three formats:
 * numeric id and data, name and data, or name and states text. The construction and setter tests
 * check how each factory and setter picks the format, keeps the namespace, treats air and handles
 * data values beyond a byte. numbersOfTheText ties numericId() and numericData() to
 * QByteArray::toInt(). Further tests cover editing "key=value" states text, exact and partial
 * matching, building typed or untyped NBT state compounds, and copying, assigning and moving
 * states that carry layers.
 */
#include "chunk/blockstate.h"
#include "nbt/tags.h"
#include "testsupport.h"

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_blockstate {

namespace {

// Shorthand for fromNameStates, so that rows stay short; the result has the NAME_STATES format
// unless the name is air, whose states text is dropped.
BlockState states(const char* name, const char* props)
{
    return BlockState::fromNameStates(name, props);
}

} // namespace

class TestBlockState : public QObject
{
    Q_OBJECT
private slots:
    void construction()
    {
        // The "minecraft" namespace is stored as empty: id() leaves it out and fullName() puts it
        // back. A numeric data value is kept as decimal text, and the version starts at -1.
        const BlockState stone = BlockState::fromName("minecraft:stone", 1);
        QCOMPARE(stone.name, QByteArray("stone"));
        QCOMPARE(stone.nameSpace, QByteArray());
        QCOMPARE(stone.data, QByteArray("1"));
        QCOMPARE(stone.blockFormat, qint32(BlockState::NAME_DATA));
        QCOMPARE(stone.fullName(), QByteArray("minecraft:stone"));
        QCOMPARE(stone.id(), QByteArray("stone"));
        QCOMPARE(stone.numericData(), quint8(1));
        QCOMPARE(stone.version, -1);
        QVERIFY(!stone.isAir);

        // Data 255 is stored as empty text, and empty text reads back as 255 here. A namespace
        // other than "minecraft" is kept in both id() and fullName().
        const BlockState modStone = BlockState::fromName("mod:stone", 255);
        QCOMPARE(modStone.nameSpace, QByteArray("mod"));
        QCOMPARE(modStone.name, QByteArray("stone"));
        QCOMPARE(modStone.data, QByteArray());
        QCOMPARE(modStone.numericData(), quint8(255));
        QCOMPARE(modStone.id(), QByteArray("mod:stone"));
        QCOMPARE(modStone.fullName(), QByteArray("mod:stone"));
        // A state is air only when its name is "air" with the "minecraft" namespace or none;
        // "mod:air" is not air, while an empty name is.
        QVERIFY(!BlockState::fromName("mod:air", 0).isAir);
        QVERIFY(!BlockState::fromNameStates("mod:air", "").isAir);
        QVERIFY(BlockState::fromName("air", 3).isAir);
        QVERIFY(BlockState::fromName("", 0).isAir);
        // Air keeps no data text even when a data value is given.
        QCOMPARE(BlockState::fromName("minecraft:air", 3).data, QByteArray());

        // Numeric id 0 is air: the data is dropped, so numericData() gives 0 rather than the 5
        // passed in.
        const BlockState numericAir(0, 5);
        QVERIFY(numericAir.isAir);
        QCOMPARE(numericAir.name, QByteArray());
        QCOMPARE(numericAir.data, QByteArray());
        QCOMPARE(numericAir.numericId(), 0);
        QCOMPARE(numericAir.numericData(), quint8(0));
        const BlockState wool(35, 14);
        QCOMPARE(wool.blockFormat, qint32(BlockState::ID_DATA));
        QCOMPARE(wool.id(), QByteArray("35"));
        QCOMPARE(wool.fullName(), QByteArray("35"));
        QCOMPARE(wool.numericId(), 35);
        QCOMPARE(wool.numericData(), quint8(14));
        // As with names, data 255 on a numeric state leaves the data text empty.
        QCOMPARE(BlockState(1, 255).data, QByteArray());

        const BlockState stairs = states("minecraft:oak_stairs", "facing=north,half=top");
        QCOMPARE(stairs.blockFormat, qint32(BlockState::NAME_STATES));
        QCOMPARE(stairs.data, QByteArray("facing=north,half=top"));
        // Air drops its states text just as it drops numeric data.
        QVERIFY(states("minecraft:air", "x=1").data.isEmpty());

        // Each static air state has its own format, so a caller can pick the one that matches its
        // output.
        QVERIFY(BlockState::airIdData.isAir);
        QCOMPARE(BlockState::airIdData.blockFormat, qint32(BlockState::ID_DATA));
        QVERIFY(BlockState::airNameData.isAir);
        QCOMPARE(BlockState::airNameData.blockFormat, qint32(BlockState::NAME_DATA));
        QVERIFY(BlockState::airNameStates.isAir);
        QCOMPARE(BlockState::airNameStates.blockFormat, qint32(BlockState::NAME_STATES));
        QCOMPARE(BlockState::waterNameStates.fullName(), QByteArray("minecraft:water"));
        QVERIFY(!BlockState::waterNameStates.isAir);
    }

    void setIdAndData()
    {
        BlockState s = states("minecraft:stone", "a=1");
        // A numeric id switches the state to ID_DATA and clears the name; id 0 also makes it air.
        s.setId("0");
        QVERIFY(s.isAir);
        QCOMPARE(s.blockFormat, qint32(BlockState::ID_DATA));
        QCOMPARE(s.name, QByteArray());
        // 65537 keeps its low 16 bits: 65537 - 65536 = 1, so the name becomes "1" and the state is
        // no longer air.
        s.setId("65537"); // taken to 16 bits
        QVERIFY(!s.isAir);
        QCOMPARE(s.name, QByteArray("1"));

        BlockState n = states("mod:thing", "a=1");
        // A named id keeps the NAME_STATES format. "minecraft:air" turns into air with an empty
        // namespace, while "other:air" is not air and keeps its namespace.
        n.setId("minecraft:air");
        QVERIFY(n.isAir);
        QCOMPARE(n.blockFormat, qint32(BlockState::NAME_STATES));
        QCOMPARE(n.nameSpace, QByteArray());
        n.setId("other:air");
        QVERIFY(!n.isAir);
        QCOMPARE(n.nameSpace, QByteArray("other"));
        BlockState d(5, 0);
        // A name given to an ID_DATA state moves it to NAME_DATA.
        d.setId("planks");
        QCOMPARE(d.blockFormat, qint32(BlockState::NAME_DATA));
        QCOMPARE(d.id(), QByteArray("planks"));

        BlockState v = states("minecraft:stone", "a=1");
        // setData writes the byte as a signed decimal: 200 becomes "-56" (200 - 256),
        // numericData() still gives 200, and the format becomes NAME_DATA.
        v.setData(200);
        QCOMPARE(v.data, QByteArray("-56"));
        QCOMPARE(v.numericData(), quint8(200));
        QCOMPARE(v.blockFormat, qint32(BlockState::NAME_DATA));
        // 255 again means no data, so the text is cleared.
        v.setData(255);
        QCOMPARE(v.data, QByteArray());
        BlockState idd(1, 0);
        // On a numeric state, setData keeps the ID_DATA format.
        idd.setData(3);
        QCOMPARE(idd.blockFormat, qint32(BlockState::ID_DATA));

        // 260 keeps its low 8 bits, 260 - 256 = 4. Text that is not a number is stored as states
        // and switches the format to NAME_STATES.
        v.setDataText("260"); // a number acts as setData, taken to 8 bits
        QCOMPARE(v.data, QByteArray("4"));
        v.setDataText("axis=y");
        QCOMPARE(v.data, QByteArray("axis=y"));
        QCOMPARE(v.blockFormat, qint32(BlockState::NAME_STATES));
    }

    // The numbers of a state's text, read as QByteArray::toInt() reads them:
    // plain decimals directly, anything else (signs, spaces, numbers beyond
    // int, words) as toInt() says, which is 0 for what it cannot read.
    void numbersOfTheText_data()
    {
        // Each row gives the text and what numericId() and numericData() must return for it.
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("data");
        QTest::newRow("plain") << QByteArray("35") << 35 << 35;
        QTest::newRow("leading zeros") << QByteArray("007") << 7 << 7;
        // -56 as one unsigned byte is 256 - 56 = 200.
        QTest::newRow("negative, data as 8 bits") << QByteArray("-56") << -56 << 200;
        QTest::newRow("minus zero") << QByteArray("-0") << 0 << 0;
        // 2147483647 is 0x7FFFFFFF, whose low byte is 0xFF = 255; the low byte of the smallest int
        // is 0.
        QTest::newRow("largest int") << QByteArray("2147483647") << 2147483647 << 255;
        QTest::newRow("smallest int") << QByteArray("-2147483648") << int(-2147483647 - 1) << 0;
        // Values beyond int fail toInt() and give 0 for both id and data.
        QTest::newRow("beyond int") << QByteArray("2147483648") << 0 << 0;
        QTest::newRow("below int") << QByteArray("-2147483649") << 0 << 0;
        QTest::newRow("beyond 64 bits") << QByteArray("99999999999999999999") << 0 << 0;
        QTest::newRow("plus sign") << QByteArray("+5") << 5 << 5;
        QTest::newRow("spaces around") << QByteArray(" 7 ") << 7 << 7;
        QTest::newRow("minus alone") << QByteArray("-") << 0 << 0;
        QTest::newRow("digits then a word") << QByteArray("12a") << 0 << 0;
        QTest::newRow("a word") << QByteArray("stone") << 0 << 0;
        QTest::newRow("hexadecimal") << QByteArray("0x10") << 0 << 0;
    }

    void numbersOfTheText()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, id);
        QFETCH(int, data);
        // Name and data are set directly, so that no setter reshapes the text before it is read.
        BlockState s(1, 0);
        s.name = text;
        s.data = text;
        QCOMPARE(s.numericId(), id);
        QCOMPARE(s.numericData(), quint8(data));
        // The same as toInt() of the text, which the rows above spell out.
        QCOMPARE(s.numericId(), text.toInt());
        QCOMPARE(s.numericData(), quint8(text.toInt()));
    }

    void setStateAndStates()
    {
        BlockState s = states("minecraft:oak_stairs", "facing=north,half=top");
        // A key already present has its value replaced in place, so the order of the pairs is
        // kept.
        s.setState("facing", "east");
        QCOMPARE(s.data, QByteArray("facing=east,half=top"));
        s.setState("half", "bottom");
        QCOMPARE(s.data, QByteArray("facing=east,half=bottom"));
        BlockState crop = states("minecraft:wheat", "stage=1");
        // A missing key is appended after a comma.
        crop.setState("facing", "east");
        QCOMPARE(crop.data, QByteArray("stage=1,facing=east"));
        // A key is found only where a key can start.
        BlockState t = states("minecraft:x", "subfacing=a");
        t.setState("facing", "b");
        QCOMPARE(t.data, QByteArray("subfacing=a,facing=b"));
        // ... and only where "=" follows it.
        BlockState longer = states("minecraft:x", "facingx=a,facing2=c");
        longer.setState("facing", "b");
        QCOMPARE(longer.data, QByteArray("facingx=a,facing2=c,facing=b"));
        // Setting the value a key has leaves the text, shared with the copy
        // it came from, as it is.
        const BlockState original = states("minecraft:oak_stairs", "facing=east,half=bottom");
        // The copy shares the original's data text. Setting a key to the value it already has, or
        // setStates with pairs already present, leaves it shared, which isSharedWith() checks.
        BlockState same = original;
        same.setState("half", "bottom");
        same.setStates("facing=east");
        QVERIFY(same.data.isSharedWith(original.data));
        // A real change detaches the copy's text, and the original keeps its own.
        same.setState("half", "botto");
        QCOMPARE(same.data, QByteArray("facing=east,half=botto"));
        QCOMPARE(original.data, QByteArray("facing=east,half=bottom"));
        // Empty data gets the pair with no leading comma, but the format stays NAME_DATA.
        BlockState e = BlockState::fromName("minecraft:x", 255);
        e.setState("k", "v");
        QCOMPARE(e.data, QByteArray("k=v"));
        QCOMPARE(e.blockFormat, qint32(BlockState::NAME_DATA));

        BlockState m = states("minecraft:x", "a=0");
        // setStates merges pair by pair: "a=1" replaces a=0, "b=2" is added, and empty parts are
        // dropped.
        m.setStates("a=1,,b=2,");
        QCOMPARE(m.data, QByteArray("a=1,b=2"));
        // Parts without a key or without "=" are skipped; "d=x=y" keeps everything after its first
        // "=" as the value.
        m.setStates("novalue,c=3,=4,d=x=y");
        QCOMPARE(m.data, QByteArray("a=1,b=2,c=3,d=x=y"));
        // Text without any pair replaces the data completely and sets the format to NAME_DATA.
        m.setStates("7");
        QCOMPARE(m.data, QByteArray("7"));
        QCOMPARE(m.blockFormat, qint32(BlockState::NAME_DATA));
    }

    void exactAndPartialMatching_data()
    {
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<bool>("partial");
        // Each row holds the two specs, the result of an exact match and the result of a partial
        // match.
        auto row = [](const char* tag, const char* a, const char* b, bool exact, bool partial) {
            QTest::newRow(tag) << QString(a) << QString(b) << exact << partial;
        };
        // "name|data" with "ns:" allowed in the name; "AIR" is an air state.
        row("order ignored", "stone|facing=north,half=top", "stone|half=top,facing=north", true, true);
        // A partial match asks only that every pair of the other state is found in this one; the
        // exact match needs the same set.
        row("pattern subset", "stone|facing=north,half=top", "stone|half=top", false, true);
        row("pattern needs shape", "stone|facing=north,half=top", "stone|half=top,shape=straight", false, false);
        // A trailing "*" makes the pair optional: when the key is missing it is skipped, but when
        // it is present with another value the match fails.
        row("optional shape", "stone|facing=north,half=top", "stone|half=top,shape=straight*", false, true);
        row("optional present but different", "stone|half=top,shape=inner", "stone|shape=straight*", false, false);
        row("value prefix", "stone|half=topmost", "stone|half=top", false, false);
        // A "*" on this state's own value is ignored, so the two states match exactly.
        row("value then star", "stone|half=top*", "stone|half=top", true, true);
        row("number vs properties", "stone|1", "stone|axis=y", false, false);
        // Numeric data are compared as bytes, so "-56" equals "200".
        row("numbers as bytes", "stone|-56", "stone|200", true, true);
        row("numbers differ", "stone|1", "stone|2", false, false);
        row("empty pattern data", "stone|axis=y", "stone|", false, true);
        row("empty own data", "stone|", "stone|axis=y", false, false);
        row("both empty", "stone|", "stone|", true, true);
        row("names differ", "stone|", "dirt|", false, false);
        row("namespaces differ", "mod:stone|a=1", "stone|a=1", false, false);
        row("both air", "AIR", "AIR", true, true);
        row("air vs stone", "AIR", "stone|", false, false);
        row("empty parts ignored", "stone|a=1,,b=2,", "stone|b=2,a=1", true, true);
        row("extra own pair", "stone|a=1,b=2,c=3", "stone|a=1,b=2", false, true);
        // The last occurrence of a repeated key wins: a=2 is found, but the set differs from "a=2"
        // alone, so the exact match fails.
        row("last occurrence", "stone|a=1,a=2", "stone|a=2", false, true);
    }

    void exactAndPartialMatching()
    {
        QFETCH(QString, mine);
        QFETCH(QString, other);
        QFETCH(bool, exact);
        QFETCH(bool, partial);
        // Builds each side with empty data and then sets the text directly, so that empty parts,
        // stars and repeated keys reach matches() unchanged.
        auto make = [](const QString& spec) {
            if (spec == QLatin1String("AIR"))
                return BlockState(0, 0);
            const QByteArray name = spec.section('|', 0, 0).toUtf8();
            const QByteArray data = spec.section('|', 1).toUtf8();
            BlockState s = BlockState::fromNameStates(name, QByteArray());
            s.data = data;
            return s;
        };
        const BlockState a = make(mine), b = make(other);
        // matches(b, false) is the exact match and matches(b, true) the partial one.
        QCOMPARE(a.matches(b, false), exact);
        QCOMPARE(a.matches(b, true), partial);
    }

    void airMatchesAirWhateverItsName()
    {
        // A named air state and numeric air match each other, whatever their formats.
        BlockState a = BlockState::fromName("minecraft:air", 0);
        BlockState b(0, 0);
        QVERIFY(a.matches(b, false));
        QVERIFY(b.matches(BlockState::airNameStates, false));
    }

    void statesTags()
    {
        // A NAME_DATA state with empty data has no states compound, so statesTag() returns null.
        QVERIFY(!BlockState::fromName("minecraft:stone", 255).statesTag(false));

        // Untyped: the "*" is cut from "north", and the empty part and "junk" are dropped, leaving
        // 2 string children in an unnamed compound.
        const BlockState plain = states("minecraft:stairs", "facing=north*,,half=top,junk");
        std::unique_ptr<TagCompound> untyped(plain.statesTag(false));
        QVERIFY(untyped);
        QCOMPARE(untyped->name, QByteArray());
        QCOMPARE(untyped->childCount, 2);
        QVERIFY(untyped->contains("facing", Tag::STRING));
        QCOMPARE(static_cast<TagString*>(untyped->lastFound)->value, QByteArray("north"));

        // Typed: the prefix before "_" sets the tag type (1 byte, 3 int, 8 string) and is cut from
        // the name. "x_other" has no type and is dropped, like the trailing empty part, which
        // leaves 3 children.
        const BlockState bedrock = states("minecraft:wood", "1_stripped_bit=1,3_age=12,8_pillar_axis=y,x_other=5,");
        std::unique_ptr<TagCompound> typed(bedrock.statesTag(true));
        QVERIFY(typed);
        QCOMPARE(typed->childCount, 3);
        QCOMPARE(typed->child(0)->type, Tag::BYTE);
        QCOMPARE(typed->child(0)->name, QByteArray("stripped_bit"));
        QCOMPARE(static_cast<TagByte*>(typed->child(0))->value, qint8(1));
        QCOMPARE(typed->child(1)->type, Tag::INT);
        QCOMPARE(typed->child(1)->name, QByteArray("age"));
        QCOMPARE(static_cast<TagInt*>(typed->child(1))->value, 12);
        QCOMPARE(typed->child(2)->type, Tag::STRING);
        QCOMPARE(static_cast<TagString*>(typed->child(2))->value, QByteArray("y"));
    }

    void copiesOwnTheirLayers()
    {
        BlockState s = states("minecraft:fence", "waterlogged=true");
        // A layer is a separately allocated state, which clone() must copy deeply.
        s.layers.append(BlockState::waterNameStates.clone());
        s.tags = 1ull << 60;
        s.mapColor = 4;
        std::unique_ptr<BlockState> copy(s.clone());
        QCOMPARE(copy->layers.size(), 1);
        // The clone's layer is a new object with the same content, not the original's pointer.
        QVERIFY(copy->layers.at(0) != s.layers.at(0));
        QCOMPARE(copy->layers.at(0)->name, QByteArray("water"));
        QCOMPARE(copy->tags, s.tags);
        QCOMPARE(copy->mapColor, 4);
        BlockState assigned;
        // Assignment copies the layers, so they outlive the reset of copy that follows.
        assigned = *copy;
        copy.reset();
        QCOMPARE(assigned.layers.size(), 1);
        QCOMPARE(assigned.layers.at(0)->name, QByteArray("water"));
        // Moving takes the layers and leaves the source with an empty layer list.
        BlockState moved(std::move(assigned));
        QCOMPARE(moved.layers.size(), 1);
        QVERIFY(assigned.layers.isEmpty());
    }
};

} // namespace tst_blockstate

VXL_TEST_MAIN(tst_blockstate::TestBlockState)
#include "tst_blockstate.moc"

/*
 * Checks the legacy Java chunk output of the converter: biome bytes, scheduled ticks, inhabited
 * time, the block and sky light that finish() copies from an intermediate chunk, and the bedrock
 * floor. Each test builds a LegacyRun, which joins a Java 1451 input chunk to a converter whose
 * output is a ChunkJavaLegacy, then drives the converter's setters or finish() and reads the
 * output's tags. The last test serializes the chunk and reads it back with a separate Python NBT
 * reader, so the byte layout is checked as well as the in-memory tags.
 */
#include "chunk/blockstate.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavalegacy.h"
#include "chunk/chunkjavav1451.h"
#include "nbt/tagbytearray.h"
#include "nbt/tagcompound.h"
#include "nbt/taglong.h"
#include "nbt/taglist.h"
#include "nbt/tagstring.h"
#include "outputstubs.h"
#include "testsupport.h"

#include <QFileInfo>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_javalegacyoutput {

using namespace outputstubs;

namespace {

// One conversion of a Java 1451 chunk at (-1, 4) into a legacy chunk.
struct LegacyRun
{
    InputChunk input;
    Targets t;
    std::unique_ptr<ChunkConverter> conv;
    std::unique_ptr<ChunkJavaLegacy> out;

    // The dimension byte goes to the input chunk, the light format to the first target version,
    // and addBedrock to the conversion context after the converter exists, since the context
    // belongs to the converter.
    explicit LegacyRun(int dimension = 0, quint8 lightFormat = 0, bool addBedrock = false)
        : input(-1, 4, quint8(dimension), EDITION_JAVA, JAVA_1451, 1976),
          t(versionInfoFromNumber(EDITION_JAVA, 1343))
    {
        // Light format 0 lets finish() copy light from the intermediate chunk; finishCopiesNoLight
        // shows that format 1 leaves every light nibble at zero.
        t.targets.versions[0].lightFormat = lightFormat;
        conv.reset(new ChunkConverter(&input, &t.targets, ConversionOptions(), false));
        // The run takes ownership of the converter's output; the cast holds because a DataVersion
        // 1343 target makes a legacy chunk.
        out.reset(static_cast<ChunkJavaLegacy*>(conv->output));
        out->store();
        conv->conversionContext.addBedrock = addBedrock;
    }

    // The light nibble of (x, z, y) in a legacy section: index y * 256 + z *
    // 16 + x within the section, the low nibble for even indices.
    int light(bool sky, int x, int z, int y) const
    {
        const ChunkJavaLegacy::Section& s = out->sections[y >> 4];
        const QByteArray& data = (sky ? s.SkyLight : s.BlockLight)->data;
        // Example: x 5, z 11, y 18 is section 1, with i = 2 * 256 + 11 * 16 + 5 = 693; that index
        // is odd, so the value is the high nibble of byte 346.
        const int i = (y & 15) * 256 + z * 16 + x;
        const quint8 byte = quint8(data.at(i / 2));
        return (i & 1) ? byte >> 4 : byte & 15;
    }
};

// An intermediate chunk whose section 1 has block light and section 6 sky
// light of their own; its top is at y 70 (section 4).
void fillPrepared(ChunkInternal& prepared)
{
    prepared.topY = 70;
    ChunkInternal::Section& s1 = prepared.sections[1];
    s1.blockLight.reset(new quint8[4096]());
    // The intermediate layout indexes y * 256 + x * 16 + z, the reverse of the legacy x/z order,
    // so finish() must swap the axes.
    s1.blockLight[2 * 256 + 5 * 16 + 11] = 12; // x 5, z 11, y 18
    ChunkInternal::Section& s6 = prepared.sections[6];
    s6.skyLight.reset(new quint8[4096]());
    std::fill(s6.skyLight.get(), s6.skyLight.get() + 4096, quint8(15));
    // 0x34 is written where the output holds a nibble, so only the 4 survives; the other cells
    // stay full sky at 15.
    s6.skyLight[15 * 256 + 0 * 16 + 1] = 0x34; // x 0, z 1, y 111: low four bits only
}

} // namespace

class TestJavaLegacyOutput : public QObject
{
    Q_OBJECT
private slots:
    void biomes_data()
    {
        // An expected value of -1 marks an id that cannot fit in a byte.
        QTest::addColumn<QByteArray>("outId");
        QTest::addColumn<int>("expected");
        QTest::newRow("255") << QByteArray("255") << 255;
        QTest::newRow("256") << QByteArray("256") << -1;
        QTest::newRow("0") << QByteArray("0") << 0;
    }
    void biomes()
    {
        QFETCH(QByteArray, outId);
        QFETCH(int, expected);
        LegacyRun run;
        run.t.biomes.addBiome("minecraft:plains", "1");
        // The second biome's output id varies per row; 256 is one past the byte range.
        run.t.biomes.addBiome("minecraft:other", outId);
        run.conv->setBiomes("minecraft:plains", 1976, 0, 0, 0, 16, 16, 256);
        // Sets the single column x 3, z 7 over the whole height. The output byte array is indexed
        // z * 16 + x, so that column is 7 * 16 + 3.
        run.conv->setBiomes("minecraft:other", 1976, 3, 7, 0, 1, 1, 256);
        const QByteArray& b = run.out->Biomes->data;
        QCOMPARE(b.size(), 256);
        // When the id does not fit, the earlier plains value 1 stays in place.
        QCOMPARE(int(quint8(b.at(7 * 16 + 3))), expected >= 0 ? expected : 1);
        // The transposed cell must remain plains, which shows that x and z are not swapped.
        QCOMPARE(int(quint8(b.at(3 * 16 + 7))), 1);
    }

    // A tick keeps its block by name, or by int id where the table converts
    // to numeric states; a state the era cannot name adds nothing.
    void scheduledTicks()
    {
        LegacyRun run;
        run.t.blocks.addBlock("water", QByteArray(), BlockState::fromName("minecraft:water", 0));
        run.t.blocks.addBlock("9", QByteArray(), BlockState(9, 0));
        run.t.blocks.addBlock("rail", QByteArray(), BlockState::fromNameStates("minecraft:rail", "shape=north_south"));
        const BlockState water = BlockState::fromName("water", 255);
        const BlockState stillWater = numeric(9, 0);
        const BlockState rail = BlockState::fromName("rail", 255);
        // The tick time has bit 32 set; the stored t is 5, so only the low 32 bits reach the tag.
        run.conv->addScheduledTick(&water, 1, 2, 3, Q_INT64_C(0x100000005));
        run.conv->addScheduledTick(&stillWater, 4, 5, 6, 7);
        run.conv->addScheduledTick(&rail, 7, 8, 9, 10);

        run.out->parse();
        const TagList* ticks = run.out->TileTicks;
        QVERIFY(ticks);
        // Water and still water are kept; the rail tick is dropped because its target carries
        // states that the legacy era cannot name.
        QCOMPARE(ticks->childCount, 2);
        const auto* named = static_cast<const TagCompound*>(ticks->child(0));
        QCOMPARE(Chunk::intValue(named, "x", -1), 1);
        QCOMPARE(Chunk::intValue(named, "z", -1), 2);
        QCOMPARE(Chunk::intValue(named, "y", -1), 3);
        QCOMPARE(Chunk::intValue(named, "t", -1), 5);
        auto* name = static_cast<const TagString*>(Chunk::findTag(named, "i", Tag::STRING));
        QVERIFY(name);
        QCOMPARE(name->value, QByteArray("minecraft:water"));
        const auto* numbered = static_cast<const TagCompound*>(ticks->child(1));
        QCOMPARE(Chunk::intValue(numbered, "y", -1), 6);
        QVERIFY(!Chunk::findTag(numbered, "i", Tag::STRING));
        // The numeric table entry writes i as an int and never as a string.
        QCOMPARE(Chunk::intValue(numbered, "i", -1), 9);
    }

    // The legacy handler also serves DataVersion 1451-2843 output.
    void inhabitedTime()
    {
        LegacyRun run;
        run.conv->setInhabitedTime(Q_INT64_C(-5));
        QCOMPARE(run.out->InhabitedTime->value, Q_INT64_C(-5));

        // A legacy 1343 input aimed at a 1976 target yields a V1451 output, which must also take
        // the inhabited time.
        InputChunk input(0, 0, 0, EDITION_JAVA, JAVA_LEGACY, 1343);
        Targets t(versionInfoFromNumber(EDITION_JAVA, 1976));
        ChunkConverter conv(&input, &t.targets, ConversionOptions(), false);
        std::unique_ptr<ChunkJavaV1451> out(static_cast<ChunkJavaV1451*>(conv.output));
        QCOMPARE(out->format, quint8(JAVA_1451));
        out->store();
        // 2^40 is past the 32-bit range, so this checks that the full long is kept.
        conv.setInhabitedTime(Q_INT64_C(1) << 40);
        QVERIFY(out->InhabitedTime);
        QCOMPARE(out->InhabitedTime->value, Q_INT64_C(1) << 40);
    }

    void finishLight()
    {
        LegacyRun run;
        ChunkInternal prepared(-1, 4, 0);
        fillPrepared(prepared);
        run.conv->prepared = &prepared;
        run.conv->finish();

        QCOMPARE(run.light(false, 5, 11, 18), 12);
        // The transposed coordinates read 0, which shows that block light moved with the x/z swap.
        QCOMPARE(run.light(false, 11, 5, 18), 0);
        // 0x34 comes out as 4, the low nibble.
        QCOMPARE(run.light(true, 0, 1, 111), 4);
        QCOMPARE(run.light(true, 1, 0, 111), 15);
        // Sections 0-4 (up to the top's section) without sky light of their
        // own stay dark; 5 and 7-15 are open sky, every byte 0xFF.
        for (int s = 0; s < 16; ++s) {
            if (s == 6)
                continue;
            const QByteArray& sky = run.out->sections[s].SkyLight->data;
            // Each section has 2048 bytes of two nibbles each. Sections 0 to 4 reach the top at y
            // 70 (section 4) and stay 0; sections above it are 0xFF throughout.
            QCOMPARE(sky.count(char(s > 4 ? 0xFF : 0)), 2048);
        }
        // Section 3 has no block light of its own in the intermediate chunk, so its bytes stay
        // zero.
        QCOMPARE(run.out->sections[3].BlockLight->data.count('\0'), 2048);
    }

    void finishCopiesNoLight_data()
    {
        QTest::addColumn<int>("lightFormat");
        QTest::addColumn<bool>("withPrepared");
        QTest::newRow("light format 1") << 1 << true;
        // Without an intermediate chunk, finish() has no light to copy, whatever the format.
        QTest::newRow("no intermediate chunk") << 0 << false;
    }
    void finishCopiesNoLight()
    {
        QFETCH(int, lightFormat);
        QFETCH(bool, withPrepared);
        LegacyRun run(0, quint8(lightFormat));
        ChunkInternal prepared(-1, 4, 0);
        fillPrepared(prepared);
        if (withPrepared)
            run.conv->prepared = &prepared;
        run.conv->finish();
        for (const ChunkJavaLegacy::Section& s : run.out->sections) {
            QCOMPARE(s.SkyLight->data.count('\0'), 2048);
            QCOMPARE(s.BlockLight->data.count('\0'), 2048);
        }
    }

    void bedrockFloor_data()
    {
        QTest::addColumn<int>("dimension");
        QTest::addColumn<bool>("addBedrock");
        QTest::addColumn<bool>("floor");
        QTest::newRow("overworld") << 0 << true << true;
        QTest::newRow("not asked") << 0 << false << false;
        // Dimension 2 gets no floor even when addBedrock is set.
        QTest::newRow("the end") << 2 << true << false;
    }
    void bedrockFloor()
    {
        QFETCH(int, dimension);
        QFETCH(bool, addBedrock);
        QFETCH(bool, floor);
        LegacyRun run(dimension, 0, addBedrock);
        // Id 300 needs more than 8 bits, so it also fills the Add nibble next to Data.
        run.out->setBlock(4, 4, 0, BlockState(300, 5)); // uses "Add" and "Data"
        run.conv->finish();
        for (int x : {0, 4, 15}) {
            std::unique_ptr<BlockState> b(run.out->blockAt(x, x, 0));
            // The floor overwrites the whole y 0 layer with bedrock 7:0, including the block at
            // (4, 4); without a floor that block reads back as 300:5.
            QCOMPARE(b->numericId(), floor ? 7 : (x == 4 ? 300 : 0));
            QCOMPARE(int(b->numericData()), floor ? 0 : (x == 4 ? 5 : 0));
        }
        std::unique_ptr<BlockState> above(run.out->blockAt(0, 0, 1));
        // The floor covers only y 0.
        QCOMPARE(above->numericId(), 0);
    }

    // The written chunk, read by an independent NBT reader: light, biomes,
    // inhabited time and the bedrock floor where the layout puts them.
    void oracleReadsOutput()
    {
        LegacyRun run(0, 0, true);
        ChunkInternal prepared(-1, 4, 0);
        fillPrepared(prepared);
        run.conv->prepared = &prepared;
        run.t.biomes.addBiome("minecraft:taiga", "5");
        run.conv->setBiomes("minecraft:taiga", 1976, 2, 9, 0, 1, 1, 256);
        run.conv->setInhabitedTime(123456789012);
        run.conv->finish();
        const QByteArray bytes = run.out->serialize();
        QVERIFY(!bytes.isEmpty());

        const QString dir = vxltest::makeTempDir();
        QVERIFY(vxltest::writeFile(dir + "/chunk.nbt", bytes));
        const QString oracle = QFINDTESTDATA("chunkoracle.py");
        QVERIFY(!oracle.isEmpty());
        // The expected output: block light 12 and sky light 4 from the intermediate chunk, sky 15
        // at y 90 (section 5), sky 0 at y 60 (section 3), taiga 5 at cell 9 * 16 + 2, the
        // inhabited time, bedrock 7 at Blocks 0 and 255 of section 0, and air at index 256, which
        // is y 1.
        const QString script = QStringLiteral(
            "import sys\n"
            "sys.path.insert(0, sys.argv[1])\n"
            "import chunkoracle as o\n"
            "level = o.read_root(open(sys.argv[2], 'rb').read())['Level']\n"
            "secs = {s['Y']: s for s in level['Sections']}\n"
            "def at(name, x, z, y):\n"
            "    return o.nibble(secs[y // 16][name], (y % 16) * 256 + z * 16 + x)\n"
            "print(at('BlockLight', 5, 11, 18), at('SkyLight', 0, 1, 111), at('SkyLight', 3, 3, 90),"
            " at('SkyLight', 3, 3, 60), level['Biomes'][9 * 16 + 2], level['InhabitedTime'],"
            " secs[0]['Blocks'][0], secs[0]['Blocks'][15 * 16 + 15], secs[0]['Blocks'][256])\n");
        QProcess py;
        // The script takes the oracle module's folder as argv[1] and the chunk file as argv[2].
        py.start(vxltest::python3(), {"-c", script, QFileInfo(oracle).absolutePath(), dir + "/chunk.nbt"});
        // Waits up to 60 seconds for the Python process to exit.
        QVERIFY(py.waitForFinished(60000));
        QCOMPARE(py.exitCode(), 0);
        QCOMPARE(py.readAllStandardOutput().trimmed(), QByteArray("12 4 15 0 5 123456789012 7 7 0"));
    }
};

} // namespace tst_javalegacyoutput

VXL_TEST_MAIN(tst_javalegacyoutput::TestJavaLegacyOutput)
#include "tst_javalegacyoutput.moc"

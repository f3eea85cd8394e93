/*
 * Tests what ChunkConverter's output handlers write into console binary chunks of header version
 * 11, which uses a byte layout, and version 12, which uses a 16-bit layout. Each test builds a
 * ConsoleRun. That run holds a Java chunk at (2, 5) as input, target block and biome tables, and a
 * converter whose output chunk is taken over and stored before any handler runs. The tests then
 * call setBlock, clearBlock, setBiomes, addScheduledTick, setInhabitedTime and finish on the
 * converter. They read the result back through blockAt, through the raw arrays, or through a full
 * serialize and readBinary round trip.
 */
#include "chunk/blockstate.h"
#include "chunk/chunkconsolev12.h"
#include "chunk/chunkconsolev8.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "nbt/tagbytearray.h"
#include "nbt/tagcompound.h"
#include "nbt/tagint.h"
#include "nbt/taglist.h"
#include "nbt/taglong.h"
#include "nbt/tagstring.h"
#include "outputstubs.h"
#include "testsupport.h"

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_consoleoutputhandlers {

using namespace outputstubs;

namespace {

// Tag bit on a target state. A v12 output keeps water for a block with this bit even when the
// input is not marked waterlogged, unless the input's mark is 2 (see waterlogging_data).
constexpr quint64 kAlwaysWet = quint64(1) << 60;
// Tag bit on a target state that makes the block raise its column height (see columnHeights_data).
constexpr quint64 kLiquid = quint64(1) << 57;

// One conversion of a Java 1451 chunk at (2, 5) into a console chunk of
// header version 11 (byte layout) or 12 (16-bit layout).
struct ConsoleRun
{
    // The converter's input chunk at chunk position (2, 5); the tile entity coordinates below are
    // worked out from this position.
    InputChunk input;
    // Target tables: tests add blocks and biomes to t.blocks and t.biomes, and read the number of
    // lookups from t.blocks.conversions.
    Targets t;
    std::unique_ptr<ChunkConverter> conv;
    // Takes over the converter's output chunk; the cast holds for the PS3 versions 11 and 12 used
    // here.
    std::unique_ptr<ChunkConsoleBinary> out;

    ConsoleRun(int version, int dimension = 0, bool raise = false, bool addBedrock = false)
        : input(2, 5, quint8(dimension), EDITION_JAVA, JAVA_1451, 1976),
          t(versionInfoFromNumber(EDITION_PS3, version))
    {
        conv.reset(new ChunkConverter(&input, &t.targets, ConversionOptions(), false));
        out.reset(static_cast<ChunkConsoleBinary*>(conv->output));
        // store() runs before any handler; the tests then read the output's arrays, such as
        // blocks, heightMap, biomes and the light arrays.
        out->store();
        conv->conversionContext.raise = raise;
        conv->conversionContext.addBedrock = addBedrock;
        // Table entries are added after the converter is built, and the handlers still find them
        // on later calls.
        t.blocks.addBlock("stone", "", BlockState(1, 0));
        t.blocks.addBlock("granite", "", BlockState(1, 1));
    }
    // Tile entities queued by setBlock (see tileEntitiesQueued) are deleted when the run ends.
    // Deleting a null pointer does nothing, which covers the case where none were queued.
    ~ConsoleRun() { delete conv->pendingTileEntities; }

    bool v12() const { return out->format == CONSOLE_V12; }
    // Id and data at (x, z, y), as the chunk itself reads them back.
    QPair<int, int> at(int x, int z, int y) const
    {
        // blockAt hands back a new state, which this code owns; a null result is reported as (-1,
        // -1).
        std::unique_ptr<BlockState> s(out->blockAt(x, z, y));
        return s ? qMakePair(s->numericId(), int(s->numericData())) : qMakePair(-1, -1);
    }
    // v12: the raw 16-bit values of Blocks and Liquid at (x, z, y).
    quint16 value(const char* name, int x, int z, int y) const
    {
        const auto* array = static_cast<TagByteArray*>(Chunk::findTag(out->level, name, Tag::BYTE_ARRAY));
        // Column-major, two bytes per height, low byte first: (3, 4, 60) starts at ((3*16 + 4)*256
        // + 60)*2 = 26744.
        const int at = ((x * 16 + z) * 256 + y) * 2;
        return quint16(quint8(array->data.at(at)) | (quint8(array->data.at(at + 1)) << 8));
    }
    // Heights and biomes are one byte per column with x fastest, so (x 1, z 2) is byte 33.
    quint8 height(int x, int z) const { return quint8(out->heightMap->data.at(z * 16 + x)); }
    quint8 biome(int x, int z) const { return quint8(out->biomes->data.at(z * 16 + x)); }
};

// The nibble of x, z, y in a console light array: index ((y / 128 * 16 +
// x) * 16 + z) * 128 + y % 128, the low nibble for even indices.
int consoleNibble(const TagByteArray* array, int x, int z, int y)
{
    // Example: (x 3, z 9, y 37) gives (3*16 + 9)*128 + 37 = 7333. That index is odd, so it is the
    // high nibble of byte 3666.
    const int i = (((y >> 7) * 16 + x) * 16 + z) * 128 + (y & 127);
    const quint8 byte = quint8(array->data.at(i / 2));
    return (i & 1) ? byte >> 4 : byte & 15;
}

} // namespace

// Each slot builds its own ConsoleRun, so no state carries over from one test to the next.
class TestConsoleOutputHandlers : public QObject
{
    Q_OBJECT
private slots:
    // Heights the output keeps: 0-255 (Nether 0-127), after the depth
    // fixer's raise of 64.
    void heights_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("dimension");
        QTest::addColumn<bool>("raise");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("layer");
        QTest::addColumn<int>("yOut"); // -1: dropped

        for (int version : {11, 12}) {
            const QByteArray v = "v" + QByteArray::number(version) + " ";
            // Dimension 1 keeps only heights 0-127, so 130 is dropped.
            QTest::newRow(v + "nether 127") << version << 1 << false << 127 << 0 << 127;
            QTest::newRow(v + "nether 130") << version << 1 << false << 130 << 0 << -1;
            QTest::newRow(v + "overworld 255") << version << 0 << false << 255 << 0 << 255;
            QTest::newRow(v + "overworld 256") << version << 0 << false << 256 << 0 << -1;
            QTest::newRow(v + "overworld -1") << version << 0 << false << -1 << 0 << -1;
            // With raise, every height gains 64: 200 becomes 264 and is dropped, -64 becomes 0,
            // and 191 becomes 255.
            QTest::newRow(v + "raised 200") << version << 0 << true << 200 << 0 << -1;
            QTest::newRow(v + "raised -64") << version << 0 << true << -64 << 0 << 0;
            QTest::newRow(v + "raised 191") << version << 0 << true << 191 << 0 << 255;
            // Only layer 0 is written; a block on layer 1 is dropped.
            QTest::newRow(v + "layer 1") << version << 0 << false << 10 << 1 << -1;
        }
    }
    void heights()
    {
        QFETCH(int, version);
        QFETCH(int, dimension);
        QFETCH(bool, raise);
        QFETCH(int, y);
        QFETCH(int, layer);
        QFETCH(int, yOut);
        ConsoleRun run(version, dimension, raise);
        BlockState granite = named("minecraft:granite", "", 3);
        run.conv->setBlock(&granite, 7, 9, qint16(y), quint8(layer));
        int found = -1;
        // The whole column is scanned, so a block written at the wrong height, or written twice,
        // fails the test.
        for (int h = 0; h < 256; ++h) {
            if (run.at(7, 9, h).first != 0) {
                QCOMPARE(found, -1);
                found = h;
            }
        }
        QCOMPARE(found, yOut);
        if (yOut >= 0)
            QCOMPARE(run.at(7, 9, yOut), qMakePair(1, 1));
        // Nothing outside the chunk.
        run.conv->setBlock(&granite, 16, 0, 10, 0);
        run.conv->setBlock(&granite, 0, 16, 10, 0);
        // At most one byte of the array is non-zero: granite's id 1 in v11, or the low byte of
        // 1*16 + 1 = 17 in v12.
        QCOMPARE(run.out->blocks->data.count('\0'), run.out->blocks->data.size() - (yOut >= 0 ? 1 : 0));
    }

    // v12 keeps the water of a waterlogged block: bit 15 of the block value
    // and water (0x0080) in Liquid; v8 writes the block plain.
    void waterlogging_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("inputMark");
        QTest::addColumn<bool>("alwaysWet");
        QTest::addColumn<bool>("wet");

        QTest::newRow("v12 waterlogged") << 12 << 1 << false << true;
        QTest::newRow("v12 plain") << 12 << 0 << false << false;
        QTest::newRow("v12 always wet") << 12 << 0 << true << true;
        // A mark of 2 on the input overrides the always-wet bit and keeps the block dry.
        QTest::newRow("v12 always wet, marked dry") << 12 << 2 << true << false;
        // The v11 output writes the plain block whatever the mark or the bit.
        QTest::newRow("v8 waterlogged") << 11 << 1 << false << false;
        QTest::newRow("v8 always wet") << 11 << 0 << true << false;
    }
    void waterlogging()
    {
        QFETCH(int, version);
        QFETCH(int, inputMark);
        QFETCH(bool, alwaysWet);
        QFETCH(bool, wet);
        ConsoleRun run(version);
        BlockState stairs(53, 2);
        stairs.tags = alwaysWet ? kAlwaysWet : 0;
        const BlockState* tableState = run.t.blocks.addBlock("oak_stairs", "", stairs);
        // The third argument of named is the input's cache key (4 here, looked up again in
        // sectionMaps below); the fourth is its waterlogging mark.
        BlockState in = named("minecraft:oak_stairs", "facing=east", 4, quint8(inputMark));
        run.conv->setBlock(&in, 3, 4, 60, 0);

        QCOMPARE(run.at(3, 4, 60), qMakePair(53, 2));
        // The shared table entry stays dry; the wet form is a separate state cached for this
        // chunk.
        QCOMPARE(tableState->waterlogged, quint8(0));
        if (run.v12()) {
            // 53*16 + 2 = 850, plus 0x8000 when the block is wet.
            QCOMPARE(run.value("Blocks", 3, 4, 60), quint16(53 * 16 + 2 + (wet ? 0x8000 : 0)));
            QCOMPARE(run.value("Liquid", 3, 4, 60), quint16(wet ? 0x0080 : 0));
            // Height 60 is in section 3, whose map is keyed by the input's cache key 4 and holds
            // the converted state.
            const auto* cache = static_cast<ChunkConsoleV12*>(run.out.get())->sectionMaps[3].value(4).state;
            QCOMPARE(cache->waterlogged, quint8(wet ? 1 : 0));
        } else {
            // Below height 128, the v11 array holds one id byte at (x*16 + z)*128 + y; only the id
            // is checked here.
            const int i = ((3 * 16 + 4) * 128) + 60;
            QCOMPARE(quint8(run.out->blocks->data.at(i)), quint8(53));
        }
    }

    // One conversion per input key and section; what the table cannot give
    // in the output's numeric format is air.
    void conversionCache()
    {
        for (int version : {11, 12}) {
            ConsoleRun run(version);
            // A target given as a name rather than a numeric id, which the console output cannot
            // store.
            run.t.blocks.addBlock("named", "", BlockState::fromName("minecraft:named", 0)); // NAME_DATA
            BlockState stone = named("minecraft:stone", "", 0);
            BlockState unknown = named("minecraft:mystery", "", 1);
            BlockState namedOut = named("minecraft:named", "", 2);
            for (int x = 0; x < 16; ++x) {
                run.conv->setBlock(&stone, quint8(x), 0, 1, 0);
                // Sixteen stones per section are converted once per section, which makes 2
                // conversions; mystery and named add one each, for 4.
                run.conv->setBlock(&stone, quint8(x), 0, 17, 0); // next section: converted again
            }
            run.conv->setBlock(&unknown, 0, 1, 1, 0);
            run.conv->setBlock(&namedOut, 0, 2, 1, 0);
            QCOMPARE(run.t.blocks.conversions, 4);
            QCOMPARE(run.at(15, 0, 17), qMakePair(1, 0));
            // mystery has no table entry and named has no numeric form, so both become air.
            QCOMPARE(run.at(0, 1, 1), qMakePair(0, 0));
            QCOMPARE(run.at(0, 2, 1), qMakePair(0, 0));

            // The air of an input (key 0) must not shadow a block whose
            // cache key is also 0 (a palette position).
            run.conv->clearBlock(0, 5, 5, 40, 0);
            run.conv->setBlock(&stone, 5, 6, 40, 0);
            QCOMPARE(run.at(5, 6, 40), qMakePair(1, 0));
        }
    }

    // The column height rises to y + 1 for blocks that top a column.
    void columnHeights_data()
    {
        QTest::addColumn<quint64>("tags");
        QTest::addColumn<bool>("raises");
        // The row names say what each tag pattern stands for; only the first four rows raise the
        // column.
        QTest::newRow("liquid") << kLiquid << true;
        QTest::newRow("opaque light source") << (quint64(0xC0 | 14) << 48) << true;
        QTest::newRow("closed top face") << (quint64(1) << 48) << true;
        QTest::newRow("closed bottom face") << (quint64(2) << 48) << true;
        QTest::newRow("side faces only") << (quint64(0x3C) << 48) << false;
        QTest::newRow("sky diffuser") << (quint64(0x40 | 1) << 48) << false;
        QTest::newRow("light source") << (quint64(0x80 | 15) << 48) << false;
        QTest::newRow("no tags") << quint64(0) << false;
    }
    void columnHeights()
    {
        QFETCH(quint64, tags);
        QFETCH(bool, raises);
        for (int version : {11, 12}) {
            ConsoleRun run(version);
            BlockState out(20, 0);
            out.tags = tags;
            run.t.blocks.addBlock("thing", "", out);
            BlockState in = named("minecraft:thing", "", 0);
            run.conv->setBlock(&in, 1, 2, 80, 0);
            // The height stays at 81, because a lower block never lowers a column.
            run.conv->setBlock(&in, 1, 2, 40, 0); // lower: never lowers the column
            QCOMPARE(run.height(1, 2), quint8(raises ? 81 : 0));
            // The swapped column (2, 1) is a different byte under z*16 + x, and it stays 0.
            QCOMPARE(run.height(2, 1), quint8(0));
            // A block at 255 tops the column at 255: the byte cannot say 256.
            run.conv->setBlock(&in, 3, 3, 255, 0);
            QCOMPARE(run.height(3, 3), quint8(raises ? 255 : 0));
        }
    }

    void tileEntitiesQueued()
    {
        ConsoleRun run(12, 0, true);
        BlockState chest(54, 2);
        chest.tileEntity = "Chest";
        run.t.blocks.addBlock("chest", "", chest);
        BlockState in = named("minecraft:chest", "facing=north", 0);
        // With raise on, height 10 is written at 74.
        run.conv->setBlock(&in, 3, 4, 10, 0); // lands at y 74
        QCOMPARE(run.at(3, 4, 74), qMakePair(54, 2));
        QVERIFY(run.conv->pendingTileEntities);
        QCOMPARE(run.conv->pendingTileEntities->childCount, 1);
        auto* queued = static_cast<TagCompound*>(run.conv->pendingTileEntities->child(0));
        // The queued entity carries world coordinates 2*16 + 3 = 35 and 5*16 + 4 = 84, with y in
        // the input's frame.
        QCOMPARE(Chunk::intValue(queued, "x", -1), 2 * 16 + 3);
        QCOMPARE(Chunk::intValue(queued, "y", -1), 10); // back in the input's frame
        QCOMPARE(Chunk::intValue(queued, "z", -1), 5 * 16 + 4);
    }

    // One biome number per column, from a box that reaches y 0.
    void biomes_data()
    {
        QTest::addColumn<QByteArray>("outId");
        QTest::addColumn<bool>("raise");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("expected"); // -1 nothing written

        // Only numeric ids 0-255 fit the byte; 256, 300, -1 and a name write nothing.
        QTest::newRow("column") << QByteArray("21") << false << 0 << 256 << 21;
        QTest::newRow("255") << QByteArray("255") << false << 0 << 256 << 255;
        QTest::newRow("256") << QByteArray("256") << false << 0 << 256 << -1;
        QTest::newRow("300") << QByteArray("300") << false << 0 << 256 << -1;
        QTest::newRow("negative") << QByteArray("-1") << false << 0 << 256 << -1;
        QTest::newRow("a name") << QByteArray("minecraft:plains") << false << 0 << 256 << -1;
        // The box must reach y 0 after any raise. 0-3 does, 4-7 and -4 to -1 do not, and -16 to 15
        // does. With raise, -64 becomes 0 and 0 becomes 64.
        QTest::newRow("cell at 0") << QByteArray("4") << false << 0 << 4 << 4;
        QTest::newRow("cell above 0") << QByteArray("4") << false << 4 << 4 << -1;
        QTest::newRow("cell below 0") << QByteArray("4") << false << -4 << 4 << -1;
        QTest::newRow("tall cell through 0") << QByteArray("4") << false << -16 << 32 << 4;
        QTest::newRow("raised cell at -64") << QByteArray("4") << true << -64 << 4 << 4;
        QTest::newRow("raised cell at 0") << QByteArray("4") << true << 0 << 4 << -1;
    }
    void biomes()
    {
        QFETCH(QByteArray, outId);
        QFETCH(bool, raise);
        QFETCH(int, y);
        QFETCH(int, height);
        QFETCH(int, expected);
        ConsoleRun run(11, 0, raise);
        run.t.biomes.addBiome("minecraft:somewhere", outId);
        // A 4 by 4 box at x 4-7 and z 8-11.
        run.conv->setBiomes("minecraft:somewhere", 1976, 4, 8, qint16(y), 4, 4, qint16(height));
        // A biome missing from the table writes nothing over the whole chunk, so every cell
        // outside the box stays 0.
        run.conv->setBiomes("minecraft:unknown", 1976, 0, 0, 0, 16, 16, 256);
        for (int x = 0; x < 16; ++x) {
            for (int z = 0; z < 16; ++z) {
                const bool inBox = x >= 4 && x < 8 && z >= 8 && z < 12;
                QCOMPARE(int(run.biome(x, z)), inBox && expected >= 0 ? expected : 0);
            }
        }
    }

    void biomeBoxCutAtTheEdge()
    {
        ConsoleRun run(12);
        run.t.biomes.addBiome("minecraft:desert", "2");
        // This box is clipped to x 12-15 and z 14-15.
        run.conv->setBiomes("minecraft:desert", 1976, 12, 14, 0, 8, 8, 16);
        // This box starts at x 16, wholly outside the chunk, so nothing is written.
        run.conv->setBiomes("minecraft:desert", 1976, 16, 0, 0, 4, 4, 16);
        QCOMPARE(run.biome(15, 15), quint8(2));
        QCOMPARE(run.biome(12, 14), quint8(2));
        QCOMPARE(run.biome(11, 15), quint8(0));
        QCOMPARE(run.biome(0, 0), quint8(0)); // no wrap into the next row
        QCOMPARE(run.out->biomes->data.size(), 256);
    }

    void inhabitedTimeAndTicks()
    {
        for (int version : {11, 12}) {
            ConsoleRun run(version);
            // The value is wider than 32 bits, which shows that the 64-bit tag keeps all of it.
            run.conv->setInhabitedTime(Q_INT64_C(0x123456789A));
            QCOMPARE(run.out->inhabitedTime->value, Q_INT64_C(0x123456789A));

            BlockState stone = named("minecraft:stone", "", 0);
            BlockState unknown = named("minecraft:mystery", "", 1);
            // Only the low 32 bits of the delay 0x100000005 go into the INT tag t, giving 5. i is
            // stone's numeric id 1, and x -3 is stored as given.
            run.conv->addScheduledTick(&stone, -3, 20, 200, Q_INT64_C(0x100000005));
            // With no table entry, the tick is dropped and not counted in outOfHeights.
            run.conv->addScheduledTick(&unknown, 0, 0, 0, 1);
            // No block stands at 256 or below 0 here: such ticks are left
            // out and counted.
            run.conv->addScheduledTick(&stone, 1, 1, 256, 1);
            run.conv->addScheduledTick(&stone, 1, 1, -1, 1);
            QCOMPARE(run.conv->outOfHeights, 2);
            TagList* ticks = run.out->tileTicks;
            QCOMPARE(ticks->childCount, 1);
            auto* tick = static_cast<TagCompound*>(ticks->child(0));
            // Each tick is an unnamed compound of five INT tags in the order x, z, y, t, i.
            QCOMPARE(tick->name, QByteArray());
            QStringList order;
            for (int i = 0; i < tick->childCount; ++i) {
                QCOMPARE(tick->child(i)->type, Tag::INT);
                order << QString::fromLatin1(tick->child(i)->name);
            }
            QCOMPARE(order, QStringList({"x", "z", "y", "t", "i"}));
            QCOMPARE(Chunk::intValue(tick, "x", 0), -3);
            QCOMPARE(Chunk::intValue(tick, "z", 0), 20);
            QCOMPARE(Chunk::intValue(tick, "y", 0), 200);
            QCOMPARE(Chunk::intValue(tick, "t", 0), 5);
            QCOMPARE(Chunk::intValue(tick, "i", 0), 1);
        }
    }

    // Light from the relit intermediate chunk: sections with light of their
    // own copy it; sections above the top's section without sky light of
    // their own are in full sky light; the others stay dark.
    void finishLight()
    {
        for (int version : {11, 12}) {
            ConsoleRun run(version);
            ChunkInternal prepared(2, 5, 0);
            // 70 shifted right by four is 4.
            prepared.topY = 70; // section 4
            ChunkInternal::Section& s2 = prepared.sections[2];
            s2.blockLight.reset(new quint8[4096]());
            s2.blockLight[5 * 256 + 3 * 16 + 9] = 13; // (x 3, z 9, y 37)
            // 0x27: only the low nibble 7 reaches the output.
            s2.blockLight[5 * 256 + 9 * 16 + 3] = 0x27; // (x 9, z 3): low four bits only
            ChunkInternal::Section& s7 = prepared.sections[7];
            s7.skyLight.reset(new quint8[4096]());
            s7.skyLight[0 * 256 + 1 * 16 + 2] = 6; // (x 1, z 2, y 112)
            // Section -1 has full sky light of its own, but that light must not reach heights
            // 0-15.
            ChunkInternal::Section& below = prepared.sections[255]; // section -1: not used
            below.skyLight.reset(new quint8[4096]());
            std::fill(below.skyLight.get(), below.skyLight.get() + 4096, quint8(9));
            run.conv->prepared = &prepared;
            run.conv->finish();

            const TagByteArray* sky = run.out->skyLight;
            const TagByteArray* block = run.out->blockLight;
            QCOMPARE(consoleNibble(block, 3, 9, 37), 13);
            QCOMPARE(consoleNibble(block, 9, 3, 37), 7);
            QCOMPARE(consoleNibble(block, 9, 3, 38), 0);
            QCOMPARE(consoleNibble(sky, 1, 2, 112), 6);
            QCOMPARE(consoleNibble(sky, 2, 1, 112), 0);
            // Sections 0 to 4, at or below the top's section, stay dark; 79 is still in section 4.
            for (int y : {0, 40, 79})
                QCOMPARE(consoleNibble(sky, 5, 5, y), 0);
            // Sections 5 and up have no sky light of their own, so they get 15, including in the
            // upper half of the console array.
            for (int y : {80, 95, 128, 200, 255})
                QCOMPARE(consoleNibble(sky, 5, 5, y), 15);
        }
    }

    void finishWithoutPreparedLeavesLightDark()
    {
        ConsoleRun run(12);
        run.conv->finish();
        // 16*16*256 nibbles make 32768 bytes, all of them zero here.
        QCOMPARE(run.out->skyLight->data.count('\0'), 32768);
        QCOMPARE(run.out->blockLight->data.count('\0'), 32768);
    }

    void bedrockFloor_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("dimension");
        QTest::addColumn<bool>("addBedrock");
        QTest::addColumn<bool>("floor");
        QTest::newRow("v8 overworld") << 11 << 0 << true << true;
        QTest::newRow("v12 overworld") << 12 << 0 << true << true;
        QTest::newRow("v12 not asked") << 12 << 0 << false << false;
        // Dimension 1 gets no floor, even when one is asked for.
        QTest::newRow("v8 nether") << 11 << 1 << true << false;
    }
    void bedrockFloor()
    {
        QFETCH(int, version);
        QFETCH(int, dimension);
        QFETCH(bool, addBedrock);
        QFETCH(bool, floor);
        ConsoleRun run(version, dimension, false, addBedrock);
        BlockState wet = named("minecraft:granite", "", 3, 1);
        run.conv->setBlock(&wet, 6, 6, 0, 0);
        run.conv->finish();
        // The floor, id 7, fills y 0 of every column.
        QCOMPARE(run.at(0, 0, 0), floor ? qMakePair(7, 0) : qMakePair(0, 0));
        QCOMPARE(run.at(15, 15, 0), floor ? qMakePair(7, 0) : qMakePair(0, 0));
        // The floor replaces the granite at (6, 6, 0), and in v12 it also clears that block's
        // water in Liquid.
        QCOMPARE(run.at(6, 6, 0), floor ? qMakePair(7, 0) : qMakePair(1, 1));
        // The floor covers only y 0; y 1 stays air.
        QCOMPARE(run.at(0, 0, 1), qMakePair(0, 0));
        if (run.v12())
            QCOMPARE(run.value("Liquid", 6, 6, 0), quint16(floor ? 0 : 0x0080));
    }

    // What the handlers write survives the chunk's own writer and reader.
    void serializedOutputReadsBack()
    {
        for (int version : {11, 12}) {
            ConsoleRun run(version);
            BlockState stone = named("minecraft:stone", "", 0);
            BlockState granite = named("minecraft:granite", "", 1, 1);
            for (int y = 0; y < 64; ++y)
                run.conv->setBlock(&stone, quint8(y % 16), quint8(y / 4 % 16), qint16(y), 0);
            // This input is marked waterlogged: v12 reads it back wet and v11 reads it back dry.
            run.conv->setBlock(&granite, 15, 15, 200, 0);
            run.t.biomes.addBiome("minecraft:forest", "4");
            run.conv->setBiomes("minecraft:forest", 1976, 0, 0, 0, 16, 16, 256);
            run.conv->setInhabitedTime(777);
            run.conv->finish();
            const QByteArray bytes = run.out->serialize();
            QVERIFY(!bytes.isEmpty());

            std::unique_ptr<ChunkConsoleBinary> back;
            // The reader's class follows the version: 12 reads the 16-bit layout and 11 the byte
            // layout.
            if (version == 12) {
                auto* c = new ChunkConsoleV12(2, 5, 0, EDITION_PS3);
                c->readBinary(bytes);
                back.reset(c);
            } else {
                auto* c = new ChunkConsoleV8(2, 5, 0, EDITION_PS3);
                c->readBinary(bytes);
                back.reset(c);
            }
            back->parse();
            for (int y = 0; y < 64; ++y) {
                std::unique_ptr<BlockState> s(back->blockAt(y % 16, y / 4 % 16, y));
                QVERIFY(s);
                QCOMPARE(s->numericId(), 1);
            }
            std::unique_ptr<BlockState> g(back->blockAt(15, 15, 200));
            QCOMPARE(g->numericId(), 1);
            QCOMPARE(int(g->numericData()), 1);
            QCOMPARE(g->waterlogged, quint8(version == 12 ? 1 : 0));
            // Byte 100 is column (x 4, z 6), inside the forest box that covers the whole chunk.
            QCOMPARE(quint8(back->biomes->data.at(100)), quint8(4));
            QCOMPARE(back->inhabitedTime->value, qint64(777));
        }
    }
};

} // namespace tst_consoleoutputhandlers

VXL_TEST_MAIN(tst_consoleoutputhandlers::TestConsoleOutputHandlers)
#include "tst_consoleoutputhandlers.moc"

#include "handlerfixture.h"

#include "chunk/chunkbedrock.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkjavav2844.h"
#include "nbt/tags.h"

#include <QRandomGenerator>
#include <QtTest>

#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_biomesections {

// Bedrock's per-block biomes handed to an output a section at a time (the
// setBiomeSection slot) against the block-by-block setBiomes calls they
// stand in for: the same input converts once with the output's slot and
// once with the slot taken away, and both outputs must come out the same to
// the byte.

namespace {

template <typename T>
T* add(TagContainer* parent, T* tag)
{
    parent->appendNew(QSharedPointer<Tag>(tag));
    return tag;
}

void appendU32(QByteArray& out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out += char((v >> (8 * i)) & 0xFF);
}

// Ids the fixture's biome table knows (plains 1, badlands 37) and two it
// does not.
constexpr quint32 kIds[] = {1, 37, 5, 1000};

// A "Data3D" record: the 512-byte height map, then `sections` entries of
// every kind the reader takes: one biome for the section, an empty entry,
// and packed entries of 1 to 16 bits whose palettes repeat ids and whose
// indices point past the palette at times. Entries at even positions have
// a palette of plains and badlands only, so that sections change biome.
QByteArray data3D(quint32 seed, int sections)
{
    QRandomGenerator rng(seed);
    QByteArray out(512, '\0');
    for (int i = 0; i < sections; ++i) {
        const int kind = int(rng.bounded(6));
        if (kind == 0) {
            out += char(1);
            appendU32(out, kIds[rng.bounded(4)]);
            continue;
        }
        if (kind == 1 && i > 0) {
            out += char(0xFF);
            continue;
        }
        const int paletteSize = 1 + int(rng.bounded(i % 2 ? 6 : 3));
        QVector<quint32> palette;
        for (int p = 0; p < paletteSize; ++p)
            palette << (i % 2 ? kIds[rng.bounded(4)] : kIds[p % 2]);
        // Runs along y (as the game stores them), with strays.
        std::vector<quint16> indices(4096);
        quint16 current = 0;
        for (int b = 0; b < 4096; ++b) {
            if (rng.bounded(7) == 0)
                current = quint16(rng.bounded(paletteSize + (i % 3 == 0 ? 1 : 0)));
            indices[size_t(b)] = current;
        }
        quint8 bits = 0;
        // The width leaves room for the indices past the palette; one row
        // takes 16 bits.
        const QByteArray words =
            ChunkBedrock::packBlockIndices(indices.data(), i == 5 ? 300 : paletteSize + 1, &bits);
        out += char(bits * 2 + (i & 1));
        out += words;
        appendU32(out, quint32(palette.size()));
        for (quint32 id : palette)
            appendU32(out, id);
    }
    return out;
}

// A Bedrock chunk of record version 40 with the record and one stone
// sub-chunk (so that the outputs hold blocks too).
std::unique_ptr<ChunkBedrock> bedrockChunk(quint8 dimension, const QByteArray& biomes)
{
    std::unique_ptr<ChunkBedrock> chunk(new ChunkBedrock(0, 0, dimension));
    auto* level = add(chunk->root, new TagCompound("Level"));
    add(level, new TagByte("Version", 40));
    auto* data = add(level, new TagByteArray("Data3D"));
    data->data = biomes;
    auto* section = add(add(level, new TagList("Sections")), new TagCompound());
    add(section, new TagByte("Y", 0));
    add(section, new TagByte("Version", 9));
    auto* storage = add(add(section, new TagList("BlockStorages")), new TagCompound());
    auto* stone = add(add(storage, new TagList("Palette")), new TagCompound());
    add(stone, new TagString("name", "minecraft:stone"));
    add(stone, new TagCompound("states"));
    add(stone, new TagInt("version", 17959425));
    return chunk;
}

using BiomeSection = void (*)(ChunkConverter*, const QVector<QByteArray>&, const quint16*, int, int);

BiomeSection g_slot = nullptr;
int g_sections = 0;

void countingSlot(ChunkConverter* self, const QVector<QByteArray>& ids, const quint16* indices, int version,
                  int sectionY)
{
    ++g_sections;
    g_slot(self, ids, indices, version, sectionY);
}

// The output of one conversion of `input`, serialized, with the output's
// biome slot or without it.
QByteArray convert(HandlerFixture& fx, Chunk* input, int edition, int version, bool raise, bool withSlot,
                   bool* hasSlot)
{
    ConversionOptions options;
    options.raise = raise;
    options.mixedComp = false;
    ChunkConverter conv(input, fx.targets(EDITION_BEDROCK, edition, version), options, false);
    std::unique_ptr<Chunk> output(conv.output);
    ChunkConverter::OutputHandlers table = *conv.outputSlots;
    *hasSlot = table.setBiomeSection != nullptr;
    g_slot = table.setBiomeSection;
    table.setBiomeSection = withSlot && g_slot ? countingSlot : nullptr;
    conv.outputSlots = &table;
    output->store();
    Chunk* result = conv.convertInput();
    if (result != output.get())
        return QByteArray("another chunk came back");
    delete conv.pendingTileEntities;
    return output->serialize();
}

} // namespace

class TestBiomeSections : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        m_fx.reset(new HandlerFixture());
        QVERIFY(m_fx->ok());
    }

    // Every output with the slot, in every biome layout it writes: Java
    // cells (1.18+: 24 sections of 64; 1.15-1.17: 1024 cells from y 0),
    // Java and console columns (the blocks at y 0, or at y -64 with the
    // depth fixer's raise), and an output without the slot.
    void sameAsBlockByBlock_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("dimension");
        QTest::addColumn<bool>("raise");
        QTest::addColumn<bool>("slot");
        QTest::newRow("Java 1.20.5") << int(EDITION_JAVA) << 3837 << 0 << false << true;
        QTest::newRow("Java 1.20.5, Nether") << int(EDITION_JAVA) << 3837 << 1 << false << true;
        QTest::newRow("Java 1.20.5, End") << int(EDITION_JAVA) << 3837 << 2 << false << true;
        QTest::newRow("Java 1.18.2") << int(EDITION_JAVA) << 2975 << 0 << false << true;
        QTest::newRow("Java 1.16.5, cells") << int(EDITION_JAVA) << 2586 << 0 << false << true;
        QTest::newRow("Java 1.16.5, raised") << int(EDITION_JAVA) << 2586 << 0 << true << true;
        QTest::newRow("Java 1.14.4, columns") << int(EDITION_JAVA) << 1976 << 0 << false << true;
        QTest::newRow("Java 1.14.4, raised") << int(EDITION_JAVA) << 1976 << 0 << true << true;
        QTest::newRow("Java 1.12.2") << int(EDITION_JAVA) << 1343 << 0 << false << true;
        QTest::newRow("Java 1.12.2, raised") << int(EDITION_JAVA) << 1343 << 0 << true << true;
        QTest::newRow("Xbox 360 TU68") << int(EDITION_X360) << 11 << 0 << false << true;
        QTest::newRow("PlayStation 3 TU73, raised") << int(EDITION_PS3) << 12 << 0 << true << true;
        QTest::newRow("Bedrock 1.20.80 (no slot)") << int(EDITION_BEDROCK) << 20080000 << 0 << false << false;
    }
    void sameAsBlockByBlock()
    {
        QFETCH(int, edition);
        QFETCH(int, version);
        QFETCH(int, dimension);
        QFETCH(bool, raise);
        QFETCH(bool, slot);
        const int sections = dimension == 0 ? 24 : dimension == 1 ? 8 : 16;
        for (quint32 seed = 1; seed <= 6; ++seed) {
            std::unique_ptr<ChunkBedrock> a = bedrockChunk(quint8(dimension), data3D(seed, sections));
            std::unique_ptr<ChunkBedrock> b = bedrockChunk(quint8(dimension), data3D(seed, sections));
            bool hasSlot = false;
            g_sections = 0;
            const QByteArray bySection = convert(*m_fx, a.get(), edition, version, raise, true, &hasSlot);
            QCOMPARE(hasSlot, slot);
            // Most records hold packed entries: the slot took those.
            QCOMPARE(g_sections > 0, slot);
            const QByteArray byBlock = convert(*m_fx, b.get(), edition, version, raise, false, &hasSlot);
            QVERIFY(!byBlock.isEmpty());
            QVERIFY2(bySection == byBlock, qPrintable(QString("seed %1: %2 bytes against %3")
                                                          .arg(seed)
                                                          .arg(bySection.size())
                                                          .arg(byBlock.size())));
        }
    }

    // What the slot writes for Java 1.18+, known beforehand: a cell takes its
    // corner block's biome (whatever the other 63 blocks hold), the palette
    // lists names in the order the corners meet them (y, then z, then x),
    // and a corner whose id the table does not know leaves its cell alone.
    void cornersDecideCells()
    {
        // Section 0: every block badlands except the corners, which are
        // plains but for the corner of cell (4, 0, 8): badlands. Corner
        // (8, 4, 12): an unknown id.
        std::vector<quint16> indices(4096, 1);
        for (int x = 0; x < 16; x += 4)
            for (int z = 0; z < 16; z += 4)
                for (int y = 0; y < 16; y += 4)
                    indices[size_t((x << 8) | (z << 4) | y)] = 0;
        indices[size_t((8 << 8) | (0 << 4) | 4)] = 1;
        indices[size_t((8 << 8) | (4 << 4) | 12)] = 2;
        QByteArray record(512, '\0');
        for (int i = 0; i < 24; ++i) {
            if (i != 4) {
                record += char(1);
                appendU32(record, 1);
                continue;
            }
            quint8 bits = 0;
            const QByteArray words = ChunkBedrock::packBlockIndices(indices.data(), 3, &bits);
            record += char(bits * 2);
            record += words;
            appendU32(record, 3);
            appendU32(record, 1);
            appendU32(record, 37);
            appendU32(record, 5);
        }
        std::unique_ptr<ChunkBedrock> input = bedrockChunk(0, record);
        ConversionOptions options;
        options.mixedComp = false;
        ChunkConverter conv(input.get(), m_fx->targets(EDITION_BEDROCK, EDITION_JAVA, 3837), options, false);
        std::unique_ptr<Chunk> output(conv.output);
        output->store();
        QCOMPARE(conv.convertInput(), output.get());
        auto* java = static_cast<ChunkJavaV2844*>(output.get());
        const ChunkJavaV2844::Section& s = java->sections[0];
        QVERIFY(s.biomePalette);
        QCOMPARE(s.biomePalette->childCount, 2);
        QCOMPARE(static_cast<const TagString*>(s.biomePalette->child(0))->value, QByteArray("plains"));
        QCOMPARE(static_cast<const TagString*>(s.biomePalette->child(1))->value, QByteArray("badlands"));
        // Cell index y * 16 + z * 4 + x (in cells).
        for (int cell = 0; cell < 64; ++cell)
            QCOMPARE(int(s.biomeCells[cell]), cell == 1 * 16 + 0 * 4 + 2 ? 1 : 0);
    }

private:
    std::unique_ptr<HandlerFixture> m_fx;
};

} // namespace tst_biomesections

VXL_QTEST_GUILESS_MAIN(tst_biomesections::TestBiomeSections)
#include "tst_biomesections.moc"

// Positions that no input block reaches: input walks skip air below a
// section's first block (Java before 1.13) and indices outside their
// palette (damaged palette sections). Every output must hold air there, not
// the first block it was given for that section, for every pair of input
// and output the converter has. Hand-made chunks through the real handlers
// with the handler fixture's tables and script.
//
// The console walks leave out all air after the first of each band of 16
// heights; every output must come out exactly as it does when each air
// position is handed over (consoleAirOnce).

#include "chunk/blockstate.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkconsolev12.h"
#include "chunk/chunkconsolev8.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavalegacy.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/chunkrenderable.h"
#include "chunk/conversionoptions.h"
#include "handlerfixture.h"
#include "nbt/tags.h"
#include "testsupport.h"

#include <QSet>

#include <cstring>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_unreachedpositions {

namespace {

template <typename T>
T* add(TagContainer* parent, T* tag)
{
    parent->appendNew(QSharedPointer<Tag>(tag));
    return tag;
}

// Section 4 (y 64-79) of every input. Positions as (x, z, y in the section).
constexpr int kSection = 4;
struct Pos
{
    int x, z, y;
};
// The blocks each input holds: stone, dirt, stone again. The first lies far
// into the section in every walk order (y then z then x, or x then z then y).
const Pos kStone1 {9, 7, 10};
const Pos kDirt {3, 2, 12};
const Pos kStone2 {12, 14, 13};

// A Java 1.12 chunk: ids in "Blocks", y then z then x; air everywhere else.
Chunk* javaLegacyInput()
{
    auto* chunk = new ChunkJavaLegacy(0, 0, 0);
    auto* root = new TagCompound();
    add(root, new TagInt("DataVersion", 1343));
    auto* level = add(root, new TagCompound("Level"));
    auto* sections = add(level, new TagList("Sections"));
    auto* s = add(sections, new TagCompound());
    add(s, new TagByte("Y", qint8(kSection)));
    auto* blocks = add(s, new TagByteArray("Blocks"));
    blocks->data = QByteArray(4096, '\0');
    auto* data = add(s, new TagByteArray("Data"));
    data->data = QByteArray(2048, '\0');
    for (const auto& b : {qMakePair(kStone1, 1), qMakePair(kDirt, 3), qMakePair(kStone2, 1)})
        blocks->data[b.first.y * 256 + b.first.z * 16 + b.first.x] = char(b.second);
    chunk->setTag(root);
    return chunk;
}

// A Java 1.20 chunk whose section's indices name a palette entry only at
// the three blocks: every other index lies past the palette (4 bits, 2
// entries).
Chunk* java2844Input()
{
    auto* root = new TagCompound();
    add(root, new TagInt("DataVersion", 3700));
    auto* sections = add(root, new TagList("sections"));
    auto* s = add(sections, new TagCompound());
    add(s, new TagByte("Y", qint8(kSection)));
    auto* states = add(s, new TagCompound("block_states"));
    auto* palette = add(states, new TagList("palette"));
    for (const char* name : {"minecraft:stone", "minecraft:dirt"}) {
        auto* e = add(palette, new TagCompound());
        add(e, new TagString("Name", name));
    }
    QVector<quint16> indices(4096, 9);
    indices[kStone1.x * 256 + kStone1.z * 16 + kStone1.y] = 0;
    indices[kDirt.x * 256 + kDirt.z * 16 + kDirt.y] = 1;
    indices[kStone2.x * 256 + kStone2.z * 16 + kStone2.y] = 0;
    add(states, new TagLongArray("data"))->data = ChunkJavaV2844::packBlockStates2844(indices.constData(), 2);
    auto* chunk = new ChunkJavaV2844(0, 0, 0);
    chunk->setTag(root);
    return chunk;
}

// A Bedrock 1.20 chunk the same way: 3 entries (2 bits), index 3 elsewhere.
Chunk* bedrockInput()
{
    auto* chunk = new ChunkBedrock(0, 0, 0);
    auto* level = add(chunk->root, new TagCompound("Level"));
    add(level, new TagByte("Version", 40));
    auto* sections = add(level, new TagList("Sections"));
    auto* s = add(sections, new TagCompound());
    add(s, new TagByte("Y", qint8(kSection)));
    add(s, new TagByte("Version", 9));
    auto* storages = add(s, new TagList("BlockStorages"));
    auto* storage = add(storages, new TagCompound());
    auto* palette = add(storage, new TagList("Palette"));
    for (const char* name : {"minecraft:stone", "minecraft:dirt", "minecraft:glowstone"}) {
        auto* e = add(palette, new TagCompound());
        add(e, new TagString("name", name));
        add(e, new TagCompound("states"));
        add(e, new TagInt("version", 17959425));
    }
    QVector<quint16> indices(4096, 3);
    indices[kStone1.x * 256 + kStone1.z * 16 + kStone1.y] = 0;
    indices[kDirt.x * 256 + kDirt.z * 16 + kDirt.y] = 1;
    indices[kStone2.x * 256 + kStone2.z * 16 + kStone2.y] = 0;
    add(storage, new TagIntArray("BlockStates"))->data = ChunkBedrock::packBlockIndices(indices.constData(), 3, nullptr);
    return chunk;
}

// A console chunk (v12 or v8) with the three blocks of section 4, one near
// the top of the upper half and one at the very first position, read back
// from its own bytes as the world hands it over.
Chunk* consoleInput(bool v12)
{
    auto place = [](Chunk& c) {
        for (const auto& b : {qMakePair(kStone1, 1), qMakePair(kDirt, 3), qMakePair(kStone2, 1)})
            c.setBlock(b.first.x, b.first.z, kSection * 16 + b.first.y, BlockState(quint16(b.second), 0));
        c.setBlock(6, 11, 200, BlockState(3, 0));
        c.setBlock(0, 0, 0, BlockState(1, 0));
    };
    if (v12) {
        ChunkConsoleV12 made(0, 0, 0, EDITION_X360);
        made.versionInfo.version = 12;
        made.store();
        place(made);
        auto* read = new ChunkConsoleV12(0, 0, 0, EDITION_X360);
        read->readBinary(made.serialize());
        return read;
    }
    ChunkConsoleV8 made(0, 0, 0, EDITION_X360);
    made.versionInfo.version = 11;
    made.store();
    place(made);
    auto* read = new ChunkConsoleV8(0, 0, 0, EDITION_X360);
    read->readBinary(made.serialize());
    return read;
}

// Output slots that hand every position a console walk left out to the
// real clearBlock before the next call, as the walks did before they handed
// air once per band: the reference the console conversions are held to.
// Walk order: v12 x, z, y (0-255); v8 per half of 128 heights x, z, y.
class EveryAirSlots
{
public:
    EveryAirSlots(ChunkConverter& conv, bool v12) : m_real(conv.outputSlots), m_v12(v12)
    {
        current() = this;
        conv.outputSlots = table();
    }
    ~EveryAirSlots() { current() = nullptr; }

private:
    static EveryAirSlots*& current()
    {
        static EveryAirSlots* instance = nullptr;
        return instance;
    }
    static const ChunkConverter::OutputHandlers* table()
    {
        static const ChunkConverter::OutputHandlers handlers = {
            setBlock, clearBlock, setBiomes, setInhabitedTime, addTick, convertEntities, finish, nullptr, nullptr};
        return &handlers;
    }
    int order(int x, int z, int y) const
    {
        return m_v12 ? (x * 16 + z) * 256 + y : ((y / 128) * 256 + x * 16 + z) * 128 + y % 128;
    }
    // Clears every position after the last one handed over and before `to`.
    void fillTo(ChunkConverter* self, int to)
    {
        for (int o = m_next; o < to; ++o) {
            int x, z, y;
            if (m_v12) {
                x = o / 4096, z = o / 256 % 16, y = o % 256;
            } else {
                const int column = o / 128 % 256;
                x = column / 16, z = column % 16, y = o / 32768 * 128 + o % 128;
            }
            m_real->clearBlock(self, 0, quint8(x), quint8(z), qint16(y), 0);
        }
        m_next = qMax(m_next, to);
    }
    static void setBlock(ChunkConverter* self, const BlockState* b, quint8 x, quint8 z, qint16 y, quint8 layer)
    {
        const int o = current()->order(x, z, y);
        current()->fillTo(self, o);
        current()->m_next = o + 1;
        current()->m_real->setBlock(self, b, x, z, y, layer);
    }
    static void clearBlock(ChunkConverter* self, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer)
    {
        const int o = current()->order(x, z, y);
        current()->fillTo(self, o);
        current()->m_next = o + 1;
        current()->m_real->clearBlock(self, key, x, z, y, layer);
    }
    // The blocks come first: any other call ends the walk.
    static void setBiomes(ChunkConverter* self, const QByteArray& id, int version, quint8 x, quint8 z, qint16 y,
                          quint8 wx, quint8 wz, qint16 h)
    {
        current()->fillTo(self, 65536);
        current()->m_real->setBiomes(self, id, version, x, z, y, wx, wz, h);
    }
    static void setInhabitedTime(ChunkConverter* self, qint64 t)
    {
        current()->fillTo(self, 65536);
        current()->m_real->setInhabitedTime(self, t);
    }
    static void addTick(ChunkConverter* self, const BlockState* b, int x, int z, int y, qint64 t)
    {
        current()->fillTo(self, 65536);
        current()->m_real->addScheduledTick(self, b, x, z, y, t);
    }
    static void convertEntities(ChunkConverter* self, TagCompound* e)
    {
        current()->fillTo(self, 65536);
        current()->m_real->convertEntities(self, e);
    }
    static void finish(ChunkConverter* self)
    {
        current()->fillTo(self, 65536);
        current()->m_real->finish(self);
    }

    const ChunkConverter::OutputHandlers* m_real;
    bool m_v12;
    int m_next = 0;
};

// The outputs every input is converted to: edition and version number.
struct Output
{
    const char* name;
    int edition;
    int version;
};
const Output kOutputs[] = {
    {"Bedrock 1.20.80", EDITION_BEDROCK, 20080000}, {"Bedrock 1.17.41", EDITION_BEDROCK, 17041001},
    {"Java 1.12.2", EDITION_JAVA, 1343},            {"Java 1.17.1", EDITION_JAVA, 2730},
    {"Java 1.20.5", EDITION_JAVA, 3837},            {"console TU68", EDITION_X360, 11},
    {"console TU73", EDITION_X360, 12},             {"map", EDITION_RENDER, 0},
};

// The block drawn or stored at output (x, z, y): its name, "" for air or
// nothing.
QByteArray outputBlock(Chunk* out, int x, int z, int y)
{
    if (out->format == RENDERABLE) {
        const auto* r = static_cast<ChunkRenderable*>(out);
        const ChunkRenderable::BlockSection& s = r->blockSections[ChunkRenderable::sectionOf(y)];
        if (!s.present || !s.indices)
            return QByteArray();
        const quint16 i = s.indices[ChunkRenderable::blockIndex(x, z, y)];
        const BlockState* b = i < s.palette.size() ? s.palette.at(i) : nullptr;
        return b && !b->isAir ? b->name : QByteArray();
    }
    std::unique_ptr<BlockState> b(out->blockAt(x, z, y));
    if (!b || b->isAir)
        return QByteArray();
    if (b->blockFormat == BlockState::ID_DATA)
        return QByteArray::number(b->numericId());
    return b->name;
}

} // namespace

class TestUnreachedPositions : public QObject
{
    Q_OBJECT

    std::unique_ptr<HandlerFixture> fx;

private slots:
    void initTestCase()
    {
        fx.reset(new HandlerFixture());
        QVERIFY(fx->ok());
    }

    void readAsAir_data()
    {
        QTest::addColumn<QString>("input"); // legacy, 2844, bedrock
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("written"); // whether the output is read back from its bytes
        const QList<QPair<QString, int>> inputs = {{"legacy", EDITION_JAVA}, {"2844", EDITION_JAVA},
                                                   {"bedrock", EDITION_BEDROCK}};
        for (const auto& in : inputs) {
            for (const Output& o : kOutputs) {
                QTest::newRow(qPrintable(in.first + " to " + o.name)) << in.first << o.edition << o.version << false;
                if (o.edition == EDITION_BEDROCK)
                    QTest::newRow(qPrintable(in.first + " to " + o.name + ", written"))
                        << in.first << o.edition << o.version << true;
            }
        }
    }

    void readAsAir()
    {
        QFETCH(QString, input);
        QFETCH(int, edition);
        QFETCH(int, version);
        QFETCH(bool, written);
        std::unique_ptr<Chunk> in(input == "legacy" ? javaLegacyInput()
                                                    : input == "2844" ? java2844Input() : bedrockInput());
        const int inputEdition = input == "bedrock" ? EDITION_BEDROCK : EDITION_JAVA;
        ConversionOptions options;
        options.addBedrock = false;
        options.raise = false;
        options.mixedComp = false;
        ChunkConverter conv(in.get(), fx->targets(inputEdition, edition, version), options, false);
        std::unique_ptr<Chunk> out(conv.output);
        QVERIFY(out);
        const int shift = conv.conversionContext.raise ? 64 : 0;
        out->store();
        std::unique_ptr<LuaScriptHost> host = fx->host();
        conv.setContext(host.get());
        conv.convertInput();
        delete conv.pendingTileEntities;
        conv.setContext(nullptr);
        Chunk* read = out.get();
        std::unique_ptr<ChunkBedrock> back;
        if (written) {
            back.reset(new ChunkBedrock(0, 0, 0));
            back->loadRecords(out->serialize());
            back->parse();
            read = back.get();
        }

        QSet<int> placed;
        for (const Pos& p : {kStone1, kDirt, kStone2})
            placed.insert(p.x * 256 + p.z * 16 + p.y);
        int blocks = 0;
        for (int x = 0; x < 16; ++x) {
            for (int z = 0; z < 16; ++z) {
                for (int y = 0; y < 16; ++y) {
                    const QByteArray got = outputBlock(read, x, z, kSection * 16 + y + shift);
                    if (placed.contains(x * 256 + z * 16 + y)) {
                        QVERIFY2(!got.isEmpty(), qPrintable(QStringLiteral("(%1,%2,%3) lost").arg(x).arg(z).arg(y)));
                        ++blocks;
                    } else if (!got.isEmpty()) {
                        QFAIL(qPrintable(QStringLiteral("(%1,%2,%3) should be air, holds %4")
                                             .arg(x).arg(z).arg(y).arg(QString::fromUtf8(got))));
                    }
                }
            }
        }
        QCOMPARE(blocks, 3);
    }

    // Console chunks to every output (and to the intermediate chunk of the
    // first stage): the same bytes, or for the map and the intermediate
    // chunk the same blocks, as with every air position handed over.
    void consoleAirOnce_data()
    {
        QTest::addColumn<bool>("v12");
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("version");
        QTest::addColumn<bool>("raise");
        QVector<Output> outputs(std::begin(kOutputs), std::end(kOutputs));
        outputs.append({"intermediate", -1, 0});
        for (bool v12 : {true, false}) {
            for (const Output& o : outputs) {
                const QString name = QStringLiteral("%1 to %2").arg(v12 ? "v12" : "v8", o.name);
                QTest::newRow(qPrintable(name)) << v12 << o.edition << o.version << false;
                if (o.edition == EDITION_JAVA && o.version >= 2844)
                    QTest::newRow(qPrintable(name + ", raised")) << v12 << o.edition << o.version << true;
            }
        }
    }

    void consoleAirOnce()
    {
        QFETCH(bool, v12);
        QFETCH(int, edition);
        QFETCH(int, version);
        QFETCH(bool, raise);
        const bool intermediate = edition < 0;
        ConversionOptions options;
        options.addBedrock = false;
        options.raise = raise;
        options.mixedComp = false;
        auto convert = [&](bool everyAir) {
            std::unique_ptr<Chunk> in(consoleInput(v12));
            ConversionTargets* targets = intermediate ? nullptr : fx->targets(EDITION_X360, edition, version);
            ChunkConverter conv(in.get(), targets, options, intermediate);
            std::unique_ptr<Chunk> out(conv.output);
            if (!out)
                return out;
            out->store();
            std::unique_ptr<EveryAirSlots> every(everyAir ? new EveryAirSlots(conv, v12) : nullptr);
            std::unique_ptr<LuaScriptHost> host = fx->host();
            conv.setContext(host.get());
            conv.convertInput();
            delete conv.pendingTileEntities;
            conv.setContext(nullptr);
            return out;
        };
        std::unique_ptr<Chunk> once = convert(false);
        std::unique_ptr<Chunk> every = convert(true);
        QVERIFY(once && every);
        QCOMPARE(int(once->format), int(every->format));

        if (intermediate) {
            const auto* a = static_cast<const ChunkInternal*>(once.get());
            const auto* b = static_cast<const ChunkInternal*>(every.get());
            int begun = 0;
            for (int r = 0; r < ChunkInternal::kSectionCount; ++r) {
                const ChunkInternal::Section& sa = a->sections[r];
                const ChunkInternal::Section& sb = b->sections[r];
                QCOMPARE(sa.palette, sb.palette);
                QCOMPARE(bool(sa.lowIndex), bool(sb.lowIndex));
                QCOMPARE(bool(sa.highIndex), bool(sb.highIndex));
                if (sa.lowIndex) {
                    ++begun;
                    QVERIFY2(std::memcmp(sa.lowIndex.get(), sb.lowIndex.get(), ChunkInternal::kSectionBlocks) == 0,
                             qPrintable(QStringLiteral("section record %1 differs").arg(r)));
                }
            }
            QCOMPARE(begun, 16);
            return;
        }
        if (once->format == RENDERABLE) {
            for (int y = 0; y < 256; ++y) {
                for (int x = 0; x < 16; ++x) {
                    for (int z = 0; z < 16; ++z) {
                        if (outputBlock(once.get(), x, z, y) != outputBlock(every.get(), x, z, y))
                            QFAIL(qPrintable(QStringLiteral("(%1,%2,%3) differs").arg(x).arg(z).arg(y)));
                    }
                }
            }
            const auto* a = static_cast<const ChunkRenderable*>(once.get());
            const auto* b = static_cast<const ChunkRenderable*>(every.get());
            for (int r = 0; r < ChunkRenderable::kSectionCount; ++r) {
                QCOMPARE(a->blockSections[r].present, b->blockSections[r].present);
                QCOMPARE(a->blockSections[r].palette.size(), b->blockSections[r].palette.size());
                QCOMPARE(a->blockSections[r].airIndex, b->blockSections[r].airIndex);
            }
            QCOMPARE(outputBlock(once.get(), kStone1.x, kStone1.z, kSection * 16 + kStone1.y), QByteArray("stone"));
            return;
        }
        const QByteArray a = once->serialize();
        QVERIFY(!a.isEmpty());
        QVERIFY(a == every->serialize());
    }
};

} // namespace tst_unreachedpositions

VXL_TEST_MAIN(tst_unreachedpositions::TestUnreachedPositions)
#include "tst_unreachedpositions.moc"

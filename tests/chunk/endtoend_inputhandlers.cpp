// The input walks of Bedrock and console chunks through the whole chunk
// road: a real Bedrock world read as record bundles, prepared over a 3 x 3
// grid and relit, converted to Bedrock and to Java Edition 2844 with the
// hand-made block database, written, read back, and every block compared
// with what the database maps it to (blocks it does not know become air);
// console chunks built with the console classes go the same way.

#include "chunk/bedrockinputhandler.h"
#include "chunk/blockstate.h"
#include "chunk/chunkbedrock.h"
#include "chunk/chunkconsolev12.h"
#include "chunk/chunkconsolev8.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkinternal.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/relight.h"
#include "nbt/tagbytearray.h"
#include "nbt/taglist.h"
#include "world/bedrockworld.h"
#include "world/virtualworldpath.h"

#include "handlerfixture.h"
#include "testsupport.h"
#include "testzip.h"

#include <leveldb/db.h>

#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QtEndian>
#include <map>
#include <memory>
#include <tuple>

namespace {

// Java target version passed to fx->targets; the output for this row is checked to be format
// JAVA_2844.
constexpr int kJavaTarget = 3837;
constexpr int kBedrockTarget = 20080000;

// What the hand-made database turns a block into: the output's full name,
// empty for air (also the fallback of blocks it does not know).
struct Mapping
{
    const char* bedrockName; // input name (Bedrock input)
    int consoleId;           // input id (console input), -1 none
    int consoleData;         // the data the console record asks for, -1 any
    const char* toBedrock;
    const char* toJava;
};
// The first row that matches wins. Console data -1 accepts any data value. An empty toJava
// (flowing water) means the Java output must hold air there. Kelp has no console id.
const Mapping kMappings[] = {
    {"minecraft:stone", 1, 0, "minecraft:stone", "minecraft:stone"},
    {"minecraft:dirt", 3, 0, "minecraft:dirt", "minecraft:dirt"},
    {"minecraft:water", 9, -1, "minecraft:water", "minecraft:water"},
    {"minecraft:flowing_water", 8, -1, "minecraft:flowing_water", ""},
    {"minecraft:chest", 54, -1, "minecraft:chest", "minecraft:chest"},
    {"minecraft:bedrock", 7, 0, "minecraft:bedrock", "minecraft:bedrock"},
    {"minecraft:grass", 2, -1, "minecraft:grass", "minecraft:grass_block"},
    {"minecraft:kelp", -1, -1, "minecraft:kelp", "minecraft:kelp"},
    {"minecraft:oak_stairs", 53, 2, "minecraft:oak_stairs", "minecraft:oak_stairs"},
    {"minecraft:glowstone", 89, -1, "minecraft:glowstone", "minecraft:glowstone"},
};

// ID_DATA states match on numeric id plus data; named states match on full name. For example,
// console {53,2} finds the oak_stairs row and gives "minecraft:oak_stairs". Console {1,3} has id 1
// but data 3 ≠ 0, and {35,14} has no row, so both expect air (empty).
QByteArray expectedFor(const BlockState& in, bool toJava)
{
    if (in.isAir)
        return QByteArray();
    for (const Mapping& m : kMappings) {
        const bool match = in.blockFormat == BlockState::ID_DATA
            ? (in.numericId() == m.consoleId && (m.consoleData < 0 || in.numericData() == m.consoleData))
            : in.fullName() == m.bedrockName;
        if (match)
            return toJava ? m.toJava : m.toBedrock;
    }
    return QByteArray();
}

// Null and air both give empty, so they compare equal to an expected air block.
QByteArray nameOf(const BlockState* s)
{
    return !s || s->isAir ? QByteArray() : s->fullName();
}

bool isWater(const BlockState* s)
{
    return s && !s->isAir && s->fullName() == "minecraft:water";
}

// The layer-0 state of a read-back output at (x, z, y); null where the
// output holds nothing (air).
class OutputBlocks
{
public:
    // The chunk is parsed here, so at() reads filled sections; at most one of the two casts
    // succeeds.
    explicit OutputBlocks(Chunk* chunk) : m_chunk(chunk)
    {
        m_bedrock = dynamic_cast<ChunkBedrock*>(chunk);
        m_java = dynamic_cast<ChunkJavaV2844*>(chunk);
        chunk->parse();
    }
    bool valid() const { return m_bedrock || m_java; }

    // The index runs y fastest, as in the input loops. For example, x=1, z=2, y=37 gives 256+32+5
    // = 293 in section 2. Sections are indexed through quint8, so y = -1 reads section 255.
    const BlockState* at(int x, int z, int y, int layer = 0) const
    {
        const int i = x * 256 + z * 16 + (y & 15);
        if (m_bedrock) {
            const SubChunk& s = m_bedrock->subChunks[quint8(y >> 4)];
            // A sub-chunk without that layer counts as air.
            if (int(s.storages.size()) <= layer)
                return nullptr;
            const BlockStorage& l = *s.storages[size_t(layer)];
            // A single-state storage gives that state for every position without reading indices.
            if (l.states.size() == 1)
                return l.states.first();
            const quint16 p = l.indices[i];
            // An index past the palette counts as nothing rather than reading out of range.
            return p < l.states.size() ? l.states.at(p) : nullptr;
        }
        // The Java output has no second layer, so a water-layer query there always gives null.
        if (layer != 0)
            return nullptr;
        const ChunkJavaV2844::Section& s = m_java->sections[quint8(y >> 4)];
        if (s.palette.isEmpty())
            return nullptr;
        // A section without indices is only meaningful with a single-entry palette.
        if (!s.indices)
            return s.palette.size() == 1 ? &s.palette.first() : nullptr;
        const quint16 p = s.indices[i];
        return p < s.palette.size() ? &s.palette.at(p) : nullptr;
    }

private:
    Chunk* m_chunk;
    ChunkBedrock* m_bedrock = nullptr;
    ChunkJavaV2844* m_java = nullptr;
};

// Writes the output and reads it back as a loaded chunk.
std::unique_ptr<Chunk> writeAndRead(Chunk* out)
{
    // An empty serialization returns null, which the caller reports as a chunk that was not
    // written.
    const QByteArray bytes = out->serialize();
    if (bytes.isEmpty())
        return nullptr;
    // Every non-Bedrock output is read back through the Java path.
    const int platform = out->platform == EDITION_BEDROCK ? EDITION_BEDROCK : EDITION_JAVA;
    return std::unique_ptr<Chunk>(createChunk(out->x, out->z, out->dimension, platform, bytes));
}

using ChunkKey = std::tuple<int, int, int>; // dimension, x, z

// Chunks of the store: every key of the shape of a chunk record (x, z,
// [dimension], tag 0x2B-0x41 or 0x76, [sub-chunk index after tag 0x2F]).
QVector<ChunkKey> chunksOf(BedrockWorld& world)
{
    // One chunk owns many records, so each dimension,x,z string (for example "0,3,-2") is kept
    // only once, in store order.
    QSet<QByteArray> seen;
    QVector<ChunkKey> out;
    std::unique_ptr<leveldb::Iterator> it(world.database.db->NewIterator(world.database.readOptions));
    for (it->SeekToFirst(); it->Valid(); it->Next()) {
        const QByteArray key(it->key().data(), int(it->key().size()));
        int dim = 0;
        int tagAt = 8;
        // 9- or 10-byte keys have no dimension and count as the overworld; 13- or 14-byte keys
        // carry a little-endian dimension at offset 8, moving the tag to offset 12.
        if (key.size() == 13 || key.size() == 14) {
            dim = qFromLittleEndian<qint32>(key.constData() + 8);
            tagAt = 12;
        } else if (key.size() != 9 && key.size() != 10) {
            continue;
        }
        const quint8 tag = quint8(key.at(tagAt));
        // The extra byte after the tag must appear exactly when the tag is 0x2F. A 10-byte key
        // with tag 0x2C is skipped, as is any key with a dimension outside 0–2.
        const bool subChunk = key.size() == tagAt + 2;
        if (subChunk != (tag == 0x2F) || !((tag >= 0x2B && tag <= 0x41) || tag == 0x76) || dim < 0 || dim > 2)
            continue;
        const int x = qFromLittleEndian<qint32>(key.constData());
        const int z = qFromLittleEndian<qint32>(key.constData() + 4);
        const QByteArray id = QByteArray::number(dim) + ',' + QByteArray::number(x) + ',' + QByteArray::number(z);
        if (!seen.contains(id)) {
            seen.insert(id);
            out.append(ChunkKey(dim, x, z));
        }
    }
    return out;
}

ConversionOptions plainOptions()
{
    ConversionOptions o;
    // With these options every chunk goes to the chosen target version, without added bedrock or
    // raising, so each output block follows the mapping table alone.
    o.mixedComp = false; // every chunk to the chosen version
    o.addBedrock = false;
    o.raise = false;
    return o;
}

// Counts of one comparison run, for the messages.
struct Tally
{
    // Every input position compared, including positions whose (input, output) pair was already
    // checked.
    qint64 blocks = 0;
    qint64 known = 0; // blocks the database maps to something other than air
    qint64 waterlogged = 0;
    int chunks = 0;
    int biomeRecords = 0;
};

} // namespace

// One HandlerFixture, made in initTestCase, supplies conversion tables and script hosts to both
// tests.
class TestInputHandlersEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<HandlerFixture> fx;

private slots:
    void initTestCase()
    {
        fx.reset(new HandlerFixture());
        QVERIFY(fx->ok());
    }

    void bedrockWorld_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("version");
        // Each row converts the same unzipped world to one edition and version.
        QTest::newRow("to Bedrock 1.20.80") << int(EDITION_BEDROCK) << kBedrockTarget;
        QTest::newRow("to Java 2844 and later") << int(EDITION_JAVA) << kJavaTarget;
    }
    void bedrockWorld()
    {
        QFETCH(int, edition);
        QFETCH(int, version);
        VXL_REQUIRE_TESTDATA(testdata);
        // The world is unzipped into a fresh folder, so reading it cannot touch the test data
        // archive.
        const QString folder = vxltest::makeTempDir("r20_80");
        QString error;
        QVERIFY2(vxltest::unzip(testdata + "/worlds/BEDROCK_R20_80.zip", folder, &error), qPrintable(error));
        BedrockWorld world(folder, false);
        QVERIFY(world.readyNotifier->isReady());
        const QVector<ChunkKey> keys = chunksOf(world);
        // Fewer than 1000 chunk keys means the store was not read as expected; the message shows
        // the count found.
        QVERIFY2(keys.size() > 1000, qPrintable(QString::number(keys.size())));

        const bool toJava = edition == EDITION_JAVA;
        ConversionTableSet* targets = fx->targets(EDITION_BEDROCK, edition, version);
        const ConversionOptions options = plainOptions();
        // The second conversion pass runs with this host as its context, so it must exist before
        // any chunk is converted.
        std::unique_ptr<LuaScriptHost> host = fx->host(targets);
        QVERIFY(host && host->luaRuntime());

        // Load and prepare every chunk.
        std::map<ChunkKey, std::unique_ptr<Chunk>> inputs;
        // Prepared chunks come from a converter whose last argument is true. Inputs are kept alive
        // because the second pass reads both the input and its prepared form.
        std::map<ChunkKey, std::unique_ptr<ChunkInternal>> prepared;
        for (const ChunkKey& k : keys) {
            // The bundle gathers all records of one chunk, as createChunk expects for Bedrock
            // input.
            const QByteArray bundle =
                world.readFile(VirtualWorldPath::chunkBundle(std::get<0>(k), std::get<1>(k), std::get<2>(k)));
            std::unique_ptr<Chunk> chunk(
                createChunk(std::get<1>(k), std::get<2>(k), quint8(std::get<0>(k)), EDITION_BEDROCK, bundle));
            QVERIFY(chunk);
            QCOMPARE(int(chunk->format), int(BEDROCK));
            ChunkConverter prep(chunk.get(), targets, options, true);
            auto* internal = dynamic_cast<ChunkInternal*>(prep.convertInput());
            QVERIFY(internal);
            prepared[k].reset(internal);
            inputs[k] = std::move(chunk);
        }
        // Relight every chunk whose eight neighbours are there.
        int relit = 0;
        // Neighbour slot (dx+1)*3+(dz+1): for example, dx=-1, dz=1 gives slot 2, and dx=dz=0 finds
        // the chunk itself in slot 4. Missing neighbours are set to null. Only chunks with all
        // nine present are relit, so chunks on the edge of the loaded area keep their prepared
        // light.
        for (auto& entry : prepared) {
            const ChunkKey& k = entry.first;
            ChunkInternal* c = entry.second.get();
            bool complete = true;
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dz = -1; dz <= 1; ++dz) {
                    auto n = prepared.find(ChunkKey(std::get<0>(k), std::get<1>(k) + dx, std::get<2>(k) + dz));
                    c->neighbours[(dx + 1) * 3 + (dz + 1)] = n == prepared.end() ? nullptr : n->second.get();
                    complete = complete && n != prepared.end();
                }
            }
            if (complete) {
                Relight::relight(c);
                ++relit;
            }
        }
        // More than 100 relit chunks shows relighting ran over interior chunks, not just a few.
        QVERIFY(relit > 100);

        Tally tally;
        for (auto& entry : inputs) {
            const ChunkKey& k = entry.first;
            auto* in = static_cast<ChunkBedrock*>(entry.second.get());
            ChunkConverter conv(in, targets, options, false);
            // This converter (last argument false) builds the output from the input together with
            // its relit prepared form.
            conv.prepared = prepared[k].get();
            conv.setContext(host.get());
            // As the convert stage does: the output's empty skeleton first.
            conv.output->store();
            std::unique_ptr<Chunk> out(conv.convertInput());
            // The context is cleared before the host can go out of scope, and the converter's
            // pending tile entities are freed here by the caller.
            conv.setContext(nullptr);
            delete conv.pendingTileEntities;
            QVERIFY(out);
            QCOMPARE(int(out->format), toJava ? int(JAVA_2844) : int(BEDROCK));
            // Comparing the read-back chunk, not the in-memory output, also checks that
            // serialization and parsing agree.
            std::unique_ptr<Chunk> back = writeAndRead(out.get());
            QVERIFY2(back, qPrintable(QString("chunk %1,%2,%3 was not written").arg(std::get<0>(k))
                                          .arg(std::get<1>(k)).arg(std::get<2>(k))));
            OutputBlocks blocks(back.get());
            QVERIFY(blocks.valid());

            // Every block of the input's palette sub-chunks against the
            // database's mapping; pairs of palette entries once checked are
            // not compared again.
            for (int r = 0; r < ChunkBedrock::kSubChunks; ++r) {
                const SubChunk& s = in->subChunks[r];
                // Sub-chunks without palette layers, and unreadable or empty layers, are not
                // compared.
                if (!s.hasPaletteLayers() || s.storages.empty())
                    continue;
                const BlockStorage& layer = *s.storages.front();
                if (layer.states.isEmpty() || layer.unreadable)
                    continue;
                // A second storage is treated as the input's water layer.
                const BlockStorage* water = s.storages.size() > 1 ? s.storages[1].get() : nullptr;
                // This maps the storage index back to a signed section, so r = 255 becomes section
                // -1 and y runs from -16 to -1, matching OutputBlocks::at.
                const int section = qint8(quint8(r));
                // Both caches live per sub-chunk and are keyed by state pointers, so each distinct
                // (input, output) pair is looked up and compared once per section.
                QHash<const BlockState*, QByteArray> expected;
                QSet<QPair<const BlockState*, const BlockState*>> checked;
                for (int x = 0; x < 16; ++x) {
                    for (int z = 0; z < 16; ++z) {
                        for (int y = 0; y < 16; ++y) {
                            const int i = x * 256 + z * 16 + y;
                            // Same lookup rule as OutputBlocks::at; an out-of-range index skips
                            // the position and does not count it.
                            const BlockState* inState = layer.states.size() == 1
                                ? layer.states.first()
                                : (layer.indices[i] < layer.states.size() ? layer.states.at(layer.indices[i]) : nullptr);
                            if (!inState)
                                continue;
                            const int by = section * 16 + y;
                            const BlockState* got = blocks.at(x, z, by);
                            ++tally.blocks;
                            if (!checked.contains(qMakePair(inState, got))) {
                                if (!expected.contains(inState))
                                    expected.insert(inState, expectedFor(*inState, toJava));
                                const QByteArray want = expected.value(inState);
                                // The failure message gives positions as x, absolute y, z, and
                                // shows the input's name with its data in brackets.
                                if (nameOf(got) != want)
                                    QFAIL(qPrintable(QString("%1,%2 dim %3 block %4,%5,%6: %7 became %8, expected %9")
                                                         .arg(in->x).arg(in->z).arg(in->dimension).arg(x).arg(by).arg(z)
                                                         .arg(QString(inState->fullName() + "[" + inState->data + "]"))
                                                         .arg(QString(nameOf(got))).arg(QString(want))));
                                checked.insert(qMakePair(inState, got));
                            }
                            // Counted from the cached expectation, so positions skipped by the
                            // pair check still add to known.
                            if (!expected.value(inState).isEmpty())
                                ++tally.known;
                            // Water in the input's second layer under a block:
                            // the Bedrock output keeps it as its own water layer.
                            if (!toJava && water && !inState->isAir) {
                                const BlockState* w = water->states.size() == 1
                                    ? water->states.first()
                                    : (water->indices[i] < water->states.size() ? water->states.at(water->indices[i])
                                                                                : nullptr);
                                if (isWater(w)) {
                                    ++tally.waterlogged;
                                    QVERIFY2(isWater(blocks.at(x, z, by, 1)),
                                             qPrintable(QString("no water layer at %1,%2,%3").arg(x).arg(by).arg(z)));
                                }
                            }
                        }
                    }
                }
            }
            // The world's 3D biome records read to their last byte, with at
            // least the entries the dimension's sections need (the game
            // writes 24 or 25 in every dimension).
            in->parse();
            if (in->Data3D) {
                // 24 sections in the overworld, 8 in the other dimensions. The entry count must be
                // at least that and under 32, and parsing must stop exactly at the record's last
                // byte. For example, 25 entries that end at the final byte pass.
                const int sections = in->dimension == 0 ? 24 : 8;
                int end = 0;
                const int entries = BedrockInputHandler::readData3D(in->Data3D->data, 32, &end).size();
                QVERIFY2(entries >= sections && entries < 32 && end == in->Data3D->data.size(),
                         qPrintable(QString("%1,%2 dim %3: %4 biome entries, %5 of %6 bytes").arg(in->x).arg(in->z)
                                        .arg(in->dimension).arg(entries).arg(end).arg(in->Data3D->data.size())));
                ++tally.biomeRecords;
            }
            ++tally.chunks;
        }
        qInfo("%d chunks, %lld blocks compared, %lld mapped to blocks, %lld in water, %d 3D biome records",
              tally.chunks, tally.blocks, tally.known, tally.waterlogged, tally.biomeRecords);
        // Every chunk found in the store must have converted, round-tripped and been compared.
        QCOMPARE(tally.chunks, keys.size());
        // Requires many non-air matches, so a run where everything became air cannot pass.
        QVERIFY(tally.known > 1000);
    }

    // Console chunks made with the console classes: a pattern of known and
    // unknown ids over every position (v12 also with waterlogged blocks).
    void consoleChunks_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("version");
        // Each console format is tried against both target editions.
        QTest::newRow("v8 to Bedrock") << int(CONSOLE_V8) << int(EDITION_BEDROCK) << kBedrockTarget;
        QTest::newRow("v8 to Java") << int(CONSOLE_V8) << int(EDITION_JAVA) << kJavaTarget;
        QTest::newRow("v12 to Bedrock") << int(CONSOLE_V12) << int(EDITION_BEDROCK) << kBedrockTarget;
        QTest::newRow("v12 to Java") << int(CONSOLE_V12) << int(EDITION_JAVA) << kJavaTarget;
    }
    void consoleChunks()
    {
        QFETCH(int, format);
        QFETCH(int, edition);
        QFETCH(int, version);
        const bool toJava = edition == EDITION_JAVA;
        struct Block
        {
            quint16 id;
            quint8 data;
        };
        // Eleven kinds. {0,0} is air; {35,14} and {1,3} have no mapping row, so they are the
        // unknown ids that must come out as air.
        const Block palette[] = {{0, 0}, {1, 0}, {9, 0}, {8, 0}, {54, 2}, {7, 0}, {2, 0}, {53, 2}, {89, 0},
                                 {35, 14}, {1, 3}};
        const int kinds = int(sizeof(palette) / sizeof(palette[0]));
        // Every block differs from its neighbours in the lowest 32 blocks;
        // above, 4 x 4 x 4 cells are uniform (a v12 block region holds at
        // most 64 KiB).
        const auto kindAt = [&](int x, int z, int y) {
            // Below y 32 neighbours differ: x=1, z=0, y=0 gives 7 % 11 = 7, oak stairs {53,2}.
            // Above, 4 x 4 x 4 cells share a kind: x=5, z=2, y=40 gives (7+0+30) % 11 = 4, chest
            // {54,2}.
            if (y < 32)
                return (x * 7 + z * 13 + y * 3 + y / 7) % kinds;
            return ((x / 4) * 7 + (z / 4) * 13 + (y / 4) * 3) % kinds;
        };
        // Waterlogged stone (v12 only), by the same rule.
        const auto wetAt = [&](int x, int z, int y) {
            // Only v12 and only id 1 (both {1,0} and {1,3}). Below y 32, every fifth x+y is wet;
            // above, alternate 4-wide cells are.
            if (format != CONSOLE_V12 || palette[kindAt(x, z, y)].id != 1)
                return false;
            return y < 32 ? (x + y) % 5 == 0 : ((x / 4) + (y / 4)) % 2 == 0;
        };

        std::unique_ptr<ChunkConsoleBinary> made;
        if (format == CONSOLE_V8) {
            // Chunk 3,-2 in dimension 0: v8 with version 10 on the X360 platform, v12 with version
            // 12 on PS3.
            made.reset(new ChunkConsoleV8(3, -2, 0, EDITION_X360));
            made->versionInfo.version = 10;
        } else {
            made.reset(new ChunkConsoleV12(3, -2, 0, EDITION_PS3));
            made->versionInfo.version = 12;
        }
        // The empty skeleton is stored before any setBlock, then all 16 x 16 x 256 = 65536
        // positions are filled.
        made->store();
        for (int x = 0; x < 16; ++x)
            for (int z = 0; z < 16; ++z)
                for (int y = 0; y < 256; ++y) {
                    const Block& b = palette[kindAt(x, z, y)];
                    BlockState s(b.id, b.data);
                    if (wetAt(x, z, y))
                        s.waterlogged = 1;
                    made->setBlock(x, z, y, s);
                }
        const QByteArray stored = made->serialize();
        QVERIFY(!stored.isEmpty());
        // Reading the stored bytes back through createChunk must give the same console format, so
        // the input below comes from bytes, not from the built object.
        std::unique_ptr<Chunk> in(createChunk(made->x, made->z, 0, made->platform, stored));
        QVERIFY(in);
        QCOMPARE(int(in->format), format);

        // The tables go from the console platform that built the chunk to the chosen edition and
        // version.
        ConversionTableSet* targets = fx->targets(made->platform, edition, version);
        const ConversionOptions options = plainOptions();
        ChunkConverter prep(in.get(), targets, options, true);
        std::unique_ptr<ChunkInternal> internal(dynamic_cast<ChunkInternal*>(prep.convertInput()));
        QVERIFY(internal);
        // A lone chunk acts as its own centre neighbour (slot 4) so relighting can run on it.
        internal->neighbours[4] = internal.get();
        Relight::relight(internal.get());

        std::unique_ptr<LuaScriptHost> host = fx->host(targets);
        // Second pass, as in bedrockWorld: the prepared form attached, a host context, and the
        // skeleton stored before convertInput.
        ChunkConverter conv(in.get(), targets, options, false);
        conv.prepared = internal.get();
        conv.setContext(host.get());
        conv.output->store();
        std::unique_ptr<Chunk> out(conv.convertInput());
        conv.setContext(nullptr);
        delete conv.pendingTileEntities;
        QVERIFY(out);
        std::unique_ptr<Chunk> back = writeAndRead(out.get());
        QVERIFY(back);
        OutputBlocks blocks(back.get());
        QVERIFY2(blocks.valid(), qPrintable(QString("read back as format %1").arg(back->format)));

        int known = 0;
        int wet = 0;
        for (int x = 0; x < 16; ++x)
            for (int z = 0; z < 16; ++z)
                for (int y = 0; y < 256; ++y) {
                    const Block& b = palette[kindAt(x, z, y)];
                    const QByteArray want = expectedFor(BlockState(b.id, b.data), toJava);
                    // The output is checked at every position, including unknown ids that must
                    // become air.
                    const BlockState* got = blocks.at(x, z, y);
                    if (nameOf(got) != want)
                        QFAIL(qPrintable(QString("%1,%2,%3: %4:%5 became %6, expected %7").arg(x).arg(y).arg(z)
                                             .arg(b.id).arg(b.data).arg(QString(nameOf(got))).arg(QString(want))));
                    known += want.isEmpty() ? 0 : 1;
                    if (wetAt(x, z, y) && !toJava) {
                        ++wet;
                        QVERIFY2(isWater(blocks.at(x, z, y, 1)),
                                 qPrintable(QString("no water layer at %1,%2,%3").arg(x).arg(y).arg(z)));
                    }
                }
        // More than 40000 of the 65536 positions must map to a block other than air.
        QVERIFY(known > 40000);
        // Only v12 into Bedrock writes water layers, so only that row checks the wet count.
        if (format == CONSOLE_V12 && !toJava)
            QVERIFY(wet > 1000);
    }
};

VXL_TEST_MAIN(TestInputHandlersEndToEnd)
#include "endtoend_inputhandlers.moc"

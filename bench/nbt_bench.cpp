// Parse and write speed of NBT documents: the chunks of one region file of a
// real world, the real files of the test data (inflated first) and a
// generated document shaped like a chunk (sections
// with block palettes and packed arrays, many small tags), about 1 MiB.
//
// Whole corpus: every chunk of every region file (blocks, entities, points
// of interest) of both Java worlds of the test data, 8,424 documents,
// 80.9 MB inflated (DataVersions 1343, 3700 and 3837), and its 2,485
// terrain chunks of DataVersion 3837 alone. Beside parse (build and free
// the tree) and write, a walk-only pass over the same bytes reads each
// tag's type, name length and payload length and skips the payload (a
// list of numbers by count x width), building and allocating nothing: the
// floor under any reader, and the yardstick that makes runs on a busy
// machine comparable (parse and write as a share of its speed).
//
// What was measured with it: bench/notes/benchmarks.md.

#include "benchdata.h"
#include "nbt/compression.h"
#include "nbt/deflate.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"

#include "nbt/bytehelpers.h"

#include <QFile>
#include <QRandomGenerator>
#include <QtEndian>
#include <benchmark/benchmark.h>
#include <memory>
#include <zlib.h>

namespace {

using benchdata::realChunks;
using benchdata::testDataDir;

QByteArray loadInflated(const QString& name)
{
    QFile f(testDataDir() + "/nbt/" + name);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray raw = f.readAll();
    return raw.startsWith("\x1f\x8b") ? gUncompress(raw) : raw;
}

// A big-endian document of chunk-like sections until it reaches `target` bytes.
QByteArray generatedDocument(int target)
{
    QRandomGenerator rng(42);
    TagCompound root;
    root.addChild(new TagInt("DataVersion", 3700));
    auto* sections = static_cast<TagList*>(root.addChild(new TagList("sections")));
    auto* entities = static_cast<TagList*>(root.addChild(new TagList("block_entities")));
    NBTParser parser(false);
    static const char* names[] = {"minecraft:stone", "minecraft:dirt", "minecraft:oak_stairs",
                                  "minecraft:water", "minecraft:redstone_wire", "minecraft:grass_block"};
    for (int s = 0; parser.serialize(&root).size() < target; ++s) {
        auto* section = new TagCompound();
        section->addChild(new TagByte("Y", qint8(s)));
        auto* states = static_cast<TagCompound*>(section->addChild(new TagCompound("block_states")));
        auto* palette = static_cast<TagList*>(states->addChild(new TagList("palette")));
        for (int p = 0; p < 24; ++p) {
            auto* entry = new TagCompound();
            entry->addChild(new TagString("Name", names[rng.bounded(6)]));
            auto* props = static_cast<TagCompound*>(entry->addChild(new TagCompound("Properties")));
            props->addChild(new TagString("facing", "north"));
            props->addChild(new TagString("half", p % 2 ? "top" : "bottom"));
            props->addChild(new TagString("waterlogged", "false"));
            palette->addChild(entry);
        }
        auto* data = static_cast<TagLongArray*>(states->addChild(new TagLongArray("data", 320)));
        for (int i = 0; i < data->data.size(); ++i)
            data->data[i] = char(rng.bounded(256));
        auto* light = static_cast<TagByteArray*>(section->addChild(new TagByteArray("SkyLight", 2048)));
        light->data.fill('\x0f');
        for (int e = 0; e < 8; ++e) {
            auto* be = new TagCompound();
            be->addChild(new TagString("id", "minecraft:chest"));
            be->addChild(new TagInt("x", int(rng.bounded(16))));
            be->addChild(new TagInt("y", int(rng.bounded(256))));
            be->addChild(new TagInt("z", int(rng.bounded(16))));
            be->addChild(new TagByte("keepPacked", 0));
            entities->addChild(be);
        }
        sections->addChild(section);
    }
    return parser.serialize(&root);
}

void parseBench(benchmark::State& state, const QByteArray& doc)
{
    if (doc.isEmpty()) {
        state.SkipWithError("test data not found");
        return;
    }
    NBTParser parser(false);
    for (auto _ : state) {
        std::unique_ptr<TagCompound> root(parser.parse(doc));
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(state.iterations() * doc.size());
}

void serializeBench(benchmark::State& state, const QByteArray& doc)
{
    NBTParser parser(false);
    std::unique_ptr<TagCompound> root(parser.parse(doc));
    if (!root) {
        state.SkipWithError("test data not found");
        return;
    }
    for (auto _ : state) {
        QByteArray out = parser.serialize(root.get());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * doc.size());
}

void cloneBench(benchmark::State& state, const QByteArray& doc)
{
    NBTParser parser(false);
    std::unique_ptr<TagCompound> root(parser.parse(doc));
    for (auto _ : state) {
        std::unique_ptr<Tag> copy(root->clone());
        benchmark::DoNotOptimize(copy.get());
    }
    state.SetBytesProcessed(state.iterations() * doc.size());
}

const QByteArray& generated()
{
    static const QByteArray doc = generatedDocument(1 << 20);
    return doc;
}

void BM_ParseGenerated1MiB(benchmark::State& s) { parseBench(s, generated()); }
void BM_SerializeGenerated1MiB(benchmark::State& s) { serializeBench(s, generated()); }
void BM_CloneGenerated1MiB(benchmark::State& s) { cloneBench(s, generated()); }
void BM_ParseBigtest(benchmark::State& s) { parseBench(s, loadInflated("bigtest.nbt")); }
void BM_SerializeBigtest(benchmark::State& s) { serializeBench(s, loadInflated("bigtest.nbt")); }
void BM_ParseLevelDat(benchmark::State& s) { parseBench(s, loadInflated("level.dat")); }
void BM_SerializeLevelDat(benchmark::State& s) { serializeBench(s, loadInflated("level.dat")); }
void BM_ParseComplexPlayer(benchmark::State& s) { parseBench(s, loadInflated("complex_player.dat")); }
void BM_ParseHypixel(benchmark::State& s) { parseBench(s, loadInflated("hypixel.nbt")); }
void BM_SerializeHypixel(benchmark::State& s) { serializeBench(s, loadInflated("hypixel.nbt")); }

void BM_ParseRealChunks(benchmark::State& s)
{
    const QVector<QByteArray>& chunks = realChunks();
    if (chunks.isEmpty()) {
        s.SkipWithError("test world not found");
        return;
    }
    NBTParser parser(false);
    qint64 bytes = 0;
    for (const QByteArray& c : chunks)
        bytes += c.size();
    for (auto _ : s) {
        for (const QByteArray& c : chunks) {
            std::unique_ptr<TagCompound> root(parser.parse(c));
            benchmark::DoNotOptimize(root.get());
        }
    }
    s.SetBytesProcessed(s.iterations() * bytes);
    s.counters["chunks"] = chunks.size();
}

void BM_SerializeRealChunks(benchmark::State& s)
{
    NBTParser parser(false);
    std::vector<std::unique_ptr<TagCompound>> roots;
    qint64 bytes = 0;
    for (const QByteArray& c : realChunks()) {
        roots.emplace_back(parser.parse(c));
        bytes += c.size();
    }
    if (roots.empty()) {
        s.SkipWithError("test world not found");
        return;
    }
    for (auto _ : s) {
        for (const auto& root : roots) {
            QByteArray out = parser.serialize(root.get());
            benchmark::DoNotOptimize(out.data());
        }
    }
    s.SetBytesProcessed(s.iterations() * bytes);
}

// Walk-only pass: the floor under any parser of the same bytes. Reads each
// tag's type, name length and payload length and skips the payload (a list
// of numbers by count x width); builds and allocates nothing. Big-endian.
// Returns the end of the tag, or null for bytes that are not NBT.
const uchar* skipPayload(const uchar* p, const uchar* end, int type, int depth);

const uchar* skipNamed(const uchar* p, const uchar* end, int depth)
{
    if (end - p < 1)
        return nullptr;
    const int type = *p++;
    if (type == 0)
        return p;
    if (end - p < 2)
        return nullptr;
    const int len = qFromBigEndian<quint16>(p);
    if (end - p < 2 + len)
        return nullptr;
    return skipPayload(p + 2 + len, end, type, depth);
}

const uchar* skipPayload(const uchar* p, const uchar* end, int type, int depth)
{
    static const int width[13] = {0, 1, 2, 4, 8, 4, 8, 1, 0, 0, 0, 4, 8};
    if (depth > NBTParser::maxDepth)
        return nullptr;
    switch (type) {
    case 1: case 2: case 3: case 4: case 5: case 6:
        return end - p >= width[type] ? p + width[type] : nullptr;
    case 7: case 11: case 12: {
        if (end - p < 4)
            return nullptr;
        const qint64 bytes = qint64(qFromBigEndian<quint32>(p)) * width[type];
        return end - p - 4 >= bytes ? p + 4 + bytes : nullptr;
    }
    case 8: {
        if (end - p < 2)
            return nullptr;
        const int len = qFromBigEndian<quint16>(p);
        return end - p - 2 >= len ? p + 2 + len : nullptr;
    }
    case 9: {
        if (end - p < 5)
            return nullptr;
        const int element = p[0];
        const quint32 count = qFromBigEndian<quint32>(p + 1);
        p += 5;
        if (element >= 1 && element <= 6)
            return end - p >= qint64(count) * width[element] ? p + qint64(count) * width[element] : nullptr;
        for (quint32 i = 0; i < count && p; ++i)
            p = skipPayload(p, end, element, depth + 1);
        return p;
    }
    case 10:
        while (p && p < end && *p != 0)
            p = skipNamed(p, end, depth + 1);
        return p && p < end ? p + 1 : nullptr;
    default:
        return nullptr;
    }
}

qint64 totalBytes(const QVector<QByteArray>& docs)
{
    qint64 bytes = 0;
    for (const QByteArray& d : docs)
        bytes += d.size();
    return bytes;
}

// Every chunk of every Java region of the test data, and the terrain chunks
// of DataVersion 3837 alone (the newest, with the most and longest tags).
const QVector<QByteArray>& newestChunks()
{
    static const QVector<QByteArray> chunks = [] {
        QVector<QByteArray> out;
        NBTParser parser(false);
        for (const QByteArray& c : benchdata::allJavaChunks()) {
            std::unique_ptr<TagCompound> root(parser.parse(c));
            if (root && root->contains("DataVersion", Tag::INT)
                && static_cast<TagInt*>(root->lastFound)->value == 3837 && root->contains("sections", Tag::LIST))
                out << c;
        }
        return out;
    }();
    return chunks;
}

void walkCorpus(benchmark::State& s, const QVector<QByteArray>& docs)
{
    if (docs.isEmpty()) {
        s.SkipWithError("test worlds not found");
        return;
    }
    for (auto _ : s) {
        for (const QByteArray& d : docs) {
            const uchar* b = reinterpret_cast<const uchar*>(d.constData());
            const uchar* e = skipNamed(b, b + d.size(), 0);
            if (!e)
                s.SkipWithError("walk failed on a chunk");
            benchmark::DoNotOptimize(e);
        }
    }
    s.SetBytesProcessed(s.iterations() * totalBytes(docs));
    s.counters["chunks"] = docs.size();
}

void parseCorpus(benchmark::State& s, const QVector<QByteArray>& docs)
{
    if (docs.isEmpty()) {
        s.SkipWithError("test worlds not found");
        return;
    }
    NBTParser parser(false);
    for (auto _ : s) {
        for (const QByteArray& d : docs) {
            std::unique_ptr<TagCompound> root(parser.parse(d));
            benchmark::DoNotOptimize(root.get());
        }
    }
    s.SetBytesProcessed(s.iterations() * totalBytes(docs));
    s.counters["chunks"] = docs.size();
}

void writeCorpus(benchmark::State& s, const QVector<QByteArray>& docs)
{
    NBTParser parser(false);
    std::vector<std::unique_ptr<TagCompound>> roots;
    for (const QByteArray& d : docs)
        roots.emplace_back(parser.parse(d));
    if (roots.empty()) {
        s.SkipWithError("test worlds not found");
        return;
    }
    for (auto _ : s) {
        for (const auto& root : roots) {
            QByteArray out = parser.serialize(root.get());
            benchmark::DoNotOptimize(out.data());
        }
    }
    s.SetBytesProcessed(s.iterations() * totalBytes(docs));
}

void BM_WalkAllJavaChunks(benchmark::State& s) { walkCorpus(s, benchdata::allJavaChunks()); }
void BM_ParseAllJavaChunks(benchmark::State& s) { parseCorpus(s, benchdata::allJavaChunks()); }
void BM_WriteAllJavaChunks(benchmark::State& s) { writeCorpus(s, benchdata::allJavaChunks()); }
void BM_Walk3837Chunks(benchmark::State& s) { walkCorpus(s, newestChunks()); }
void BM_Parse3837Chunks(benchmark::State& s) { parseCorpus(s, newestChunks()); }
void BM_Write3837Chunks(benchmark::State& s) { writeCorpus(s, newestChunks()); }

// The zlib streams of every chunk record of every region file of the Java
// test worlds (before inflating), and their inflated bytes in all.
struct StoredRecords
{
    QVector<QByteArray> streams;
    qint64 inflatedBytes = 0;
};
const StoredRecords& storedRecords()
{
    static const StoredRecords records = [] {
        StoredRecords out;
        for (const char* world : {"JAVA_1_12_2.zip", "JAVA_1_20_5.zip"}) {
            QFile f(benchdata::testDataDir() + "/worlds/" + world);
            if (!f.open(QIODevice::ReadOnly))
                continue;
            const QByteArray zip = f.readAll();
            for (const QByteArray& name : benchdata::zipMemberNames(zip)) {
                if (!name.endsWith(".mca"))
                    continue;
                const QByteArray region = benchdata::zipMember(zip, name);
                for (int i = 0; i < 1024 && region.size() >= 8192; ++i) {
                    const qint64 offset = qint64(readUInt32(region, i * 4, false) >> 8) * 4096;
                    if (offset < 8192 || offset + 5 > region.size() || region.at(int(offset + 4)) != 2)
                        continue;
                    const qint64 length = readUInt32(region, offset, false);
                    if (length < 1 || offset + 4 + length > region.size())
                        continue;
                    const QByteArray stream = region.mid(int(offset + 5), int(length - 1));
                    const QByteArray nbt = gUncompress(stream);
                    if (nbt.isEmpty())
                        continue;
                    out.streams << stream;
                    out.inflatedBytes += nbt.size();
                }
            }
        }
        return out;
    }();
    return records;
}

// Inflating the stored chunk records as the converter's Parse stage does:
// one thread, one record after another, no size known beforehand.
void BM_InflateJavaRecords(benchmark::State& s)
{
    const StoredRecords& records = storedRecords();
    if (records.streams.isEmpty()) {
        s.SkipWithError("no test worlds");
        return;
    }
    for (auto _ : s) {
        for (const QByteArray& stream : records.streams) {
            QByteArray out;
            vxldeflate::inflate(vxldeflate::Wrapper::Zlib, stream.constData(), size_t(stream.size()), out,
                                size_t(256) << 20);
            benchmark::DoNotOptimize(out.data());
        }
    }
    s.SetBytesProcessed(s.iterations() * records.inflatedBytes);
}

void BM_GUncompressGenerated(benchmark::State& s)
{
    const QByteArray gz = gCompress(generated());
    for (auto _ : s) {
        QByteArray out = gUncompress(gz);
        benchmark::DoNotOptimize(out.data());
    }
    s.SetBytesProcessed(s.iterations() * generated().size());
}

} // namespace

BENCHMARK(BM_InflateJavaRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkAllJavaChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAllJavaChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAllJavaChunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Walk3837Chunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse3837Chunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Write3837Chunks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRealChunks);
BENCHMARK(BM_SerializeRealChunks);
BENCHMARK(BM_ParseGenerated1MiB);
BENCHMARK(BM_SerializeGenerated1MiB);
BENCHMARK(BM_CloneGenerated1MiB);
BENCHMARK(BM_ParseBigtest);
BENCHMARK(BM_SerializeBigtest);
BENCHMARK(BM_ParseLevelDat);
BENCHMARK(BM_SerializeLevelDat);
BENCHMARK(BM_ParseComplexPlayer);
BENCHMARK(BM_ParseHypixel);
BENCHMARK(BM_SerializeHypixel);
BENCHMARK(BM_GUncompressGenerated);

BENCHMARK_MAIN();

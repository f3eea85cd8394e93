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
// Results, big-endian, one thread, on the 8-core virtual machine shared
// with seven other builds (load average 10 to 60). Wall-clock figures: one
// run per binary, before and after in turn, five rounds, each benchmark
// repeated three times in random interleaved order inside a run
// (--benchmark_repetitions=3 --benchmark_enable_random_interleaving):
// medians of the 15 repetitions, MB/s (min to max in brackets). Instruction
// counts: valgrind --tool=callgrind, one pass over the corpus, counting
// parse and free (or serialize) only; stable to 0.1 % between runs.
//
//                     before                  after
//   all chunks
//     walk only       4235 (3794-5289)        4997 (3345-7124)
//     parse            239 (192-312)           317 (227-339)
//     write            639 (587-837)           989 (712-1145)
//     parse / walk     5.7 %                   6.3 %
//     write / walk    15.1 %                  19.8 %
//     parse, instr.   2,285 M                 1,873 M   (-18.0 %)
//     walk, instr.       61.3 M
//   DataVersion 3837 terrain chunks
//     walk only       3079 (2502-4704)        3022 (2439-5646)
//     parse             90 (81-131)            121 (86-135)
//     write            289 (246-358)           337 (250-455)
//     parse / walk     2.9 %                   4.0 %
//     write / walk     9.4 %                  11.2 %
//     parse, instr.   1,408 M                 1,185 M   (-15.9 %)
//     write, instr.      92.4 M                  92.5 M
//     walk, instr.       37.6 M
//
// The spread is the machine's load, which changed from round to round: the
// shares and the instruction counts, not single MB/s figures, compare the
// two columns. Write runs the same instructions as before; its better
// medians are that noise, and say only that it is no slower.
//
// What the after column has: the reader's name and string caches live as
// long as the thread (no warm-up per document, 1024 slots each, a hash of
// the length and both ends of the bytes), and a compound gathers its
// children on a per-thread stack and takes them in one vector of the exact
// size. Measured and not kept: tags taken from per-thread free lists
// (class operator new/delete, blocks going back to the owning thread's
// list from any thread). Then a tag and its shared count are two blocks
// instead of one (QSharedPointer::create takes its memory from the global
// allocator): it ran the same instructions (1,179 M against 1,182 M on the
// 3837 chunks) and over the wall clock was no faster than the allocator's
// own per-thread cache.
//
// Second step: each tag keeps its QObject private data inside itself (Tag
// builds a QObjectPrivate in its own bytes and hands it to QObject), so a
// tag with its shared count is one allocation instead of two. Same corpus,
// same machine (load average 14 to 22); five rounds of both binaries in
// turn, each with --benchmark_repetitions=3 in random interleaved order:
// medians of 15 repetitions, MB/s (min to max).
//
//                     before                  after
//   all chunks
//     walk only       4802 (3825-5627)        5001 (4597-6169)
//     parse            323 (223-340)           360 (296-390)
//     write           1032 (686-1119)         1044 (963-1089)
//     parse / walk     6.7 %                   7.2 %
//     write / walk    21.5 %                  20.9 %
//     parse, instr.   1,872 M                 1,539 M   (-17.8 %)
//   DataVersion 3837 terrain chunks
//     walk only       3164 (2457-5139)        3306 (2739-5928)
//     parse            100 (71-133)            140 (130-152)
//     write            392 (284-449)           414 (332-446)
//     parse / walk     3.2 %                   4.2 %
//     write / walk    12.4 %                  12.5 %
//     parse, instr.   1,181 M                   952 M   (-19.3 %)
//     write, instr.      92.5 M                  92.7 M
//
// Over both steps parse runs 34 % fewer instructions on the 3837 chunks
// (1,408 M to 952 M) and 33 % fewer over all chunks (2,285 M to 1,539 M).
// Measured in this step and not kept: the per-thread free lists again, now
// for the larger tag (the private data inside it): the same instructions
// (962 M against 952 M) and no faster over the wall clock, since the shared
// count then needs a block of its own from the global allocator.
//
// Where the 952 M go now (callgrind, 3837 chunks, about 1.9 million tags
// and 1.1 million byte-array and child-vector blocks): the global allocator
// a third (one block per tag, which QSharedPointer::create takes from it,
// and the children's vectors and the arrays), QObject's own constructor and
// destructor with its private data's a sixth (the thread data's reference
// count, the checks for connections, children and a parent on the way
// out), the reader itself and its caches about a fifth. The rest of a
// QObject cannot be skipped while a tag is one, and the shared count's
// block cannot come from anywhere but the global allocator while tags are
// shared through QSharedPointer. The parse shares asked for (8.5 % and
// 6.5 % of the walk) are not reached: 7.2 % and 4.2 %.
//
// Third step: the reader moves each name and string into its tag instead
// of copying it (one count update instead of three); a name or short string
// that a thread reads a second time becomes an immortal byte array (one per
// distinct content in the process, with the static reference count Qt's
// literals have, so that copying it into a tag and freeing the tag touch no
// count; at most 8192 of them in 4 MiB of 128 KiB slabs); a child gets its
// parent pointer when it is made instead of in a second pass over the
// children; a tag lets each child go in the same pass that clears the
// child's parent pointer. Before: the binary of the second step's after
// column, its NBT library swapped in with LD_LIBRARY_PATH, the benchmark
// program the same. Runs of both in turn, each benchmark repeated three
// times in random interleaved order inside a run (load average 2 to 9):
// medians of the repetitions, MB/s (min to max), and "per run" the median
// over the runs of each run's own parse / walk share (the fairest figure on
// this machine: walk and parse of one run see the same load).
//
//   eight runs each (24 repetitions), immortal arrays then still with a
//   per-slot key (the kept form below, with plain slots, measured after it)
//                     before                  after
//   all chunks
//     walk only       5586 (4492-6021)        5538 (4646-5836)
//     parse            398 (305-418)           495 (333-524)
//     write           1098 (795-1196)         1137 (910-1173)
//     parse / walk     7.1 %                   8.9 %
//     per run          7.0 % (6.2-7.3)         8.8 % (6.8-9.1)
//     write / walk    19.7 %                  20.5 %
//   DataVersion 3837 terrain chunks
//     walk only       3649 (2999-6298)        3663 (2914-4679)
//     parse            156 (106-163)           188 (134-205)
//     write            402 (335-473)           445 (282-469)
//     parse / walk     4.3 %                   5.1 %
//     per run          4.0 % (2.5-4.4)         5.0 % (3.9-6.0)
//     write / walk    11.0 %                  12.1 %
//
//   six runs each (18 repetitions), the kept form
//                     before                  after
//   all chunks
//     walk only       5291 (4717-5834)        5349 (4601-6151)
//     parse            402 (316-428)           416 (320-507)
//     write           1138 (822-1179)         1158 (807-1217)
//     parse / walk     7.6 %                   7.8 %
//     per run          7.4 % (6.9-7.9)         8.2 % (7.0-9.3)
//   DataVersion 3837 terrain chunks
//     walk only       3559 (2860-5642)        3382 (2628-6410)
//     parse            154 (119-165)           184 (136-197)
//     write            386 (361-470)           403 (302-490)
//     parse / walk     4.3 %                   5.4 %
//     per run          4.3 % (3.5-5.2)         4.6 % (3.1-5.0)
//
// Run against run, after / before, parse was 1.22 and 1.23 times as fast
// (medians of the eight pairs; pairs 0.83 to 1.61) in the first series and
// 1.12 and 1.15 in the second; write 1.02 and 1.03 (0.81 to 1.26): no
// slower. Series taken while the machine was busier (load 10 to 15, other
// builds) gave anything from 1.0 to 1.46 for parse: the machine's load, not
// the code, moves single series by that much.
//
// The targets (8.5 % and 6.5 %) are met over all chunks in the first series
// and approached in the second, and not met on the 3837 chunks. What
// limits it (perf, 3837 chunks, after): each tag costs ten atomic count
// updates that no reader can avoid while tags are QObjects shared through
// QSharedPointer with enable-shared-from-this: QSharedPointer::create makes
// a temporary copy to set the object's weak self-pointer (strong and weak
// count up and down, the self-pointer's weak count up: five), QObject's
// constructor and destructor count the thread's data up and down (two),
// and the last release counts the strong count, the self-pointer's and the
// shared pointer's weak count down (three). Each is 6.5 ns on this machine
// (a loop of locked adds): 65 ns of the about 140 ns a tag now takes
// (727,117 tags in the 18.9 MB of 3837 chunks). In the profile (shares of
// all samples, the program's set-up included): the tag creation functions
// (QSharedPointer::create) 22 %, Tag::~Tag 16 % (almost all of it the
// count updates), Qt's thread-data count 10 %, the rest of QObject's
// constructor and destructor 6 %, the allocator 20 % (one block per tag,
// children's vector and array), the reader itself with its caches, the
// children's vectors and the array copies 13 %. A reader that cost nothing
// would still not reach 6.5 % on those chunks: that needs 20 to 27 % more
// speed, and removing all of the reader's 13 % gives 15 %.
//
// The converter bench, `--run 4 bedrock 8 terrain` (Java 3837 -> Bedrock,
// 8 threads), six interleaved pairs, medians (min to max): whole run
// 556 ms (517-599) before, 553 ms (510-594) after, i.e. 7367 against 7414
// chunks/s; without the first and the last area 8626 (7590-8827) against
// 8559 (8186-9545) chunks/s; peak RSS 95 (94-97) against 96 (95-97) MB.
// Parse is now a small part of a conversion at 8 threads: the 10 % asked
// for is not shown. Peak memory: the immortal arrays of that run are about
// a hundred (one slab); the one MB between the medians is within the spread
// of the runs.
//
// Fourth step: tags made by the reader and by deep copies get their owning
// pointer set directly (LuaObject::create) instead of through the hook that
// QSharedPointer calls, which is handed a temporary copy of the new pointer:
// one atomic count update per tag instead of five. Pointers made by
// QSharedPointer's own constructors still go through the hook. That leaves
// six updates per tag: one when it is made, two in QObject's constructor
// and destructor (the thread's data), three when the last holder lets go.
// Before: the binary of the third step's after column with its NBT library
// swapped in; six runs of each in turn on the otherwise idle machine (load
// 2 to 3), three repetitions each in random interleaved order; medians of
// the repetitions, MB/s (min to max), and "per run" as above.
//
//                     before                  after
//   all chunks
//     walk only       5367 (4795-5490)        5165 (4913-5494)
//     parse            478 (376-492)           522 (442-582)
//     write           1134 (1051-1151)        1152 (1057-1201)
//     per run          9.0 % (7.9-9.2)        10.1 % (9.0-10.7)
//   DataVersion 3837 terrain chunks
//     walk only       3696 (3215-4603)        3624 (3273-6013)
//     parse            186 (147-191)           224 (167-227)
//     write            459 (407-475)           451 (409-464)
//     parse / walk     5.0 %                   6.2 %
//     per run          4.8 % (3.4-5.3)         5.3 % (3.8-6.3)
//
// Parse on the 3837 chunks 1.21 times as fast (medians); write the same.
// In the profile the three count updates of the last release are now most
// of Tag::~Tag (15 % of all samples), the thread-data count of QObject 8 %,
// the allocator 20 % (the page faults of a heap that grows again after each
// document included), the reader 15 %.
//
// All four steps against the reader as it was before them: the same tree
// built twice, once with the NBT library's sources of before the first
// step (the benchmark program the same), six runs of each in turn (load 1
// to 3; this hour the machine ran about 13 % slower than in the series
// above, which the shares absorb):
//
//                     before the steps        after the fourth
//   all chunks
//     walk only       4686 (4615-5263)        4686 (4607-5231)
//     parse            250 (239-354)           404 (384-595)
//     write            718 (686-940)           964 (883-1153)
//     per run          5.3 % (5.1-6.7)         8.6 % (8.3-11.9)
//   DataVersion 3837 terrain chunks
//     walk only       3145 (3004-3512)        3011 (2771-3857)
//     parse             96 (95-138)            159 (157-231)
//     write            291 (284-383)           387 (343-466)
//     per run          3.2 % (2.9-4.1)         5.6 % (5.1-6.2)
//
// Parse 1.62 times as fast over all chunks and 1.66 times on the 3837
// chunks; write 1.3 times. The asked-for shares: over all chunks at least
// 8.5 %: 8.6 % in this series, 10.1 % in the one above. On the 3837 chunks
// at least 6.5 %: 5.6 % and 6.2 %, not reached. The six count updates and
// one block from the global allocator per tag are what a tag costs while it
// is a QObject shared through QSharedPointer; going further needs tags that
// are neither.
//
// Fifth step: a tag that only its container holds, with no other shared or
// weak pointer to it, is freed without its three atomic count updates (the
// strong count, the self-pointer's and the holder's weak count): the
// container sees from the counts that nobody else can reach the tag, nulls
// both pointers and frees the count block itself. A tag that anyone else
// holds goes the ordinary way. Instruction counts do not show it (an
// atomic update is one instruction; callgrind, the real chunks benchmark,
// one iteration: 480.8 M before, 483.2 M after, the checks); processor
// time does. Six runs of main's build and this one in turn, load 17 to 24
// on the shared machine, processor time per iteration, medians (min to max):
//
//                          before                 after
//   real chunks, parse     38.8 ms (35.9-47.1)    33.7 ms (33.4-52.7)
//   real chunks, write     19.1 ms (17.5-22.2)    18.2 ms (17.2-24.7)
//   generated, parse       3.26 ms (3.16-5.28)    2.97 ms (2.72-5.21)
//   generated, write       0.60 ms (0.55-0.82)    0.57 ms (0.50-0.86)
//
// Parse (which includes freeing the tree) 13 % and 9 % less processor
// time; write the same. In a conversion the tags of an input chunk are
// freed long after they were read, out of the cache: there the allocator's
// own work on each freed block (_int_free, joining free neighbours) is now
// most of what freeing a tree costs.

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

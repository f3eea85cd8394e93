// The area pipeline end to end: a generated Java Edition world (data
// version 3465, four full regions, eight sections of 10 to 40 states per
// chunk, entities in every seventh chunk) converted to Bedrock 1.20.80 through
// Load, Parse, Prepare, Convert and Clean with the test block database and
// its pass-through converter script; the owner (this thread) serialises
// every output chunk and drops it, as the converter does before writing.
//
// Every configuration runs in a process of its own, so that the pool size
// and the peak memory are its own: without arguments the program runs
// itself once per thread count (1, 2, 4, 8) and wait mode (the polling loop,
// wake-on-change) and prints one table. With "--threads N --mode
// polling|wake" it runs that one configuration (Google Benchmark flags may
// follow).
//
// Reported: chunks per second, the time each stage's tasks took per chunk
// (summed over the threads), peak resident memory (VmHWM), and the time the
// pool threads waited for the area's lock per chunk.
//
// The world is generated once into the temporary folder and reused.

#include "../tests/chunk/handlerfixture.h"

#include "chunk/blockstate.h"
#include "chunk/chunk.h"
#include "conversion/areadelegator.h"
#include "conversion/areaprocessor.h"
#include "conversion/conversionmetatypes.h"
#include "nbt/bytehelpers.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "scripting/luascriptingconverters.h"
#include "world/javaworld.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <zlib.h>

namespace {

constexpr int kRegions = 2; // per side: 2 x 2 regions
constexpr int kDataVersion = 3465;

QString worldFolder()
{
    return QDir::tempPath() + QStringLiteral("/vxl-area-bench-world-v3");
}

QByteArray zlibRecord(const QByteArray& nbt)
{
    uLongf size = compressBound(uLong(nbt.size()));
    QByteArray packed(int(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(nbt.constData()),
              uLong(nbt.size()), Z_DEFAULT_COMPRESSION);
    packed.resize(int(size));
    QByteArray record = uint32ToBytes(quint32(packed.size() + 1), false);
    record.append(char(2));
    record.append(packed);
    return record;
}

// One chunk: eight sections of 10 to 40 palette states over the blocks of
// the test database (unknown states go to the handlers' fallback), packed
// indices without spanning, a biome palette, heightmaps, a few entities.
QByteArray makeChunk(int cx, int cz, QRandomGenerator& rng)
{
    // No tile-entity blocks: terrain has few, and every one adds a queued
    // tile entity (a chest in every tenth palette slot would put hundreds in
    // each section).
    static const char* const names[] = {"stone", "water", "grass_block", "sand", "oak_stairs", "glowstone",
                                        "bedrock", "kelp", "air", "dirt"};
    auto* root = new TagCompound();
    root->addChild(new TagInt("DataVersion", kDataVersion));
    root->addChild(new TagInt("xPos", cx));
    root->addChild(new TagInt("zPos", cz));
    root->addChild(new TagInt("yPos", -4));
    root->addChild(new TagString("Status", "minecraft:full"));
    root->addChild(new TagLong("InhabitedTime", 100));
    auto* sections = new TagList("sections");
    for (int sy = -4; sy < 4; ++sy) {
        auto* section = new TagCompound();
        section->addChild(new TagByte("Y", qint8(sy)));
        auto* states = new TagCompound("block_states");
        auto* palette = new TagList("palette");
        const int paletteSize = 10 + int(rng.bounded(31));
        for (int p = 0; p < paletteSize; ++p) {
            auto* entry = new TagCompound();
            entry->addChild(new TagString("Name", QByteArray("minecraft:") + names[p % 10]));
            if (p >= 10) {
                auto* props = new TagCompound("Properties");
                props->addChild(new TagString("facing", p % 2 ? "north" : "south"));
                props->addChild(new TagString("level", QByteArray::number(p)));
                entry->addChild(props);
            }
            palette->addChild(entry);
        }
        states->addChild(palette);
        int bits = 4;
        while ((1 << bits) < paletteSize)
            ++bits;
        const int perLong = 64 / bits;
        const int longs = (4096 + perLong - 1) / perLong;
        auto* data = new TagLongArray("data", longs);
        // Runs of one state, as terrain has them (the region files then
        // compress about as real ones do).
        quint32 current = 0;
        int left = 0;
        for (int l = 0; l < longs; ++l) {
            quint64 word = 0;
            for (int k = 0; k < perLong; ++k) {
                if (left-- <= 0) {
                    current = rng.bounded(quint32(paletteSize));
                    left = 8 + int(rng.bounded(120));
                }
                word |= quint64(current) << (k * bits);
            }
            data->setLong(qlonglong(l) * 8, word, false);
        }
        states->addChild(data);
        section->addChild(states);
        auto* biomes = new TagCompound("biomes");
        auto* biomePalette = new TagList("palette");
        biomePalette->addChild(new TagString(QByteArray(), "minecraft:plains"));
        biomes->addChild(biomePalette);
        section->addChild(biomes);
        sections->addChild(section);
    }
    root->addChild(sections);
    auto* heightmaps = new TagCompound("Heightmaps");
    heightmaps->addChild(new TagLongArray("WORLD_SURFACE", 37));
    root->addChild(heightmaps);
    root->addChild(new TagList("block_entities"));
    const QByteArray nbt = NBTParser(false).serialize(root);
    delete root;
    return nbt;
}

QByteArray makeEntities(int cx, int cz, int count)
{
    auto* root = new TagCompound();
    root->addChild(new TagInt("DataVersion", kDataVersion));
    auto* list = new TagList("Entities");
    for (int i = 0; i < count; ++i) {
        auto* e = new TagCompound();
        e->addChild(new TagString("id", "minecraft:cow"));
        e->addChild(new TagFloat("Health", 10.0f));
        list->addChild(e);
    }
    root->addChild(list);
    auto* position = new TagIntArray("Position", 2);
    position->setInt(0, quint32(cx), false);
    position->setInt(4, quint32(cz), false);
    root->addChild(position);
    const QByteArray nbt = NBTParser(false).serialize(root);
    delete root;
    return nbt;
}

bool ensureWorld()
{
    const QString folder = worldFolder();
    if (QFile::exists(folder + QStringLiteral("/complete")))
        return true;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    {
        JavaWorld world(folder, true);
        QRandomGenerator rng(2844);
        for (int cx = 0; cx < 32 * kRegions; ++cx) {
            for (int cz = 0; cz < 32 * kRegions; ++cz) {
                const QString local = QStringLiteral("r.%1.%2.mca/:CHUNK/%3,%4").arg(cx / 32).arg(cz / 32).arg(cx % 32).arg(cz % 32);
                if (!world.writeFile(QStringLiteral("region/") + local, zlibRecord(makeChunk(cx, cz, rng)), true))
                    return false;
                if ((cx + cz) % 7 == 0
                    && !world.writeFile(QStringLiteral("entities/") + local,
                                        zlibRecord(makeEntities(cx, cz, 1 + int(rng.bounded(4)))), true))
                    return false;
            }
        }
        if (!world.flush())
            return false;
    }
    QFile done(folder + QStringLiteral("/complete"));
    return done.open(QIODevice::WriteOnly);
}

qint64 peakRssKiB()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The converter's part: serialise each output, drop it, move the chunk on.
class DroppingOwner : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE qlonglong nextActorCount() { return ++actors; }
    qlonglong actors = 0;
    qint64 chunks = 0;
    qint64 bytes = 0;
public slots:
    void chunkFinished(int index, AreaDelegator* delegator)
    {
        ChunkEntry* e = delegator->entry(index);
        for (Chunk*& c : e->outputs) {
            if (c)
                bytes += c->serialize().size();
            delete c;
            c = nullptr;
        }
        e->outputs.clear();
        ++chunks;
        delegator->advanceState(index);
    }
};

int g_threads = 1;
int g_mode = AreaProcessor::Polling;

void BM_AreaToBedrock(benchmark::State& state)
{
    HandlerFixture fx;
    if (!fx.ok() || !ensureWorld()) {
        state.SkipWithError("set-up failed");
        return;
    }
    QThreadPool::globalInstance()->setMaxThreadCount(g_threads);
    JavaWorld world(worldFolder(), false);
    ConversionTableSet* targets = fx.targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
    ConversionOptions options;
    AreaProcessor processor(&world, targets, options);
    processor.waitMode.store(g_mode);
    DroppingOwner owner;
    processor.owner = &owner;
    QObject::connect(&processor, &AreaProcessor::chunkFinished, &owner, &DroppingOwner::chunkFinished);
    qint64 lockWait = 0;
    qint64 chunks = 0;
    QElapsedTimer total;
    qint64 elapsed = 0;
    for (auto _ : state) {
        for (int rx = 0; rx < kRegions; ++rx) {
            for (int rz = 0; rz < kRegions; ++rz) {
                Area area;
                area.x1 = rx * 32;
                area.x2 = area.x1 + 32;
                area.z1 = rz * 32;
                area.z2 = area.z1 + 32;
                AreaDelegator d(area, QThreadPool::globalInstance()->maxThreadCount(), 1.0, 0, 0);
                d.measureLockWait.store(true);
                for (int s : {STAGE_LOAD, STAGE_PARSE, STAGE_PREPARE, STAGE_CONVERT, STAGE_CLEAN}) {
                    StageInfo info;
                    info.stage = s;
                    info.kind = s == STAGE_LOAD ? STAGE_EXCLUSIVE : STAGE_PLAIN;
                    info.radius = (s == STAGE_CONVERT || s == STAGE_CLEAN) ? 1 : 0;
                    d.stages.append(info);
                }
                QEventLoop loop;
                QObject::connect(&processor, &AreaProcessor::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
                total.start();
                AreaDelegator* p = &d;
                QMetaObject::invokeMethod(&processor, "processArea", Qt::QueuedConnection, Q_ARG(AreaDelegator*, p));
                loop.exec();
                elapsed += total.nsecsElapsed();
                lockWait += d.lockWaitNanos.load();
            }
        }
        chunks = owner.chunks;
    }
    const double seconds = double(elapsed) / 1e9;
    state.counters["chunks_per_s"] = seconds > 0 ? double(owner.chunks) / seconds : 0.0;
    state.counters["peak_rss_MiB"] = double(peakRssKiB()) / 1024.0;
    state.counters["lock_wait_us_per_chunk"] = owner.chunks ? double(lockWait) / 1000.0 / double(owner.chunks) : 0.0;
    static const char* const stageNames[8] = {"", "load", "parse", "prepare", "light", "render", "convert", "clean"};
    for (int s = 1; s < 8; ++s) {
        const qint64 runs = processor.stageRuns[s].load();
        if (runs > 0)
            state.counters[std::string(stageNames[s]) + "_us"] = double(processor.stageNanos[s].load()) / 1000.0 / double(runs);
    }
    state.counters["output_MiB"] = double(owner.bytes) / 1048576.0;
    (void)chunks;
}
BENCHMARK(BM_AreaToBedrock)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Runs every configuration in a child process and prints their counters.
int runAll(const QString& self)
{
    std::printf("%-8s %-8s %12s %10s %10s %10s %10s %10s %12s\n", "threads", "mode", "chunks/s", "load_us",
                "parse_us", "prep_us", "conv_us", "clean_us", "lockwait_us");
    for (const char* mode : {"polling", "wake"}) {
        for (int threads : {1, 2, 4, 8}) {
            QProcess p;
            p.start(self, {QStringLiteral("--threads"), QString::number(threads), QStringLiteral("--mode"),
                           QString::fromLatin1(mode), QStringLiteral("--benchmark_format=csv")});
            if (!p.waitForFinished(-1) || p.exitCode() != 0) {
                std::fprintf(stderr, "configuration %d %s failed: %s\n", threads, mode,
                             p.readAllStandardError().constData());
                continue;
            }
            // CSV: a header line naming the counters, then one row.
            const QList<QByteArray> lines = p.readAllStandardOutput().trimmed().split('\n');
            if (lines.size() < 2)
                continue;
            const QList<QByteArray> head = lines.at(lines.size() - 2).trimmed().replace('"', "").split(',');
            const QList<QByteArray> row = lines.last().trimmed().split(',');
            const auto value = [&](const char* name) {
                const int i = head.indexOf(name);
                return i >= 0 ? row.value(i).toDouble() : 0.0;
            };
            std::printf("%-8d %-8s %12.0f %10.1f %10.1f %10.1f %10.1f %10.1f %12.2f   peak RSS %.0f MiB\n", threads,
                        mode, value("chunks_per_s"), value("load_us"), value("parse_us"), value("prepare_us"),
                        value("convert_us"), value("clean_us"), value("lock_wait_us_per_chunk"),
                        value("peak_rss_MiB"));
            std::fflush(stdout);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // The grid entries hold pixmaps: a GUI application on the offscreen
    // platform.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    std::vector<char*> rest;
    bool single = false;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--threads") == 0 && i + 1 < argc) {
            g_threads = std::atoi(argv[++i]);
            single = true;
        } else if (std::strcmp(argv[i], "--mode") == 0 && i + 1 < argc) {
            g_mode = std::strcmp(argv[++i], "wake") == 0 ? AreaProcessor::WakeOnChange : AreaProcessor::Polling;
            single = true;
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = int(rest.size());
    vxltest::prepareEnvironment(); // a private home: settings and the working directory stay out of the user's
    QGuiApplication app(restCount, rest.data());
    QCoreApplication::setOrganizationName(QStringLiteral("Voxelry"));
    QCoreApplication::setApplicationName(QStringLiteral("Voxelry"));
    registerConversionEngineMetaTypes();
    registerScriptingConverters();
    if (!single)
        return runAll(QCoreApplication::applicationFilePath());
    benchmark::Initialize(&restCount, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "area_bench.moc"

// Whole conversions of generated Java Edition worlds (DataVersion 3837): 1, 4
// and 16 full regions, each chunk about 12 KB of NBT (four filled sections
// with palettes of 10 to 40 states, a chest in every eighth chunk), with
// the test block database and an identity converter script. Targets:
// Bedrock 1.20.80, Java "1.18.2", Java "1.12.2" (which adds relighting);
// 1, 2, 4 and 8 pool threads.
//
// VXL_BENCH_SCRIPTS=real runs the program's own converter scripts in place
// of the identity script (with VXL_BENCH_DATABASE=real for their item
// table); VXL_BENCH_DATABASE=real or test-all chooses the database (see
// where it is loaded). Without arguments it prints the table of all sizes,
// targets and thread counts; the other modes (--run, --run-folder,
// --compare, --scaling-rounds, --world-pairs, ...) are described in main().
// What was measured with it, and what was tried: bench/notes/converter.md.

#include "../tests/conversion/dbfixture.h"
#include "../tests/chunk/handlerfixture.h"
#include "../tests/conversion/conversionwatch.h"
#include "benchchunks.h"

#include "testsupport.h"

#include "chunk/versioninfo.h"
#include "conversion/areaprocessor.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockdatabaseinstaller.h"
#include "scripting/converterscriptsinstaller.h"
#include "conversion/chunkrecordwriter.h"
#include "conversion/conversionmetatypes.h"
#include "conversion/converterworker.h"
#include "conversion/leveldatio.h"
#include "nbt/nbtparser.h"
#include "nbt/tagbyte.h"
#include "nbt/tagbytearray.h"
#include "nbt/tagcompound.h"
#include "nbt/tagdouble.h"
#include "nbt/tagfloat.h"
#include "nbt/tagintarray.h"
#include "nbt/tagint.h"
#include "nbt/taglist.h"
#include "nbt/taglong.h"
#include "nbt/taglongarray.h"
#include "nbt/tagstring.h"
#include "scripting/luascriptingconverters.h"
#include "services/memorytuning.h"
#include "world/bedrockworld.h"
#include "world/consoleworld.h"
#include "world/javaworld.h"
#include "world/xmemcodecloader.h"

#include <sys/resource.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTextStream>
#include <QThread>
#include <QThreadPool>
#include <QtEndian>

#include <cstdio>
#include <memory>

namespace {

// `mobs` mobs of a chunk's entities file (Java 1.17+ layout): a mix of
// plain and variant-carrying kinds, some named, some wearing armour.
TagCompound* makeEntities(int x, int z, int mobs, QRandomGenerator& rng)
{
    static const char* const kinds[] = {"minecraft:cow",    "minecraft:sheep",  "minecraft:villager",
                                        "minecraft:zombie", "minecraft:cat",    "minecraft:horse",
                                        "minecraft:item",   "minecraft:chicken"};
    auto* root = new TagCompound("");
    root->addChild(new TagInt("DataVersion", 3837));
    auto* position = new TagIntArray("Position");
    position->appendInt(quint32(x));
    position->appendInt(quint32(z));
    root->addChild(position);
    auto* list = new TagList("Entities");
    for (int i = 0; i < mobs; ++i) {
        auto* e = new TagCompound("");
        const char* kind = kinds[i % 8];
        e->addChild(new TagString("id", kind));
        auto* pos = new TagList("Pos");
        pos->addChild(new TagDouble("", x * 16 + rng.bounded(16.0)));
        pos->addChild(new TagDouble("", 64 + rng.bounded(8)));
        pos->addChild(new TagDouble("", z * 16 + rng.bounded(16.0)));
        e->addChild(pos);
        auto* rot = new TagList("Rotation");
        rot->addChild(new TagFloat("", float(rng.bounded(360.0))));
        rot->addChild(new TagFloat("", 0.0f));
        e->addChild(rot);
        auto* motion = new TagList("Motion");
        for (int k = 0; k < 3; ++k)
            motion->addChild(new TagDouble("", 0.0));
        e->addChild(motion);
        e->addChild(new TagFloat("Health", 10.0f));
        auto* uuid = new TagIntArray("UUID");
        for (int k = 0; k < 4; ++k)
            uuid->appendInt(rng.generate());
        e->addChild(uuid);
        if (i % 5 == 0)
            e->addChild(new TagString("CustomName", "{\"text\":\"Mob\"}"));
        const QByteArray k(kind);
        auto item = [](const char* name, const char* id) {
            auto* it = new TagCompound(name);
            it->addChild(new TagString("id", id));
            it->addChild(new TagInt("count", 1));
            return it;
        };
        if (k == "minecraft:sheep") {
            e->addChild(new TagByte("Color", qint8(rng.bounded(16))));
        } else if (k == "minecraft:villager") {
            auto* data = new TagCompound("VillagerData");
            data->addChild(new TagString("profession", "minecraft:farmer"));
            data->addChild(new TagInt("level", 2));
            data->addChild(new TagString("type", "minecraft:plains"));
            e->addChild(data);
        } else if (k == "minecraft:zombie") {
            auto* armor = new TagList("ArmorItems");
            armor->addChild(item("", "minecraft:iron_boots"));
            armor->addChild(new TagCompound(""));
            armor->addChild(new TagCompound(""));
            armor->addChild(item("", "minecraft:iron_helmet"));
            e->addChild(armor);
        } else if (k == "minecraft:cat") {
            e->addChild(new TagString("variant", "minecraft:calico"));
        } else if (k == "minecraft:horse") {
            e->addChild(new TagInt("Variant", 2 | (1 << 8)));
            e->addChild(item("SaddleItem", "minecraft:saddle"));
        } else if (k == "minecraft:item") {
            e->addChild(item("Item", "minecraft:cobblestone"));
        }
        list->addChild(e);
    }
    root->addChild(list);
    return root;
}

// Regions are laid out in a square (1, 2 x 2, 4 x 4).
bool makeWorld(const QString& dir, int regions, benchchunks::Fill fill, int mobs = 0)
{
    if (QFile::exists(dir + "/done"))
        return true;
    QDir(dir).removeRecursively();
    QRandomGenerator rng(regions);
    const int side = regions == 1 ? 1 : (regions == 4 ? 2 : 4);
    {
        JavaWorld world(dir, true);
        for (int rx = 0; rx < side; ++rx)
            for (int rz = 0; rz < side; ++rz)
                for (int x = rx * 32; x < rx * 32 + 32; ++x)
                    for (int z = rz * 32; z < rz * 32 + 32; ++z) {
                        std::unique_ptr<TagCompound> c(benchchunks::makeChunk(x, z, rng, fill));
                        const QByteArray rec = ChunkRecordWriter::javaRecord(NBTParser(false).serialize(c.get()));
                        if (!world.writeFile(ChunkRecordWriter::path(0, 0, x, z, 0), rec, true))
                            return false;
                        if (mobs > 0) {
                            std::unique_ptr<TagCompound> e(makeEntities(x, z, mobs, rng));
                            const QByteArray erec = ChunkRecordWriter::javaRecord(NBTParser(false).serialize(e.get()));
                            if (!world.writeFile(ChunkRecordWriter::path(0, 0, x, z, 1), erec, true))
                                return false;
                        }
                    }
        TagCompound level("");
        auto* data = new TagCompound("Data");
        data->addChild(new TagInt("DataVersion", 3837));
        data->addChild(new TagString("LevelName", "Bench"));
        level.addChild(data);
        if (!world.writeFile("level.dat", LevelDatIO::write(&level, versionInfoFromNumber(0, 3837)), true))
            return false;
    }
    QFile done(dir + "/done");
    return done.open(QIODevice::WriteOnly);
}

// A generated Java 1.12.2 chunk (see the head of this file). Blocks and
// Data: index y * 256 + z * 16 + x within a section, Data one nibble per
// block, the even index in the low nibble.
TagCompound* makeLegacyChunk(int cx, int cz, QRandomGenerator& rng)
{
    auto* root = new TagCompound("");
    root->addChild(new TagInt("DataVersion", 1343));
    auto* level = new TagCompound("Level");
    root->addChild(level);
    level->addChild(new TagInt("xPos", cx));
    level->addChild(new TagInt("zPos", cz));
    level->addChild(new TagLong("InhabitedTime", 0));
    auto* sections = new TagList("Sections");
    level->addChild(sections);
    QByteArray ids[5], data[5];
    for (int s = 0; s < 5; ++s) {
        ids[s] = QByteArray(4096, s < 4 ? char(1) : char(0));
        data[s] = QByteArray(2048, 0);
    }
    auto put = [&](int x, int y, int z, int id, int meta) {
        const int s = y >> 4, i = (y & 15) * 256 + z * 16 + x;
        ids[s][i] = char(id);
        char& n = data[s].data()[i / 2];
        n = char((i & 1) ? ((n & 0x0F) | (meta << 4)) : ((n & 0xF0) | (meta & 15)));
    };
    // Underground: clusters in stone.
    static const int ground[][2] = {{3, 0}, {13, 0}, {16, 0}, {15, 0}, {14, 0}, {1, 1}, {1, 3}, {1, 5},
                                    {0, 0}, {9, 0}, {11, 0}};
    for (int k = 0; k < 40; ++k) {
        const int* b = ground[rng.bounded(int(sizeof ground / sizeof ground[0]))];
        const int x0 = int(rng.bounded(16)), y0 = 1 + int(rng.bounded(62)), z0 = int(rng.bounded(16));
        for (int y = qMax(1, y0 - 1); y <= qMin(63, y0 + 1); ++y)
            for (int z = qMax(0, z0 - 1); z <= qMin(15, z0 + 1); ++z)
                for (int x = qMax(0, x0 - 1); x <= qMin(15, x0 + 1); ++x)
                    put(x, y, z, b[0], b[1]);
    }
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z)
            put(x, 0, z, 7, 0);
    // The surface: grass, then the ruled blocks in rows.
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z)
            put(x, 64, z, 2, 0);
    for (int x = 0; x < 16; ++x) {
        put(x, 65, 1, 53, x == 15 ? 3 : 2);          // stairs facing south, a corner at the end
        put(x, 65, 2, 53, int(rng.bounded(8)));      // stairs every way, top and bottom
        put(x, 65, 4, 85, 0);                        // a fence
        put(x, 65, 6, 139, 0);                       // a wall
        put(x, 65, 8, 102, 0);                       // a glass pane
        if (x % 3 == 0) {                            // doors
            put(x, 65, 10, 64, int(rng.bounded(8)));
            put(x, 66, 10, 64, 8 + int(rng.bounded(4)));
        }
        if (x % 4 < 2)                               // double chests facing north
            put(x, 65, 12, 54, 2);
        put(x, 65, 13, 55, 0);                       // redstone wire
        if (x % 2 == 0) {                            // double plants
            put(x, 65, 15, 175, int(rng.bounded(6)));
            put(x, 66, 15, 175, 8);
        }
        for (int z : {3, 5, 7, 9, 11, 14})
            if (rng.bounded(3) == 0)
                put(x, 65, z, 78, 0);                // snow on grass
    }
    for (int s = 0; s < 5; ++s) {
        auto* section = new TagCompound("");
        section->addChild(new TagByte("Y", qint8(s)));
        auto* blocks = new TagByteArray("Blocks");
        blocks->data = ids[s];
        section->addChild(blocks);
        auto* meta = new TagByteArray("Data");
        meta->data = data[s];
        section->addChild(meta);
        auto* sky = new TagByteArray("SkyLight");
        sky->data = QByteArray(2048, s < 4 ? char(0) : char(0xFF));
        section->addChild(sky);
        auto* block = new TagByteArray("BlockLight");
        block->data = QByteArray(2048, 0);
        section->addChild(block);
        sections->addChild(section);
    }
    auto* biomes = new TagByteArray("Biomes");
    biomes->data = QByteArray(256, char(1));
    level->addChild(biomes);
    auto* heights = new TagIntArray("HeightMap");
    for (int i = 0; i < 256; ++i)
        heights->appendInt(67);
    level->addChild(heights);
    level->addChild(new TagList("Entities"));
    level->addChild(new TagList("TileEntities"));
    return root;
}

// The 1.12.2 world of `regions` regions (laid out as makeWorld's).
bool makeLegacyWorld(const QString& dir, int regions)
{
    if (QFile::exists(dir + "/done"))
        return true;
    QDir(dir).removeRecursively();
    QRandomGenerator rng(1000 + regions);
    const int side = regions == 1 ? 1 : (regions == 4 ? 2 : 4);
    {
        JavaWorld world(dir, true);
        for (int x = 0; x < side * 32; ++x)
            for (int z = 0; z < side * 32; ++z) {
                std::unique_ptr<TagCompound> c(makeLegacyChunk(x, z, rng));
                const QByteArray rec = ChunkRecordWriter::javaRecord(NBTParser(false).serialize(c.get()));
                if (!world.writeFile(ChunkRecordWriter::path(0, 0, x, z, 0), rec, true))
                    return false;
            }
        TagCompound level("");
        auto* data = new TagCompound("Data");
        data->addChild(new TagInt("DataVersion", 1343));
        data->addChild(new TagString("LevelName", "Bench 1.12.2"));
        level.addChild(data);
        if (!world.writeFile("level.dat", LevelDatIO::write(&level, versionInfoFromNumber(0, 1343)), true))
            return false;
    }
    QFile done(dir + "/done");
    return done.open(QIODevice::WriteOnly);
}

qint64 procStatusKb(const char* key)
{
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.read(65536).split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).replace("kB", "").trimmed().toLongLong();
    return -1;
}

qint64 folderBytes(const QString& dir)
{
    qint64 n = 0;
    QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        n += it.fileInfo().size();
    }
    return n;
}

VersionInfo target(const QString& name)
{
    if (name == "bedrock")
        return versionInfoFromName(EDITION_BEDROCK, "1.20.80 (Latest)");
    if (name == "ps3")
        return versionInfoFromName(EDITION_PS3, "TU73 (Latest)");
    if (name == "wiiu")
        return versionInfoFromName(EDITION_WIIU, "TU73 (Latest)");
    if (name == "x360")
        return versionInfoFromName(EDITION_X360, "TU73 (Latest)");
    return versionInfoFromName(EDITION_JAVA, name);
}

// Processor time of the whole process so far (every thread), in ms.
double processCpuMs(int who = RUSAGE_SELF)
{
    rusage r {};
    getrusage(who, &r);
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
}

// Processor time of the calling thread so far, in ms.
double threadCpuMs()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

// The world folder of `regions` regions: "t<n>" for terrain, "r<n>" for noise.
QString worldDir(const QString& worlds, int regions, benchchunks::Fill fill)
{
    return worlds + (fill == benchchunks::Fill::Noise ? QStringLiteral("/r%1") : QStringLiteral("/t%1")).arg(regions);
}

// One conversion of the world folder `in` to `targetName` on `threads` pool
// threads. The output goes to a temporary folder that is removed after it,
// or to `keep` (which then stays).
int runOne(const QString& in, const QString& targetName, int threads, const QString& keep = QString())
{
    double loadCpuMs = 0; // the real database's load (VXL_BENCH_DATABASE=real)
    double loadWallMs = 0;
    QThreadPool::globalInstance()->setMaxThreadCount(threads);
    registerScriptingConverters();
    registerConversionEngineMetaTypes();
    HandlerFixture fx(QByteArrayLiteral("function ConvertChunk(compound, context) return compound end\n"
                                        "function ConvertLevel(context, root) return root end\n"));
    if (!fx.ok())
        return 2;
    // VXL_BENCH_DATABASE=real: the program's own database in place of the
    // test one (the script is the same identity script).
    if (qgetenv("VXL_BENCH_DATABASE") == "real") {
        // VXL_BENCH_DATABASE_FILE: a database file of another build in place
        // of the one built in.
        QByteArray bytes = BlockDatabaseInstaller::builtIn();
        if (qEnvironmentVariableIsSet("VXL_BENCH_DATABASE_FILE")) {
            QFile other(qEnvironmentVariable("VXL_BENCH_DATABASE_FILE"));
            if (!other.open(QIODevice::ReadOnly))
                return 2;
            bytes = other.readAll();
        }
        // VXL_BENCH_RULES=off: the same database without its neighbour rules.
        if (qgetenv("VXL_BENCH_RULES") == "off") {
            std::unique_ptr<TagCompound> root(NBTParser(false).parse(bytes));
            auto named = [](TagCompound* c, const char* name) -> TagCompound* {
                for (int i = 0; c && i < c->childCount; ++i) {
                    if (c->child(i)->name == name && c->child(i)->type == Tag::COMPOUND)
                        return static_cast<TagCompound*>(c->child(i));
                }
                return nullptr;
            };
            TagCompound* blocks = named(named(root.get(), "data"), "blocks");
            if (!blocks)
                return 2;
            for (int i = blocks->childCount - 1; i >= 0; --i) {
                if (blocks->child(i)->name == "_tagModifiers")
                    blocks->removeChild(i);
            }
            bytes = NBTParser(false).serialize(root.get());
        }
        QFile db(BlockDatabase::databasePath());
        if (!db.open(QIODevice::WriteOnly | QIODevice::Truncate) || db.write(bytes) <= 0)
            return 2;
        db.close();
        const double before = threadCpuMs();
        QElapsedTimer loadWall;
        loadWall.start();
        BlockDatabase::instance()->load();
        loadCpuMs = threadCpuMs() - before;
        loadWallMs = double(loadWall.nsecsElapsed()) / 1e6;
    }
    // VXL_BENCH_DATABASE=test-all: the test database with one plain entry for
    // each block the worlds hold, so that, as with the real database, every
    // block converts (the test database alone turns all but stone and water
    // into air, and writes a third less).
    if (qgetenv("VXL_BENCH_DATABASE") == "test-all") {
        using namespace nbtbuild;
        Node database = dbfixture::database();
        Node& blocks = database.kids[0].kids[0];
        for (const char* name : benchchunks::kBlocks) {
            if (qstrcmp(name, "stone") == 0 || qstrcmp(name, "water") == 0)
                continue;
            const QByteArray id(name);
            blocks.kids.append(C(id, {dbfixture::E({S("tags", "solid"), S("opaque", "all"), B("solid", 1),
                                                    C("j", {V("1343", "minecraft:" + id)}),
                                                    C("b", {V("100", id)})})}));
        }
        if (!dbfixture::install(fx.workingDir, encode(database)))
            return 2;
        BlockDatabase::instance()->load();
    }
    // VXL_BENCH_SCRIPTS=real: the program's own converter scripts in place of
    // the identity script (with VXL_BENCH_DATABASE=real for their item table).
    if (qgetenv("VXL_BENCH_SCRIPTS") == "real") {
        QDir(fx.scriptsDir).removeRecursively();
        if (ConverterScriptsInstaller::install(fx.scriptsDir) != ConverterScriptsInstaller::Installed)
            return 2;
    }
    const QString out = keep.isEmpty()
        ? QDir::tempPath() + QStringLiteral("/vxl_bench_out_%1").arg(QCoreApplication::applicationPid())
        : keep;
    QDir(out).removeRecursively();
    const VersionInfo version = target(targetName);

    qint64 busyNs = 0;
    QElapsedTimer wall;
    QVector<qint64> areaStarts;          // ms at each Sections
    QVector<quint64> chunksAtArea;       // converted chunks then
    ErrorStatus status;
    quint64 converted = 0;
    double cpuAtStart = 0;
    qint64 finishedAtMs = 0; // when finished() came
    {
        // A Bedrock world folder (its "db"), a PlayStation 3 save folder
        // (its "GAMEDATA"), a folder with a Wii U save ("*.wii") or with one
        // Xbox 360 save ("*.dat" and no "level.dat"), or a Java one.
        std::unique_ptr<WorldAccess> inputWorld;
        const QDir inDir(in);
        if (QFileInfo::exists(in + QStringLiteral("/db")))
            inputWorld.reset(new BedrockWorld(in, false));
        else if (QFileInfo::exists(in + QStringLiteral("/GAMEDATA")))
            inputWorld.reset(new ConsoleWorld(in, WorldAccess::PS3, false));
        else if (!inDir.entryList({QStringLiteral("*.wii")}, QDir::Files).isEmpty())
            inputWorld.reset(new ConsoleWorld(in, WorldAccess::WIIU, false));
        else if (!QFileInfo::exists(in + QStringLiteral("/level.dat"))
                 && inDir.entryList({QStringLiteral("*.dat")}, QDir::Files).size() == 1
                 && XMemCodecLoader::ensureLoaded() == 0)
            inputWorld.reset(new ConsoleWorld(in, WorldAccess::X360, false));
        else
            inputWorld.reset(new JavaWorld(in, false));
        WorldAccess& input = *inputWorld;
        std::unique_ptr<WorldAccess> output;
        ConsoleWorld* console = nullptr;
        ConversionOptions options;
        if (version.edition == EDITION_BEDROCK) {
            output.reset(new BedrockWorld(out, true));
        } else if (isConsoleEdition(version.edition)) {
            // A console world has no heights below 0: the worlds' filled
            // sections are raised into its range.
            QDir().mkpath(out);
            output.reset(console = new ConsoleWorld(out, version.edition, true));
            options.raise = true;
        } else {
            output.reset(new JavaWorld(out, true));
        }
        const double beforeTables = threadCpuMs();
        const double processBeforeTables = processCpuMs();
        QElapsedTimer tablesWall;
        tablesWall.start();
        ConverterWorker worker(&input, output.get(), version, options);
        const double tablesWallMs = double(tablesWall.nsecsElapsed()) / 1e6;
        // The table set's processor time is that of the process: a large
        // category loads on several threads.
        std::fprintf(stderr,
                     "start-up: database load %.0f ms, table set %.0f ms (processor time; the set's own "
                     "thread %.0f ms); wall %.0f and %.0f ms\n",
                     loadCpuMs, processCpuMs() - processBeforeTables, threadCpuMs() - beforeTables, loadWallMs,
                     tablesWallMs);
        QObject::connect(&worker, &ConverterWorker::progressUpdate, &worker,
                         [&](ConverterWorker::ProgressStat s, const QVariant&) {
                             if (s == ConverterWorker::Sections) {
                                 areaStarts << wall.elapsed();
                                 chunksAtArea << worker.chunksConverted();
                             }
                         },
                         Qt::DirectConnection);
        QObject::connect(&worker, qOverload<ErrorStatus>(&ConverterWorker::finished), &worker,
                         [&](const ErrorStatus& s) {
                             status = s;
                             finishedAtMs = wall.elapsed();
                         },
                         Qt::DirectConnection);
        // The driver's busy time: the clock of its thread at the end.
        QObject::connect(&worker, qOverload<>(&ConverterWorker::finished), &worker, [&]() {
            timespec ts {};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
            busyNs = qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
        }, Qt::DirectConnection);
        ConversionWatch watch(worker);
        wall.start();
        cpuAtStart = processCpuMs();
        // A run that hangs ends the benchmark with where it was.
        if (!watch.runToEnd(std::chrono::hours(1)))
            status = watch.status();
        converted = worker.chunksConverted();
        // A console save is one archive file, written whole at the end.
        const QString saveName = version.edition == EDITION_WIIU ? QStringLiteral("/world.wii")
            : version.edition == EDITION_X360                      ? QStringLiteral("/world.dat")
                                                                   : QStringLiteral("/GAMEDATA");
        if (console && status.code == 1 && !console->writeSave(out + saveName))
            status = ErrorStatus(0, QStringLiteral("the console save could not be written"));
        if (qEnvironmentVariableIsSet("VXL_BENCH_AREAS")) {
            static const char* const names[] = {"-", "load", "parse", "prepare", "light", "render", "convert", "clean"};
            for (int s = 1; s < 8; ++s) {
                const qint64 runs = worker.processor()->stageRuns[s].load();
                if (runs > 0)
                    std::fprintf(stderr, "%s: %lld runs, %.1f us each, %.0f ms in all\n", names[s],
                                 static_cast<long long>(runs),
                                 double(worker.processor()->stageNanos[s].load()) / 1000.0 / double(runs),
                                 double(worker.processor()->stageNanos[s].load()) / 1e6);
            }
        }
    }
    const qint64 ms = qMax<qint64>(1, wall.elapsed());
    const double cpuMs = processCpuMs() - cpuAtStart;
    const qint64 outBytes = folderBytes(out);
    if (keep.isEmpty())
        QDir(out).removeRecursively();
    if (status.code != 1) {
        std::fprintf(stderr, "conversion failed: %s\n", qPrintable(status.message));
        return 1;
    }
    if (qEnvironmentVariableIsSet("VXL_BENCH_AREAS")) {
        for (int i = 0; i < areaStarts.size(); ++i)
            std::fprintf(stderr, "area %d at %lld ms, %llu chunks\n", i, static_cast<long long>(areaStarts.at(i)),
                         static_cast<unsigned long long>(chunksAtArea.at(i)));
    }
    // Without the first and the last area.
    double inner = 0;
    if (areaStarts.size() >= 3) {
        const qint64 innerMs = qMax<qint64>(1, areaStarts.last() - areaStarts.at(1));
        inner = double(chunksAtArea.last() - chunksAtArea.at(1)) * 1000.0 / double(innerMs);
    }
    std::printf("RESULT %llu %lld %.1f %lld %lld %lld %.0f %lld\n", static_cast<unsigned long long>(converted),
                static_cast<long long>(ms), inner, static_cast<long long>(procStatusKb("VmHWM:") / 1024),
                static_cast<long long>(outBytes), static_cast<long long>(busyNs / 1000000), cpuMs,
                static_cast<long long>(finishedAtMs));
    return 0;
}

} // namespace

// The Bedrock input world of `regions` regions, made by a child process
// when missing (one conversion per process); empty when that failed.
QString bedrockWorld(const QString& worlds, int regions)
{
    const QString dir = worlds + QStringLiteral("/b%1").arg(regions);
    if (QFile::exists(dir + "/done"))
        return dir;
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(), {"--make-bedrock", QString::number(regions)});
    p.waitForFinished(-1);
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || !QFile::exists(dir + "/done")) {
        std::fprintf(stderr, "the %d-region Bedrock world could not be made\n", regions);
        return QString();
    }
    return dir;
}

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0.0 : v.size() % 2 ? v.at(v.size() / 2) : (v.at(v.size() / 2 - 1) + v.at(v.size() / 2)) / 2;
}

// Runs `program` (this bench when empty) with `arguments`, the variables of
// `env` added to this process's own, and waits for it; its error output
// goes to ours. The fields of its RESULT line (chunks, ms, ...), or empty
// when it crashed, failed or printed none.
QList<QByteArray> resultOfRun(const QStringList& arguments, const QList<QPair<QString, QString>>& env = {},
                              const QString& program = QString())
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& variable : env)
        environment.insert(variable.first, variable.second);
    p.setProcessEnvironment(environment);
    p.start(program.isEmpty() ? QCoreApplication::applicationFilePath() : program, arguments);
    p.waitForFinished(-1);
    const QByteArray text = p.readAllStandardOutput();
    const int at = text.indexOf("RESULT ");
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0 || at < 0) {
        std::fprintf(stderr, "run %s failed: %s, exit code %d%s\n", qPrintable(arguments.join(' ')),
                     p.exitStatus() == QProcess::NormalExit ? "exited" : "crashed", p.exitCode(),
                     at < 0 ? ", no RESULT line" : "");
        return {};
    }
    return text.mid(at + 7).trimmed().split(' ');
}

// Chunks per second of a RESULT line's fields; -1 for a failed run.
double chunksPerSecond(const QList<QByteArray>& f)
{
    return f.size() < 2 ? -1 : f.at(0).toDouble() * 1000.0 / f.at(1).toDouble();
}

// `--compare <pairs> <other bench_converter> <target> <threads> <world
// folder>`: interleaved runs of this build and another build's bench (its
// `--run-folder`, which every build since that option has), the order
// turning at every pair. Per run: chunks/s of the converting run and the
// processor time of the whole process (every thread, start-up included),
// which follows the work where wall time follows the machine's load.
int compare(const QStringList& args)
{
    const int pairs = args.at(2).toInt();
    const QString other = args.at(3);
    const QStringList runArgs {"--run-folder", args.at(4), args.at(5), args.at(6)};
    auto runWith = [&](const QString& program, double* rate, double* processCpu) {
        const double before = processCpuMs(RUSAGE_CHILDREN);
        QElapsedTimer whole;
        whole.start();
        const QList<QByteArray> f = resultOfRun(runArgs, {}, program);
        *processCpu = processCpuMs(RUSAGE_CHILDREN) - before;
        if (f.isEmpty()) {
            std::fprintf(stderr, "run of %s failed\n", qPrintable(program));
            return false;
        }
        *rate = chunksPerSecond(f);
        std::printf("  %s: %.0f chunks/s, run %s ms, whole process %lld ms, processor %.0f ms\n",
                    program == other ? "other" : "this ", *rate, f.at(1).constData(),
                    static_cast<long long>(whole.elapsed()), *processCpu);
        std::fflush(stdout);
        return true;
    };
    QVector<double> thisRate, otherRate, thisCpu, otherCpu;
    for (int i = 0; i < pairs; ++i) {
        QFile load("/proc/loadavg");
        const QByteArray average = load.open(QIODevice::ReadOnly) ? load.readLine().split(' ').value(0) : "?";
        std::printf("pair %d (load average %s)\n", i + 1, average.constData());
        for (int k = 0; k < 2; ++k) {
            const bool mine = (i + k) % 2 == 0;
            double rate = 0, cpu = 0;
            if (!runWith(mine ? QCoreApplication::applicationFilePath() : other, &rate, &cpu))
                continue;
            (mine ? thisRate : otherRate) << rate;
            (mine ? thisCpu : otherCpu) << cpu;
        }
    }
    std::printf("median: this %.0f chunks/s, processor %.0f ms; other %.0f chunks/s, processor %.0f ms "
                "(speed x%.2f, processor time x%.2f)\n",
                median(thisRate), median(thisCpu), median(otherRate), median(otherCpu),
                median(thisRate) / qMax(1.0, median(otherRate)), median(thisCpu) / qMax(1.0, median(otherCpu)));
    return 0;
}

int main(int argc, char** argv)
{
    // As the application does (peak memory is part of what is measured).
    tuneMemoryAllocator();
    // A private home: the fixture points the working-directory setting at a
    // folder of its own, never at the user's.
    vxltest::prepareEnvironment();
    // Grid entries hold pixmaps: a GUI application, on the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QStringList args = app.arguments();
    const QString worlds = QCoreApplication::applicationDirPath() + "/converter_worlds";
    // `--run-folder <target> <threads> <world folder>`: one run of a world
    // that is already there (Java Edition, Bedrock, or a console save
    // folder such as the output of a "ps3", "wiiu" or "x360" run). Targets:
    // "bedrock", "ps3", "wiiu", "x360" or a Java version name.
    if (args.size() == 5 && args.at(1) == "--run-folder")
        return runOne(args.at(4), args.at(2), args.at(3).toInt());
    // `--run-folder-to <target> <threads> <world folder> <output folder>`:
    // the same, keeping the output (for checking it with other tools).
    if (args.size() == 6 && args.at(1) == "--run-folder-to")
        return runOne(args.at(4), args.at(2), args.at(3).toInt(), args.at(5));
    if (args.size() == 7 && args.at(1) == "--compare")
        return compare(args);
    // `--make-bedrock <regions>`: the Bedrock input world of that size (the
    // noise world converted to Bedrock 1.20.80 once, kept with a "done" mark).
    if (args.size() == 3 && args.at(1) == "--make-bedrock") {
        const int regions = args.at(2).toInt();
        const QString java = worldDir(worlds, regions, benchchunks::Fill::Noise);
        const QString dir = worlds + QStringLiteral("/b%1").arg(regions);
        if (!makeWorld(java, regions, benchchunks::Fill::Noise))
            return 2;
        QDir(dir).removeRecursively();
        const int made = runOne(java, QStringLiteral("bedrock"), QThread::idealThreadCount(), dir);
        if (made != 0)
            return made;
        QFile done(dir + "/done");
        return done.open(QIODevice::WriteOnly) ? 0 : 2;
    }
    if ((args.size() == 5
         || (args.size() == 6
             && (args.at(5) == "terrain" || args.at(5) == "entities" || args.at(5) == "legacy"
                 || args.at(5) == "bedrock-in")))
        && args.at(1) == "--run") {
        const int regions = args.at(2).toInt();
        if (args.size() == 6 && args.at(5) == "bedrock-in") {
            const QString in = bedrockWorld(worlds, regions);
            if (in.isEmpty())
                return 2;
            return runOne(in, args.at(3), args.at(4).toInt());
        }
        if (args.size() == 6 && args.at(5) == "legacy") {
            const QString in = worlds + QStringLiteral("/l%1").arg(regions);
            if (!makeLegacyWorld(in, regions))
                return 2;
            return runOne(in, args.at(3), args.at(4).toInt());
        }
        const auto fill = args.size() == 6 ? benchchunks::Fill::Terrain : benchchunks::Fill::Noise;
        const int mobs = args.size() == 6 && args.at(5) == "entities" ? 50 : 0;
        const QString in = mobs ? worlds + QStringLiteral("/e%1").arg(regions) : worldDir(worlds, regions, fill);
        if (!makeWorld(in, regions, fill, mobs))
            return 2;
        return runOne(in, args.at(3), args.at(4).toInt());
    }

    // `--rules-pairs <n>`: n interleaved pairs of the 4-region 1.12.2 world
    // to Bedrock 1.20.80 at 8 threads with the program's own database, with
    // and without its neighbour rules (alternating which goes first);
    // chunks/s of both, their medians and the cost of the rules.
    if (args.size() == 3 && args.at(1) == "--rules-pairs") {
        const QString in = worlds + QStringLiteral("/l4");
        if (!makeLegacyWorld(in, 4))
            return 2;
        auto runWith = [&](bool rules) -> double {
            return chunksPerSecond(resultOfRun({"--run", "4", "bedrock", "8", "legacy"},
                                               {{"VXL_BENCH_DATABASE", "real"},
                                                {"VXL_BENCH_RULES", rules ? "on" : "off"}}));
        };
        QVector<double> with, without;
        for (int i = 0; i < args.at(2).toInt(); ++i) {
            double w = 0, o = 0;
            if (i % 2 == 0) {
                w = runWith(true);
                o = runWith(false);
            } else {
                o = runWith(false);
                w = runWith(true);
            }
            std::printf("pair %d: rules %.0f, no rules %.0f chunks/s (%.2f)\n", i + 1, w, o, w / o);
            std::fflush(stdout);
            with << w;
            without << o;
        }
        const double cost = 1.0 - median(with) / median(without);
        std::printf("median: rules %.0f, no rules %.0f chunks/s; the rules cost %.0f%% (at most 25%% allowed)\n",
                    median(with), median(without), 100.0 * cost);
        return cost <= 0.25 ? 0 : 1;
    }

    // `--scaling-rounds <n> <world folder>`: n rounds of the world to Bedrock
    // with the program's own database and scripts, each one run at one
    // thread and two at eight, in that order: the machine's speed drifts
    // over minutes, so the ratio is taken within a round. Prints each round,
    // then the medians of the times and of the rounds' ratios, over the
    // whole run and up to the worker's finished.
    if (args.size() == 4 && args.at(1) == "--scaling-rounds") {
        struct Run
        {
            double ms = 0;
            double finishedMs = 0;
        };
        auto runAt = [&](int threads, Run& run) {
            const QList<QByteArray> f =
                resultOfRun({"--run-folder", "bedrock", QString::number(threads), args.at(3)},
                            {{"VXL_BENCH_SCRIPTS", "real"}, {"VXL_BENCH_DATABASE", "real"}});
            if (f.size() < 8)
                return false;
            run.ms = f.at(1).toDouble();
            run.finishedMs = f.at(7).toDouble();
            return true;
        };
        QVector<double> one, eight, ratio, ratioFinished;
        for (int i = 0; i < args.at(2).toInt(); ++i) {
            Run a, b, c;
            if (!runAt(1, a) || !runAt(8, b) || !runAt(8, c)) {
                std::fprintf(stderr, "round %d: a run failed\n", i + 1);
                return 1;
            }
            const double eightMs = (b.ms + c.ms) / 2, eightFinished = (b.finishedMs + c.finishedMs) / 2;
            one << a.ms;
            eight << b.ms << c.ms;
            ratio << a.ms / eightMs;
            ratioFinished << a.finishedMs / eightFinished;
            std::printf("round %d: 1 thread %.0f ms, 8 threads %.0f and %.0f ms: %.2f times (%.2f to finished)\n",
                        i + 1, a.ms, b.ms, c.ms, ratio.last(), ratioFinished.last());
            std::fflush(stdout);
        }
        std::printf("median: 1 thread %.0f ms, 8 threads %.0f ms; one to eight %.2f times a round (%.2f to "
                    "finished)\n",
                    median(one), median(eight), median(ratio), median(ratioFinished));
        return 0;
    }

    // `--world-pairs <n> <world folder> <database file>`: n interleaved pairs
    // of a world folder (Bedrock or Java) to Java 1.20.5 at 8 threads with
    // the program's own scripts, once with this build's database and once
    // with the database file given (another build's); wall times of both,
    // their medians and the difference. With the database of the build
    // before the rules that Bedrock input and leaves carry, the difference
    // is what those rules cost on a real world.
    if (args.size() == 5 && args.at(1) == "--world-pairs") {
        // Wall time follows the machine's load; the CPU time of the run (all
        // its threads) follows the work.
        QVector<double> ownCpu, otherCpu;
        auto runWith = [&](bool own) -> double {
            const double cpuBefore = processCpuMs(RUSAGE_CHILDREN);
            QList<QPair<QString, QString>> env {{"VXL_BENCH_SCRIPTS", "real"}, {"VXL_BENCH_DATABASE", "real"}};
            if (!own)
                env.append({"VXL_BENCH_DATABASE_FILE", args.at(4)});
            const QList<QByteArray> f = resultOfRun({"--run-folder", "1.20.5 (Latest)", "8", args.at(3)}, env);
            (own ? ownCpu : otherCpu) << processCpuMs(RUSAGE_CHILDREN) - cpuBefore;
            return f.size() < 2 ? -1 : f.at(1).toDouble();
        };
        QVector<double> own, other;
        for (int i = 0; i < args.at(2).toInt(); ++i) {
            double a = 0, b = 0;
            if (i % 2 == 0) {
                a = runWith(true);
                b = runWith(false);
            } else {
                b = runWith(false);
                a = runWith(true);
            }
            std::printf("pair %d: this database %.0f ms (CPU %.0f ms), the other %.0f ms (CPU %.0f ms)\n", i + 1, a,
                        ownCpu.last(), b, otherCpu.last());
            std::fflush(stdout);
            own << a;
            other << b;
        }
        std::printf("median: this database %.0f ms, the other %.0f ms (%+.0f%%); CPU %.0f and %.0f ms (%+.0f%%)\n",
                    median(own), median(other), 100.0 * (median(own) / median(other) - 1.0), median(ownCpu),
                    median(otherCpu), 100.0 * (median(ownCpu) / median(otherCpu) - 1.0));
        return 0;
    }

    // `--entities <n>`: n interleaved pairs of the 1-region terrain world to
    // Bedrock 1.20.80 at 8 threads with the program's own scripts and
    // database, without entities and with 50 mobs in every chunk; chunks/s
    // of both and their medians.
    if (args.size() == 3 && args.at(1) == "--entities") {
        auto runWith = [&](const char* world) -> double {
            return chunksPerSecond(resultOfRun({"--run", "1", "bedrock", "8", world},
                                               {{"VXL_BENCH_SCRIPTS", "real"}, {"VXL_BENCH_DATABASE", "real"}}));
        };
        QVector<double> blocks, mobs;
        for (int i = 0; i < args.at(2).toInt(); ++i) {
            const bool blocksFirst = i % 2 == 0;
            const double a = runWith(blocksFirst ? "terrain" : "entities");
            const double b = runWith(blocksFirst ? "entities" : "terrain");
            const double bl = blocksFirst ? a : b, en = blocksFirst ? b : a;
            std::printf("pair %d: blocks only %.0f, 50 mobs a chunk %.0f chunks/s\n", i + 1, bl, en);
            std::fflush(stdout);
            // A failed run (-1) is reported above and kept out of the medians.
            if (bl > 0)
                blocks << bl;
            if (en > 0)
                mobs << en;
        }
        std::printf("median: blocks only %.0f, 50 mobs a chunk %.0f chunks/s\n", median(blocks), median(mobs));
        return 0;
    }

    // `--database-pairs <n>`: n interleaved pairs of the 4-region terrain
    // world to Bedrock 1.20.80 at 8 threads, the test database with the
    // worlds' blocks added ("test-all") and the program's own (alternating
    // which goes first), with both medians.
    if (args.size() == 3 && args.at(1) == "--database-pairs") {
        const QString in = worldDir(worlds, 4, benchchunks::Fill::Terrain);
        if (!makeWorld(in, 4, benchchunks::Fill::Terrain))
            return 2;
        auto runWith = [&](const char* database) -> double {
            return chunksPerSecond(
                resultOfRun({"--run", "4", "bedrock", "8", "terrain"}, {{"VXL_BENCH_DATABASE", database}}));
        };
        QVector<double> test, real;
        for (int i = 0; i < args.at(2).toInt(); ++i) {
            double t = 0, r = 0;
            if (i % 2 == 0) {
                t = runWith("test-all");
                r = runWith("real");
            } else {
                r = runWith("real");
                t = runWith("test-all");
            }
            std::printf("pair %d: test %.0f, real %.0f chunks/s (%.2f)\n", i + 1, t, r, r / t);
            std::fflush(stdout);
            test << t;
            real << r;
        }
        std::printf("median: test %.0f, real %.0f chunks/s (%.2f)\n", median(test), median(real),
                    median(real) / median(test));
        return 0;
    }

    const bool quick = args.contains("--quick");
    const bool terrain = args.contains("--terrain");
    const auto fill = terrain ? benchchunks::Fill::Terrain : benchchunks::Fill::Noise;
    const QList<int> sizes = quick ? QList<int> {1} : QList<int> {1, 4, 16};
    for (int n : sizes) {
        std::fprintf(stderr, "making the %d-region world...\n", n);
        if (!makeWorld(worldDir(worlds, n, fill), n, fill))
            return 2;
    }
    QTextStream out(stdout);
    out << "| regions | target | threads | chunks | chunks/s | inner chunks/s | peak RSS MB | output MB/s | driver busy |\n";
    out << "|---|---|---|---|---|---|---|---|---|\n";
    out.flush();
    for (int n : sizes) {
        for (const QString& t : {QStringLiteral("bedrock"), QStringLiteral("1.18.2"), QStringLiteral("1.12.2")}) {
            for (int threads : {1, 2, 4, 8}) {
                QStringList runArgs {"--run", QString::number(n), t, QString::number(threads)};
                if (terrain)
                    runArgs << "terrain";
                const QList<QByteArray> f = resultOfRun(runArgs);
                if (f.size() < 6) {
                    out << "| " << n << " | " << t << " | " << threads << " | failed |  |  |  |  |  |\n";
                    out.flush();
                    continue;
                }
                const double chunks = f.at(0).toDouble(), ms = f.at(1).toDouble();
                out << "| " << n << " | " << t << " | " << threads << " | " << f.at(0) << " | "
                    << QString::number(chunks * 1000.0 / ms, 'f', 0) << " | " << f.at(2) << " | " << f.at(3) << " | "
                    << QString::number(f.at(4).toDouble() / 1048576.0 / (ms / 1000.0), 'f', 1) << " | "
                    << QString::number(100.0 * f.at(5).toDouble() / ms, 'f', 0) << "% |\n";
                out.flush();
            }
        }
    }
    return 0;
}

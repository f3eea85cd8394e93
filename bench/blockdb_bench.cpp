// Lookups per second of the block conversion tables: `convert` runs for
// every block of every converted or rendered chunk. And the time to read the
// program's own database (parse, then the Java -> Bedrock 1.20.80 block
// table), which every conversion pays once.
//
// What was measured with it: bench/notes/benchmarks.md.

#include "chunk/blockstate.h"
#include "chunk/versioninfo.h"
#include "conversion/blockconversiontable.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockdatabaseinstaller.h"
#include "nbt/nbtparser.h"
#include "conversion/conversiontableset.h"
#include "conversion/databasetree.h"
#include "nbt/tagcompound.h"
#include "nbt/tagstring.h"
#include "services/appsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QCryptographicHash>

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int blockCount = 1000;
const char* const facings[4] = {"north", "south", "west", "east"};

// A "blocks" category of `blockCount` blocks with four facing states each,
// one version record per state, as a database file holds them.
std::unique_ptr<TagCompound> makeCategory()
{
    auto category = std::make_unique<TagCompound>("blocks");
    for (int b = 0; b < blockCount; ++b) {
        const QByteArray name = "block_" + QByteArray::number(b);
        auto* node = new TagCompound(name);
        for (const char* facing : facings) {
            auto* face = new TagCompound(facing);
            auto* entry = new TagCompound("_entry");
            auto* java = new TagCompound("j");
            auto* record = new TagCompound("1343");
            record->addChild(new TagString("id", "minecraft:" + name));
            record->addChild(new TagString("meta", QByteArray("facing=") + facing + ",half=bottom,waterlogged=false"));
            java->addChild(record);
            entry->addChild(java);
            entry->addChild(new TagString("opaque", "all"));
            face->addChild(entry);
            node->addChild(face);
        }
        category->addChild(node);
    }
    return category;
}

struct Fixture
{
    Fixture()
    {
        category = makeCategory();
        VersionInfo output;
        output.edition = 0;
        output.version = 3000;
        output.blockFormat = BlockState::NAME_STATES;
        table = std::make_unique<BlockConversionTable>(0, output, &set);
        table->load(category.get());
        for (int i = 0; i < 4096; ++i) {
            const int b = (i * 7919) % blockCount;
            inputs.push_back(BlockState::fromNameStates(
                "block_" + QByteArray::number(b),
                QByteArray("half=bottom,waterlogged=false,facing=") + facings[i % 4]));
        }
    }
    std::unique_ptr<TagCompound> category;
    ConversionTableSet set;
    std::unique_ptr<BlockConversionTable> table;
    std::vector<BlockState> inputs;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ConvertHit(benchmark::State& state)
{
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.table->convert(f.inputs[i], 255));
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertHit);

// The same block again and again: the cost without cache misses.
void BM_ConvertSameBlock(benchmark::State& state)
{
    Fixture& f = fixture();
    const BlockState& input = f.inputs[3];
    for (auto _ : state)
        benchmark::DoNotOptimize(f.table->convert(input, 255));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertSameBlock);

void BM_ConvertMiss(benchmark::State& state)
{
    Fixture& f = fixture();
    const BlockState unknown = BlockState::fromNameStates("block_7", "facing=up");
    for (auto _ : state)
        benchmark::DoNotOptimize(f.table->convert(unknown, 255));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertMiss);

void BM_FindById(benchmark::State& state)
{
    Fixture& f = fixture();
    const QByteArray id("block_42"), meta;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.table->findById(id, meta, 2000, 255));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindById);

// The built-in database, or the file named by VXL_BENCH_DATABASE_FILE (to
// compare another build's database in the same run).
QByteArray builtInBytes()
{
    const QString other = qEnvironmentVariable("VXL_BENCH_DATABASE_FILE");
    if (other.isEmpty())
        return BlockDatabaseInstaller::builtIn();
    QFile f(other);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parse of the built-in database file.
void BM_ParseBuiltInDatabase(benchmark::State& state)
{
    const QByteArray bytes = builtInBytes();
    for (auto _ : state) {
        std::unique_ptr<DatabaseTree> root(DatabaseTree::parse(bytes));
        benchmark::DoNotOptimize(root.get());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseBuiltInDatabase)->Unit(benchmark::kMillisecond);

// Parse, then the block table of one conversion.
void BM_LoadBuiltInDatabase(benchmark::State& state)
{
    const QByteArray bytes = builtInBytes();
    const VersionInfo output = versionInfoFromNumber(EDITION_BEDROCK, 20080000);
    for (auto _ : state) {
        std::unique_ptr<DatabaseTree> root(DatabaseTree::parse(bytes));
        const DatabaseTree::Node data = root->root().child("data", Tag::COMPOUND);
        ConversionTableSet set;
        BlockConversionTable table(EDITION_JAVA, output, &set);
        table.load(data.child("blocks", Tag::COMPOUND));
        benchmark::DoNotOptimize(table.entries.size());
    }
}
BENCHMARK(BM_LoadBuiltInDatabase)->Unit(benchmark::kMillisecond);

// One real lookup per distinct state of a Java world's palette (the caches
// of the chunk handlers take the rest).
void BM_ConvertBuiltInDatabase(benchmark::State& state)
{
    const QByteArray bytes = builtInBytes();
    std::unique_ptr<DatabaseTree> root(DatabaseTree::parse(bytes));
    ConversionTableSet set;
    BlockConversionTable table(EDITION_JAVA, versionInfoFromNumber(EDITION_BEDROCK, 20080000), &set);
    table.load(root->root().child("data", Tag::COMPOUND).child("blocks", Tag::COMPOUND));
    std::vector<BlockState> inputs;
    const char* const states[][2] = {
        {"stone", ""}, {"oak_stairs", "facing=east,half=top,shape=inner_left,waterlogged=false"},
        {"cobblestone_wall", "east=low,north=none,south=tall,up=true,waterlogged=false,west=none"},
        {"oak_leaves", "distance=7,persistent=true,waterlogged=false"}, {"redstone_wire", "east=side,north=up,power=9,south=none,west=side"},
        {"chest", "facing=west,type=left,waterlogged=false"}, {"grass_block", "snowy=false"}, {"water", "level=0"}};
    for (const auto& s : states) {
        BlockState b = BlockState::fromNameStates(s[0], s[1]);
        b.version = 3837;
        inputs.push_back(b);
    }
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.convert(inputs[i], 255));
        i = (i + 1) % inputs.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertBuiltInDatabase);

// A field of /proc/self/status in kB ("VmRSS:", "VmHWM:"); -1 when absent.
qint64 procStatusKb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Restarts the peak (VmHWM) at the current resident size; false where the
// kernel does not offer it.
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

QString g_workDir;   // holds APP/database/database.nbt, the built-in database
QString g_emptyDir;  // holds no database

// What the program pays at start-up: BlockDatabase::load() (parse, lookup
// tables of the three families, render tables), then the tables of one Java
// -> Bedrock conversion. Counters: the peak resident memory above what the
// process held before ("peak_MB"), and what stays resident afterwards
// ("kept_MB"), both with the tree and tables of the previous round freed.
void BM_LoadPeakMemory(benchmark::State& state)
{
    BlockDatabase* db = BlockDatabase::instance();
    AppSettings* settings = AppSettings::instance();
    const VersionInfo output = versionInfoFromNumber(EDITION_BEDROCK, 20080000);
    double peak = 0, kept = 0, loadPeak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        settings->setValue(QStringLiteral("paths/workingDir"), g_emptyDir);
        db->load();
        malloc_trim(0);
        const qint64 before = procStatusKb("VmRSS:");
        if (!resetPeak()) {
            state.SkipWithError("/proc/self/clear_refs cannot be written");
            return;
        }
        settings->setValue(QStringLiteral("paths/workingDir"), g_workDir);
        state.ResumeTiming();

        db->load();
        const qint64 afterLoad = procStatusKb("VmHWM:");
        {
            ConversionTableSet set;
            set.addVersion(EDITION_JAVA, output);
            benchmark::DoNotOptimize(set.tables.size());
        }

        state.PauseTiming();
        if (!db->root) {
            state.SkipWithError("the built-in database did not load");
            return;
        }
        malloc_trim(0);
        loadPeak = double(afterLoad - before) / 1024.0;
        peak = double(procStatusKb("VmHWM:") - before) / 1024.0;
        kept = double(procStatusKb("VmRSS:") - before) / 1024.0;
        state.ResumeTiming();
    }
    state.counters["load_peak_MB"] = loadPeak;
    state.counters["peak_MB"] = peak;
    state.counters["kept_MB"] = kept;
}
BENCHMARK(BM_LoadPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// The parsed tree alone (what BlockDatabase keeps as `root`).
void BM_ParsePeakMemory(benchmark::State& state)
{
    const QByteArray bytes = BlockDatabaseInstaller::builtIn();
    double peak = 0, kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        malloc_trim(0);
        const qint64 before = procStatusKb("VmRSS:");
        resetPeak();
        state.ResumeTiming();
        std::unique_ptr<DatabaseTree> root(DatabaseTree::parse(bytes));
        state.PauseTiming();
        peak = double(procStatusKb("VmHWM:") - before) / 1024.0;
        kept = double(procStatusKb("VmRSS:") - before) / 1024.0;
        root.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["kept_MB"] = kept;
}
BENCHMARK(BM_ParsePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// What every start pays to check the installed database: install() on the
// file it installed itself (the answer is "current").
void BM_InstallerStart(benchmark::State& state)
{
    const QString path = g_workDir + QStringLiteral("/installer-start/database.nbt");
    if (BlockDatabaseInstaller::install(path) == BlockDatabaseInstaller::WriteFailed) {
        state.SkipWithError("could not install");
        return;
    }
    for (auto _ : state) {
        const auto result = BlockDatabaseInstaller::install(path);
        if (result != BlockDatabaseInstaller::Current) {
            state.SkipWithError("the installed file was not current");
            return;
        }
    }
}
BENCHMARK(BM_InstallerStart)->Unit(benchmark::kMillisecond);

// `bench_blockdb --digest-tables`: a SHA-256 of every entry of every table
// built from the installed database (each family's lookup and render tables,
// and the conversion tables from each family to each output version below),
// one line per table, so that two builds' tables can be compared entry by
// entry. Run both with QT_HASH_SEED=0: the plain tag codes are numbered in
// the order of a hash.
void digestState(QCryptographicHash* h, const BlockState* s)
{
    if (!s) {
        h->addData("-|");
        return;
    }
    const QByteArray text = s->name + '|' + s->nameSpace + '|' + s->data + '|' + QByteArray::number(s->blockFormat)
        + '|' + QByteArray::number(s->isAir) + '|' + QByteArray::number(s->tags, 16) + '|' + s->tileEntity + '|'
        + QByteArray::number(s->tintKind) + '|' + QByteArray::number(s->mapColor) + '|'
        + QByteArray::number(s->waterlogged) + '|' + QByteArray::number(s->version) + '|'
        + QByteArray::number(s->layers.size()) + '|';
    h->addData(text);
}

QByteArray digestTable(const LookupTable* table)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    const auto* conversion = dynamic_cast<const ConversionTable*>(table);
    QList<QByteArray> ids = table->entries.keys();
    std::sort(ids.begin(), ids.end());
    qint64 count = 0;
    for (const QByteArray& id : ids) {
        h.addData("id:" + id + '\n');
        for (const LookupTable::VersionEntries& v : table->entries.value(id)) {
            h.addData("v:" + QByteArray::number(v.version) + ':' + QByteArray::number(v.list.size()) + ':'
                      + QByteArray::number(v.index != nullptr) + '\n');
            for (const LookupTable::Entry* e : v.list) {
                ++count;
                h.addData(e->name.toUtf8() + '|' + e->id + '|' + e->meta + '|' + e->tags.join(',').toUtf8() + '|'
                          + QByteArray::number(e->variant) + '|' + QByteArray::number(e->tint) + '|'
                          + QByteArray::number(e->icon.load()) + '|' + QByteArray::number(e->mapColor.load()) + '|');
                digestState(&h, e->state);
                if (conversion) {
                    const auto* ce = static_cast<const ConversionTable::ConversionEntry*>(e);
                    h.addData(ce->outId + '|' + ce->outMeta + '|' + QByteArray::number(ce->outVersion) + '|'
                              + QByteArray::number(ce->outVariant) + '|');
                    digestState(&h, ce->outState);
                }
                // What the index offers for the entry's own state.
                if (e->state) {
                    const QVector<int>* some = v.candidates(*e->state);
                    if (some) {
                        for (int k : *some)
                            h.addData(QByteArray::number(k) + ',');
                    } else {
                        h.addData("all");
                    }
                }
                h.addData("\n");
            }
        }
    }
    if (conversion) {
        QStringList names = conversion->byName.keys();
        std::sort(names.begin(), names.end());
        for (const QString& key : names) {
            const ConversionTable::ConversionEntry* e = conversion->byName.value(key);
            h.addData("name:" + key.toUtf8() + '|' + e->id + '|' + e->meta + '|' + e->outId + '|' + e->outMeta + '\n');
        }
    }
    if (const auto* blocks = dynamic_cast<const BlockConversionTable*>(table)) {
        for (const TagModifier& m : blocks->modifiers) {
            h.addData("mod:" + m.id + '|' + m.meta + '|' + QByteArray::number(m.positions) + '|'
                      + QByteArray::number(m.metaPairs.size()) + '\n');
            for (const ModifierRule& r : m.rules) {
                h.addData("rule:" + QByteArray::number(r.target) + '|' + r.value + '|'
                          + QByteArray::number(r.pairs.size()) + '\n');
                for (const auto& g : r.groups) {
                    for (const NeighbourCondition& c : g) {
                        h.addData(QByteArray::number(c.position) + (c.negated ? "!" : "") + ':');
                        for (quint8 code : c.codes)
                            h.addData(QByteArray::number(code) + ',');
                    }
                    h.addData(";");
                }
            }
        }
        h.addData(blocks->renders ? "renders\n" : "\n");
    }
    return h.result().toHex() + ' ' + QByteArray::number(count);
}

int digestTables()
{
    BlockDatabase* db = BlockDatabase::instance();
    db->load();
    if (!db->root) {
        std::fprintf(stderr, "the database did not load\n");
        return 2;
    }
    const struct
    {
        int edition;
        const char* name;
    } outputs[] = {{EDITION_JAVA, "1.20.5 (Latest)"}, {EDITION_JAVA, "1.17.1"},  {EDITION_JAVA, "1.12.2"},
                   {EDITION_BEDROCK, "1.20.80 (Latest)"}, {EDITION_BEDROCK, "1.17.41.1"},
                   {EDITION_BEDROCK, "1.12.0"}, {EDITION_PS3, "TU73 (Latest)"}, {EDITION_X360, "TU19"}};
    auto printSet = [](const QString& title, const ConversionTargets& set, const QHash<QByteArray, quint8>& codes) {
        for (const auto& map : set.tables) {
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                std::printf("%s %s %s\n", qPrintable(title), qPrintable(it.key()),
                            digestTable(dynamic_cast<const LookupTable*>(it.value())).constData());
        }
        QList<QByteArray> names = codes.keys();
        std::sort(names.begin(), names.end());
        QByteArray text;
        for (const QByteArray& n : names)
            text += n + '=' + QByteArray::number(codes.value(n)) + ',';
        std::printf("%s tagcodes %s\n", qPrintable(title),
                    QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex().constData());
    };
    for (int family = 0; family < 3; ++family) {
        const BlockDatabase::LookupTables& lookup = *db->lookupTables(family);
        for (auto it = lookup.cbegin(); it != lookup.cend(); ++it)
            std::printf("lookup %d %s %s\n", family, qPrintable(it.key()), digestTable(it.value()).constData());
        const ConversionTableSet* render = db->renderTables(family).get();
        printSet(QStringLiteral("render %1").arg(family), *render, render->tagCodes);
        for (const auto& o : outputs) {
            ConversionTableSet set;
            const VersionInfo version = versionInfoFromName(o.edition, QString::fromLatin1(o.name));
            set.addVersion(family, version);
            printSet(QStringLiteral("convert %1 %2:%3").arg(family).arg(o.edition).arg(o.name), set, set.tagCodes);
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Settings and the working directory stay in a throw-away place.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toUtf8());
    QCoreApplication app(argc, argv);
    g_workDir = home.filePath(QStringLiteral("work"));
    g_emptyDir = home.filePath(QStringLiteral("empty"));
    QDir().mkpath(g_emptyDir);
    AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), g_workDir);
    BlockDatabaseInstaller::install(BlockDatabase::databasePath());
    if (argc == 2 && qstrcmp(argv[1], "--digest-tables") == 0)
        return digestTables();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

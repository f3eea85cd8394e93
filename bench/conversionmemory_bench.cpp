// The same conversion, again and again, in one process: the game's own
// Java Edition 1.20.5 world (the test data's JAVA_1_20_5.zip, or a world
// folder given) to Bedrock 1.20.80 by default, with the program's own block
// database and converter scripts, as the converter page runs it. After each
// conversion it prints the resident size (VmRSS) and what stays resident
// once the allocator has handed its free memory back (malloc_trim): the
// first follows what the user sees, the second what the program itself
// still holds. Both must level off after the first conversion or two. It
// also prints the allocator's heaps (arenas: how many, and what they have
// taken from the system) and the process's threads, which show where
// memory that stays resident lies.
//
//   bench_conversionmemory [runs] [target] [threads] [world folder]
//
// target: "bedrock" (default), a Java version name ("1.16.5"), "ps3",
// "wiiu" or "x360". Memory only: the machine's load does not change it, so
// the figures are comparable on a busy machine (the times printed are not).
// What was measured: bench/notes/memory.md.

#include "testsupport.h"
#include "testzip.h"
#include "../tests/conversion/conversionwatch.h"

#include "chunk/versioninfo.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockdatabaseinstaller.h"
#include "conversion/conversionmetatypes.h"
#include "conversion/converterworker.h"
#include "scripting/converterscriptsinstaller.h"
#include "scripting/luascriptingconverters.h"
#include "services/appsettings.h"
#include "services/memorytuning.h"
#include "world/bedrockworld.h"
#include "world/consoleworld.h"
#include "world/javaworld.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QThreadPool>

#include <malloc.h>

#include <cstdio>
#include <memory>

namespace {

// A field of /proc/self/status in kB ("VmRSS:"); -1 when absent.
qint64 statusKb(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.read(65536).split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).replace("kB", "").trimmed().toLongLong();
    }
    return -1;
}

// The allocator's heaps (arenas) as malloc_info reports them: how many, and
// the memory they have taken from the system, in kB (the main heap
// included).
struct Arenas
{
    int count = 0;
    qint64 systemKb = 0;
};

Arenas arenas()
{
    Arenas result;
    char* text = nullptr;
    size_t size = 0;
    FILE* stream = open_memstream(&text, &size);
    if (!stream)
        return result;
    malloc_info(0, stream);
    std::fclose(stream);
    const QByteArray xml(text, int(size));
    std::free(text);
    // Each heap's block ends with its <system type="current" size="..."/>;
    // the totals after the last heap repeat them summed.
    int from = 0;
    for (;;) {
        const int heap = xml.indexOf("<heap nr=", from);
        if (heap < 0)
            break;
        const int end = xml.indexOf("</heap>", heap);
        const int current = xml.indexOf("<system type=\"current\" size=\"", heap);
        if (end < 0 || current < 0 || current > end)
            break;
        const int value = current + int(qstrlen("<system type=\"current\" size=\""));
        result.systemKb += xml.mid(value, xml.indexOf('"', value) - value).toLongLong() / 1024;
        ++result.count;
        from = end;
    }
    return result;
}

VersionInfo targetVersion(const QString& name)
{
    if (name == QLatin1String("bedrock"))
        return versionInfoFromName(EDITION_BEDROCK, QStringLiteral("1.20.80 (Latest)"));
    if (name == QLatin1String("ps3"))
        return versionInfoFromName(EDITION_PS3, QStringLiteral("TU73 (Latest)"));
    if (name == QLatin1String("wiiu"))
        return versionInfoFromName(EDITION_WIIU, QStringLiteral("TU73 (Latest)"));
    if (name == QLatin1String("x360"))
        return versionInfoFromName(EDITION_X360, QStringLiteral("TU73 (Latest)"));
    return versionInfoFromName(EDITION_JAVA, name);
}

// One conversion of `in` into a new folder `out`, removed afterwards.
// The chunks converted; -1 when it failed.
qint64 convertOnce(const QString& in, const QString& out, const VersionInfo& version)
{
    QDir(out).removeRecursively();
    qint64 converted = -1;
    {
        JavaWorld input(in, false);
        std::unique_ptr<WorldAccess> output;
        ConversionOptions options;
        if (version.edition == EDITION_BEDROCK) {
            output.reset(new BedrockWorld(out, true));
        } else if (isConsoleEdition(version.edition)) {
            QDir().mkpath(out);
            output.reset(new ConsoleWorld(out, version.edition, true));
            options.raise = true;
        } else {
            output.reset(new JavaWorld(out, true));
        }
        ConverterWorker worker(&input, output.get(), version, options);
        ConversionWatch watch(worker);
        watch.runToEnd(std::chrono::hours(1));
        const ErrorStatus status = watch.status();
        if (status.code == 1)
            converted = qint64(worker.chunksConverted());
        else
            std::fprintf(stderr, "conversion failed: %s\n", qPrintable(status.message));
    }
    QDir(out).removeRecursively();
    return converted;
}

} // namespace

int main(int argc, char** argv)
{
    // As the application does.
    tuneMemoryAllocator();
    vxltest::prepareEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int runs = args.size() > 1 ? args.at(1).toInt() : 6;
    const QString targetName = args.size() > 2 ? args.at(2) : QStringLiteral("bedrock");
    const int threads = args.size() > 3 ? args.at(3).toInt() : QThread::idealThreadCount();
    QString in = args.size() > 4 ? args.at(4) : QString();
    if (in.isEmpty()) {
        QString data = vxltest::testDataDir();
        if (data.isEmpty())
            data = QStringLiteral(VXL_TESTDATA_DIR);
        const QString zip = data + QStringLiteral("/worlds/JAVA_1_20_5.zip");
        QString why;
        in = vxltest::unzipWorld(zip, &why);
        if (in.isEmpty()) {
            std::fprintf(stderr, "no world: %s\n", qPrintable(why));
            return 2;
        }
    }
    const VersionInfo version = targetVersion(targetName);
    if (runs < 1 || threads < 1 || version.version == 0) {
        std::fprintf(stderr, "usage: %s [runs] [target] [threads] [world folder]\n", argv[0]);
        return 2;
    }
    QThreadPool::globalInstance()->setMaxThreadCount(threads);

    // The working folder of a first start: the program's own database and
    // scripts, loaded once as at start-up.
    const QString workingDir = vxltest::makeTempDir(QStringLiteral("memory"));
    AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), workingDir);
    registerScriptingConverters();
    registerConversionEngineMetaTypes();
    QFile db(BlockDatabase::databasePath());
    QDir().mkpath(QFileInfo(db).absolutePath());
    if (!db.open(QIODevice::WriteOnly) || db.write(BlockDatabaseInstaller::builtIn()) <= 0)
        return 2;
    db.close();
    BlockDatabase::instance()->load();
    if (ConverterScriptsInstaller::install(workingDir + QStringLiteral("/CONVERTER/scripts"))
        != ConverterScriptsInstaller::Installed)
        return 2;

    const QString out = workingDir + QStringLiteral("/OUT");
    std::printf("%s -> %s, %d threads\n", qPrintable(in), qPrintable(targetName), threads);
    std::printf("before: VmRSS %lld MiB\n", static_cast<long long>(statusKb("VmRSS:") / 1024));
    std::printf("%4s %10s %8s %14s %18s %12s %8s %16s %8s\n", "run", "chunks", "s", "VmRSS MiB",
                "after trim MiB", "VmHWM MiB", "arenas", "arena heaps MiB", "threads");
    for (int run = 1; run <= runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        const qint64 chunks = convertOnce(in, out, version);
        if (chunks < 0)
            return 1;
        const qint64 rss = statusKb("VmRSS:");
        malloc_trim(0);
        const qint64 trimmed = statusKb("VmRSS:");
        const Arenas heaps = arenas();
        std::printf("%4d %10lld %8.1f %14lld %18lld %12lld %8d %16lld %8lld\n", run, static_cast<long long>(chunks),
                    double(timer.elapsed()) / 1000.0, static_cast<long long>(rss / 1024),
                    static_cast<long long>(trimmed / 1024), static_cast<long long>(statusKb("VmHWM:") / 1024),
                    heaps.count, static_cast<long long>(heaps.systemKb / 1024),
                    static_cast<long long>(statusKb("Threads:")));
        std::fflush(stdout);
    }
    return 0;
}

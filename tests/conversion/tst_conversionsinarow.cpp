// Conversions one after another in one process, as a user runs them in one
// session: each gives the same output as when it runs alone. The second
// runs on the threads the first one used (their thread-local caches and
// allocator heaps included) and finds nothing of the first one's scripts,
// tables or caches. Each order runs in a child process of its own, so the
// conversion that comes first there is the one that runs alone; the outputs
// are compared through python3 readers that are not ours.

#include "chunk/versioninfo.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockdatabaseinstaller.h"
#include "conversion/conversionmetatypes.h"
#include "conversion/converterworker.h"
#include "conversionwatch.h"
#include "scripting/converterscriptsinstaller.h"
#include "scripting/luascriptingconverters.h"
#include "services/appsettings.h"
#include "testsupport.h"
#include "testzip.h"
#include "world/bedrockworld.h"
#include "world/javaworld.h"

#include <QDir>
#include <QFileInfo>
#include <QThreadPool>
#include <QtTest>

#include <cstdio>
#include <memory>

namespace {

// One conversion of the world in `in` (a Bedrock world when it has a "db"
// folder, else Java) into `out`: "bedrock" for Bedrock 1.20.80, otherwise
// the name of a Java version. Prints its chunk count; false when it failed.
bool convertOnce(const QString& in, const QString& target, const QString& out)
{
    const bool toBedrock = target == QLatin1String("bedrock");
    const VersionInfo version = toBedrock ? versionInfoFromName(EDITION_BEDROCK, QStringLiteral("1.20.80 (Latest)"))
                                          : versionInfoFromName(EDITION_JAVA, target);
    std::unique_ptr<WorldAccess> input;
    if (QFileInfo(in + QStringLiteral("/db")).isDir())
        input.reset(new BedrockWorld(in, false));
    else
        input.reset(new JavaWorld(in, false));
    std::unique_ptr<WorldAccess> output;
    if (toBedrock)
        output.reset(new BedrockWorld(out, true));
    else
        output.reset(new JavaWorld(out, true));
    ConverterWorker worker(input.get(), output.get(), version, ConversionOptions());
    ConversionWatch watch(worker);
    // The whole test has ctest's 600 s for its four conversions.
    watch.runToEnd(std::chrono::seconds(250));
    const ErrorStatus status = watch.status();
    std::printf("%s -> %s: %s, %llu chunks\n", qPrintable(in), qPrintable(target),
                status.code == 1 ? "done" : qPrintable(status.message),
                static_cast<unsigned long long>(worker.chunksConverted()));
    return status.code == 1 && worker.chunksConverted() > 0;
}

} // namespace

// Args: working folder, pool threads, then (input, target, output) for each
// conversion, run in that order. The program's own database and scripts. A
// GUI child: the chunk entries hold pixmaps.
VXL_TEST_GUI_CHILD(conversionsInARow)
{
    if (args.size() < 5 || (args.size() - 2) % 3 != 0)
        return 2;
    AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), args.at(0));
    QThreadPool::globalInstance()->setMaxThreadCount(args.at(1).toInt());
    registerScriptingConverters();
    registerConversionEngineMetaTypes();
    QFile db(BlockDatabase::databasePath());
    if (!QDir().mkpath(QFileInfo(db).absolutePath()) || !db.open(QIODevice::WriteOnly)
        || db.write(BlockDatabaseInstaller::builtIn()) <= 0)
        return 3;
    db.close();
    BlockDatabase::instance()->load();
    if (!BlockDatabase::instance()->root)
        return 3;
    if (ConverterScriptsInstaller::install(args.at(0) + QStringLiteral("/CONVERTER/scripts"))
        != ConverterScriptsInstaller::Installed)
        return 3;
    for (int i = 2; i + 2 < args.size(); i += 3) {
        if (!convertOnce(args.at(i), args.at(i + 1), args.at(i + 2)))
            return 1;
    }
    return 0;
}

class TestConversionsInARow : public QObject
{
    Q_OBJECT

    // Runs the child with the conversions in order; its output on failure.
    static bool runInOrder(const QStringList& conversions, int threads)
    {
        const QString work = vxltest::makeTempDir(QStringLiteral("work"));
        std::unique_ptr<QProcess> child(
            vxltest::startChild(QStringLiteral("conversionsInARow"), QStringList {work, QString::number(threads)} + conversions));
        // Each of its conversions has a deadline of its own; this one is for
        // the whole child, in case it hangs elsewhere.
        const int limitSeconds = 560;
        const bool ended = child->waitForFinished(limitSeconds * 1000);
        const QByteArray said = child->readAllStandardOutput();
        if (!ended) {
            qWarning().noquote() << "the child did not end within" << limitSeconds << "s; it said:" << said
                                 << child->readAllStandardError().right(4000);
            return false;
        }
        if (child->exitStatus() != QProcess::NormalExit || child->exitCode() != 0) {
            qWarning().noquote() << "child ended with" << child->exitCode() << said << child->readAllStandardError().right(4000);
            return false;
        }
        qInfo().noquote() << said.trimmed();
        return true;
    }

    // The digest python3 prints for an output world: its store's records for
    // Bedrock, its region files' chunks for Java (the time stamps of the
    // region headers left out).
    static QByteArray digest(const QString& world)
    {
        const bool bedrock = QFileInfo(world + QStringLiteral("/db")).isDir();
        const QString reader = bedrock ? QFINDTESTDATA("../../bench/leveldbdigest.py")
                                       : QFINDTESTDATA("../../bench/regiondigest.py");
        if (reader.isEmpty())
            return QByteArray();
        return vxltest::runPython("import runpy, sys\n"
                                  "sys.argv = sys.argv[1:]\n"
                                  "runpy.run_path(sys.argv[0], run_name='__main__')\n",
                                  {reader, world})
            .trimmed();
    }

private slots:
    // Two conversions that share nothing but the process: different inputs,
    // editions, targets and tables. One pool thread, which both run on: the
    // scripts number the actors in the order the chunks come, which only a
    // single thread keeps the same from run to run.
    void eachAsAlone()
    {
        VXL_REQUIRE_TESTDATA(data);
        QString why;
        const QString java = vxltest::unzipWorld(data + "/worlds/JAVA_1_20_5.zip", &why);
        QVERIFY2(!java.isEmpty(), qPrintable(why));
        const QString bedrock = vxltest::unzipWorld(data + "/worlds/BEDROCK_R18_30.zip", &why);
        QVERIFY2(!bedrock.isEmpty(), qPrintable(why));
        const QString out = vxltest::makeTempDir(QStringLiteral("out"));
        const QStringList a1 {java, QStringLiteral("bedrock"), out + QStringLiteral("/a1")};
        const QStringList b1 {bedrock, QStringLiteral("1.20.5 (Latest)"), out + QStringLiteral("/b1")};
        const QStringList a2 {java, QStringLiteral("bedrock"), out + QStringLiteral("/a2")};
        const QStringList b2 {bedrock, QStringLiteral("1.20.5 (Latest)"), out + QStringLiteral("/b2")};
        // A alone, then B after A; B alone, then A after B.
        QVERIFY(runInOrder(a1 + b1, 1));
        QVERIFY(runInOrder(b2 + a2, 1));

        const QByteArray alone = digest(out + QStringLiteral("/a1"));
        qInfo().noquote() << "Java -> Bedrock:" << alone;
        QVERIFY(alone.contains("records"));
        QCOMPARE(digest(out + QStringLiteral("/a2")), alone);
        const QByteArray aloneB = digest(out + QStringLiteral("/b2"));
        qInfo().noquote() << "Bedrock -> Java:" << aloneB;
        QVERIFY(aloneB.contains("chunks"));
        QCOMPARE(digest(out + QStringLiteral("/b1")), aloneB);
    }
};

VXL_TEST_MAIN(TestConversionsInARow)
#include "tst_conversionsinarow.moc"

#include "javalevelfixture.h"
#include "modalanswer.h"
#include "savesteps.h"
#include "screenshot.h"
#include "scriptedrun.h"

#include "conversion/conversionmetatypes.h"
#include "converter/converterworkspace.h"
#include "services/appsettings.h"
#include "save/wholefile.h"
#include "services/workingdirectory.h"
#include "platform/notifs.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/customprogressbar.h"
#include "widgets/dpilabel.h"
#include "widgets/filedialogs.h"
#include "widgets/uiscale.h"
#include "widgets/waitdialog.h"

#include <QApplication>
#include <QLabel>
#include <QSemaphore>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <memory>

namespace {

// The monitor page of a Java world converted to Bedrock, in `window` at the
// size the converter gives it.
std::unique_ptr<ConverterWorkspace> monitorPage(QWidget& window, const QString& world)
{
    window.setStyleSheet("background: #232830;");
    window.resize(760, 320);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(20, 20, 20, 20);
    return std::unique_ptr<ConverterWorkspace>(
        new ConverterWorkspace(0, world, 1, "1.20.80 (Latest)", layout, ConversionOptions()));
}

} // namespace

// The conversion monitor page as the user sees it: while a job runs, and in
// save mode after it succeeded.
class ScreenshotMonitorPage : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        addApplicationFonts();
        setupWorkingDirectory();
        registerConversionEngineMetaTypes();
        AppSettings::instance()->setValue("converter/general/copyJava", false);
    }

    void runningThenSaveMode()
    {
        setUiScaleFactors(1.0f, 1.0f);
        const QString world = vxltest::makeTempDir("java");
        QVERIFY(vxltest::writeFile(world + "/level.dat", vxltest::javaLevelWithSpawn(500, -300)));
        QSemaphore finish;
        ConversionRun::setFactoryForTesting([&finish](WorldAccess*, WorldAccess*, const VersionInfo&,
                                                      const ConversionOptions&) {
            return new ScriptedRun([&finish](ScriptedRun* run) {
                emit run->setProgressMaximum(4096);
                emit run->changeProgressState(0, 0);
                emit run->updateProgress("Converted 1500 Chunks", 1500);
                emit run->progressUpdate(ConverterWorker::Relighting, QVariant(false));
                emit run->progressUpdate(ConverterWorker::Dimension, QVariant(0));
                emit run->progressUpdate(ConverterWorker::Sections, QVariant(QString("2/4")));
                emit run->progressUpdate(ConverterWorker::ElapsedTime, QVariant(qlonglong(75000)));
                emit run->progressUpdate(ConverterWorker::RemainingTime, QVariant(qlonglong(75000)));
                emit run->progressUpdate(ConverterWorker::RamUsage, QVariant(812));
                QByteArray grid(34 * 34, '\0');
                for (int i = 0; i < grid.size(); ++i)
                    grid[i] = char(i < 500 ? 10 : i < 700 ? 9 : i < 800 ? 4 : 0);
                emit run->updateGrid(grid);
                // A failed check deletes the job: it must not wait forever.
                while (!finish.tryAcquire(1, 10)) {
                    if (run->stopping())
                        return run->end(ErrorStatus(0, "Conversion Stopped"));
                }
                run->count = 4096;
                run->outside = 82;
                run->end(ErrorStatus(1, QString()));
            });
        });

        QWidget window;
        std::unique_ptr<ConverterWorkspace> ws = monitorPage(window, world);
        QTRY_COMPARE(ws->statusLabel->text(), QString("Converted 1500 Chunks"));
        QTRY_VERIFY(!ws->gridLabel->pixmap(Qt::ReturnByValue).isNull());
        const QImage running = vxlshot::capture(window);
        QVERIFY(!running.isNull());
        vxlshot::save(running, "monitorpage_running");

        // Without relighting, code 10 is a chunk through its last stage: blue.
        const QRect grid(ws->gridLabel->mapTo(&window, QPoint(0, 0)), ws->gridLabel->size());
        const QRgb converted = running.pixel(grid.left() + 2, grid.top() + 2);
        QVERIFY2(qBlue(converted) > qRed(converted) + 100, qPrintable(QString::number(converted, 16)));
        // The bar is green up to about 1500 of 4096.
        const QRect bar(ws->progressBar->mapTo(&window, QPoint(0, 0)), ws->progressBar->size());
        const QRgb filled = running.pixel(bar.left() + bar.width() / 4, bar.center().y());
        const QRgb empty = running.pixel(bar.left() + bar.width() / 2, bar.center().y());
        QVERIFY2(qGreen(filled) > qRed(filled) + 60, qPrintable(QString::number(filled, 16)));
        QVERIFY2(qGreen(empty) < qRed(empty) + 30, qPrintable(QString::number(empty, 16)));
        const QRect stop(ws->stopButton->mapTo(&window, QPoint(0, 0)), ws->stopButton->size());
        QVERIFY(window.rect().contains(stop));
        QVERIFY(!stop.intersects(grid));
        QVERIFY(ws->remainingTimeLabel->text().contains("~2:09"));

        // Hovering the enabled Stop button turns it red.
        QTest::mouseMove(ws->stopButton);
        QTRY_VERIFY(ws->stopButton->isHovered());

        QSignalSpy saveMode(ws.get(), &ConverterWorkspace::switchedToSaveMode);
        finish.release();
        QTRY_COMPARE(saveMode.count(), 1);
        QTest::mouseMove(&window, QPoint(5, 5));
        const QImage saved = vxlshot::capture(window);
        vxlshot::save(saved, "monitorpage_savemode");
        QCOMPARE(ws->statusLabel->text(), QString("Conversion Successful! 4,096 Chunks Converted, 82 Left Out"));
        // The chunks a console output left out: a line of their own between
        // the status and the bar, overlapping neither.
        const QRect outside(ws->outsideAreaLabel->mapTo(&window, QPoint(0, 0)), ws->outsideAreaLabel->size());
        QVERIFY(ws->outsideAreaLabel->isVisible());
        QVERIFY(window.rect().contains(outside));
        QVERIFY(!outside.intersects(QRect(ws->progressBar->mapTo(&window, QPoint(0, 0)), ws->progressBar->size())));
        QVERIFY(!outside.intersects(QRect(ws->statusLabel->mapTo(&window, QPoint(0, 0)), ws->statusLabel->size())));
        // Below it the other centre's button, whole and clear of the bar.
        const QRect again(ws->otherCentreButton->mapTo(&window, QPoint(0, 0)), ws->otherCentreButton->size());
        QVERIFY(ws->otherCentreButton->isVisible());
        QVERIFY(window.rect().contains(again));
        QVERIFY(again.top() >= outside.bottom());
        QVERIFY(!again.intersects(QRect(ws->progressBar->mapTo(&window, QPoint(0, 0)), ws->progressBar->size())));
        QVERIFY(QFontMetrics(ws->otherCentreButton->font()).horizontalAdvance(ws->otherCentreButton->text())
                < again.width());
        const QRect save(ws->saveButton->mapTo(&window, QPoint(0, 0)), ws->saveButton->size());
        const QRect startOver(ws->startOverButton->mapTo(&window, QPoint(0, 0)), ws->startOverButton->size());
        QVERIFY(window.rect().contains(save) && window.rect().contains(startOver));
        QVERIFY(!save.intersects(startOver));
        const QRgb saveColour = saved.pixel(save.center() + QPoint(save.width() / 3, 0));
        QVERIFY2(qGreen(saveColour) > qRed(saveColour) + 40, qPrintable(QString::number(saveColour, 16)));
        ConversionRun::setFactoryForTesting({});

        // "Save World": the wait dialog while the world folder is copied,
        // then the success banner.
        const QString saves = vxltest::makeTempDir("saves");
        AppSettings::instance()->setValue("paths/bedrockWorldsDefault", saves);
        QSemaphore copying;
        setKillPointHookForTesting(vxltest::atStep("worker-start", [&copying] { copying.acquire(); }));
        FileDialogs::ScriptedAnswers answers({saves + "/Foo"});
        QStringList messages;
        QObject context;
        connect(Notifs::instance(), &Notifs::msgReceived, &context, [&messages](const QString& m) { messages << m; });
        QImage waiting;
        QString waitText;
        vxltest::whenReady(&context, [&] {
            auto* wait = qobject_cast<WaitDialog*>(QApplication::activeModalWidget());
            if (!wait || !wait->isVisible() || wait->revealTimer()->isActive())
                return false;
            waitText = wait->textLabel->text();
            waiting = vxlshot::capture(*wait);
            copying.release();
            return true;
        });
        QTest::mouseClick(ws->saveButton, Qt::LeftButton);
        setKillPointHookForTesting({});
        QVERIFY(!waiting.isNull());
        vxlshot::save(waiting, "monitorpage_savingworld");
        QCOMPARE(waitText, QString("Saving world files"));
        QCOMPARE(messages, QStringList {"SUCCESS-The world has been saved!"});
        QCOMPARE(readWholeFile(saves + "/Foo/levelname.txt"), QByteArray("Foo"));
    }

    // The finished page of an input whose database lost records to a damaged
    // table block: "Incomplete" with the chunks not read, and the line that
    // names the records, whole and clear of the status and the bar.
    void damagedInputSaveMode()
    {
        setUiScaleFactors(1.0f, 1.0f);
        const QString world = vxltest::makeTempDir("java");
        QVERIFY(vxltest::writeFile(world + "/level.dat", vxltest::javaLevelWithSpawn(0, 0)));
        const QString damaged =
            ConverterWorker::damagedFilesText({{"db", 5}}, {}, QString(), {"actors", "records of unknown kind"});
        ConversionRun::setFactoryForTesting([damaged](WorldAccess*, WorldAccess*, const VersionInfo&,
                                                      const ConversionOptions&) {
            return new ScriptedRun([damaged](ScriptedRun* run) {
                emit run->setProgressMaximum(1024);
                emit run->changeProgressState(0, 0);
                emit run->updateProgress("Converted 787 Chunks", 1024);
                run->count = 787;
                run->unreadable = 5;
                run->damagedFiles = damaged;
                run->end(ErrorStatus(1, QString()));
            });
        });
        QWidget window;
        std::unique_ptr<ConverterWorkspace> ws = monitorPage(window, world);
        QSignalSpy saveMode(ws.get(), &ConverterWorkspace::switchedToSaveMode);
        window.show();
        QTRY_COMPARE(saveMode.count(), 1);
        ConversionRun::setFactoryForTesting({});
        QTest::mouseMove(&window, QPoint(5, 5));
        const QImage saved = vxlshot::capture(window);
        vxlshot::save(saved, "monitorpage_damagedinput");
        QCOMPARE(ws->statusLabel->text(), QString("Conversion Incomplete! 787 Chunks Converted, 5 Could Not Be Read"));
        QCOMPARE(ws->outsideAreaLabel->text(), damaged);
        const QRect line(ws->outsideAreaLabel->mapTo(&window, QPoint(0, 0)), ws->outsideAreaLabel->size());
        QVERIFY(ws->outsideAreaLabel->isVisible());
        QVERIFY(window.rect().contains(line));
        QVERIFY(!line.intersects(QRect(ws->statusLabel->mapTo(&window, QPoint(0, 0)), ws->statusLabel->size())));
        QVERIFY(!line.intersects(QRect(ws->progressBar->mapTo(&window, QPoint(0, 0)), ws->progressBar->size())));
        // Wrapped, every word of it shows: the label is as tall as its text.
        QVERIFY(ws->outsideAreaLabel->height() >= ws->outsideAreaLabel->heightForWidth(ws->outsideAreaLabel->width()));
    }
};

VXL_TEST_MAIN(ScreenshotMonitorPage)
#include "scr_monitorpage.moc"

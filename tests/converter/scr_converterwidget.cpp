#include "screenshot.h"
#include "scriptedrun.h"

#include "conversion/conversionmetatypes.h"
#include "converter/converterwidget.h"
#include "converter/converterworkspace.h"
#include "converter/step1widget.h"
#include "converter/step2widget.h"
#include "converter/step3widget.h"
#include "converter/step4widget.h"
#include "services/appsettings.h"
#include "services/workingdirectory.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/customprogressbar.h"
#include "widgets/dialoghost.h"
#include "widgets/dpilabel.h"
#include "widgets/uiscale.h"

#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QThread>

// The converter page in save mode, after a conversion succeeded.
class ScreenshotConverterWidget : public QObject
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

    void saveMode()
    {
        setUiScaleFactors(1.0f, 1.0f);
        const QString world = vxltest::makeTempDir("java");
        QVERIFY(vxltest::writeFile(world + "/level.dat", QByteArray("\x0a\x00\x00\x00", 4)));
        ConversionRun::setFactoryForTesting([](WorldAccess*, WorldAccess*, const VersionInfo&,
                                               const ConversionOptions&) {
            return new ScriptedRun([](ScriptedRun* run) {
                emit run->setProgressMaximum(1024);
                emit run->changeProgressState(0, 0);
                emit run->progressUpdate(ConverterWorker::Dimension, QVariant(0));
                emit run->progressUpdate(ConverterWorker::Sections, QVariant(QString("4/4")));
                emit run->progressUpdate(ConverterWorker::ElapsedTime, QVariant(qlonglong(61000)));
                emit run->progressUpdate(ConverterWorker::RemainingTime, QVariant(qlonglong(0)));
                emit run->progressUpdate(ConverterWorker::RamUsage, QVariant(640));
                emit run->updateGrid(QByteArray(34 * 34, char(10)));
                emit run->updateProgress("Converted 1024 Chunks", 1024);
                run->count = 1024;
                run->end(ErrorStatus(1, QString()));
            });
        });

        ConverterWidget w;
        setDialogHost(&w);
        w.resize(1000, 780);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.step1->worldChosen(0, world);
        QTest::mouseClick(w.step2->platformButtons[1], Qt::LeftButton);
        QTest::mouseClick(w.step2->nextButton, Qt::LeftButton);
        QTest::mouseClick(w.step3->nextButton, Qt::LeftButton);
        QTest::mouseClick(w.step4->startButton, Qt::LeftButton);
        QPointer<ConverterWorkspace> ws = w.step4->workspace;
        QVERIFY(ws);
        QTRY_COMPARE(w.currentStep, 4);
        QTRY_VERIFY(!ws->gridLabel->pixmap(Qt::ReturnByValue).isNull());
        // The stack's fade has ended.
        QTest::qWait(700);
        QTest::mouseMove(&w, QPoint(5, 5));
        const QImage shot = vxlshot::capture(w);
        QVERIFY(!shot.isNull());
        vxlshot::save(shot, "converterwidget_savemode");
        QCOMPARE(ws->statusLabel->text(), QString("Conversion Successful! 1,024 Chunks Converted"));

        const auto rectOf = [&w](QWidget* widget) { return QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size()); };
        // The bar is green from end to end.
        const QRect bar = rectOf(ws->progressBar);
        for (int x : {bar.left() + 10, bar.center().x(), bar.right() - 10}) {
            const QRgb c = shot.pixel(x, bar.center().y());
            QVERIFY2(qGreen(c) > qRed(c) + 60, qPrintable(QString::number(c, 16)));
        }
        // "Start Over" and "Save World" side by side, centred under the grid
        // and the statistics.
        const QRect save = rectOf(ws->saveButton);
        const QRect startOver = rectOf(ws->startOverButton);
        const QRect grid = rectOf(ws->gridLabel);
        const QRect stats = rectOf(ws->ramUsageLabel);
        QVERIFY(w.rect().contains(save) && w.rect().contains(startOver));
        QVERIFY(!save.intersects(startOver));
        QVERIFY(save.top() > grid.bottom() && save.top() > stats.bottom());
        QVERIFY(startOver.top() > grid.bottom() && startOver.top() > stats.bottom());
        const int pairCentre = (startOver.united(save)).center().x();
        const int pageCentre = rectOf(w.step4).center().x();
        QVERIFY2(qAbs(pairCentre - pageCentre) <= 3, qPrintable(QString("%1 vs %2").arg(pairCentre).arg(pageCentre)));
        QVERIFY(rectOf(w.step4).contains(save) && rectOf(w.step4).contains(startOver));
        ConversionRun::setFactoryForTesting({});
    }
    // The start step in the page: ready, then after a failed conversion.
    void startStepReadyAndFailed()
    {
        setUiScaleFactors(1.0f, 1.0f);
        const QString world = vxltest::makeTempDir("java");
        QVERIFY(vxltest::writeFile(world + "/level.dat", QByteArray("\x0a\x00\x00\x00", 4)));
        ConversionRun::setFactoryForTesting([](WorldAccess*, WorldAccess*, const VersionInfo&,
                                               const ConversionOptions&) {
            return new ScriptedRun([](ScriptedRun* run) {
                QThread::msleep(200);
                run->end(ErrorStatus(0, "Conversion Stopped"));
            });
        });
        ConverterWidget w;
        setDialogHost(&w);
        w.resize(1000, 780);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.step1->worldChosen(0, world);
        QTest::mouseClick(w.step2->platformButtons[1], Qt::LeftButton);
        QTest::mouseClick(w.step2->nextButton, Qt::LeftButton);
        QTest::mouseClick(w.step3->nextButton, Qt::LeftButton);
        Step4Widget* step = w.step4;
        QTest::qWait(700);

        const auto rectOf = [&w](QWidget* widget) { return QRect(widget->mapTo(&w, QPoint(0, 0)), widget->size()); };
        const QImage ready = vxlshot::capture(w);
        vxlshot::save(ready, "converterwidget_ready");
        const QRect start = rectOf(step->startButton);
        const QRgb green = ready.pixel(start.center() + QPoint(start.width() / 3, 0));
        QVERIFY2(qGreen(green) > qRed(green) + 40, qPrintable(QString::number(green, 16)));
        QVERIFY(qAbs(start.center().x() - rectOf(step).center().x()) <= 2);

        QSignalSpy stopped(step, &Step4Widget::conversionStopped);
        QTest::mouseClick(step->startButton, Qt::LeftButton);
        QTRY_COMPARE(stopped.count(), 1);
        QTest::mouseMove(&w, QPoint(2, 2));
        QTest::qWait(100);
        const QImage failed = vxlshot::capture(w);
        vxlshot::save(failed, "converterwidget_failed");
        const QRect bar = rectOf(step->statusBar);
        const QRgb red = failed.pixel(bar.center());
        QVERIFY2(qRed(red) > qGreen(red) + 80, qPrintable(QString::number(red, 16)));
        const QRect startOver = rectOf(step->startOverButton);
        QVERIFY(w.rect().contains(startOver));
        QVERIFY(qAbs(startOver.center().x() - rectOf(step).center().x()) <= 2);
        ConversionRun::setFactoryForTesting({});
    }
};

VXL_TEST_MAIN(ScreenshotConverterWidget)
#include "scr_converterwidget.moc"

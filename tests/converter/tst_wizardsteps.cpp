/*
 * Qt Test suite that drives the converter wizard's step header and its input and output pages
 * through their public members and checks what a user would see. The header tests feed `setStep`
 * sequences into a `StepsWidget`, then read back each label's and connector's "status" property as
 * one letter, the arrow visibility and the icon pixels. The input-page tests replace the file
 * dialog with scripted answers and the world selection dialog with hooks, then check the chosen
 * platform, path, remembered folder and `completed` count. The output-page tests check each
 * edition's version list, its numbers, the checked buttons and the Next button. All tests share
 * the one `AppSettings` store, so `init` puts `rememberPaths` back to true before every test.
 */
#include "testsupport.h"

#include "../app/worldfixtures.h"
#include "app/customscrolllistview.h"
#include "app/platformbuttonrow.h"
#include "app/worldlistmodel.h"
#include "app/worldselectiondialog.h"
#include "chunk/versioninfo.h"
#include "converter/step1widget.h"
#include "converter/step2widget.h"
#include "converter/stepswidget.h"
#include "modalanswer.h"
#include "services/appsettings.h"
#include "widgets/custombutton.h"
#include "widgets/customcombobox.h"
#include "widgets/dialoghost.h"
#include "widgets/dpilabel.h"
#include "widgets/filedialogs.h"
#include "widgets/iconstore.h"
#include "widgets/uiscale.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QStandardItem>

namespace {

// One letter per name label or connector: I incomplete, P in progress,
// C complete, F failed.
QString letters(const QList<QWidget*>& widgets)
{
    // Letters follow widget order, so the string reads left to right across the header.
    QString out;
    for (QWidget* w : widgets) {
        const QString status = w->property("status").toString();
        // Any other value, or no "status" property at all, gives '?', which matches no expected
        // string and makes the comparison fail.
        out += status == QLatin1String("incomplete") ? QLatin1Char('I')
            : status == QLatin1String("in_progress") ? QLatin1Char('P')
            : status == QLatin1String("complete")    ? QLatin1Char('C')
            : status == QLatin1String("failed")      ? QLatin1Char('F')
                                                     : QLatin1Char('?');
    }
    return out;
}

// Gathers the step name labels as plain widgets so `letters` can read them; the expectations give
// five letters, one per step.
QString names(const StepsWidget& h)
{
    QList<QWidget*> w;
    for (DPILabel* l : h.stepNames)
        w << l;
    return letters(w);
}

// The expectations give eight connector letters, which turn complete in pairs as steps are passed,
// e.g. reaching step 2 gives "CCCCIIII".
QString connectors(const StepsWidget& h)
{
    QList<QWidget*> w;
    for (QWidget* c : h.connectors)
        w << c;
    return letters(w);
}

// The picture as the 31 × 36 icon shows it: at full height when it is
// narrow enough, otherwise fitted whole into the icon.
bool iconIs(const DPILabel* icon, const QPixmap& picture)
{
    // Worked case: a 40 × 40 picture scales to 36 × 36, which is wider than 31, so it is refitted
    // whole to 31 × 31; a 20 × 40 picture scales to 18 × 36 and keeps that.
    QPixmap expected = picture.scaledToHeight(36, Qt::SmoothTransformation);
    if (expected.width() > 31)
        expected = picture.scaled(31, 36, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // Both sides become QImage because QImage equality compares pixels, and the label must also be
    // exactly 31 × 36.
    return icon->size() == QSize(31, 36) && icon->pixmap(Qt::ReturnByValue).toImage() == expected.toImage();
}

// One store shared by every test, so values set in one test stay for the next unless `init` or the
// test itself sets them again.
QSettings* settings()
{
    return AppSettings::instance();
}

} // namespace

// Each private slot is a test case; a slot ending in `_data` supplies the rows for the slot of the
// same name, which reads them with QFETCH.
class TestWizardSteps : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Fixed before any widget is built, so the pixel sizes checked below are the unscaled
        // ones.
        setUiScaleFactors(1.0f, 1.0f);
    }

    void init()
    {
        // Reset before each test because `xbox360SaveFromTheFileDialog` turns it off in one row,
        // and `cancelKeepsTheEarlierChoice` relies on it being on.
        settings()->setValue(QStringLiteral("config/rememberPaths"), true);
    }

    // ---- step header ----

    void headerFollowsTheStep_data()
    {
        // Each row gives the steps passed to `setStep` in order, then the expected name letters,
        // connector letters and whether each arrow shows.
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QString>("names");
        QTest::addColumn<QString>("connectors");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("next");
        // The expected next arrow is on at options and whenever an earlier visit went further, and
        // off on a first visit to output, convert, save or finished.
        QTest::newRow("fresh") << QList<int>{} << "PIIII" << "IIIIIIII" << false << false;
        QTest::newRow("output") << QList<int>{0, 1} << "CPIII" << "CCIIIIII" << true << false;
        QTest::newRow("options records convert") << QList<int>{0, 1, 2} << "CCPII" << "CCCCIIII" << true << true;
        QTest::newRow("back to output") << QList<int>{0, 1, 2, 1} << "CPIII" << "CCIIIIII" << true << true;
        QTest::newRow("convert") << QList<int>{0, 1, 2, 3} << "CCCPI" << "CCCCCCII" << true << false;
        QTest::newRow("convert back to output") << QList<int>{0, 1, 2, 3, 1} << "CPIII" << "CCIIIIII" << true << true;
        QTest::newRow("convert back to options") << QList<int>{0, 1, 2, 3, 2} << "CCPII" << "CCCCIIII" << true << true;
        QTest::newRow("save") << QList<int>{0, 1, 2, 3, 4} << "CCCCP" << "CCCCCCCC" << true << false;
        QTest::newRow("finished") << QList<int>{0, 1, 2, 3, 4, 5} << "CCCCC" << "CCCCCCCC" << true << false;
        // A step outside 0 to 5 leaves the drawing as it was.
        QTest::newRow("out of range") << QList<int>{0, 1, 9} << "CPIII" << "CCIIIIII" << true << false;
    }

    void headerFollowsTheStep()
    {
        QFETCH(QList<int>, steps);
        QFETCH(QString, names);
        QFETCH(QString, connectors);
        QFETCH(bool, back);
        QFETCH(bool, next);
        StepsWidget header;
        for (int step : steps)
            header.setStep(step);
        QCOMPARE(::names(header), names);
        QCOMPARE(::connectors(header), connectors);
        // `isVisibleTo` is used because the header is never shown here; it tells whether the arrow
        // would be visible once the header is.
        QCOMPARE(header.prevButton->isVisibleTo(&header), back);
        QCOMPARE(header.nextButton->isVisibleTo(&header), next);
        // The getter is expected to report the last value passed even in the out-of-range row, 9
        // there, though the drawing kept step 1.
        if (!steps.isEmpty())
            QCOMPARE(header.getStep(), steps.last());

        // The icon of each step is the picture of its state.
        IconStore* icons = IconStore::instance();
        // Any letter other than C or P maps to the incomplete picture; no row here has a failed
        // step.
        for (int k = 0; k < 5; ++k) {
            const QPixmap& p = names[k] == QLatin1Char('C') ? icons->stepComplete
                : names[k] == QLatin1Char('P')              ? icons->stepInProgress
                                                            : icons->stepIncomplete;
            // The failure message names the step index whose icon differs.
            QVERIFY2(iconIs(header.stepIcons[k], p), qPrintable(QString::number(k)));
        }
    }

    // Sets both the barred back arrow and a failed step first, so `reset` is shown to clear each
    // of them as well as the step.
    void resetStartsOver()
    {
        StepsWidget header;
        for (int step : {0, 1, 2, 3})
            header.setStep(step);
        header.setCanGoBack(false);
        header.setErrorStep(3);
        header.reset();
        QCOMPARE(header.getStep(), 0);
        QCOMPARE(names(header), QStringLiteral("PIIII"));
        QCOMPARE(connectors(header), QStringLiteral("IIIIIIII"));
        QVERIFY(header.prevButton->isHidden());
        QVERIFY(header.nextButton->isHidden());
        // The reached step went back too: no next arrow after one step.
        header.setStep(1);
        QVERIFY(header.prevButton->isVisibleTo(&header));
        QVERIFY(header.nextButton->isHidden());
    }

    // Barring is set after step 1 while the back arrow would show, and it must hold for every step
    // from 0 to 5 until `reset`.
    void noBackArrowOnceGoingBackIsBarred()
    {
        StepsWidget header;
        header.setStep(1);
        header.setCanGoBack(false);
        for (int step = 0; step <= 5; ++step) {
            header.setStep(step);
            QVERIFY2(header.prevButton->isHidden(), qPrintable(QString::number(step)));
        }
        header.reset();
        header.setStep(1);
        QVERIFY(header.prevButton->isVisibleTo(&header));
    }

    void failedStepStaysRedUntilReset()
    {
        IconStore* icons = IconStore::instance();
        StepsWidget header;
        for (int step : {0, 1, 2, 3})
            header.setStep(step);
        // The failure marks only the name as F; the connectors keep the drawing of step 3.
        header.setErrorStep(3);
        QCOMPARE(names(header), QStringLiteral("CCCFI"));
        QCOMPARE(connectors(header), QStringLiteral("CCCCCCII"));
        QVERIFY(iconIs(header.stepIcons[3], icons->stepFailed));
        QVERIFY(iconIs(header.stepIcons[2], icons->stepComplete));
        QVERIFY(iconIs(header.stepIcons[4], icons->stepIncomplete));
        // Moving on redraws the others but keeps the failure.
        header.setStep(4);
        QCOMPARE(names(header), QStringLiteral("CCCFP"));
        QVERIFY(iconIs(header.stepIcons[3], icons->stepFailed));
        header.reset();
        QCOMPARE(names(header), QStringLiteral("PIIII"));
        // After `reset` the failed picture is gone, replaced by the incomplete one.
        QVERIFY(iconIs(header.stepIcons[3], icons->stepIncomplete));
    }

    void arrowsAskToMove()
    {
        // Steps 0, 1, 2, 1 leave both arrows visible, so each can be clicked.
        StepsWidget header;
        for (int step : {0, 1, 2, 1})
            header.setStep(step);
        // Shown and exposed so the mouse clicks reach visible buttons.
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        // The spies count the request signals; clicking an arrow only asks, and moving is left to
        // whoever listens.
        QSignalSpy prev(&header, &StepsWidget::prevRequested);
        QSignalSpy next(&header, &StepsWidget::nextRequested);
        QTest::mouseClick(header.prevButton, Qt::LeftButton);
        QCOMPARE(prev.count(), 1);
        QCOMPARE(next.count(), 0);
        QTest::mouseClick(header.nextButton, Qt::LeftButton);
        QCOMPARE(prev.count(), 1);
        QCOMPARE(next.count(), 1);
        // The header moves nowhere by itself.
        QCOMPARE(header.getStep(), 1);
    }

    // The arrows are pictures: resting the pointer on one names the step it
    // leads to, wherever the wizard is.
    void arrowsNameTheirStep_data()
    {
        QTest::addColumn<QList<int>>("steps");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QString>("forward");  // empty: no forward arrow
        QTest::newRow("output, options reached") << QList<int>{0, 1, 2, 1} << "Back to Input" << "On to Options";
        QTest::newRow("options, convert reached") << QList<int>{0, 1, 2, 3, 2} << "Back to Output" << "On to Convert";
        QTest::newRow("convert") << QList<int>{0, 1, 2, 3} << "Back to Options" << QString();
    }
    void arrowsNameTheirStep()
    {
        QFETCH(QList<int>, steps);
        QFETCH(QString, back);
        QFETCH(QString, forward);
        StepsWidget header;
        for (int step : steps)
            header.setStep(step);
        // Shown so `isVisible` reflects the real arrow state rather than a hidden parent.
        header.show();
        QVERIFY(QTest::qWaitForWindowExposed(&header));
        QVERIFY(header.prevButton->isVisible());
        QCOMPARE(vxltest::toolTipOf(header.prevButton), back);
        QCOMPARE(header.nextButton->isVisible(), !forward.isEmpty());
        if (!forward.isEmpty())
            QCOMPARE(vxltest::toolTipOf(header.nextButton), forward);
    }

    // ---- input step ----

    void xbox360SaveFromTheFileDialog_data()
    {
        // Runs the same pick with path remembering on and off.
        QTest::addColumn<bool>("remember");
        QTest::newRow("remembered") << true;
        QTest::newRow("not remembered") << false;
    }

    void xbox360SaveFromTheFileDialog()
    {
        QFETCH(bool, remember);
        const QString key = QStringLiteral("paths/x360WorldBrowseFile");
        // Seeded start folder; the dialog is expected to open there in both rows.
        settings()->setValue(key, QStringLiteral("/start/folder"));
        settings()->setValue(QStringLiteral("config/rememberPaths"), remember);
        // Scripted answers stand in for the file dialog for this scope: each request is recorded
        // and gets the next queued path.
        FileDialogs::ScriptedAnswers answers({QStringLiteral("/x/y/savegame.dat")});
        Step1Widget step;
        QSignalSpy completed(&step, &Step1Widget::completed);
        step.show();
        QVERIFY(QTest::qWaitForWindowExposed(&step));
        // The Xbox 360 button is expected to open one file dialog and set platform 2.
        QTest::mouseClick(step.platformRow->x360Button, Qt::LeftButton);

        QCOMPARE(answers.requests.size(), 1);
        const FileDialogs::Request& r = answers.requests.first();
        QCOMPARE(r.kind, FileDialogs::Request::OpenFileName);
        QCOMPARE(r.caption, QStringLiteral("Select Xbox 360 World File"));
        QCOMPARE(r.filter, QStringLiteral("Xbox 360 world file (*.dat)"));
        QCOMPARE(r.start, QStringLiteral("/start/folder"));
        QCOMPARE(step.platform, 2);
        QCOMPARE(step.worldPath, QStringLiteral("/x/y/savegame.dat"));
        QCOMPARE(completed.count(), 1);
        // The folder of the file, not the file.
        const QString kept = remember ? QStringLiteral("/x/y") : QStringLiteral("/start/folder");
        QCOMPARE(settings()->value(key).toString(), kept);
    }

    void cancelKeepsTheEarlierChoice()
    {
        const QString key = QStringLiteral("paths/x360WorldBrowseFile");
        // Only one answer is queued, so the second dialog below gets none.
        FileDialogs::ScriptedAnswers answers({QStringLiteral("/a/b/savegame.dat")});
        Step1Widget step;
        QSignalSpy completed(&step, &Step1Widget::completed);
        // `choose` is called directly, without showing the page, and still emits `completed`.
        step.platformRow->choose(2);
        QCOMPARE(completed.count(), 1);
        // The queue is empty now: the next dialog is cancelled.
        step.platformRow->choose(2);
        QCOMPARE(answers.requests.size(), 2);
        // The second dialog opens in the folder kept from the first pick, since `init` left
        // remembering on.
        QCOMPARE(answers.requests.at(1).start, QStringLiteral("/a/b"));
        QCOMPARE(step.platform, 2);
        QCOMPARE(step.worldPath, QStringLiteral("/a/b/savegame.dat"));
        // The cancelled dialog leaves platform, path and stored folder as they were and emits
        // nothing more.
        QCOMPARE(completed.count(), 1);
        QCOMPARE(settings()->value(key).toString(), QStringLiteral("/a/b"));

        // `reset` clears the choice back to platform -1 and an empty path without emitting
        // `completed`.
        step.reset();
        QCOMPARE(step.platform, -1);
        QCOMPARE(step.worldPath, QString());
        QCOMPARE(completed.count(), 1);
    }

    void javaThroughTheWorldSelectionDialog()
    {
        // A temporary saves folder holding one Java world, made by the world fixtures, with the
        // settings pointing the Java default there so the dialog lists it.
        const QString root = vxltest::makeTempDir(QStringLiteral("saves"));
        worldfixture::JavaLevel level;
        level.name = "Harbour Town";
        const QString world = worldfixture::javaWorld(root, QStringLiteral("harbour"), level);
        settings()->setValue(QStringLiteral("paths/javaWorldsDefault"), root);

        Step1Widget step;
        QSignalSpy completed(&step, &Step1Widget::completed);
        step.show();
        QVERIFY(QTest::qWaitForWindowExposed(&step));

        // Closed from its title bar: nothing chosen.
        bool shown = false;
        // The hook answers the next `WorldSelectionDialog` opened from the step; `shown` proves it
        // was reached.
        vxltest::answerDialog<WorldSelectionDialog>(&step, [&](WorldSelectionDialog* d) {
            shown = true;
            d->controls.close();
        });
        QTest::mouseClick(step.platformRow->javaButton, Qt::LeftButton);
        QVERIFY(shown);
        // Closing without choosing leaves nothing set and no `completed` signal.
        QCOMPARE(step.platform, -1);
        QCOMPARE(step.worldPath, QString());
        QCOMPARE(completed.count(), 0);

        // The user clicks the listed world, then "Open World".
        int platform = -2;
        bool openMode = false;
        QString button;
        vxltest::answerDialog<WorldSelectionDialog>(&step, [&](WorldSelectionDialog* d) {
            platform = d->platform;
            openMode = d->openMode;
            button = d->openWorldButton->text();
            // Row 0 is the only world in the folder; clicking its centre selects it before "Open
            // World" is pressed.
            const QModelIndex row = d->worldListView->model()->index(0, 0);
            QTest::mouseClick(d->worldListView->viewport(), Qt::LeftButton, {},
                              d->worldListView->visualRect(row).center());
            QTest::mouseClick(d->openWorldButton, Qt::LeftButton);
        });
        QTest::mouseClick(step.platformRow->javaButton, Qt::LeftButton);
        QCOMPARE(platform, 0);
        QVERIFY(openMode);
        QCOMPARE(button, QStringLiteral("Open World"));
        // The chosen path is the world folder returned by the fixture.
        QCOMPARE(step.platform, 0);
        QCOMPARE(step.worldPath, world);
        QCOMPARE(completed.count(), 1);

        // Back on this page, Bedrock replaces the choice.
        const QString bedrock = root + QStringLiteral("/island.mcworld");
        // Replaces running the dialog: the hook sets the selected item, presses Open World through
        // its slot and returns the dialog's result, so no window appears.
        step.platformRow->runWorldDialog = [&](WorldSelectionDialog& d) {
            platform = d.platform;
            auto* item = new QStandardItem;
            item->setData(bedrock, WorldRole::Path);
            d.selectedItem = item;
            d.openWorldButton_clicked();
            return d.resultCode;
        };
        QTest::mouseClick(step.platformRow->bedrockButton, Qt::LeftButton);
        QCOMPARE(platform, 1);
        QCOMPARE(step.platform, 1);
        QCOMPARE(step.worldPath, bedrock);
        // A second successful choice emits `completed` again, making two.
        QCOMPARE(completed.count(), 2);
    }

    void consoleSavesThroughTheWorldSelectionDialog_data()
    {
        QTest::addColumn<int>("platform");
        // For PS3 the returned path is a folder holding a GAMEDATA file; for Wii U it is the
        // written file itself.
        QTest::addColumn<QString>("relative"); // the returned path, below a fresh folder
        QTest::addColumn<QString>("file");     // made below the folder
        QTest::newRow("ps3") << 3 << "NPUB31419--240101120000" << "NPUB31419--240101120000/GAMEDATA";
        QTest::newRow("wii u") << 4 << "save/Lobby World" << "save/Lobby World";
    }

    void consoleSavesThroughTheWorldSelectionDialog()
    {
        QFETCH(int, platform);
        QFETCH(QString, relative);
        QFETCH(QString, file);
        const QString root = vxltest::makeTempDir(QStringLiteral("console"));
        // Writes a one-byte file at the fixture path so the returned path exists on disk.
        vxltest::writeFile(root + QLatin1Char('/') + file, QByteArray("x"));
        const QString path = root + QLatin1Char('/') + relative;

        // The dialog centres on the registered host (one on the screen: a
        // dialog keeps within the screen's free area).
        QWidget host;
        // Worked case: a 600 × 500 host at (100, 50) has its centre at (399, 299), which the
        // dialog's centre must come within two pixels of.
        host.setGeometry(100, 50, 600, 500);
        setDialogHost(&host);
        Step1Widget step;
        QSignalSpy completed(&step, &Step1Widget::completed);
        int shownPlatform = -2;
        bool openMode = false;
        QPoint centre;
        bool modal = false;
        // The hook reads the dialog's platform, mode, placement and modality before answering it
        // as a user would.
        step.platformRow->runWorldDialog = [&](WorldSelectionDialog& d) {
            shownPlatform = d.platform;
            openMode = d.openMode;
            centre = d.geometry().center();
            modal = d.isModal();
            auto* item = new QStandardItem;
            item->setData(path, WorldRole::Path);
            d.selectedItem = item;
            d.openWorldButton_clicked();
            return d.resultCode;
        };
        // `button(platform)` picks the row's button for the platform number under test.
        QTest::mouseClick(step.platformRow->button(platform), Qt::LeftButton);
        // Cleared at once so later tests do not centre on this local widget after it is destroyed.
        setDialogHost(nullptr);
        QCOMPARE(shownPlatform, platform);
        QVERIFY(openMode);
        QVERIFY(modal);
        // The Manhattan distance of at most 2 allows for rounding in centring; the message prints
        // the centre actually found.
        QVERIFY2((centre - host.geometry().center()).manhattanLength() <= 2,
                 qPrintable(QStringLiteral("%1,%2").arg(centre.x()).arg(centre.y())));
        QCOMPARE(step.platform, platform);
        QCOMPARE(step.worldPath, path);
        QCOMPARE(completed.count(), 1);
    }

    // ---- output step ----

    void versionListsAndNumbers_data()
    {
        // Each row gives an edition's list entries, newest first, and the version number each
        // entry maps to.
        QTest::addColumn<int>("platform");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QList<int>>("numbers");
        QTest::newRow("java") << 0
                              << QStringList{"1.20.5 (Latest)", "1.19.2", "1.18.2", "1.17.1", "1.16.5", "1.15.2",
                                             "1.14.4", "1.13.2", "1.12.2", "1.9.4", "1.8.8"}
                              << QList<int>{3837, 3120, 2975, 2730, 2586, 2230, 1976, 1631, 1343, 184, 0};
        QTest::newRow("bedrock") << 1
                                 << QStringList{"1.20.80 (Latest)", "1.19.20", "1.18.0.2", "1.17.41.1",
                                                "1.16.221.1", "1.14.60.5", "1.12.1.1", "1.11.0.23", "1.9.0.15",
                                                "1.8.0.24", "1.7.1"}
                                 << QList<int>{20080000, 19020000, 18000002, 17041001, 16221001, 14060005,
                                               12001001, 11000023, 9000015, 8000024, 7001000};
        // The three console editions share one list and one pair of numbers.
        const QStringList console{"TU73 (Latest)", "TU68"};
        QTest::newRow("xbox 360") << 2 << console << QList<int>{12, 11};
        QTest::newRow("ps3") << 3 << console << QList<int>{12, 11};
        QTest::newRow("wii u") << 4 << console << QList<int>{12, 11};
    }

    void versionListsAndNumbers()
    {
        QFETCH(int, platform);
        QFETCH(QStringList, entries);
        QFETCH(QList<int>, numbers);
        Step2Widget step;
        QStringList shown;
        // `versionLists` is indexed by platform number, 0 to 4, as are `platformButtons`.
        for (int i = 0; i < step.versionLists[platform]->count(); ++i)
            shown << step.versionLists[platform]->itemText(i);
        QCOMPARE(shown, entries);
        // A fresh step starts each list on its newest entry.
        QCOMPARE(step.versionLists[platform]->currentIndex(), 0);
        QCOMPARE(step.platformButtons[platform]->text(), editionName(platform));
        // The numbers are looked up by edition and exact entry text, so each displayed string must
        // be known to `versionInfoFromName`.
        for (int i = 0; i < entries.size(); ++i)
            QCOMPARE(versionInfoFromName(platform, entries.at(i)).version, numbers.at(i));
        // The text is matched whole: the newest entry without its suffix is unknown.
        QString bare = entries.first();
        // Worked case: "1.20.5 (Latest)" becomes "1.20.5", which is expected to map to 0.
        bare.remove(QStringLiteral(" (Latest)"));
        QCOMPARE(versionInfoFromName(platform, bare).version, 0);
    }

    void bedrockVersionThenNext()
    {
        Step2Widget step;
        step.show();
        QVERIFY(QTest::qWaitForWindowExposed(&step));
        QSignalSpy completed(&step, &Step2Widget::completed);
        // Clicking the Bedrock button takes the current text of the Bedrock list as the version.
        QTest::mouseClick(step.platformButtons[1], Qt::LeftButton);
        // Untouched, the list gives its newest entry.
        QCOMPARE(step.version, QStringLiteral("1.20.80 (Latest)"));
        // A change in the list of the chosen edition updates the version straight away.
        step.versionLists[1]->setCurrentText(QStringLiteral("1.12.1.1"));
        QVERIFY(step.nextButton->isEnabled());
        // White text marks Next as ready; `resetForgetsTheChoice` checks the grey of a disabled
        // Next.
        QCOMPARE(step.nextButton->textColor(), QColor(Qt::white));
        QTest::mouseClick(step.nextButton, Qt::LeftButton);
        QCOMPARE(completed.count(), 1);
        QCOMPARE(step.platform, 1);
        QCOMPARE(step.version, QStringLiteral("1.12.1.1"));
        QCOMPARE(versionInfoFromName(step.platform, step.version).version, 12001001);
    }

    // Picking a version in an edition's list, as a user does (from its
    // open list, or with the keys), chooses that edition: Next is ready
    // with that version, whichever edition was chosen before.
    void pickingAVersionChoosesItsEdition_data()
    {
        // Each row gives the edition chosen first, -1 for none, and whether the pick is made in
        // the open list or with the arrow keys.
        QTest::addColumn<int>("before"); // -1: none chosen
        QTest::addColumn<bool>("popup");
        QTest::newRow("nothing chosen, from the open list") << -1 << true;
        QTest::newRow("nothing chosen, with the keys") << -1 << false;
        QTest::newRow("bedrock chosen, from the open list") << 1 << true;
    }

    void pickingAVersionChoosesItsEdition()
    {
        QFETCH(int, before);
        QFETCH(bool, popup);
        Step2Widget step;
        step.show();
        QVERIFY(QTest::qWaitForWindowExposed(&step));
        if (before >= 0)
            QTest::mouseClick(step.platformButtons[before], Qt::LeftButton);
        QComboBox* java = step.versionLists[0];
        const int row = java->findText(QStringLiteral("1.12.2"));
        // The entry must not be row 0, or picking it would not change the current index and
        // nothing would fire.
        QVERIFY(row > 0);
        if (popup) {
            java->showPopup();
            QAbstractItemView* view = java->view();
            // The popup may appear after a delay, so the test waits for it.
            QTRY_VERIFY(view->isVisible());
            const QModelIndex index = view->model()->index(row, 0);
            // Scrolled into view first so its visual rectangle lies inside the viewport for the
            // click.
            view->scrollTo(index);
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
        } else {
            java->setFocus();
            // Each Down key moves one entry from index 0, so `row` presses land on the wanted
            // entry.
            for (int i = 0; i < row; ++i)
                QTest::keyClick(java, Qt::Key_Down);
        }
        // Waits for the pick to be applied before reading the step's choice.
        QTRY_COMPARE(java->currentText(), QStringLiteral("1.12.2"));
        QCOMPARE(step.platform, 0);
        QCOMPARE(step.version, QStringLiteral("1.12.2"));
        QVERIFY(step.platformButtons[0]->isChecked());
        // Java's button is the only checked one, even when Bedrock was chosen before.
        for (int i = 1; i < 5; ++i)
            QVERIFY(!step.platformButtons[i]->isChecked());
        QVERIFY(step.nextButton->isEnabled());
        QSignalSpy completed(&step, &Step2Widget::completed);
        QTest::mouseClick(step.nextButton, Qt::LeftButton);
        QCOMPARE(completed.count(), 1);
        // "1.12.2" maps to 1343, as in the Java row of the version table.
        QCOMPARE(versionInfoFromName(step.platform, step.version).version, 1343);
    }

    void listOfAnotherEditionWaitsForItsButton()
    {
        Step2Widget step;
        step.show();
        QVERIFY(QTest::qWaitForWindowExposed(&step));
        QTest::mouseClick(step.platformButtons[0], Qt::LeftButton);
        // Changed in code while Java is chosen, the Wii U list does not move the choice.
        step.versionLists[4]->setCurrentText(QStringLiteral("TU68"));
        QCOMPARE(step.platform, 0);
        QCOMPARE(step.version, QStringLiteral("1.20.5 (Latest)"));
        // Choosing the Wii U edition later takes the entry its list already shows.
        QTest::mouseClick(step.platformButtons[4], Qt::LeftButton);
        QCOMPARE(step.platform, 4);
        QCOMPARE(step.version, QStringLiteral("TU68"));
    }

    void chosenButtonIsTheOnlyCheckedOne()
    {
        Step2Widget step;
        step.show();
        QVERIFY(QTest::qWaitForWindowExposed(&step));
        // Checks both the button state and its "checked" property, kept as the text "true" or
        // "false", for every button.
        const auto checkedOnly = [&](int chosen) {
            for (int i = 0; i < 5; ++i) {
                const bool on = i == chosen;
                if (step.platformButtons[i]->isChecked() != on
                    || step.platformButtons[i]->property("checked").toString()
                        != (on ? QLatin1String("true") : QLatin1String("false")))
                    return false;
            }
            return true;
        };
        QTest::mouseClick(step.platformButtons[1], Qt::LeftButton);
        QVERIFY(checkedOnly(1));
        // A second click does not take the choice away.
        QTest::mouseClick(step.platformButtons[1], Qt::LeftButton);
        QVERIFY(checkedOnly(1));
        QCOMPARE(step.platform, 1);
        QTest::mouseClick(step.platformButtons[3], Qt::LeftButton);
        QVERIFY(checkedOnly(3));
        QCOMPARE(step.platform, 3);
        // Switching to PS3 takes the newest entry of its untouched list.
        QCOMPARE(step.version, QStringLiteral("TU73 (Latest)"));
    }

    void resetForgetsTheChoice()
    {
        Step2Widget step;
        step.show();
        QVERIFY(QTest::qWaitForWindowExposed(&step));
        QSignalSpy completed(&step, &Step2Widget::completed);
        // Before any choice Next is off and does nothing.
        QVERIFY(!step.nextButton->isEnabled());
        // The slot is called directly, past the disabled button, to show it emits nothing without
        // a choice.
        step.nextButton_clicked();
        QCOMPARE(completed.count(), 0);

        QTest::mouseClick(step.platformButtons[2], Qt::LeftButton);
        // Lists 2 and 0 are moved off index 0 so the reset is seen to bring every list back.
        step.versionLists[2]->setCurrentIndex(1);
        step.versionLists[0]->setCurrentIndex(3);
        step.reset();
        for (int i = 0; i < 5; ++i) {
            QVERIFY(!step.platformButtons[i]->isChecked());
            QCOMPARE(step.platformButtons[i]->property("checked").toString(), QStringLiteral("false"));
            QCOMPARE(step.versionLists[i]->currentIndex(), 0);
        }
        QVERIFY(!step.nextButton->isEnabled());
        // Grey text marks the disabled Next, in contrast to the white of a ready one.
        QCOMPARE(step.nextButton->textColor(), QColor(QStringLiteral("#5a5d5f")));
        QCOMPARE(step.platform, -1);
        QCOMPARE(step.version, QString());
        // After `reset` the slot again emits nothing, just as before any choice.
        step.nextButton_clicked();
        QCOMPARE(completed.count(), 0);
    }
};

VXL_TEST_MAIN(TestWizardSteps)
#include "tst_wizardsteps.moc"

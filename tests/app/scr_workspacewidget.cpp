/*
 * Tests the workspace frame. It covers sidebar sizing by kind and UI scale, the open menu and the
 * world, NBT-file and new-file paths behind it, the close and save signals, splitter double-click,
 * removal of stacked pages, sidebar layout and a pixel-checked screenshot. Menus and dialogs are
 * answered by vxltest helpers registered before the call that opens them, and results are read
 * from the frame's signals through QSignalSpy. init resets the UI scale and turns path remembering
 * back on before each test, because several tests change both.
 */
#include "screenshot.h"
#include "app/workspacewidget.h"
#include "app/worldlistmodel.h"
#include "app/worldselectiondialog.h"
#include "modalanswer.h"
#include "services/appsettings.h"
#include "widgets/appfonts.h"
#include "widgets/closeabletabwidget.h"
#include "widgets/custombutton.h"
#include "widgets/filedialogs.h"
#include "widgets/customcombobox.h"
#include "widgets/uiscale.h"
#include "worldfixtures.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QSplitterHandle>
#include <QStackedWidget>
#include <QStandardItem>
#include <QTabBar>
#include <QVBoxLayout>

namespace {

QColor at(const QImage& image, QWidget* w, QWidget* window, const QPoint& offset)
{
    // The offset is in w's coordinates; mapping it into window gives the image pixel, so the image
    // must be a capture of window.
    return QColor(image.pixel(w->mapTo(window, offset)));
}

QWidget* sidebarOf(WorkspaceWidget& frame)
{
    // Found by object name; the result is null when no child has that name.
    return frame.findChild<QWidget*>(QStringLiteral("sidebarWidget"));
}

CustomButton* buttonOf(WorkspaceWidget& frame, const char* name)
{
    return frame.findChild<CustomButton*>(QString::fromLatin1(name));
}

// Key sequences reach the shortcut only in the active window, so closeAndSave shows its window
// through here before it sends keys.
bool showActive(QWidget& window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    return QTest::qWaitForWindowActive(&window);
}

} // namespace

class TestWorkspaceWidget : public QObject
{
    Q_OBJECT

    AppSettings* settings() { return AppSettings::instance(); }

private slots:
    void initTestCase()
    {
        addApplicationFonts();
    }
    void init()
    {
        setUiScaleFactors(1.0f, 1.0f);
        // Each test starts with remembered paths on; one openNbtFile row turns it off.
        settings()->setValue(QStringLiteral("config/rememberPaths"), true);
    }

    void sidebarAndMenuByKind_data()
    {
        QTest::addColumn<bool>("editor");
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("sidebarWidth");
        // Sidebar width follows the second scale factor: 242 at 1.0 and 363 at 1.5.
        QTest::newRow("editor") << true << 1.0f << 242;
        QTest::newRow("pruner") << false << 1.0f << 242;
        QTest::newRow("editor at 1.5") << true << 1.5f << 363;
    }
    void sidebarAndMenuByKind()
    {
        QFETCH(bool, editor);
        QFETCH(float, scale);
        QFETCH(int, sidebarWidth);
        setUiScaleFactors(1.0f, scale);
        WorkspaceWidget frame(editor, editor, nullptr);
        frame.resize(900, 500);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QCOMPARE(sidebarOf(frame)->width(), sidebarWidth);
        QCOMPARE(sidebarOf(frame)->minimumWidth(), sidebarWidth);
        // Only the editor kind lets the sidebar grow; otherwise equal minimum and maximum pin the
        // width.
        QCOMPARE(sidebarOf(frame)->maximumWidth(), editor ? QWIDGETSIZE_MAX : sidebarWidth);
        QCOMPARE(frame.openWorldButton->size(), QSize(int(30 * scale), int(30 * scale)));
        // The module stack sits at splitter index 1, to the right of the sidebar.
        QCOMPARE(frame.indexOf(frame.moduleStack), 1);

        QSignalSpy selected(&frame, &WorkspaceWidget::worldSelected);
        QStringList entries;
        // An empty answer records the menu's entries and chooses nothing, so worldSelected must
        // stay silent.
        vxltest::answerMenu(&frame, &entries, QString());
        QTest::mouseClick(frame.openWorldButton, Qt::LeftButton);
        QStringList expected {"Java", "Bedrock", "Xbox 360", "PlayStation 3", "Wii U"};
        // The editor kind adds its two NBT entries after the five platform entries.
        if (editor)
            expected << "Open NBT File..." << "New NBT File";
        QCOMPARE(entries, expected);
        QCOMPARE(selected.count(), 0);
    }

    void newNbtFileAsksForAnEmptyFile()
    {
        WorkspaceWidget frame(true, true, nullptr);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QSignalSpy selected(&frame, &WorkspaceWidget::worldSelected);
        QStringList entries;
        vxltest::answerMenu(&frame, &entries, QStringLiteral("New NBT File"));
        // Calls the slot directly; the menu answer registered above picks the entry.
        frame.addWorkspaceButton_clicked();
        QCOMPARE(selected.count(), 1);
        // -1 with the NEW_FILE marker tells a new file apart from a chosen path.
        QCOMPARE(selected.first().at(0).toInt(), -1);
        QCOMPARE(selected.first().at(1).toString(), QStringLiteral("NEW_FILE"));
    }

    void platformEntryRunsWorldSelection_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("platform");
        QTest::addColumn<bool>("confirm");
        // Platform numbers follow the menu order, from 0 to 4.
        QTest::newRow("java") << "Java" << 0 << true;
        QTest::newRow("bedrock") << "Bedrock" << 1 << true;
        QTest::newRow("xbox 360") << "Xbox 360" << 2 << true;
        QTest::newRow("ps3") << "PlayStation 3" << 3 << true;
        QTest::newRow("wii u") << "Wii U" << 4 << true;
        QTest::newRow("java, dialog closed") << "Java" << 0 << false;
    }
    void platformEntryRunsWorldSelection()
    {
        QFETCH(QString, entry);
        QFETCH(int, platform);
        QFETCH(bool, confirm);
        // A world that each edition's check accepts.
        const QString root = vxltest::makeTempDir(QStringLiteral("worlds"));
        QString world;
        switch (platform) {
        case 0:
            world = worldfixture::javaWorld(root, QStringLiteral("keep"), worldfixture::JavaLevel {"Keep"});
            break;
        case 1:
            world = root + QStringLiteral("/island.mcworld");
            vxltest::writeFile(world, QByteArray("PK"));
            break;
        // Platform 3 takes a folder holding a GAMEDATA file; platforms 2 and 4 fall through to the
        // default single file.
        case 3:
            world = root + QStringLiteral("/SAVE");
            vxltest::writeFile(world + QStringLiteral("/GAMEDATA"), QByteArray("x"));
            break;
        default:
            world = root + QStringLiteral("/save.bin");
            vxltest::writeFile(world, QByteArray("x"));
        }

        // The non-editor kind is used, because its menu already holds every platform entry.
        WorkspaceWidget frame(false, false, nullptr);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QSignalSpy selected(&frame, &WorkspaceWidget::worldSelected);
        QStringList entries;
        // -2 matches no platform, so the comparison below fails if the dialog never opens.
        int shownPlatform = -2;
        bool shownOpenMode = false;
        vxltest::answerMenu(&frame, &entries, entry);
        // The dialog is given a hand-made selected item that carries the fixture path, then it is
        // either confirmed or closed.
        vxltest::answerDialog<WorldSelectionDialog>(&frame, [&](WorldSelectionDialog* d) {
            shownPlatform = d->platform;
            shownOpenMode = d->openMode;
            auto* item = new QStandardItem;
            item->setData(world, WorldRole::Path);
            d->selectedItem = item;
            if (confirm)
                d->openWorldButton_clicked();
            else
                d->controls.close();
        });
        frame.addWorkspaceButton_clicked();
        QCOMPARE(shownPlatform, platform);
        // The dialog must be in open mode for every platform entry.
        QVERIFY(shownOpenMode);
        if (confirm) {
            QCOMPARE(selected.count(), 1);
            QCOMPARE(selected.first().at(0).toInt(), platform);
            QCOMPARE(selected.first().at(1).toString(), world);
        } else {
            // Closing the dialog without opening a world must not emit worldSelected.
            QCOMPARE(selected.count(), 0);
        }
    }

    void openNbtFile_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("remembered") << true << false;
        QTest::newRow("not remembered") << false << false;
        QTest::newRow("cancelled") << true << true;
    }
    void openNbtFile()
    {
        QFETCH(bool, remember);
        QFETCH(bool, cancel);
        const QString start = vxltest::makeTempDir(QStringLiteral("start"));
        const QString other = vxltest::makeTempDir(QStringLiteral("files"));
        const QString file = other + QStringLiteral("/player.dat");
        vxltest::writeFile(file, QByteArray("\x0a\x00\x00\x00", 4));
        const QString key = QStringLiteral("paths/editorBrowseFile");
        // The browse key starts at start; only a chosen file with remembering on should move it.
        settings()->setValue(key, start);
        settings()->setValue(QStringLiteral("config/rememberPaths"), remember);

        WorkspaceWidget frame(true, true, nullptr);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QSignalSpy selected(&frame, &WorkspaceWidget::worldSelected);
        QStringList entries;
        QString caption, folder;
        QStringList filters;
        vxltest::answerMenu(&frame, &entries, QStringLiteral("Open NBT File..."));
        vxltest::answerDialog<QFileDialog>(&frame, [&](QFileDialog* d) {
            caption = d->windowTitle();
            folder = d->directory().absolutePath();
            filters = d->nameFilters();
            if (cancel) {
                d->reject();
            } else {
                // Typed into the name field, as a user would: selectFile()
                // leaves that field alone while it has the focus.
                auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                QVERIFY(name);
                name->setText(file);
                static_cast<QDialog*>(d)->accept();
            }
        });
        frame.addWorkspaceButton_clicked();
        QCOMPARE(caption, QStringLiteral("Select NBT File"));
        QCOMPARE(filters, QStringList {QStringLiteral("NBT file (*.nbt *.dat)")});
        // Canonical paths compare equal even when the temporary folder is reached through a
        // symlink.
        QCOMPARE(QFileInfo(folder).canonicalFilePath(), QFileInfo(start).canonicalFilePath());
        if (cancel) {
            QCOMPARE(selected.count(), 0);
            // Cancelling leaves the remembered folder as it was.
            QCOMPARE(settings()->value(key).toString(), start);
            return;
        }
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().at(0).toInt(), -1);
        QCOMPARE(selected.first().at(1).toString(), file);
        // With remembering on, the key moves to the folder of the chosen file (other); with it
        // off, the key stays at start.
        QCOMPARE(settings()->value(key).toString(), remember ? other : start);
    }

    // The file dialog is asked for through the application's one door, so
    // that whoever answers dialogs for the application answers this one.
    void openNbtFileAsksThroughFileDialogs()
    {
        const QString start = vxltest::makeTempDir(QStringLiteral("start"));
        // The file is never written; the scripted answer needs only its path.
        const QString file = vxltest::makeTempDir(QStringLiteral("files")) + QStringLiteral("/level.dat");
        settings()->setValue(QStringLiteral("paths/editorBrowseFile"), start);
        WorkspaceWidget frame(true, true, nullptr);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        QSignalSpy selected(&frame, &WorkspaceWidget::worldSelected);
        QStringList entries;
        // Records each file request and answers it from the list; the checks below expect exactly
        // one request, answered with this path.
        FileDialogs::ScriptedAnswers answers({file});
        vxltest::answerMenu(&frame, &entries, QStringLiteral("Open NBT File..."));
        // A dialog of its own would not be answered: close it.
        vxltest::answerDialog<QFileDialog>(&frame, [](QFileDialog* d) { d->reject(); });
        frame.addWorkspaceButton_clicked();
        // The request has to carry the same caption, start folder and filter that openNbtFile
        // reads from the real dialog.
        QCOMPARE(answers.requests.size(), 1);
        QCOMPARE(answers.requests.at(0).kind, FileDialogs::Request::OpenFileName);
        QCOMPARE(answers.requests.at(0).caption, QStringLiteral("Select NBT File"));
        QCOMPARE(answers.requests.at(0).start, start);
        QCOMPARE(answers.requests.at(0).filter, QStringLiteral("NBT file (*.nbt *.dat)"));
        QCOMPARE(selected.count(), 1);
        QCOMPARE(selected.first().at(1).toString(), file);
    }

    void closeAndSave()
    {
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* frame = new WorkspaceWidget(true, true, &window);
        auto* field = new QLineEdit;
        // The line edit sits in the sidebar, so focus can be inside the frame without resting on a
        // button.
        frame->addToSidebar(field);
        column->addWidget(frame);
        window.resize(800, 400);
        QSignalSpy closed(frame, &WorkspaceWidget::closeWorkspaceEvent);
        QSignalSpy saved(frame, &WorkspaceWidget::saveWorkspaceEvent);
        QVERIFY(showActive(window));

        QTest::mouseClick(buttonOf(*frame, "closeWorkspaceButton"), Qt::LeftButton);
        // Close emits only closeWorkspaceEvent; saving is a separate signal.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(saved.count(), 0);
        QTest::mouseClick(frame->saveButton, Qt::LeftButton);
        QCOMPARE(saved.count(), 1);

        // The standard Save keys, from anywhere in the window.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // The Save shortcut still reaches the frame's save while focus is in the line edit, and
        // the close count stays at 1.
        QTest::keySequence(field, QKeySequence(QKeySequence::Save));
        QCOMPARE(saved.count(), 2);
        QCOMPARE(closed.count(), 1);
    }

    void handleDoubleClickNarrowsSidebar_data()
    {
        QTest::addColumn<bool>("resizable");
        QTest::addColumn<float>("scale");
        QTest::newRow("editor") << true << 1.0f;
        QTest::newRow("editor at 2.0") << true << 2.0f;
        QTest::newRow("pruner") << false << 1.0f;
    }
    void handleDoubleClickNarrowsSidebar()
    {
        QFETCH(bool, resizable);
        QFETCH(float, scale);
        setUiScaleFactors(1.0f, scale);
        // The narrow width is 242 scaled, for example 484 at 2.0.
        const int narrow = int(242 * scale);
        WorkspaceWidget frame(resizable, resizable, nullptr);
        frame.addToStackedWidget(new QLabel(QStringLiteral("module")));
        frame.resize(int(900 * scale), 400);
        frame.show();
        QVERIFY(QTest::qWaitForWindowExposed(&frame));
        // The total of both panes stays fixed, and the new sizes split that same total.
        const int total = frame.sizes().at(0) + frame.sizes().at(1);
        frame.setSizes({int(400 * scale), total - int(400 * scale)});
        // The pinned sidebar of the non-resizable kind ignores the requested width and stays
        // narrow.
        QCOMPARE(sidebarOf(frame)->width(), resizable ? int(400 * scale) : narrow);

        // Handle 1 lies between the sidebar and the module stack; a double-click returns the
        // sidebar to its narrow width and keeps the total.
        QTest::mouseDClick(frame.handle(1), Qt::LeftButton);
        QCOMPARE(frame.sizes().at(0), narrow);
        QCOMPARE(frame.sizes().at(0) + frame.sizes().at(1), total);
        QCOMPARE(sidebarOf(frame)->width(), narrow);
    }

    void removeStackedWidgetIndex_data()
    {
        QTest::addColumn<int>("pages");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("remove");
        QTest::addColumn<QString>("expected"); // the pages left; the current one in brackets
        // Each row fixes which page is current after removal. For example, removing the middle
        // page while c is current leaves a current, and indexes out of range change nothing.
        QTest::newRow("last, current") << 3 << 2 << 2 << "a [b]";
        QTest::newRow("last, first current") << 3 << 0 << 2 << "a [b]";
        QTest::newRow("middle") << 3 << 2 << 1 << "[a] c";
        QTest::newRow("first, current") << 3 << 0 << 0 << "[b] c";
        QTest::newRow("first, last current") << 3 << 2 << 0 << "b [c]";
        QTest::newRow("only page") << 1 << 0 << 0 << "";
        QTest::newRow("past the end") << 3 << 1 << 3 << "a [b] c";
        QTest::newRow("negative") << 3 << 1 << -1 << "a [b] c";
    }
    void removeStackedWidgetIndex()
    {
        QFETCH(int, pages);
        QFETCH(int, current);
        QFETCH(int, remove);
        QFETCH(QString, expected);
        WorkspaceWidget frame(true, true, nullptr);
        QList<QPointer<QWidget>> added;
        for (int i = 0; i < pages; ++i) {
            auto* page = new QWidget;
            // Pages are named a, b, c in order, so the expected string can name them.
            page->setObjectName(QString(QChar('a' + i)));
            frame.addToStackedWidget(page);
            added << page;
        }
        frame.setStackedWidgetIndex(current);
        // Indexes out of range must not log anything either.
        vxltest::LogCapture log;
        frame.removeStackedWidgetIndex(remove);

        QStringList left;
        for (int i = 0; i < frame.moduleStack->count(); ++i) {
            const QString name = frame.moduleStack->widget(i)->objectName();
            left << (i == frame.moduleStack->currentIndex() ? QLatin1Char('[') + name + QLatin1Char(']') : name);
        }
        QCOMPARE(left.join(QLatin1Char(' ')), expected);
        // The removed page must be deleted, which its QPointer shows by turning null; every other
        // page has to stay alive.
        if (remove >= 0 && remove < pages)
            QVERIFY(added[remove].isNull());
        for (int i = 0; i < pages; ++i)
            if (i != remove)
                QVERIFY(!added[i].isNull());
        QVERIFY2(log.lines().isEmpty(), qPrintable(log.lines().join(QLatin1Char('\n'))));
    }

    void sidebarContents()
    {
        WorkspaceWidget frame(true, true, nullptr);
        auto* box = new CustomComboBox;
        frame.setWorkspaceComboBox(box);
        // The combo box goes before the open button and takes all of the row's stretch.
        QCOMPARE(frame.topRow->itemAt(0)->widget(), box);
        QCOMPARE(frame.topRow->stretch(0), 1);
        QCOMPARE(frame.topRow->itemAt(1)->widget(), frame.openWorldButton);
        QCOMPARE(frame.topRow->stretch(1), 0);

        // Added parts go below the header, in order, with their stretch.
        auto* header = frame.sidebarLayout->itemAt(0)->widget();
        // Item 0 is the header, which holds the save button.
        QVERIFY(header && header->isAncestorOf(frame.saveButton));
        auto* part = new QLabel(QStringLiteral("part"));
        auto* row = new QHBoxLayout;
        frame.addToSidebar(part);
        frame.addToSidebar(row, 2);
        // The header plus the two added items.
        QCOMPARE(frame.sidebarLayout->count(), 3);
        QCOMPARE(frame.sidebarLayout->itemAt(1)->widget(), part);
        QCOMPARE(frame.sidebarLayout->stretch(1), 0);
        QCOMPARE(frame.sidebarLayout->itemAt(2)->layout(), row);
        QCOMPARE(frame.sidebarLayout->stretch(2), 2);
    }

    // The frame as the editor builds it, beside an open-files tab widget.
    void screenshot()
    {
        QWidget window;
        window.setObjectName(QStringLiteral("shotWindow"));
        // An object-name selector keeps the dark background on the window itself rather than on
        // its children.
        window.setStyleSheet(QStringLiteral("#shotWindow{background-color: #14171c;}"));
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* frame = new WorkspaceWidget(true, true, &window);
        auto* box = new CustomComboBox;
        box->addItem(QStringLiteral("Northern Keep"));
        frame->setWorkspaceComboBox(box);
        auto* first = new QLabel(QStringLiteral("Module one"));
        first->setStyleSheet(QStringLiteral("color: #bfbfbf;"));
        first->setAlignment(Qt::AlignCenter);
        frame->addToStackedWidget(first);
        frame->addToStackedWidget(new QWidget);
        // The lightened background is checked below, near the module stack's lower left.
        frame->lightenStackedWidget();
        frame->addToSidebar(new QWidget, 1);
        row->addWidget(frame, 3);

        auto* tabs = new CloseableTabWidget(&window);
        tabs->setDocumentMode(true);
        tabs->setStyleSheet(QStringLiteral("QTabBar::tab{background: #1d2128; color: #bfbfbf; padding: 6px 12px;}"
                                           "QTabBar::tab:selected{background: #232830;}"));
        tabs->addTab(new QWidget, QStringLiteral("level.dat"));
        tabs->addTab(new QWidget, QStringLiteral("player.dat"));
        // Marks tab 0 as changed, which the ink checks below expect to show as a dot.
        tabs->setChangeMade(0, true);
        row->addWidget(tabs, 2);
        window.resize(1000, 420);

        const QImage image = vxlshot::capture(window);
        QVERIFY(!image.isNull());
        vxlshot::save(image, QStringLiteral("workspacewidget"));

        QWidget* sidebar = sidebarOf(*frame);
        QWidget* header = frame->sidebarLayout->itemAt(0)->widget();
        const int sideW = sidebar->width();
        // 242 is the width at scale 1.0, which init restores.
        QCOMPARE(sideW, 242);
        // Sidebar body, its right border, the header's 3 px bottom border.
        QCOMPARE(at(image, sidebar, &window, QPoint(100, sidebar->height() - 20)), QColor("#1d2128"));
        // The right border is 1 px wide: the last column has the border colour and the one before
        // it the body colour.
        QCOMPARE(at(image, sidebar, &window, QPoint(sideW - 1, sidebar->height() - 20)), QColor("#2c323a"));
        QCOMPARE(at(image, sidebar, &window, QPoint(sideW - 2, sidebar->height() - 20)), QColor("#1d2128"));
        for (int dy = 1; dy <= 3; ++dy)
            QCOMPARE(at(image, header, &window, QPoint(120, header->height() - dy)), QColor("#2c323a"));
        // The row at header->height() lies just below the header and is back to the body colour.
        QCOMPARE(at(image, header, &window, QPoint(120, header->height())), QColor("#1d2128"));
        // "Close" and "Save" on their dark grey, the module area lightened.
        for (QWidget* b : {static_cast<QWidget*>(buttonOf(*frame, "closeWorkspaceButton")),
                           static_cast<QWidget*>(frame->saveButton)}) {
            QCOMPARE(at(image, b, &window, QPoint(4, 4)), QColor("#232830"));
            // Some pixel brighter than 150 shows that the button's label is drawn.
            QVERIFY(vxlshot::brightest(image, QRect(b->mapTo(&window, QPoint(0, 0)), b->size())) > 150);
        }
        QCOMPARE(at(image, frame->moduleStack, &window, QPoint(20, frame->moduleStack->height() - 20)),
                 QColor("#232830"));

        // The changed tab shows a small filled dot where the other shows an
        // X: both have ink at the centre, only the X on its diagonals.
        // Ink is measured against the tab's own background at the button's corner.
        auto ink = [&](int index, const QPoint& offset) {
            QWidget* b = tabs->tabBar()->tabButton(index, QTabBar::LeftSide);
            const QPoint centre = b->mapTo(&window, b->rect().center()) + offset;
            // The background is sampled one pixel inside the button's top-left corner.
            const int background = qGray(image.pixel(b->mapTo(&window, QPoint(1, 1))));
            int most = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    most = qMax(most, qAbs(qGray(image.pixel(centre + QPoint(dx, dy))) - background));
            // Looks at the 3x3 block around the point; there is ink when any gray value differs
            // from the background by more than 50.
            return most > 50;
        };
        for (int index : {0, 1}) {
            const bool cross = index == 1;
            QVERIFY(ink(index, QPoint(0, 0)));
            // Points 4 px out on the diagonals hit the arms of an X but miss a small dot.
            for (const QPoint& arm : {QPoint(-4, -4), QPoint(4, -4), QPoint(-4, 4), QPoint(4, 4)})
                QVERIFY2(ink(index, arm) == cross, qPrintable(QStringLiteral("tab %1 at %2,%3")
                                                                   .arg(index)
                                                                   .arg(arm.x())
                                                                   .arg(arm.y())));
        }
    }
};

VXL_TEST_MAIN(TestWorkspaceWidget)
#include "scr_workspacewidget.moc"

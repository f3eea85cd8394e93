#include "modalanswer.h"
#include "screenshot.h"
#include "app/customscrolllistview.h"
#include "app/editionworldlists.h"
#include "app/worldlistmodel.h"
#include "app/worldselectiondialog.h"
#include "services/appsettings.h"
#include "platform/notifs.h"
#include "widgets/appfonts.h"
#include "widgets/custombutton.h"
#include "widgets/dpilabel.h"
#include "widgets/elidedlabel.h"
#include "widgets/externalopen.h"
#include "widgets/namedswitcher.h"
#include "widgets/smalldialog.h"
#include "widgets/uiscale.h"
#include "worldfixtures.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTimer>
#include <ctime>
#include <functional>

namespace {

// Runs `act` every few milliseconds from the event loop until it returns
// true: the way to answer a menu or question that runs its own loop.
void whenReady(const std::function<bool()>& act)
{
    auto* timer = new QTimer;
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (act()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// Answers the next popup menu: records its entries, then picks `entry` (none
// for an empty one).
void answerMenu(QStringList* entries, const QString& entry)
{
    whenReady([entries, entry] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            *entries << action->text();
            if (action->text() == entry)
                chosen = action;
        }
        if (chosen) {
            menu->setActiveAction(chosen);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            menu->close();
        }
        return true;
    });
}

// Answers the next question dialog: with "Yes", or by dismissing it.
void answerQuestion(bool yes, bool* asked)
{
    whenReady([yes, asked] {
        auto* question = qobject_cast<SmallDialog*>(QApplication::activeModalWidget());
        if (!question)
            return false;
        *asked = true;
        if (yes)
            question->button1->click();
        else
            QTest::keyClick(question, Qt::Key_Escape);
        return true;
    });
}

void rightClick(WorldSelectionDialog& d, const QPoint& pos)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, pos, d.worldListView->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(d.worldListView->viewport(), &event);
}

QRect rowRect(WorldSelectionDialog& d, int row)
{
    return d.worldListView->visualRect(d.worldListView->model()->index(row, 0));
}

void selectRow(WorldSelectionDialog& d, int row)
{
    d.worldListView->selectionModel()->select(d.worldListView->model()->index(row, 0),
                                              QItemSelectionModel::ClearAndSelect);
}

QString rowName(WorldSelectionDialog& d, int row)
{
    return d.worldListView->model()->index(row, 0).data(WorldRole::Name).toString();
}

// Sets the scale back to 100 % when it goes: the next test finds it so
// however this one ends.
struct ScaleBack
{
    ~ScaleBack() { setUiScaleFactors(1.0f, 1.0f); }
};

QRect in(QWidget* w, QWidget* window)
{
    return QRect(w->mapTo(window, QPoint(0, 0)), w->size());
}

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls << url; }
};

} // namespace

class TestWorldSelectionDialog : public QObject
{
    Q_OBJECT

    QString m_javaRoot;
    QString m_worlds[3];

    AppSettings* settings() { return AppSettings::instance(); }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "UTC");
        tzset();
        QLocale::setDefault(QLocale(QLocale::English));
        addApplicationFonts();
        setUiScaleFactors(1.0f, 1.0f);
        m_javaRoot = vxltest::makeTempDir(QStringLiteral("saves"));
        const char* names[] = {"Northern Keep", "Archipelago", "Creative Plots"};
        const qint64 played[] = {1700000000000, 1690000000000, 1710000000000};
        for (int i = 0; i < 3; ++i) {
            worldfixture::JavaLevel level;
            level.name = names[i];
            level.lastPlayed = played[i];
            level.gameType = i % 3;
            level.difficulty = i + 1;
            level.commands = i == 2;
            m_worlds[i] = worldfixture::javaWorld(m_javaRoot, QStringLiteral("world%1").arg(i), level, i != 1);
        }
    }

    void init()
    {
        settings()->setValue(QStringLiteral("paths/javaWorldsDefault"), m_javaRoot);
        settings()->setValue(QStringLiteral("config/rememberPaths"), true);
    }

    void titleSizeAndButtonsByPlatform_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<bool>("openMode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("folderButton"); // empty: hidden
        QTest::addColumn<int>("folderWidth");
        QTest::addColumn<QString>("fileButton");
        QTest::addColumn<int>("fileWidth");
        QTest::addColumn<bool>("sortAndRefresh"); // shown only where they act on a list
        const QString world = QStringLiteral("Browse for a World...");
        const QString folder = QStringLiteral("Browse for a World Folder...");
        const QString file = QStringLiteral("Browse for a World File...");
        QTest::newRow("java") << 0 << true << "Open a Java World" << world << 200 << QString() << 0 << true;
        QTest::newRow("bedrock") << 1 << true << "Open a Bedrock World" << folder << 240 << file << 230 << true;
        QTest::newRow("xbox 360") << 2 << false << "Select an Xbox 360 World" << QString() << 0 << file << 230
                                  << false;
        QTest::newRow("ps3") << 3 << false << "Select a PlayStation 3 World" << QString() << 0 << file << 230
                             << true;
        QTest::newRow("wii u") << 4 << true << "Open a Wii U World" << QString() << 0 << file << 230 << true;
    }

    void titleSizeAndButtonsByPlatform()
    {
        QFETCH(int, platform);
        QFETCH(bool, openMode);
        QFETCH(QString, title);
        QFETCH(QString, folderButton);
        QFETCH(int, folderWidth);
        QFETCH(QString, fileButton);
        QFETCH(int, fileWidth);
        QFETCH(bool, sortAndRefresh);
        WorldSelectionDialog d(nullptr, WorldAccess::Platform(platform), openMode);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.controls.titleLabel->text(), title);
        QCOMPARE(d.size(), QSize(520, 660));
        QCOMPARE(d.openWorldButton->text(), openMode ? QStringLiteral("Open World") : QStringLiteral("Select World"));
        const bool gameFolder = platform <= 1;
        QCOMPARE(d.minecraftFolderButton != nullptr, gameFolder);
        if (gameFolder)
            QCOMPARE(d.minecraftFolderButton->width(), 150);
        QCOMPARE(d.refreshButton->width(), 102);
        QCOMPARE(d.refreshButton->isVisible(), sortAndRefresh);
        QCOMPARE(d.sortSwitcher->isVisible(), sortAndRefresh);
        QCOMPARE(d.browseFolderButton->isVisible(), !folderButton.isEmpty());
        if (!folderButton.isEmpty()) {
            QCOMPARE(d.browseFolderButton->text(), folderButton);
            QCOMPARE(d.browseFolderButton->width(), folderWidth);
        }
        QCOMPARE(d.browseFileButton->isVisible(), !fileButton.isEmpty());
        if (!fileButton.isEmpty()) {
            QCOMPARE(d.browseFileButton->text(), fileButton);
            QCOMPARE(d.browseFileButton->width(), fileWidth);
        }
    }

    // An empty list says where the worlds were looked for; a full one does not.
    void emptyListSaysWhy()
    {
        {
            WorldSelectionDialog d(nullptr, WorldAccess::X360, false);
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            QVERIFY(d.emptyListLabel->isVisible());
            QCOMPARE(d.emptyListLabel->text(), Xbox360WorldListModel().emptyText());
            QVERIFY(d.worldListView->geometry().contains(d.emptyListLabel->geometry().center()));
            // Nothing is ever listed to sort or refresh: neither is offered,
            // nor is a menu over the list.
            QVERIFY(d.sortSwitcher->isHidden());
            QVERIFY(d.refreshButton->isHidden());
            QObject context; // a menu that should not come is answered no later than this block
            QStringList shown;
            vxltest::answerMenu(&context, &shown, QString());
            rightClick(d, d.worldListView->viewport()->rect().center());
            QCOMPARE(shown, QStringList());
            vxlshot::save(vxlshot::capture(d), QStringLiteral("worldselection_xbox360_empty"));
        }
        WorldSelectionDialog d(nullptr, WorldAccess::JAVA, true);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QVERIFY(!d.emptyListLabel->isVisible());
        QVERIFY(d.sortSwitcher->isVisible());
        QVERIFY(d.refreshButton->isVisible());
        // Emptied from outside: Refresh brings the text.
        settings()->setValue(QStringLiteral("paths/javaWorldsDefault"), vxltest::makeTempDir("none"));
        QTest::mouseClick(d.refreshButton, Qt::LeftButton);
        QVERIFY(d.emptyListLabel->isVisible());
        QVERIFY(d.emptyListLabel->text().startsWith(QStringLiteral("No Java Edition worlds in")));
    }

    void browsedNonWorldSaysWhy_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pathEnd");
        QTest::newRow("java folder without level.dat") << 0 << true << "This folder is not a world"
                                                      << " holds no level.dat";
        QTest::newRow("xbox 360 text file") << 2 << false << "This file is not a world" << " is no Xbox 360 save";
    }

    // A browsed place that is no world leaves nothing chosen and says why.
    void browsedNonWorldSaysWhy()
    {
        QFETCH(int, platform);
        QFETCH(bool, folder);
        QFETCH(QString, name);
        QFETCH(QString, pathEnd);
        const QString dir = vxltest::makeTempDir("notaworld");
        const QString file = dir + "/notes.txt";
        QVERIFY(vxltest::writeFile(file, "hello"));
        WorldSelectionDialog d(nullptr, WorldAccess::Platform(platform), true);
        d.folderPicker = [dir](QWidget*, const QString&, const QString&) { return dir; };
        d.filePicker = [file](QWidget*, const QString&, const QString&, const QString&) { return file; };
        QTest::mouseClick(folder ? d.browseFolderButton : d.browseFileButton, Qt::LeftButton);
        QVERIFY(d.selectedWorldPath().isEmpty());
        QVERIFY(!d.openWorldButton->isEnabled());
        QCOMPARE(d.nameLabel->text(), name);
        QVERIFY2(d.pathLabel->text().endsWith(pathEnd), qPrintable(d.pathLabel->text()));
    }

    // The form grows with the scale; where it would be taller than the
    // screen (660 x 1.25 and x 1.5 on this 800 px screen) it takes the
    // screen's height and lies on it, the list giving up the room, so the
    // title bar and Open World stay within reach.
    void sizesFollowTheScale_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("125%") << 1.25f;
        QTest::newRow("150%") << 1.5f;
    }
    void sizesFollowTheScale()
    {
        QFETCH(float, scale);
        // The next test finds the scale at 1 however this one ends.
        ScaleBack scaleBack;
        setUiScaleFactors(1.0f, scale);
        {
            WorldSelectionDialog d(nullptr, WorldAccess::BEDROCK, true);
            d.show();
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            const QRect screen = d.windowHandle()->screen()->availableGeometry();
            QCOMPARE(d.size(), QSize(int(520 * scale), qMin(int(660 * scale), screen.height())));
            QCOMPARE(d.minecraftFolderButton->width(), int(150 * scale));
            QCOMPARE(d.browseFolderButton->width(), int(240 * scale));
            QCOMPARE(d.browseFileButton->height(), int(50 * scale));
            QCOMPARE(d.previewLabel->size(), QSize(int(64 * scale), int(64 * scale)));
            QCOMPARE(d.openWorldButton->height(), int(50 * scale));
            QTRY_VERIFY(screen.contains(d.frameGeometry()));
            for (QWidget* reach : {static_cast<QWidget*>(d.controls.titleBar), static_cast<QWidget*>(d.openWorldButton),
                                   static_cast<QWidget*>(d.browseFolderButton)})
                QVERIFY(screen.contains(QRect(reach->mapToGlobal(QPoint(0, 0)), reach->size())));
            // The list keeps rows to choose from.
            QVERIFY(d.worldListView->viewport()->height() > int(100 * scale));
            const QImage shot = vxlshot::capture(d);
            vxlshot::save(shot, QStringLiteral("worldselection_scale_") + QString::number(double(scale)));
            QCOMPARE(shot.size(), d.size());
            QCOMPARE(vxlshot::brightest(shot, in(d.controls.titleLabel, &d)), 255);
        }
    }

    // What a save kept beside a world is listed as what it is: the whole
    // copies with a note where a world's mode and difficulty would be, the
    // kept files that hold no land not at all unless browsed to. Screenshots:
    // worldselection_kept.png, worldselection_kept_browsed.png.
    void keptFoldersAreLabelled()
    {
        const QString root = vxltest::makeTempDir(QStringLiteral("kept"));
        worldfixture::JavaLevel level;
        level.name = "Farm";
        level.lastPlayed = 1700000000000;
        for (const char* folder : {"Farm", "Farm_VXLunsaved", "Farm_VXLunsaved1", "Farm_VXLbackup"}) {
            const QString path = worldfixture::javaWorld(root, QLatin1String(folder), level);
            if (QLatin1String(folder) != QLatin1String("Farm_VXLunsaved"))
                QVERIFY(vxltest::writeFile(path + QStringLiteral("/region/r.0.0.mca"), QByteArray("x")));
        }
        settings()->setValue(QStringLiteral("paths/javaWorldsDefault"), root);
        WorldSelectionDialog d(nullptr, WorldAccess::JAVA, true);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QAbstractItemModel* rows = d.worldListView->model();
        QCOMPARE(rows->rowCount(), 3);
        QStringList notes;
        for (int row = 0; row < rows->rowCount(); ++row)
            notes << rows->index(row, 0).data(WorldRole::Note).toString();
        notes.sort();
        QCOMPARE(notes, (QStringList {QString(), QStringLiteral("Copy of \"Farm\" kept by a save: not the world itself"),
                                      QStringLiteral("Kept from a refused save of \"Farm\": not the world itself")}));
        const QImage shot = vxlshot::capture(d);
        vxlshot::save(shot, QStringLiteral("worldselection_kept"));
        // The notes are drawn in their own colour.
        bool amber = false;
        for (int y = 0; y < shot.height() && !amber; ++y)
            for (int x = 0; x < shot.width() && !amber; ++x)
            {
                const QColor c = shot.pixelColor(x, y);
                amber = qAbs(c.red() - 0xe0) <= 8 && qAbs(c.green() - 0xb0) <= 8 && qAbs(c.blue() - 0x50) <= 8;
            }
        QVERIFY(amber);

        // Browsed to, the kept files without land are chosen as what they
        // are: the preview names them by their note.
        const QString bare = root + QStringLiteral("/Farm_VXLunsaved");
        d.folderPicker = [bare](QWidget*, const QString&, const QString&) { return bare; };
        QTest::mouseClick(d.browseFolderButton, Qt::LeftButton);
        QCOMPARE(d.selectedWorldPath(), bare);
        QCOMPARE(d.nameLabel->text(), QStringLiteral("Kept from a refused save of \"Farm\": no land, not a world"));
        QVERIFY(d.nameLabel->toolTip().contains(QStringLiteral("here no land at all")));
        vxlshot::save(vxlshot::capture(d), QStringLiteral("worldselection_kept_browsed"));
    }

    void listSortsByTheSwitcher()
    {
        WorldSelectionDialog d(nullptr, WorldAccess::JAVA, true);
        QCOMPARE(d.worldListView->model()->rowCount(), 3);
        QCOMPARE(rowName(d, 0), QStringLiteral("Creative Plots"));
        QCOMPARE(rowName(d, 2), QStringLiteral("Archipelago"));
        QTest::mouseClick(d.sortSwitcher->options().at(1), Qt::LeftButton);
        QCOMPARE(rowName(d, 0), QStringLiteral("Archipelago"));
        QCOMPARE(rowName(d, 1), QStringLiteral("Creative Plots"));
        QCOMPARE(rowName(d, 2), QStringLiteral("Northern Keep"));
        QTest::mouseClick(d.sortSwitcher->options().at(0), Qt::LeftButton);
        QCOMPARE(rowName(d, 0), QStringLiteral("Creative Plots"));
    }

    void choosingEnablesOpenWorld()
    {
        WorldSelectionDialog d(nullptr, WorldAccess::JAVA, true);
        QVERIFY(!d.openWorldButton->isEnabled());
        QCOMPARE(d.openWorldButton->textColor(), QColor(QStringLiteral("#5b636b")));
        QCOMPARE(d.selectedWorldPath(), QString());
        // Clicking opens nothing while nothing is chosen.
        d.openWorldButton_clicked();
        QCOMPARE(d.resultCode, 0);

        selectRow(d, 1);
        QVERIFY(d.openWorldButton->isEnabled());
        QCOMPARE(d.openWorldButton->textColor(), QColor(Qt::white));
        QCOMPARE(d.selectedWorldPath(), m_worlds[0]);
        QCOMPARE(d.nameLabel->text(), QStringLiteral("Northern Keep"));
        QCOMPARE(d.pathLabel->text(), m_worlds[0]);
        QCOMPARE(d.previewLabel->pixmap()->size(), QSize(64, 64));

        // A selection of nothing keeps the choice.
        d.worldListView->selectionModel()->clearSelection();
        QCOMPARE(d.selectedWorldPath(), m_worlds[0]);
        QVERIFY(d.openWorldButton->isEnabled());
    }

    void openChecksTheChoice_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("relative"); // the chosen path below a fresh folder
        QTest::addColumn<QStringList>("files"); // files made below the folder
        QTest::addColumn<bool>("accepted");
        QTest::newRow("java world") << 0 << "w" << QStringList{"w/level.dat"} << true;
        QTest::newRow("java without level.dat") << 0 << "w" << QStringList{"w/session.lock"} << false;
        QTest::newRow("bedrock world") << 1 << "w" << QStringList{"w/level.dat"} << true;
        QTest::newRow("bedrock mcworld") << 1 << "a.mcworld" << QStringList{} << true;
        QTest::newRow("bedrock mctemplate") << 1 << "a.mctemplate" << QStringList{} << true;
        QTest::newRow("bedrock MCWORLD") << 1 << "a.MCWORLD" << QStringList{"a.MCWORLD"} << false;
        QTest::newRow("bedrock folder") << 1 << "w" << QStringList{"w/db/CURRENT"} << false;
        QTest::newRow("xbox 360 anything") << 2 << "missing" << QStringList{} << true;
        QTest::newRow("ps3 save folder") << 3 << "SAVE" << QStringList{"SAVE/GAMEDATA"} << true;
        QTest::newRow("ps3 GAMEDATA file") << 3 << "SAVE/GAMEDATA" << QStringList{"SAVE/GAMEDATA"} << true;
        QTest::newRow("ps3 other file") << 3 << "SAVE/THUMB" << QStringList{"SAVE/THUMB"} << false;
        QTest::newRow("ps3 folder without GAMEDATA") << 3 << "SAVE" << QStringList{"SAVE/THUMB"} << false;
        QTest::newRow("wii u anything") << 4 << "missing" << QStringList{} << true;
    }

    void openChecksTheChoice()
    {
        QFETCH(int, platform);
        QFETCH(QString, relative);
        QFETCH(QStringList, files);
        QFETCH(bool, accepted);
        const QString root = vxltest::makeTempDir(QStringLiteral("choice"));
        for (const QString& f : files)
            vxltest::writeFile(root + QLatin1Char('/') + f, QByteArray("x"));
        WorldSelectionDialog d(nullptr, WorldAccess::Platform(platform), true);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto* item = new QStandardItem;
        item->setData(root + QLatin1Char('/') + relative, WorldRole::Path);
        d.selectedItem = item;
        QSignalSpy finished(&d, &QDialog::finished);
        d.openWorldButton_clicked();
        QCOMPARE(finished.count(), accepted ? 1 : 0);
        QCOMPARE(d.isVisible(), !accepted);
        if (accepted)
            QCOMPARE(finished.first().first().toInt(), 1);
    }

    void doubleClickAcceptsInOneGo()
    {
        WorldSelectionDialog d(nullptr, WorldAccess::JAVA, true);
        d.setModal(true);
        QTimer::singleShot(0, &d, [&d] {
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            const QPoint centre = rowRect(d, 2).center();
            QTest::mouseClick(d.worldListView->viewport(), Qt::LeftButton, {}, centre);
            QTest::mouseDClick(d.worldListView->viewport(), Qt::LeftButton, {}, centre);
        });
        QCOMPARE(d.exec(), 1);
        QCOMPARE(d.selectedWorldPath(), m_worlds[1]);
    }

    void titleBarCloseReturnsZero()
    {
        WorldSelectionDialog d(nullptr, WorldAccess::JAVA, true);
        QTimer::singleShot(0, &d, [&d] {
            selectRow(d, 0);
            d.controls.close();
        });
        QCOMPARE(d.exec(), 0);
    }

    void contextMenuEntries_data()
    {
        QTest::addColumn<bool>("onRow");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("empty space") << false << QStringList{"Refresh"};
        QTest::newRow("a world") << true << QStringList{"Open World", "Delete World", "Refresh"};
    }

    void contextMenuEntries()
    {
        QFETCH(bool, onRow);
        QFETCH(QStringList, entries);
        WorldSelectionDialog d(nullptr, WorldAccess::JAVA, true);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QStringList shown;
        answerMenu(&shown, QString());
        rightClick(d, onRow ? rowRect(d, 0).center() : QPoint(20, rowRect(d, 2).bottom() + 30));
        QCOMPARE(shown, entries);
        QCOMPARE(d.selectedWorldPath(), QString());
    }

    void contextMenuOpensWorld()
    {
        WorldSelectionDialog d(nullptr, WorldAccess::JAVA, true);
        QTimer::singleShot(0, &d, [&d] {
            QVERIFY(QTest::qWaitForWindowExposed(&d));
            static QStringList shown;
            answerMenu(&shown, QStringLiteral("Open World"));
            rightClick(d, rowRect(d, 1).center());
        });
        QCOMPARE(d.exec(), 1);
        QCOMPARE(d.selectedWorldPath(), m_worlds[0]);
    }

    void deleteNeedsAnExplicitYes_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("dismissed") << false;
        QTest::newRow("yes") << true;
    }

    void deleteNeedsAnExplicitYes()
    {
        QFETCH(bool, yes);
        const QString root = vxltest::makeTempDir(QStringLiteral("doomed"));
        worldfixture::JavaLevel level;
        level.name = "Doomed";
        const QString world = worldfixture::javaWorld(root, QStringLiteral("doomed"), level);
        vxltest::writeFile(world + QStringLiteral("/region/r.0.0.mca"), QByteArray(4096, '\0'));
        settings()->setValue(QStringLiteral("paths/javaWorldsDefault"), root);

        WorldSelectionDialog d(nullptr, WorldAccess::JAVA, true);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QCOMPARE(d.worldListView->model()->rowCount(), 1);
        QStringList shown;
        bool asked = false;
        answerMenu(&shown, QStringLiteral("Delete World"));
        answerQuestion(yes, &asked);
        rightClick(d, rowRect(d, 0).center());
        QVERIFY(asked);
        QCOMPARE(QFileInfo::exists(world + QStringLiteral("/region/r.0.0.mca")), !yes);
        QCOMPARE(d.worldListView->model()->rowCount(), yes ? 0 : 1);
        QCOMPARE(d.selectedWorldPath(), yes ? QString() : world);
        QCOMPARE(d.openWorldButton->isEnabled(), !yes);
    }

    void wheelMovesOneRowPerStartedNotch_data()
    {
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<int>("moved");
        QTest::newRow("1") << QPoint(0, 1) << -1;
        QTest::newRow("120") << QPoint(0, 120) << -1;
        QTest::newRow("121") << QPoint(0, 121) << -2;
        QTest::newRow("-1") << QPoint(0, -1) << 1;
        QTest::newRow("-240") << QPoint(0, -240) << 2;
        QTest::newRow("horizontal") << QPoint(120, 0) << 0;
        QTest::newRow("mostly sideways") << QPoint(-240, 120) << 0;
        QTest::newRow("mostly down") << QPoint(30, -120) << 1;
    }

    void wheelMovesOneRowPerStartedNotch()
    {
        QFETCH(QPoint, delta);
        QFETCH(int, moved);
        WorldSelectionDialog d(nullptr, WorldAccess::X360, true);
        for (int i = 0; i < 30; ++i) {
            auto* item = new QStandardItem;
            item->setData(QStringLiteral("save %1").arg(i), WorldRole::Name);
            d.listModel->model->appendRow(item);
        }
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QScrollBar* bar = d.worldListView->verticalScrollBar();
        QVERIFY(bar->maximum() > 10);
        bar->setValue(5);
        const QPoint at = d.worldListView->viewport()->rect().center();
        QWheelEvent event(at, d.worldListView->viewport()->mapToGlobal(at), QPoint(), delta, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(d.worldListView->viewport(), &event);
        QCOMPARE(bar->value(), 5 + moved);
    }

    void browsingRemembersTheFolder_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remembered") << true;
        QTest::newRow("not remembered") << false;
    }

    void browsingRemembersTheFolder()
    {
        QFETCH(bool, remember);
        const QString w = vxltest::makeTempDir(QStringLiteral("w"));
        worldfixture::JavaLevel level;
        level.name = "Elsewhere";
        const QString world = worldfixture::javaWorld(w, QStringLiteral("World1"), level);
        const QString key = QStringLiteral("paths/javaWorldBrowse");
        settings()->setValue(key, QStringLiteral("/start/here"));
        settings()->setValue(QStringLiteral("config/rememberPaths"), remember);

        WorldSelectionDialog d(nullptr, WorldAccess::JAVA, true);
        QString start;
        QString caption;
        d.folderPicker = [&](QWidget*, const QString& c, const QString& s) {
            caption = c;
            start = s;
            return world;
        };
        QTest::mouseClick(d.browseFolderButton, Qt::LeftButton);
        QCOMPARE(caption, QStringLiteral("Select Java World Folder"));
        QCOMPARE(start, QStringLiteral("/start/here"));
        QCOMPARE(settings()->value(key).toString(), remember ? w : QStringLiteral("/start/here"));
        QCOMPARE(d.selectedWorldPath(), world);
        QCOMPARE(d.nameLabel->text(), QStringLiteral("Elsewhere"));
        QVERIFY(d.openWorldButton->isEnabled());

        // A cancelled browse changes nothing.
        settings()->setValue(key, QStringLiteral("/start/here"));
        d.folderPicker = [](QWidget*, const QString&, const QString&) { return QString(); };
        QTest::mouseClick(d.browseFolderButton, Qt::LeftButton);
        QCOMPARE(settings()->value(key).toString(), QStringLiteral("/start/here"));
        QCOMPARE(d.selectedWorldPath(), world);
    }

    void browsingSomethingElseClearsTheChoice()
    {
        const QString root = vxltest::makeTempDir(QStringLiteral("plain"));
        vxltest::writeFile(root + QStringLiteral("/notes.txt"), QByteArray("x"));
        WorldSelectionDialog d(nullptr, WorldAccess::X360, true);
        QString filter;
        d.filePicker = [&](QWidget*, const QString&, const QString&, const QString& f) {
            filter = f;
            return root + QStringLiteral("/notes.txt");
        };
        auto* old = new QStandardItem;
        old->setData(QStringLiteral("/some/GAME.dat"), WorldRole::Path);
        d.selectedItem = old;
        d.openWorldButton->setEnabled(true);
        QTest::mouseClick(d.browseFileButton, Qt::LeftButton);
        QCOMPARE(filter, QStringLiteral("Xbox 360 world file (*.dat)"));
        QCOMPARE(d.selectedItem, nullptr);
        QVERIFY(!d.openWorldButton->isEnabled());
        QCOMPARE(d.openWorldButton->textColor(), QColor(QStringLiteral("#5b636b")));
        // The pane says why nothing is chosen.
        QCOMPARE(d.nameLabel->text(), QStringLiteral("This file is not a world"));
    }

    // A PlayStation 3 save's GAMEDATA chosen with "Browse" is named as the
    // save (its PARAM.SFO's title, else its folder), never "GAMEDATA".
    void browsedGameDataIsNamedAsItsSave_data()
    {
        QTest::addColumn<QByteArray>("title"); // empty: no PARAM.SFO
        QTest::addColumn<QString>("name");
        QTest::newRow("titled") << QByteArray("Island Base") << "Island Base";
        QTest::newRow("no PARAM.SFO") << QByteArray() << "BLES00678-SAVE01";
    }
    void browsedGameDataIsNamedAsItsSave()
    {
        QFETCH(QByteArray, title);
        QFETCH(QString, name);
        const QString root = vxltest::makeTempDir(QStringLiteral("ps3browse"));
        const QString save = worldfixture::ps3Save(root, QStringLiteral("BLES00678-SAVE01"), title, true);
        WorldSelectionDialog d(nullptr, WorldAccess::PS3, true);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.filePicker = [&](QWidget*, const QString&, const QString&, const QString&) {
            return save + QStringLiteral("/GAMEDATA");
        };
        QTest::mouseClick(d.browseFileButton, Qt::LeftButton);
        QCOMPARE(d.selectedWorldPath(), save + QStringLiteral("/GAMEDATA"));
        QCOMPARE(d.nameLabel->text(), name);
        QVERIFY(d.openWorldButton->isEnabled());
    }

    void refreshKeepsTheChoice()
    {
        const QString root = vxltest::makeTempDir(QStringLiteral("refresh"));
        worldfixture::JavaLevel level;
        level.name = "Fleeting";
        const QString world = worldfixture::javaWorld(root, QStringLiteral("f"), level);
        settings()->setValue(QStringLiteral("paths/javaWorldsDefault"), root);
        WorldSelectionDialog d(nullptr, WorldAccess::JAVA, true);
        selectRow(d, 0);
        QCOMPARE(d.selectedWorldPath(), world);
        QVERIFY(QDir(world).removeRecursively());
        worldfixture::javaWorld(root, QStringLiteral("g"), level);
        QTest::mouseClick(d.refreshButton, Qt::LeftButton);
        QCOMPARE(d.worldListView->model()->rowCount(), 1);
        QCOMPARE(d.worldListView->model()->index(0, 0).data(WorldRole::Path).toString(), root + QStringLiteral("/g"));
        QCOMPARE(d.selectedWorldPath(), world);
        QCOMPARE(d.nameLabel->text(), QStringLiteral("Fleeting"));
        QVERIFY(d.openWorldButton->isEnabled());
    }

    // "Minecraft Folder" opens the game's folder in the file manager; where
    // none opens, or the folder is missing, a notification says so and
    // names the folder to open by hand.
    void gameFolderOpensTheGamesFolder_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("fileManager");
        QTest::addColumn<QString>("notice"); // the notification's start, the folder follows
        QTest::newRow("plain home") << "plain" << true << true << QString();
        QTest::newRow("home with #") << "a#b" << true << true << QString();
        QTest::newRow("no file manager") << "nofm" << true << false
                                         << "ERROR-No file manager could be opened. The Minecraft folder is at ";
        QTest::newRow("no game folder") << "bare" << false << true << "ERROR-The Minecraft folder was not found at ";
    }

    void gameFolderOpensTheGamesFolder()
    {
        QFETCH(QString, home);
        QFETCH(bool, exists);
        QFETCH(bool, fileManager);
        QFETCH(QString, notice);
        const QString homePath = vxltest::makeTempDir(QStringLiteral("homes")) + QLatin1Char('/') + home;
        QDir().mkpath(homePath);
        if (exists)
            QDir().mkpath(homePath + QStringLiteral("/.minecraft"));
        const QByteArray savedHome = qgetenv("HOME");
        qputenv("HOME", homePath.toUtf8());
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
        if (!fileManager)
            ExternalOpen::setOpenerForTesting([](const QUrl&) { return false; });
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        {
            WorldSelectionDialog d(nullptr, WorldAccess::JAVA, true);
            QTest::mouseClick(d.minecraftFolderButton, Qt::LeftButton);
        }
        ExternalOpen::setOpenerForTesting(nullptr);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        qputenv("HOME", savedHome);
        const QString folder = homePath + QStringLiteral("/.minecraft");
        if (!notice.isEmpty()) {
            QVERIFY(catcher.urls.isEmpty());
            QCOMPARE(notes.count(), 1);
            QCOMPARE(notes.first().first().toString(), notice + QDir::toNativeSeparators(folder));
            return;
        }
        QCOMPARE(notes.count(), 0);
        QCOMPARE(catcher.urls.size(), 1);
        QCOMPARE(catcher.urls.first(), QUrl::fromLocalFile(folder));
        QCOMPARE(catcher.urls.first().toLocalFile(), folder);
    }

    // A platform outside 0 to 4 has no list: it shows no sorting, no
    // refreshing and no browsing (as the Xbox 360 list hides the first
    // two), its list offers no menu, and its controls, reached all the
    // same, do nothing.
    void unknownPlatformHasNoList()
    {
        WorldSelectionDialog d(nullptr, WorldAccess::Platform(5), true);
        QCOMPARE(d.listModel, nullptr);
        QCOMPARE(d.worldListView->model(), nullptr);
        d.folderPicker = [](QWidget*, const QString&, const QString&) -> QString {
            QTest::qFail("no browse without a list", __FILE__, __LINE__);
            return QString();
        };
        d.filePicker = [](QWidget*, const QString&, const QString&, const QString&) -> QString {
            QTest::qFail("no browse without a list", __FILE__, __LINE__);
            return QString();
        };
        QStringList shown;
        QStringList visible;
        QTimer::singleShot(0, &d, [&d, &shown, &visible] {
            if (!QTest::qWaitForWindowExposed(&d))
                visible << QStringLiteral("the dialog never showed");
            for (QWidget* control : std::initializer_list<QWidget*> {d.sortSwitcher, d.refreshButton,
                                                                     d.browseFolderButton, d.browseFileButton})
                if (control->isVisible())
                    visible << control->objectName();
            // Whatever menu shows is recorded and closed; none should.
            QTimer watch;
            QObject::connect(&watch, &QTimer::timeout, [&shown] {
                if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                    for (QAction* action : menu->actions())
                        shown << action->text();
                    menu->close();
                }
            });
            watch.start(20);
            rightClick(d, QPoint(10, 10));
            watch.stop();
            d.sortSwitcher->setCurrentIndex(1);
            d.refreshButton->click();
            d.browseFolderButton->click();
            d.browseFileButton->click();
            d.openWorldButton_clicked();
            d.worldListView_doubleClicked();
            d.controls.close();
        });
        QCOMPARE(d.exec(), 0);
        QCOMPARE(visible, QStringList());
        QCOMPARE(shown, QStringList());
        QCOMPARE(d.selectedWorldPath(), QString());
    }

    void oddRowsShowTheListBackground()
    {
        WorldSelectionDialog d(nullptr, WorldAccess::X360, true);
        for (int i = 0; i < 4; ++i) {
            auto* item = new QStandardItem;
            item->setData(QStringLiteral("save %1").arg(i), WorldRole::Name);
            d.listModel->model->appendRow(item);
        }
        QCursor::setPos(d.mapToGlobal(QPoint(-50, -50)));
        const QImage shot = vxlshot::capture(d);
        vxlshot::save(shot, QStringLiteral("oddrows"));
        const QRect list = in(d.worldListView->viewport(), &d);
        const QRect odd = rowRect(d, 1).translated(list.topLeft());
        const QRect even = rowRect(d, 2).translated(list.topLeft());
        QCOMPARE(QColor(shot.pixel(odd.center().x(), odd.top() + 3)), QColor(QStringLiteral("#1d2128")));
        QCOMPARE(QColor(shot.pixel(even.center().x(), even.top() + 3)), QColor(QStringLiteral("#20252c")));
    }

    // A world's name with accents stacked above the line, descenders and a
    // script the program's font lacks shows whole: in its row (the ink above
    // and below the font's line is drawn, not cut) and in the chosen-world
    // pane below the list, whose label is as tall as the name's glyphs.
    void unicodeNameShowsWhole()
    {
        const QString root = vxltest::makeTempDir(QStringLiteral("unicode"));
        worldfixture::JavaLevel level;
        level.name = QString::fromUtf8("Ǻǵ̃ỹ gjy عالم يجي").toUtf8();
        level.lastPlayed = 1700000000000;
        worldfixture::javaWorld(root, QStringLiteral("tall"), level, true);
        settings()->setValue(QStringLiteral("paths/javaWorldsDefault"), root);
        WorldSelectionDialog d(nullptr, WorldAccess::JAVA, true);
        QCOMPARE(d.worldListView->model()->rowCount(), 1);
        selectRow(d, 0);
        QCursor::setPos(d.mapToGlobal(QPoint(-50, -50)));
        const QImage shot = vxlshot::capture(d);
        QVERIFY(!shot.isNull());
        qInfo("saved %s", qPrintable(vxlshot::save(shot, QStringLiteral("worldselection_unicode_name"))));
        const QString name = QString::fromUtf8(level.name);
        QCOMPARE(d.nameLabel->text(), name);

        // The row: the name's run is the font's line; its glyphs reach above
        // and below it and are drawn there (white on the selected row).
        const QRect list = in(d.worldListView->viewport(), &d);
        QStyleOptionViewItem option;
        option.initFrom(d.worldListView);
        option.rect = rowRect(d, 0);
        option.state |= QStyle::State_Selected;
        auto* delegate = static_cast<WorldItemDelegate*>(d.worldListView->itemDelegate());
        const WorldItemDelegate::TextRun run = delegate->textRuns(option, d.worldListView->model()->index(0, 0)).first();
        QCOMPARE(run.text, name);
        const QRect box = run.box.translated(list.topLeft());
        const QFontMetrics metrics(scaledFont(QStringLiteral("Lato"), 12, 600, false));
        const QRect glyphs = metrics.boundingRect(name).translated(box.left(), box.top() + metrics.ascent());
        QVERIFY2(glyphs.top() < box.top(), qPrintable(QStringLiteral("glyphs %1..%2, line %3..%4")
                                                           .arg(glyphs.top()).arg(glyphs.bottom())
                                                           .arg(box.top()).arg(box.bottom())));
        QVERIFY(vxlshot::brightest(shot, QRect(box.left(), glyphs.top(), box.width(), box.top() - glyphs.top())) > 80);
        if (glyphs.bottom() > box.bottom())
            QVERIFY(vxlshot::brightest(shot, QRect(box.left(), box.bottom() + 1, box.width(),
                                                   glyphs.bottom() - box.bottom())) > 80);

        // The pane's name label holds the glyphs' whole height.
        QFontMetrics labelMetrics(d.nameLabel->font());
        QVERIFY2(labelMetrics.boundingRect(name).height() <= d.nameLabel->contentsRect().height(),
                 qPrintable(QStringLiteral("%1 px of glyphs in %2").arg(labelMetrics.boundingRect(name).height())
                                .arg(d.nameLabel->contentsRect().height())));
    }

    void screenshot()
    {
        WorldSelectionDialog d(nullptr, WorldAccess::JAVA, true);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        selectRow(d, 1);
        QCursor::setPos(d.mapToGlobal(QPoint(-50, -50)));
        const QImage shot = vxlshot::capture(d);
        QVERIFY(!shot.isNull());
        qInfo("saved %s", qPrintable(vxlshot::save(shot, QStringLiteral("worldselectiondialog"))));
        QCOMPARE(shot.size(), QSize(520, 660));

        // Title bar with its white title.
        const QRect bar = in(d.controls.titleBar, &d);
        QCOMPARE(QColor(shot.pixel(bar.center().x(), bar.top() + 3)), QColor(QStringLiteral("#1d2128")));
        QCOMPARE(vxlshot::brightest(shot, in(d.controls.titleLabel, &d)), 255);

        // Rows: even, selected (odd), even; the list's own background below them.
        const QRect list = in(d.worldListView->viewport(), &d);
        auto at = [&](int row, int x) {
            const QRect r = rowRect(d, row).translated(list.topLeft());
            return QColor(shot.pixel(r.left() + x, r.top() + 3));
        };
        QCOMPARE(at(0, 300), QColor(QStringLiteral("#20252c")));
        QCOMPARE(at(1, 300), QColor(QStringLiteral("#363d48")));
        QCOMPARE(at(2, 300), QColor(QStringLiteral("#20252c")));
        const QRect last = rowRect(d, 2).translated(list.topLeft());
        QCOMPARE(QColor(shot.pixel(list.center().x(), last.bottom() + 20)), QColor(QStringLiteral("#1d2128")));
        // Each row: thumbnail, name (white when selected), details and date.
        for (int row = 0; row < 3; ++row) {
            const QRect r = rowRect(d, row).translated(list.topLeft());
            QVERIFY(QColor(shot.pixel(r.left() + 37, r.center().y())) != at(row, 300));
            QVERIFY(vxlshot::brightest(shot, QRect(r.left() + 84, r.top() + 14, 100, 18)) > 150);
            QVERIFY(vxlshot::brightest(shot, QRect(r.left() + 84, r.bottom() - 30, 150, 16)) > 70);
            QVERIFY(vxlshot::brightest(shot, QRect(r.right() - 140, r.bottom() - 28, 130, 14)) > 70);
        }
        QCOMPARE(vxlshot::brightest(shot, QRect(list.left() + 84, rowRect(d, 1).top() + list.top() + 14, 100, 18)),
                 255);

        // Preview pane and the green button with white text.
        const QRect preview = in(d.previewLabel, &d);
        QVERIFY(QColor(shot.pixel(preview.center())) != QColor(QStringLiteral("#1d2128")));
        QVERIFY(vxlshot::brightest(shot, in(d.nameLabel, &d)) > 150);
        const QRect open = in(d.openWorldButton, &d);
        QCOMPARE(QColor(shot.pixel(open.left() + 3, open.center().y())), QColor(QStringLiteral("#43a975")));
        QCOMPARE(vxlshot::brightest(shot, open.adjusted(4, 4, -4, -4)), 255);
    }
    // The empty Bedrock list's text (its folder is missing: a long path)
    // lies inside the list with room on every side, at 100 %, 125 % and
    // 150 %, where the dialog gives up height to fit this screen. Run
    // under QT_SCALE_FACTOR=1.5 as well, the screen is smaller still.
    void emptyTextKeepsClearOfTheListEdges_data()
    {
        QTest::addColumn<float>("scale");
        QTest::newRow("100%") << 1.0f;
        QTest::newRow("125%") << 1.25f;
        QTest::newRow("150%") << 1.5f;
    }
    void emptyTextKeepsClearOfTheListEdges()
    {
        QFETCH(float, scale);
        ScaleBack scaleBack;
        setUiScaleFactors(1.0f, scale);
        const QString missing = vxltest::makeTempDir(QStringLiteral("bedrockhome"))
            + QStringLiteral("/.local/share/mcpelauncher/games/com.mojang/minecraftWorlds");
        settings()->setValue(QStringLiteral("paths/bedrockWorldsDefault"), missing);
        WorldSelectionDialog d(nullptr, WorldAccess::BEDROCK, true);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QLabel* label = d.emptyListLabel;
        QVERIFY(label->isVisible());
        QVERIFY(label->text().contains(QStringLiteral("does not exist")));
        const QImage shot = vxlshot::capture(d);
        vxlshot::save(shot, QStringLiteral("worldselection_bedrock_empty_") + QString::number(double(scale)));
        // The text as the label lays it out, in the dialog's coordinates.
        const QRect list = in(d.worldListView, &d);
        const QRect text = QFontMetrics(label->font())
                               .boundingRect(label->contentsRect(), Qt::AlignCenter | Qt::TextWordWrap, label->text())
                               .translated(in(label, &d).topLeft());
        const int room = int(8 * scale);
        QVERIFY2(list.adjusted(room, room, -room, -room).contains(text),
                 qPrintable(QStringLiteral("text %1,%2 %3x%4 in the list %5,%6 %7x%8")
                                .arg(text.x()).arg(text.y()).arg(text.width()).arg(text.height())
                                .arg(list.x()).arg(list.y()).arg(list.width()).arg(list.height())));
        // And drawn there: the list's rows of pixels next to its top and
        // bottom edges hold no text (the picture is in the screen's pixels,
        // more than the dialog's under QT_SCALE_FACTOR).
        const qreal ratio = qreal(shot.width()) / d.width();
        const QRect inShot = QRectF(QPointF(list.topLeft()) * ratio, QSizeF(list.size()) * ratio).toRect();
        for (const int y : {inShot.top() + 2, inShot.bottom() - 2})
            QVERIFY2(vxlshot::brightest(shot, QRect(inShot.left() + 2, y, inShot.width() - 4, 1)) < 0x60,
                     qPrintable(QStringLiteral("text drawn at the list's edge, y %1").arg(y)));
    }
};

VXL_TEST_MAIN(TestWorldSelectionDialog)
#include "scr_worldselectiondialog.moc"

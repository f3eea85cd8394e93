#include "testsupport.h"

#include "editor/worldfileselectionmodule.h"
#include "editor/worldfiletreeview.h"
#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/tagcompound.h"
#include "nbt/tagdouble.h"
#include "nbt/tagfloat.h"
#include "nbt/tagint.h"
#include "nbt/taglist.h"
#include "nbt/tagstring.h"
#include "services/notifs.h"
#include "services/ziputils.h"
#include "widgets/custombutton.h"
#include "widgets/dpilabel.h"
#include "widgets/iconstore.h"
#include "widgets/smalldialog.h"
#include "widgets/uiscale.h"
#include "world/bedrockworld.h"
#include "world/javaworld.h"
#include "world/worldaccess.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QSet>
#include <QTimer>
#include <functional>
#include <memory>

// The list order follows the user's locale; the expectations are written for
// this one, set before the application reads it.
static const bool kLocaleSet = qputenv("LC_ALL", "en_US.UTF-8");

namespace {

// A world whose listing and files the test gives: paths are listed in the
// order given, duplicates included.
class MemoryWorld : public WorldAccess
{
public:
    MemoryWorld(int edition, QStringList paths = {}) : WorldAccess(QStringLiteral("/memory"), edition), paths(std::move(paths))
    {
        suspended = false;
    }
    QByteArray readFile(const QString& p) override { return files.value(p); }
    bool writeFile(const QString& p, const QByteArray& d, bool) override
    {
        files.insert(p, d);
        return true;
    }
    bool removeFile(const QString& p) override { return files.remove(p) >= 0; }
    void setSuspended(bool s) override { suspended = s; }
    QStringList* listFiles() override
    {
        ++listings;
        if (!fileList)
            fileList = new QStringList;
        *fileList = paths;
        return fileList;
    }

    QStringList paths;
    QHash<QString, QByteArray> files;
    int listings = 0;
};

QString hexKey(const char* key)
{
    return QStringLiteral(":DB/") + QString::fromLatin1(QByteArray(key).toHex());
}

// The tree as text: name(code){children} for every entry, in model order.
QString dumpTree(const QStandardItem* item)
{
    QStringList parts;
    for (int row = 0; row < item->rowCount(); ++row) {
        const QStandardItem* child = item->child(row);
        QString s = child->text() + QLatin1Char('(')
            + QString::number(child->data(WorldFileSelectionModule::KindRole).toInt()) + QLatin1Char(')');
        if (child->rowCount() > 0)
            s += QLatin1Char('{') + dumpTree(child) + QLatin1Char('}');
        parts << s;
    }
    return parts.join(QLatin1Char(' '));
}

// The rows of a flat list: "text|path|code".
QStringList flatRows(const QStandardItemModel* model)
{
    QStringList rows;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QStandardItem* item = model->item(row);
        rows << item->text() + QLatin1Char('|') + item->data(WorldFileSelectionModule::PathRole).toString()
                + QLatin1Char('|') + QString::number(item->data(WorldFileSelectionModule::KindRole).toInt());
    }
    return rows;
}

// The top-level names of ALL FILES in the order the list shows them.
QStringList shownNames(const QAbstractItemModel* model, const QModelIndex& parent = QModelIndex())
{
    QStringList names;
    for (int row = 0; row < model->rowCount(parent); ++row)
        names << model->index(row, 0, parent).data(WorldFileSelectionModule::NameRole).toString();
    return names;
}

bool unzip(const QString& zip, const QString& into)
{
    const ZipUtils::Result r = ZipUtils::extractFile(zip, into);
    if (!r.ok)
        qWarning("%s", qPrintable(r.error));
    return r.ok;
}

// Answers the modal dialog that exec() is about to run.
void answerSoon(std::function<void(QWidget*)> answer)
{
    QTimer::singleShot(0, qApp, [answer] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        answer(modal);
    });
}

// A player file: "Pos" of `count` numbers of `posType` and the given extra tags.
QByteArray playerFile(bool littleEndian, Tag::Type posType, QVector<double> pos, QList<Tag*> extra)
{
    TagCompound root;
    auto* list = new TagList(QByteArrayLiteral("Pos"));
    for (double v : pos) {
        if (posType == Tag::DOUBLE)
            list->addChild(new TagDouble(QByteArray(), v));
        else if (posType == Tag::FLOAT)
            list->addChild(new TagFloat(QByteArray(), float(v)));
        else
            list->addChild(new TagInt(QByteArray(), int(v)));
    }
    root.addChild(list);
    for (Tag* t : extra)
        root.addChild(t);
    return NBTParser(littleEndian).serialize(&root);
}

std::unique_ptr<WorldFileSelectionModule> scanned(MemoryWorld* world)
{
    auto module = std::make_unique<WorldFileSelectionModule>();
    module->setWorld(world);
    return module;
}

} // namespace

class TestWorldFileSelectionModule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(kLocaleSet);
        setUiScaleFactors(1.0f, 1.0f);
    }

    void classifies_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("tree");
        QTest::addColumn<QStringList>("players");
        QTest::addColumn<QStringList>("maps");
        const QStringList none;
        QTest::newRow("java playerdata") << 0 << QStringList {"playerdata/x.dat"} << "playerdata(0){x.dat(22)}"
                                         << QStringList {"x.dat|playerdata/x.dat|22"} << none;
        QTest::newRow("java players") << 0 << QStringList {"players/Steve.dat"} << "players(0){Steve.dat(22)}"
                                      << QStringList {"Steve.dat|players/Steve.dat|22"} << none;
        QTest::newRow("java map") << 0 << QStringList {"data/map_3.dat", "data/idcounts.dat"}
                                  << "data(0){map_3.dat(38) idcounts.dat(6)}" << none
                                  << QStringList {"map_3.dat|data/map_3.dat|38"};
        QTest::newRow("java map by parent name") << 0 << QStringList {"map_3.dat", "DIM1/data/map_1.dat"}
                                               << "map_3.dat(6) DIM1(0){data(0){map_1.dat(38)}}" << none
                                               << QStringList {"map_1.dat|DIM1/data/map_1.dat|38"};
        QTest::newRow("java level files") << 0 << QStringList {"level.dat", "level.datx", "level.dat_old"}
                                          << "level.dat(14) level.datx(2) level.dat_old(2)" << none << none;
        QTest::newRow("java player case") << 0 << QStringList {"playerdata/x.DAT"} << "playerdata(0){x.DAT(2)}"
                                          << none << none;
        QTest::newRow("bedrock") << 1
                                 << QStringList {"level.dat", hexKey("~local_player"), hexKey("player_9"),
                                                 hexKey("VILLAGE_x"), "db/CURRENT", "data/map_1.dat"}
                                 << "level.dat(10) db(0) db(0){CURRENT(2)} data(0){map_1.dat(2)}"
                                 << QStringList {"~local_player|" + hexKey("~local_player") + "|22",
                                                 "player_9|" + hexKey("player_9") + "|22"}
                                 << none;
        QTest::newRow("console") << 2
                                 << QStringList {"level.dat", "N_123.dat", "a/b/P_x.dat", "players/y.dat",
                                                 "data/map_0.dat", "data/other.dat", "N_x.bin"}
                                 << "level.dat(14) N_123.dat(22) a(0){b(0){P_x.dat(22)}} players(0){y.dat(22)} "
                                    "data(0){map_0.dat(38) other.dat(6)} N_x.bin(2)"
                                 << QStringList {"N_123.dat|N_123.dat|22", "P_x.dat|a/b/P_x.dat|22",
                                                 "y.dat|players/y.dat|22"}
                                 << QStringList {"map_0.dat|data/map_0.dat|38"};
        QTest::newRow("wii u map beats player") << 4 << QStringList {"data/map_P_1.dat"}
                                                << "data(0){map_P_1.dat(38)}" << none
                                                << QStringList {"map_P_1.dat|data/map_P_1.dat|38"};
        QTest::newRow("listed twice") << 0 << QStringList {"playerdata/x.dat", "playerdata/x.dat", "a/b", "a/c"}
                                      << "playerdata(0){x.dat(22)} a(0){b(2) c(2)}"
                                      << QStringList {"x.dat|playerdata/x.dat|22"} << none;
        // A player name on a folder: the folder becomes the leaf, nothing below.
        QTest::newRow("player folder") << 0 << QStringList {"players/x.dat/y"} << "players(0){x.dat(22)}"
                                       << QStringList {"x.dat||22"} << none;
        QTest::newRow("empty segment") << 0 << QStringList {"a//b"} << "a(0){(0){b(2)}}" << none << none;
        QTest::newRow("empty world") << 0 << QStringList {} << "" << none << none;
        QTest::newRow("unknown edition") << 9 << QStringList {"level.dat", "playerdata/x.dat"}
                                         << "level.dat(2) playerdata(0){x.dat(2)}" << none << none;
    }

    // The three lists are full once setWorld returns, classified by edition.
    void classifies()
    {
        QFETCH(int, edition);
        QFETCH(QStringList, paths);
        MemoryWorld world(edition, paths);
        auto module = scanned(&world);
        QVERIFY(module->isScanFinished());
        QCOMPARE(world.listings, 1);
        QTEST(dumpTree(module->filesModel()->invisibleRootItem()), "tree");
        QTEST(flatRows(module->playersModel()), "players");
        QTEST(flatRows(module->mapsModel()), "maps");
        // Files in the tree carry their whole path.
        for (const QString& p : paths) {
            QStandardItem* item = module->findItemByPath(module->filesModel()->invisibleRootItem(), p);
            if (item)
                QCOMPARE(item->data(WorldFileSelectionModule::PathRole).toString(), p);
        }
        QCOMPARE(module->mapsHeadingButton()->isHidden(), edition == 1);
    }

    // A world that already holds a list is not walked again; the module
    // asks a walk still running for it to stop when it goes.
    void usesKeptListAndStopsWalk()
    {
        MemoryWorld world(0, {QStringLiteral("a.dat")});
        world.listFiles();
        world.paths = QStringList {QStringLiteral("b.dat")};
        {
            auto module = scanned(&world);
            QCOMPARE(world.listings, 1);
            QCOMPARE(dumpTree(module->filesModel()->invisibleRootItem()), QStringLiteral("a.dat(6)"));
            QVERIFY(!world.stopListing);
        }
        QVERIFY(world.stopListing);
    }

    void realWorlds_data()
    {
        QTest::addColumn<QString>("zip");
        QTest::addColumn<int>("edition");
        QTest::addColumn<QStringList>("playerTexts");
        QTest::addColumn<int>("maps");
        QTest::newRow("java") << "JAVA_1_20_5.zip" << 0
                              << QStringList {"1fe4561d-90c3-4590-a846-b82bd11d0383.dat"} << 10;
        QTest::newRow("bedrock") << "BEDROCK_R18_30.zip" << 1 << QStringList {"~local_player"} << 0;
    }

    void realWorlds()
    {
        VXL_REQUIRE_TESTDATA(data);
        QFETCH(QString, zip);
        QFETCH(int, edition);
        QFETCH(QStringList, playerTexts);
        const QString dir = vxltest::makeTempDir(QStringLiteral("world"));
        QVERIFY(unzip(data + QStringLiteral("/worlds/") + zip, dir));
        std::unique_ptr<WorldAccess> world;
        if (edition == 0)
            world = std::make_unique<JavaWorld>(dir, false);
        else
            world = std::make_unique<BedrockWorld>(dir, false);
        QVERIFY(world->readyNotifier->isReady());
        WorldFileSelectionModule module;
        module.setWorld(world.get());
        QStringList texts;
        for (int row = 0; row < module.playersModel()->rowCount(); ++row)
            texts << module.playersModel()->item(row)->text();
        QCOMPARE(texts, playerTexts);
        QTEST(module.mapsModel()->rowCount(), "maps");
        QStandardItem* root = module.filesModel()->invisibleRootItem();
        if (edition == 0) {
            QStandardItem* old = module.findItemByPath(
                root, QStringLiteral("playerdata/1fe4561d-90c3-4590-a846-b82bd11d0383.dat_old"));
            QVERIFY(old);
            QCOMPARE(old->data(WorldFileSelectionModule::KindRole).toInt(), 2);
            QCOMPARE(module.findItemByPath(root, QStringLiteral("level.dat"))->data(WorldFileSelectionModule::KindRole).toInt(), 14);
        } else {
            QCOMPARE(module.findItemByPath(root, QStringLiteral("level.dat"))->data(WorldFileSelectionModule::KindRole).toInt(), 10);
        }
    }

    // Folders first at every level, then names in the user's locale; the
    // database folder sorts by its own name ":DB" (before letters here),
    // not by the "db" it shows, which would follow "Beta".
    void sortsFoldersFirstByLocale()
    {
        MemoryWorld world(1, {QStringLiteral("cherry.dat"), QStringLiteral("Banana.dat"), QStringLiteral("apple.dat"),
                              QStringLiteral("zeta/b.txt"), QStringLiteral("zeta/Adir/x"), QStringLiteral("zeta/a.txt"),
                              QStringLiteral("Beta/x"), hexKey("player_1")});
        auto module = scanned(&world);
        const QAbstractItemModel* proxy = module->filesProxy();
        QCOMPARE(shownNames(proxy),
                 (QStringList {":DB", "Beta", "zeta", "apple.dat", "Banana.dat", "cherry.dat"}));
        QCOMPARE(proxy->index(0, 0).data().toString(), QStringLiteral("db"));
        QCOMPARE(shownNames(proxy, proxy->index(2, 0)), (QStringList {"Adir", "a.txt", "b.txt"}));
    }

    void headingsAndVisibility()
    {
        MemoryWorld world(0, {QStringLiteral("playerdata/x.dat"), QStringLiteral("level.dat")});
        auto module = scanned(&world);
        module->resize(300, 600);
        module->show();
        QVERIFY(QTest::qWaitForWindowExposed(module.get()));
        QVERIFY(module->scrollArea()->isVisible());
        QVERIFY(module->loadingPanel()->isHidden());
        // The lists start collapsed.
        for (WorldFileTreeView* v : {module->playersView(), module->mapsView(), module->filesView()})
            QVERIFY(v->isHidden());
        const QImage collapsed = module->mapsHeadingButton()->grab().toImage();
        QTest::mouseClick(module->mapsHeadingButton(), Qt::LeftButton);
        QVERIFY(module->mapsHeadingButton()->isChecked());
        QVERIFY(module->mapsView()->isHidden()); // empty: the arrow turns, no list
        // With the mouse gone the heading differs from before only by its arrow.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(module->mapsHeadingButton(), &leave);
        module->mapsHeadingButton()->setAttribute(Qt::WA_UnderMouse, false);
        const QImage expanded = module->mapsHeadingButton()->grab().toImage();
        QVERIFY(expanded != collapsed);
        QCOMPARE(expanded.copy(40, 0, expanded.width() - 40, expanded.height()),
                 collapsed.copy(40, 0, collapsed.width() - 40, collapsed.height()));
        QTest::mouseClick(module->playersHeadingButton(), Qt::LeftButton);
        QVERIFY(module->playersView()->isVisible());
        QTest::mouseClick(module->filesHeadingButton(), Qt::LeftButton);
        QVERIFY(module->filesView()->isVisible());

        // The last player goes: its list hides; ALL FILES keeps level.dat.
        module->removeFileEntries(QStringLiteral("playerdata/x.dat"));
        QCOMPARE(module->playersModel()->rowCount(), 0);
        QVERIFY(module->playersView()->isHidden());
        QVERIFY(module->filesView()->isVisible());
        QCOMPARE(dumpTree(module->filesModel()->invisibleRootItem()), QStringLiteral("playerdata(0) level.dat(14)"));
        // A top-level file goes from the top level.
        module->removeFileEntries(QStringLiteral("level.dat"));
        QCOMPARE(dumpTree(module->filesModel()->invisibleRootItem()), QStringLiteral("playerdata(0)"));

        // The loading panel replaces the lists only while a scan runs.
        module->loadingTimerEnded();
        QVERIFY(module->scrollArea()->isVisible());
    }

    void removesMapEntries()
    {
        MemoryWorld world(0, {QStringLiteral("data/map_1.dat"), QStringLiteral("data/map_2.dat")});
        auto module = scanned(&world);
        module->removeFileEntries(QStringLiteral("data/map_2.dat"));
        QCOMPARE(flatRows(module->mapsModel()), QStringList {"map_1.dat|data/map_1.dat|38"});
        QCOMPARE(dumpTree(module->filesModel()->invisibleRootItem()), QStringLiteral("data(0){map_1.dat(38)}"));
        module->removeFileEntries(QStringLiteral("no/such.dat"));
        QCOMPARE(module->mapsModel()->rowCount(), 1);
    }

    void clicksActivateOnlyWithoutModifiers_data()
    {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("activates");
        QTest::newRow("plain") << int(Qt::NoModifier) << true;
        QTest::newRow("shift") << int(Qt::ShiftModifier) << false;
        QTest::newRow("ctrl") << int(Qt::ControlModifier) << false;
    }

    void clicksActivateOnlyWithoutModifiers()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, activates);
        MemoryWorld world(0, {QStringLiteral("playerdata/a.dat"), QStringLiteral("playerdata/b.dat")});
        auto module = scanned(&world);
        module->resize(300, 600);
        module->show();
        QVERIFY(QTest::qWaitForWindowExposed(module.get()));
        QTest::mouseClick(module->playersHeadingButton(), Qt::LeftButton);
        WorldFileTreeView* view = module->playersView();
        QSignalSpy spy(module.get(), &WorldFileSelectionModule::entry_activated);
        const QRect row = view->visualRect(view->model()->index(1, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers), row.center());
        QCOMPARE(spy.count(), activates ? 1 : 0);
        if (activates)
            QCOMPARE(spy.at(0).at(0).value<QModelIndex>().data(WorldFileSelectionModule::PathRole).toString(),
                     QStringLiteral("playerdata/b.dat"));
        QVERIFY(view->selectionModel()->isSelected(view->model()->index(1, 0)));
    }

    // Left of a folder's icon a click toggles the folder on release: no
    // selection, no clicked; the list grows by the rows it shows.
    void expanderAreaTogglesFolder()
    {
        QStringList paths;
        for (int i = 0; i < 10; ++i)
            paths << QStringLiteral("dir/f%1.txt").arg(i);
        paths << hexKey("VILLAGE_1"); // the database folder, left without children
        MemoryWorld world(1, paths);
        auto module = scanned(&world);
        module->resize(300, 800);
        module->show();
        QVERIFY(QTest::qWaitForWindowExposed(module.get()));
        QTest::mouseClick(module->filesHeadingButton(), Qt::LeftButton);
        WorldFileTreeView* view = module->filesView();
        QCOMPARE(view->sizeHint().height(), 2 * 24);
        QSignalSpy clicked(view, &QAbstractItemView::clicked);
        const QModelIndex dir = view->model()->index(1, 0);
        QCOMPARE(dir.data().toString(), QStringLiteral("dir"));
        const QRect row = view->visualRect(dir);
        const QPoint arrow(20, row.center().y());
        QVERIFY(view->inExpanderArea(arrow, dir));
        QVERIFY(!view->inExpanderArea(QPoint(32, row.center().y()), dir));

        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, arrow);
        QVERIFY(!view->isExpanded(dir));
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, arrow);
        QVERIFY(view->isExpanded(dir));
        QCOMPARE(view->sizeHint().height(), 12 * 24);
        QCOMPARE(clicked.count(), 0);

        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, arrow);
        QVERIFY(!view->isExpanded(dir));
        QCOMPARE(view->sizeHint().height(), 2 * 24);
        QCOMPARE(clicked.count(), 0);

        // A folder without children has no arrow area: the click reaches the list.
        const QModelIndex empty = view->model()->index(0, 0);
        QCOMPARE(empty.data(WorldFileSelectionModule::NameRole).toString(), QStringLiteral(":DB"));
        QVERIFY(!view->inExpanderArea(QPoint(5, view->visualRect(empty).center().y()), empty));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, view->visualRect(empty).center().y()));
        QCOMPARE(clicked.count(), 1);
    }

    // A face in the icon role is drawn in place of the player icon unless it
    // has no width.
    void faceReplacesPlayerIcon()
    {
        MemoryWorld world(0, {QStringLiteral("playerdata/a.dat")});
        auto module = scanned(&world);
        WorldFileTreeView* view = module->playersView();
        view->resize(200, 24);
        const QModelIndex index = view->model()->index(0, 0);
        auto iconPixel = [&] {
            QImage canvas(200, 24, QImage::Format_ARGB32);
            canvas.fill(Qt::black);
            QPainter painter(&canvas);
            QStyleOptionViewItem option;
            option.initFrom(view->viewport());
            option.rect = QRect(0, 0, 200, 24);
            option.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
            view->itemDelegate()->paint(&painter, option, index);
            painter.end();
            return canvas.pixel(32 + 8, 12); // centre of the icon square
        };
        const QRgb playerIcon = iconPixel();
        QPixmap face(8, 8);
        face.fill(QColor(12, 200, 34));
        module->playersModel()->item(0)->setData(face, WorldFileSelectionModule::IconRole);
        QCOMPARE(iconPixel(), qRgb(12, 200, 34));
        module->playersModel()->item(0)->setData(QPixmap(), WorldFileSelectionModule::IconRole);
        QCOMPARE(iconPixel(), playerIcon);
        QVERIFY(playerIcon != qRgb(12, 200, 34));
    }

    void goToChunk_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QString>("error");
        const QStringList none;
        const QByteArray nether = playerFile(false, Tag::DOUBLE, {-0.5, 64, 17.2},
                                             {new TagString("Dimension", "minecraft:the_nether")});
        QTest::newRow("java nether") << 0 << nether
                                     << QStringList {"DIM-1/region/r.-1.0.mca/:CHUNK/31,1",
                                                     "DIM-1/entities/r.-1.0.mca/:CHUNK/31,1",
                                                     "DIM-1/poi/r.-1.0.mca/:CHUNK/31,1"}
                                     << QString();
        QTest::newRow("java gzip, int dimension")
            << 0 << gCompress(playerFile(false, Tag::DOUBLE, {100, 0, -1}, {new TagInt("Dimension", 1)}))
            << QStringList {"DIM1/region/r.0.-1.mca/:CHUNK/6,31", "DIM1/entities/r.0.-1.mca/:CHUNK/6,31",
                            "DIM1/poi/r.0.-1.mca/:CHUNK/6,31"}
            << QString();
        QTest::newRow("java unknown name, int kept")
            << 0 << playerFile(false, Tag::DOUBLE, {0, 0, 0}, {new TagString("Dimension", "x:y"), new TagInt("Dimension", 0)})
            << QStringList {"region/r.0.0.mca/:CHUNK/0,0", "entities/r.0.0.mca/:CHUNK/0,0", "poi/r.0.0.mca/:CHUNK/0,0"}
            << QString();
        QTest::newRow("bedrock end") << 1
                                     << playerFile(true, Tag::FLOAT, {-40, 70, 33}, {new TagInt("DimensionId", 2)})
                                     << QStringList {":DB/:CHUNK/2,-3,2"} << QString();
        QTest::newRow("console nether") << 3
                                        << playerFile(false, Tag::DOUBLE, {640, 0, -640}, {new TagInt("Dimension", -1)})
                                        << QStringList {"DIM-1r.1.-2.mcr/:CHUNK/8,24"} << QString();
        QTest::newRow("empty file") << 0 << QByteArray() << none << "Couldn't load player data.";
        QTest::newRow("not nbt") << 0 << QByteArray("not a player file") << none << "Couldn't load player data.";
        QTest::newRow("bad gzip") << 0 << QByteArray("\x1f\x8b\x08garbage", 10) << none << "Couldn't load player data.";
        QTest::newRow("no pos") << 0 << playerFile(false, Tag::DOUBLE, {}, {}).replace("Pos", "Pot") << none
                                << "Couldn't find player position.";
        QTest::newRow("pos of ints") << 0 << playerFile(false, Tag::INT, {1, 2, 3}, {new TagInt("Dimension", 0)})
                                     << none << "Couldn't find player position.";
        QTest::newRow("java pos of floats") << 0 << playerFile(false, Tag::FLOAT, {1, 2, 3}, {new TagInt("Dimension", 0)})
                                            << none << "Couldn't find player position.";
        QTest::newRow("two coordinates") << 0 << playerFile(false, Tag::DOUBLE, {1, 2}, {new TagInt("Dimension", 0)})
                                         << none << "Invalid player position.";
        QTest::newRow("empty pos") << 1 << playerFile(true, Tag::FLOAT, {}, {new TagInt("DimensionId", 0)}) << none
                                   << "Invalid player position.";
        QTest::newRow("huge pos") << 0 << playerFile(false, Tag::DOUBLE, {1e300, 0, 0}, {new TagInt("Dimension", 0)})
                                  << none << "Invalid player position.";
        QTest::newRow("java no dimension") << 0 << playerFile(false, Tag::DOUBLE, {1, 2, 3}, {}) << none
                                           << "Couldn't find player dimension.";
        QTest::newRow("java odd dimension") << 0 << playerFile(false, Tag::DOUBLE, {1, 2, 3}, {new TagInt("Dimension", 7)})
                                            << none << "Couldn't find player dimension.";
        QTest::newRow("bedrock no dimension") << 1 << playerFile(true, Tag::FLOAT, {1, 2, 3}, {}) << none
                                              << "Couldn't find player dimension.";
        QTest::newRow("console dimension 2") << 2
                                             << playerFile(false, Tag::DOUBLE, {1, 2, 3}, {new TagInt("Dimension", 2)})
                                             << none << "Couldn't find player dimension.";
    }

    void goToChunk()
    {
        QFETCH(int, edition);
        QFETCH(QByteArray, file);
        QFETCH(QStringList, paths);
        QFETCH(QString, error);
        const QString player = edition == 1 ? hexKey("~local_player") : QStringLiteral("players/P_1.dat");
        MemoryWorld world(edition, {player});
        world.files.insert(player, file);
        auto module = scanned(&world);
        QCOMPARE(module->playersModel()->rowCount(), 1);
        QSignalSpy opened(module.get(), &WorldFileSelectionModule::openChunkRequested);
        QSignalSpy notes(Notifs::instance(), &Notifs::msgReceived);
        vxltest::LogCapture log;
        module->goToChunk(module->playersModel()->index(0, 0));
        QStringList got;
        for (const QList<QVariant>& s : opened)
            got << s.at(0).toString();
        QCOMPARE(got, paths);
        if (error.isEmpty()) {
            QCOMPARE(notes.count(), 0);
        } else {
            QCOMPARE(notes.count(), 1);
            QCOMPARE(notes.at(0).at(0).toString(), QStringLiteral("ERROR-") + error);
        }
    }

    void goToChunkOnRealPlayer()
    {
        VXL_REQUIRE_TESTDATA(data);
        const QString dir = vxltest::makeTempDir(QStringLiteral("world"));
        QVERIFY(unzip(data + QStringLiteral("/worlds/JAVA_1_20_5.zip"), dir));
        JavaWorld world(dir, false);
        WorldFileSelectionModule module;
        module.setWorld(&world);
        QCOMPARE(module.playersModel()->rowCount(), 1);
        QSignalSpy opened(&module, &WorldFileSelectionModule::openChunkRequested);
        module.goToChunk(module.playersModel()->index(0, 0));
        QCOMPARE(opened.count(), 3);
        QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("region/r.-1.0.mca/:CHUNK/30,7"));
        QVERIFY(!world.readFile(opened.at(0).at(0).toString()).isEmpty());
    }

    void deleteAsks_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<int>("answer"); // 0 Yes, 1 No, -1 dismissed
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("emitted");
        const QString one = QStringLiteral("Delete File");
        const QString several = QStringLiteral("Delete Files");
        QTest::newRow("one yes") << false << 0 << one << QStringList {"playerdata/b.dat"};
        QTest::newRow("one no") << false << 1 << one << QStringList {};
        QTest::newRow("one dismissed") << false << -1 << one << QStringList {};
        // Selected b, then c, then a: the last selected goes first.
        QTest::newRow("selected yes") << true << 0 << several
                                      << QStringList {"playerdata/a.dat", "playerdata/c.dat", "playerdata/b.dat"};
        QTest::newRow("selected dismissed") << true << -1 << several << QStringList {};
    }

    void deleteAsks()
    {
        QFETCH(bool, selected);
        QFETCH(int, answer);
        QFETCH(QString, title);
        MemoryWorld world(0, {QStringLiteral("playerdata/a.dat"), QStringLiteral("playerdata/b.dat"),
                              QStringLiteral("playerdata/c.dat")});
        auto module = scanned(&world);
        WorldFileTreeView* view = module->playersView();
        QItemSelectionModel* selection = view->selectionModel();
        for (int row : {1, 2, 0})
            selection->select(view->model()->index(row, 0), QItemSelectionModel::Select);
        QSignalSpy requests(module.get(), &WorldFileSelectionModule::deleteWorldFileRequested);
        // The workspace removes each file's rows as its request arrives.
        QStringList handled;
        connect(module.get(), &WorldFileSelectionModule::deleteWorldFileRequested, module.get(),
                [&](const QString& path) {
                    handled << path;
                    module->removeFileEntries(path);
                });
        QString seenTitle;
        QString seenMessage;
        answerSoon([&](QWidget* modal) {
            auto* dialog = qobject_cast<SmallDialog*>(modal);
            QVERIFY(dialog);
            seenTitle = dialog->titleLabel->text();
            seenMessage = dialog->messageLabel->text();
            if (answer == 0)
                dialog->button1->click();
            else if (answer == 1)
                dialog->button2->click();
            else
                dialog->reject();
        });
        module->deleteEntries(view, view->model()->index(1, 0), selected);
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenMessage, selected ? QStringLiteral("Are you sure you want to delete the selected files? This cannot be undone!")
                                       : QStringLiteral("Are you sure you want to delete this file? This cannot be undone!"));
        QTEST(handled, "emitted");
        QCOMPARE(module->playersModel()->rowCount(), 3 - handled.size());
    }

    // Chosen from the menu: "Go to Chunk" uses the right-clicked entry only;
    // "Delete Selected" with a "Yes" asks for every selected file, even when
    // each request removes its rows at once.
    void contextMenuActions()
    {
        MemoryWorld world(0, {QStringLiteral("playerdata/a.dat"), QStringLiteral("playerdata/b.dat"),
                              QStringLiteral("playerdata/c.dat")});
        world.files.insert(QStringLiteral("playerdata/b.dat"),
                           playerFile(false, Tag::DOUBLE, {16, 0, 0}, {new TagInt("Dimension", 0)}));
        auto module = scanned(&world);
        module->resize(300, 600);
        module->show();
        QVERIFY(QTest::qWaitForWindowExposed(module.get()));
        QTest::mouseClick(module->playersHeadingButton(), Qt::LeftButton);
        WorldFileTreeView* view = module->playersView();
        view->selectAll();
        const QPoint onB = view->visualRect(view->model()->index(1, 0)).center();

        auto choose = [&](const QString& text) {
            QTimer::singleShot(50, qApp, [text] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QVERIFY(menu);
                for (QAction* a : menu->actions()) {
                    if (a->text() == text)
                        menu->setActiveAction(a);
                }
                QTest::keyClick(menu, Qt::Key_Return);
            });
            emit view->customContextMenuRequested(onB);
        };
        QSignalSpy opened(module.get(), &WorldFileSelectionModule::openChunkRequested);
        choose(QStringLiteral("Go to Chunk"));
        QTRY_COMPARE(opened.count(), 3);
        QCOMPARE(opened.at(0).at(0).toString(), QStringLiteral("region/r.0.0.mca/:CHUNK/1,0"));

        QStringList handled;
        connect(module.get(), &WorldFileSelectionModule::deleteWorldFileRequested, module.get(),
                [&](const QString& path) {
                    handled << path;
                    module->removeFileEntries(path);
                });
        QTimer::singleShot(100, qApp, [] {
            auto* dialog = qobject_cast<SmallDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            dialog->button1->click();
        });
        choose(QStringLiteral("Delete Selected"));
        QTRY_COMPARE(handled.size(), 3);
        QCOMPARE(QSet<QString>(handled.cbegin(), handled.cend()),
                 (QSet<QString> {"playerdata/a.dat", "playerdata/b.dat", "playerdata/c.dat"}));
        QCOMPARE(module->playersModel()->rowCount(), 0);
        QVERIFY(view->isHidden());
    }

    void loadingPanelWhileScanning()
    {
        WorldFileSelectionModule module;
        QVERIFY(!module.isScanFinished());
        module.loadingTimerEnded();
        QVERIFY(module.scrollArea()->isHidden());
        QVERIFY(!module.loadingPanel()->isHidden());
        MemoryWorld world(0, {QStringLiteral("level.dat")});
        module.setWorld(&world);
        QVERIFY(!module.scrollArea()->isHidden());
        QVERIFY(module.loadingPanel()->isHidden());
    }

    // The context menu: players get "Go to Chunk" and a delete, which reads
    // "Delete Selected" with several selected; other entries get none.
    void contextMenu()
    {
        MemoryWorld world(0, {QStringLiteral("playerdata/a.dat"), QStringLiteral("playerdata/b.dat"),
                              QStringLiteral("data/map_1.dat")});
        auto module = scanned(&world);
        module->resize(300, 600);
        module->show();
        QVERIFY(QTest::qWaitForWindowExposed(module.get()));
        QTest::mouseClick(module->playersHeadingButton(), Qt::LeftButton);
        QTest::mouseClick(module->mapsHeadingButton(), Qt::LeftButton);
        WorldFileTreeView* players = module->playersView();
        const QPoint first = players->visualRect(players->model()->index(0, 0)).center();

        auto menuTexts = [&](WorldFileTreeView* view, QPoint pos) {
            QStringList texts;
            bool shown = false;
            QTimer::singleShot(50, qApp, [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                if (!menu)
                    return;
                shown = true;
                for (QAction* a : menu->actions())
                    texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
                menu->close();
            });
            emit view->customContextMenuRequested(pos);
            QTest::qWait(100);
            return shown ? texts : QStringList {QStringLiteral("no menu")};
        };
        QCOMPARE(menuTexts(players, first), (QStringList {"Go to Chunk", "-", "Delete"}));
        players->selectAll();
        QCOMPARE(menuTexts(players, first), (QStringList {"Go to Chunk", "-", "Delete Selected"}));
        WorldFileTreeView* maps = module->mapsView();
        QCOMPARE(menuTexts(maps, maps->visualRect(maps->model()->index(0, 0)).center()), QStringList {"no menu"});
        QCOMPARE(menuTexts(players, QPoint(5, 500)), QStringList {"no menu"});
    }
};

VXL_TEST_MAIN(TestWorldFileSelectionModule)
#include "tst_worldfileselectionmodule.moc"

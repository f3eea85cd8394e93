#include "damagedlog.h"
#include "damagedtable.h"
#include "testsupport.h"
#include "testzip.h"

#include "holdingworld.h"
#include "javaregionfixture.h"
#include "modalanswer.h"
#include "savesteps.h"

#include "app/workspacewidget.h"
#include "maps/prunersceneview2d.h"
#include "maps/worldview2d.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "pruner/prunebutton.h"
#include "pruner/prunerlayer.h"
#include "pruner/prunerlayersmodule.h"
#include "pruner/prunerlayertime.h"
#include "pruner/prunerwidget.h"
#include "pruner/prunerworker.h"
#include "pruner/prunerworkspace.h"
#include "services/appsettings.h"
#include "save/foldercopy.h"
#include "services/instance.h"
#include "platform/notifs.h"
#include "save/worldlock.h"
#include "widgets/custombutton.h"
#include "widgets/customcombobox.h"
#include "widgets/customspinbox.h"
#include "widgets/dpilabel.h"
#include "widgets/namedswitcher.h"
#include "widgets/smalldialog.h"
#include "world/bedrockworld.h"
#include "world/consoleworld.h"
#include "world/javaworld.h"
#include "world/ps3savedata.h"
#include "world/xmemcodecloader.h"
#include "world/virtualworldpath.h"

#include <QDateTime>
#include <QDir>
#include <QCryptographicHash>
#include <QCursor>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QtEndian>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_prunerworkspace {

namespace {

using Props = PrunerLayerProperties;

// Rests the pointer over `pos` of `widget` where QCursor::pos() reads it on
// each platform the tests run on: the platform's own cursor where it has one
// (offscreen, xcb), else (the minimal platform of the sanitizer build) the
// place of the last pointer move its window was sent.
void restPointerAt(QWidget* widget, const QPoint& pos)
{
    const QPoint global = widget->mapToGlobal(pos);
    QCursor::setPos(global);
    QCoreApplication::processEvents();
    QWidget* window = widget->window();
    if (QCursor::pos() != global && window->windowHandle())
        QTest::mouseMove(window->windowHandle(), window->mapFromGlobal(global));
}

Props box(double x1, double y1, double x2, double y2)
{
    Props p;
    p.type = Props::BOX;
    p.x1 = x1;
    p.y1 = y1;
    p.x2 = x2;
    p.y2 = y2;
    return p;
}

// The chunks a..b of row 0 (a box selects the chunks whose centre it holds).
Props chunks(int a, int b)
{
    return box(a, 0, b + 1, 1);
}

// The positions of r.0.0.mca's first row that hold a chunk.
QList<int> chunksInRow(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray header = f.read(128);
    QList<int> xs;
    for (int x = 0; x < 32; ++x) {
        if (qFromBigEndian<quint32>(header.constData() + 4 * x) != 0)
            xs << x;
    }
    return xs;
}

// The same through the open world, which may hold removals in memory.
QList<int> chunksInRow(WorldAccess* world)
{
    QList<int> xs;
    for (int x = 0; x < 32; ++x) {
        if (!world->readFile(QStringLiteral("region/r.0.0.mca/:CHUNK/%1,0").arg(x)).isEmpty())
            xs << x;
    }
    return xs;
}

// Every file below `folder` with its bytes, by relative path.
QMap<QString, QByteArray> tree(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        files.insert(path.mid(folder.size()), f.readAll());
    }
    return files;
}

// Every file below `folder` (links followed) with its SHA-256, as python3
// reads them: an oracle that shares nothing with the program's file code.
QByteArray sha256Tree(const QString& folder)
{
    return vxltest::runPython("import hashlib, os, sys\n"
                              "root = sys.argv[1]\n"
                              "for d, dirs, files in sorted(os.walk(root, followlinks=True)):\n"
                              "    dirs.sort()\n"
                              "    for f in sorted(files):\n"
                              "        p = os.path.join(d, f)\n"
                              "        h = hashlib.sha256(open(p, 'rb').read()).hexdigest()\n"
                              "        print(os.path.relpath(p, root), h)\n",
                              {folder});
}

// sha256Tree's lines read in this process (QFile, none of the program's file
// code), for trees the test made itself: what the program leaves is read
// by python3 and compared with them.
QByteArray sha256TreeHere(const QString& folder)
{
    // By folder, in the order python sorts its walk; a folder's files by name.
    QMap<QString, QStringList> files;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories | QDirIterator::FollowSymlinks);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isDir())
            files[path];
        else
            files[it.fileInfo().path()] << it.fileName();
    }
    QByteArray out;
    for (auto d = files.begin(); d != files.end(); ++d) {
        d->sort();
        for (const QString& name : qAsConst(*d)) {
            const QString path = d.key() + QLatin1Char('/') + name;
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            out += path.mid(folder.size() + 1).toUtf8() + ' '
                   + QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex() + '\n';
        }
    }
    return out;
}

// A Java Edition world with chunks (0..5, 0) and a level.dat. A converted
// world's chunks have never been visited: InhabitedTime 0.
QString javaWorld(qint64 inhabitedTime = 100)
{
    const QString dir = vxltest::makeTempDir(QStringLiteral("java")) + QStringLiteral("/My World");
    vxltest::writeFile(dir + QStringLiteral("/region/r.0.0.mca"), vxltest::regionFile({0, 1, 2, 3, 4, 5}, inhabitedTime));
    vxltest::writeFile(dir + QStringLiteral("/level.dat"), QByteArray("not read by the pruner"));
    return dir;
}

// A Bedrock world with a few chunk records.
QString bedrockWorld()
{
    const QString dir = vxltest::makeTempDir(QStringLiteral("bedrock")) + QStringLiteral("/world");
    QDir().mkpath(dir);
    BedrockWorld world(dir, true);
    if (!world.database.db)
        return QString();
    for (int x = 0; x < 4; ++x) {
        QByteArray key(8, '\0');
        qToLittleEndian<qint32>(x, key.data());
        key += char(44);
        world.database.db->Put(leveldb::WriteOptions(), leveldb::Slice(key.constData(), size_t(key.size())),
                               leveldb::Slice("v", 1));
    }
    return dir;
}

// A console save of `platform` in `folder` with the chunks (x, 0) of `row`:
// the file `name`, or with an empty name a PS3 save folder (GAMEDATA,
// PARAM.SFO, METADATA, an icon). The path the pruner opens (the file, or
// the folder); empty when it could not be made.
QString consoleSave(int platform, const QString& folder, const QString& name, const QList<int>& row = {0, 1, 2, 3})
{
    QDir().mkpath(folder);
    ConsoleWorld world(folder, platform, true);
    for (int x : row) {
        const QByteArray packed = world.chunkCompressor(QByteArray("chunk ") + char('0' + x), false, false);
        if (packed.isEmpty() || !world.writeFile(QStringLiteral("r.0.0.mcr/:CHUNK/%1,0").arg(x), packed, true))
            return QString();
    }
    if (!world.writeSave(folder + QLatin1Char('/') + (name.isEmpty() ? QStringLiteral("GAMEDATA") : name)))
        return QString();
    if (!name.isEmpty())
        return folder + QLatin1Char('/') + name;
    vxltest::writeFile(folder + QStringLiteral("/PARAM.SFO"), "sfo");
    vxltest::writeFile(folder + QStringLiteral("/ICON0.PNG"), "icon");
    return PS3SaveData(QDir(folder)).writeMetadata() ? folder : QString();
}

// A PS3 save folder with chunks (0..3, 0).
QString ps3Folder()
{
    return consoleSave(WorldAccess::PS3, vxltest::makeTempDir(QStringLiteral("ps3")) + QStringLiteral("/SAVE"), QString());
}

// Whether the METADATA of the PS3 save folder `folder` names the size and
// CRC-32 of its GAMEDATA, as python3's zlib reads them.
bool metadataFitsGamedata(const QString& folder)
{
    return vxltest::runPython("import struct, sys, zlib\n"
                              "g = open(sys.argv[1] + '/GAMEDATA', 'rb').read()\n"
                              "m = open(sys.argv[1] + '/METADATA', 'rb').read()\n"
                              "size, crc = struct.unpack('>I', m[4:8])[0], struct.unpack('>I', m[12:16])[0]\n"
                              "print('fits' if len(m) == 256 and size == len(g) and crc == zlib.crc32(g) else 'no')\n",
                              {folder})
               .trimmed()
           == "fits";
}

QList<int> consoleRow(const QString& path, int platform)
{
    ConsoleWorld world(path, platform, false);
    QList<int> xs;
    for (int x = 0; x < 4; ++x) {
        if (world.hasFile(QStringLiteral("r.0.0.mcr/:CHUNK/%1,0").arg(x)))
            xs << x;
    }
    return xs;
}

// A Java Edition world that refuses to remove the chunks listed in `refused`.
class RefusingJavaWorld : public JavaWorld
{
public:
    RefusingJavaWorld(const QString& folder, const QStringList& refused) : JavaWorld(folder, false), refused(refused) {}
    bool removeFile(const QString& path) override
    {
        if (refused.contains(path))
            return false;
        return JavaWorld::removeFile(path);
    }
    QStringList refused;
};

} // namespace

class TestPrunerWorkspace : public QObject
{
    Q_OBJECT

    QString workingDir;
    QStringList messages;

    struct Opened
    {
        std::unique_ptr<WorkspaceWidget> view;
        std::unique_ptr<PrunerWorkspace> ws;
    };

    Opened open(const QString& path, int platform)
    {
        Opened o;
        o.view.reset(new WorkspaceWidget(false, false, nullptr));
        o.ws.reset(new PrunerWorkspace(o.view.get(), path, platform));
        if (o.ws->worldView) {
            // The map's terrain is not under test here.
            o.ws->worldView->renderHook = [](const WorldView2D::RenderRequest&) {};
            o.ws->worldView->abortHook = [] {};
        }
        o.view->resize(1000, 700);
        o.view->show();
        return o;
    }

    static bool waitForWorker(PrunerWorkspace& ws)
    {
        return QTest::qWaitFor([&ws] { return ws.worker == nullptr; }, 20000);
    }

    // Answers the next yes/no question: 0 "Yes", 1 "No", -1 dismissed;
    // keeps its title and message where asked.
    void answerQuestion(int answer, QString* title, QString* message)
    {
        vxltest::answerDialog<SmallDialog>(this, [=](SmallDialog* d) {
            if (title)
                *title = d->titleLabel->text();
            if (message)
                *message = d->messageLabel->text();
            if (answer == 0)
                d->button1->click();
            else if (answer == 1)
                d->button2->click();
            else
                d->reject();
        });
    }

    bool posted(const QString& prefix) const
    {
        for (const QString& m : messages) {
            if (m.startsWith(prefix))
                return true;
        }
        return false;
    }

private slots:
    void initTestCase()
    {
        // The program's own codec for Xbox 360 saves, as the window loads it.
        QCOMPARE(XMemCodecLoader::ensureLoaded(), 0);
        workingDir = vxltest::makeTempDir(QStringLiteral("working"));
        AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), workingDir);
        connect(Notifs::instance(), &Notifs::msgReceived, this, [this](const QString& m) { messages << m; });
    }

    void init()
    {
        messages.clear();
        AppSettings::instance()->setValue(QStringLiteral("pruner/general/copyJava"), true);
        AppSettings::instance()->setValue(QStringLiteral("pruner/general/copyBedrock"), true);
    }

    void cleanup() { PrunerWorkspace::setWorldFactoryForTesting({}); }

    void workingCopyAndLayers()
    {
        const QString world = javaWorld();
        Opened o = open(world, Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        QVERIFY(ws.hasWorld());
        const QString prefix = workingDir + QStringLiteral("/PRUNER/workspaces/") + QString::number(instanceIndex)
                               + QStringLiteral("/ws");
        QVERIFY2(ws.worldPath().startsWith(prefix), qPrintable(ws.worldPath()));
        QVERIFY(ws.worldPath().endsWith(QLatin1String("/WORLD")));
        QCOMPARE(tree(ws.worldPath()), tree(world));
        QCOMPARE(o.view->moduleStack->currentWidget(), static_cast<QWidget*>(ws.worldView));
        QCOMPARE(ws.pruneSubmitWidget->objectName(), QStringLiteral("p_pruneSubmitWidget"));
        QVERIFY(!ws.pruneSubmitWidget->isVisible());
        QVERIFY(!ws.loadingWidget->isVisible());
        // The empty list says how to begin.
        QVERIFY(ws.layersModule->emptyHint->isVisible());
        QVERIFY(ws.layersModule->emptyHint->text().contains(QLatin1String("draw it on the map")));

        // A box dragged on the map from its larger corner to its smaller one.
        ws.layersModule->boxButton->click();
        QCOMPARE(ws.drawMode, Props::BOX);
        QCOMPARE(ws.sceneView->mode(), int(Props::BOX));
        ws.sceneView->centerOn(QPointF(0, 0));
        const QPoint from = ws.sceneView->mapFromScene(QRectF(16 * 3, 16 * 2, 1, 1)).center().toPoint();
        const QPoint to = ws.sceneView->mapFromScene(QRectF(-16 * 2, -16 * 1, 1, 1)).center().toPoint();
        QTest::mousePress(ws.sceneView, Qt::LeftButton, Qt::NoModifier, from);
        QMouseEvent move(QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(ws.sceneView, &move);
        QTest::mouseRelease(ws.sceneView, Qt::LeftButton, Qt::NoModifier, to);
        QCOMPARE(ws.prunerLayers.layers().size(), 1);
        const Props drawn = ws.prunerLayers.layers().first()->properties();
        QCOMPARE(drawn.type, Props::BOX);
        QVERIFY(drawn.x1 <= drawn.x2);
        QVERIFY(drawn.y1 <= drawn.y2);
        QVERIFY(drawn.x1 < drawn.x2);
        QCOMPARE(ws.sceneView->mode(), int(Props::NONE)); // the drawing ended with its layer
        QVERIFY(!ws.layersModule->boxButton->isChecked());
        QVERIFY(ws.pruneSubmitWidget->isVisible());
        QVERIFY(!ws.layersModule->emptyHint->isVisible());

        // The time button adds a card at once and leaves no kind checked.
        ws.layersModule->circleButton->click();
        ws.setMode(Props::TIME);
        QCOMPARE(ws.drawMode, Props::NONE);
        QCOMPARE(ws.sceneView->mode(), int(Props::NONE));
        for (CustomButton* b : {ws.layersModule->boxButton, ws.layersModule->circleButton,
                                ws.layersModule->splitButton, ws.layersModule->polygonButton})
            QVERIFY(!b->isChecked());
        QCOMPARE(ws.prunerLayers.layers().size(), 2);
        auto* time = qobject_cast<PrunerLayerTime*>(ws.prunerLayers.layers().last());
        QVERIFY(time);
        QCOMPARE(time->modeSwitcher->currentIndex(), 2);
        QCOMPARE(time->properties().time, qint64(0));

        // Deleting the last layer hides the prune area again and brings the
        // hint back.
        ws.prunerLayers.removeLayer(1);
        QVERIFY(!ws.layersModule->emptyHint->isVisible());
        ws.prunerLayers.removeLayer(0);
        QVERIFY(!ws.pruneSubmitWidget->isVisible());
        QVERIFY(ws.layersModule->emptyHint->isVisible());
    }

    // A full prune: the states while it runs, the clearing after it, and the
    // user's world changed only by save().
    void pruneThenSave()
    {
        const QString world = javaWorld();
        const auto original = tree(world);
        Opened o = open(world, Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        ws.createLayer(chunks(1, 2));
        ws.progressLabel->setText(QStringLiteral("old"));
        ws.prune();
        QVERIFY(ws.worker);
        QVERIFY(ws.layersModule->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(ws.worldView->locked);
        QVERIFY(ws.sceneView->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(ws.loadingWidget->isVisible());
        QVERIFY(ws.abortButton->isVisible());
        QVERIFY(!ws.pruneSubmitWidget->isVisible());
        QCOMPARE(ws.progressLabel->text(), QStringLiteral("old")); // no tick yet
        QVERIFY(!ws.save());                                         // a worker runs
        QCOMPARE(tree(world), original);

        QVERIFY(waitForWorker(ws));
        QVERIFY(ws.prunerLayers.isEmpty());
        QVERIFY(!ws.pruneSubmitWidget->isVisible());
        QVERIFY(ws.layersModule->emptyHint->isVisible()); // the list says how to begin again
        QVERIFY(!ws.loadingWidget->isVisible());
        QVERIFY(!ws.worldView->locked);
        QVERIFY(!ws.layersModule->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!ws.sceneView->testAttribute(Qt::WA_TransparentForMouseEvents));
        QCOMPARE(ws.deletedSinceOptimize, 2);
        QCOMPARE(tree(world), original); // not saved yet

        QVERIFY2(messages.contains(QStringLiteral("SUCCESS-Pruning finished: 2 chunk(s) removed.")),
                 qPrintable(messages.join('|')));

        {
            // The working copy written out and copied back, all on the save
            // thread.
            const vxltest::SaveStepThreads steps;
            QVERIFY(ws.save());
            QVERIFY2(steps.all().contains("whole-rename") && steps.all().contains("copy-file"),
                     qPrintable(steps.all().join(' ')));
            QVERIFY2(steps.here().isEmpty(), qPrintable(steps.here().join(' ')));
        }
        QCOMPARE(chunksInRow(ws.world), (QList<int> {0, 3, 4, 5}));
        QCOMPARE(chunksInRow(world + QStringLiteral("/region/r.0.0.mca")), (QList<int> {0, 3, 4, 5}));
        QCOMPARE(tree(world).value(QStringLiteral("/level.dat")), original.value(QStringLiteral("/level.dat")));
        QCOMPARE(QDir(QFileInfo(world).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList {QStringLiteral("My World")}); // no "_VXLbackup" left
        QVERIFY(!posted(QStringLiteral("ERROR-")));
    }

    // After an inverted prune the switch shows "Normal" again, so the next
    // one-box prune deletes only its box.
    void completedPruneSwitchesInversionOff()
    {
        Opened o = open(javaWorld(), Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        ws.createLayer(chunks(0, 3));
        ws.layersModule->setInverted(true);
        QVERIFY(ws.prunerLayers.isInverted());
        ws.prune();
        QVERIFY(waitForWorker(ws));
        QCOMPARE(chunksInRow(ws.world), (QList<int> {0, 1, 2, 3}));
        QVERIFY(!ws.prunerLayers.isInverted());
        QVERIFY(!ws.layersModule->isInverted());
        QCOMPARE(ws.layersModule->invertSwitcher->currentIndex(), 0);

        ws.createLayer(chunks(3, 3));
        ws.prune();
        QVERIFY(waitForWorker(ws));
        QCOMPARE(chunksInRow(ws.world), (QList<int> {0, 1, 2}));
        // Only the chunks that were there count (the row's 4 and 5, then 3);
        // the count adds up over prunes.
        QCOMPARE(ws.deletedSinceOptimize, 2 + 1);
    }

    // A time layer fresh from its button selects nothing, also in a world
    // whose every chunk has InhabitedTime 0; the prune says what it did.
    void newTimeLayerSelectsNothing()
    {
        Opened o = open(javaWorld(0), Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        ws.setMode(Props::TIME);
        QCOMPARE(ws.prunerLayers.layers().size(), 1);
        QVERIFY(ws.pruneSubmitWidget->isVisible());
        ws.prune();
        QVERIFY(waitForWorker(ws));
        QCOMPARE(chunksInRow(ws.world), (QList<int> {0, 1, 2, 3, 4, 5}));
        QVERIFY2(messages.contains(QStringLiteral("SUCCESS-Pruning finished: 0 chunk(s) removed.")),
                 qPrintable(messages.join('|')));

        // Once the user sets a range, the card selects by it.
        ws.setMode(Props::TIME);
        auto* card = qobject_cast<PrunerLayerTime*>(ws.prunerLayers.layers().last());
        QVERIFY(card);
        QTest::mouseClick(card->modeSwitcher->options().at(1), Qt::LeftButton); // "equal to" 0
        ws.prune();
        QVERIFY(waitForWorker(ws));
        QCOMPARE(chunksInRow(ws.world), QList<int> {});
    }

    void deleteAsks_data()
    {
        QTest::addColumn<int>("answer"); // 0 "Yes", 1 "No", -1 dismissed
        QTest::newRow("yes") << 0;
        QTest::newRow("no") << 1;
        QTest::newRow("dismissed") << -1;
    }

    // A layer's trash button asks first; after a delete the pointer is not
    // over another trash button until it leaves the list.
    void deleteAsks()
    {
        QFETCH(int, answer);
        Opened o = open(javaWorld(), Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        for (int i = 0; i < 3; ++i)
            ws.createLayer(chunks(i, i));
        QWidget* list = ws.layersModule->layersWidget;
        QTRY_VERIFY(ws.prunerLayers.layers().first()->isVisible());
        PrunerLayer* first = ws.prunerLayers.layers().first();
        const QPoint trash = first->deleteButton->mapTo(list, first->deleteButton->rect().center());
        restPointerAt(list, trash);
        QCOMPARE(QCursor::pos(), list->mapToGlobal(trash));
        QString question;
        answerQuestion(answer, nullptr, &question);
        QTest::mouseClick(first->deleteButton, Qt::LeftButton);
        QCOMPARE(question, QStringLiteral("Do you want to delete this box layer? This cannot be undone."));
        if (answer != 0) {
            QCOMPARE(ws.prunerLayers.layers().size(), 3);
            QCOMPARE(ws.prunerLayers.layers().first(), first);
            return;
        }
        QCOMPARE(ws.prunerLayers.layers().size(), 2);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QWidget* under = list->childAt(trash);
        QVERIFY2(!under || under->objectName() != QLatin1String("layerDelete"), "a trash button slid under the pointer");

        // Once the pointer leaves the list, the cards close up.
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(list, &leave);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        under = list->childAt(trash);
        QVERIFY(under);
        QCOMPARE(under->objectName(), QStringLiteral("layerDelete"));
    }

    // However short the workspace, the panel scrolls inside the sidebar and
    // its card list keeps room for the tallest card with the list's margins
    // (the screenshot walk looks at the smallest window with the log below).
    void shortSidebarShowsACard()
    {
        Opened o = open(javaWorld(), Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        ws.createLayer(chunks(0, 1));
        QCOMPARE(ws.sidebarScroll->widget(), static_cast<QWidget*>(ws.layersModule));
        o.view->resize(1000, 260);
        QTRY_VERIFY(o.view->height() <= 300);
        QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        PrunerLayer* card = ws.prunerLayers.layers().first();
        QTRY_VERIFY(card->isVisible());
        auto* list = qobject_cast<QScrollArea*>(ws.layersModule->layersWidget->parentWidget()->parentWidget());
        QVERIFY(list);
        const QMargins margins = ws.layersModule->layersLayout->contentsMargins();
        QVERIFY2(list->height() >= card->sizeHint().height() + margins.top() + margins.bottom(),
                 qPrintable(QStringLiteral("card %1 px, list %2 px").arg(card->sizeHint().height()).arg(list->height())));
        // The sidebar is shorter than the panel: the panel scrolls.
        QVERIFY(ws.sidebarScroll->verticalScrollBar()->maximum() > 0);
    }

    void abortKeepsLayers()
    {
        Opened o = open(javaWorld(), Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        ws.createLayer(chunks(0, 5));
        ws.createLayer(box(9, 9, 9, 9));
        ws.prune();
        ws.abortClicked();
        QVERIFY(waitForWorker(ws));
        QVERIFY2(posted(QStringLiteral("INFO-Pruning aborted: ")), qPrintable(messages.join('|')));
        QVERIFY(!posted(QStringLiteral("SUCCESS-")));
        QCOMPARE(ws.prunerLayers.layers().size(), 2);
        QVERIFY(ws.pruneSubmitWidget->isVisible());
        QVERIFY(!ws.layersModule->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // A close while a prune runs would stop it part way: the workspace
    // reports that as what a close loses, so the page asks first (where a
    // dismissed question cancels the close).
    void runningPruneIsAskedAbout()
    {
        Opened o = open(javaWorld(), Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        QVERIFY(ws.unsavedWork().isEmpty());
        ws.worker = new PrunerWorker(ws.world, 0, &ws.prunerLayers);
        QCOMPARE(ws.unsavedWork(), QStringLiteral("a prune that is still running"));
        ws.prunedUnsaved = true;
        QCOMPARE(ws.unsavedWork(), QStringLiteral("a prune that is still running"));
        delete ws.worker;
        ws.worker = nullptr;
        QCOMPARE(ws.unsavedWork(), QStringLiteral("pruned chunks that are not saved"));
    }

    // A pruner page whose workspaces draw no map.
    static void quietFactory(PrunerWidget& page)
    {
        page.factory = [](WorkspaceWidget* view, int platform, const QString& path) {
            auto* ws = new PrunerWorkspace(view, path, platform);
            if (ws->worldView) {
                ws->worldView->renderHook = [](const WorldView2D::RenderRequest&) {};
                ws->worldView->abortHook = [] {};
            }
            return holdToolWorkspace(ws);
        };
    }

    // Closing while a prune runs asks about the running prune; when the
    // prune ends while the question is open, the question says instead what
    // the prune left unsaved. Cancel keeps the workspace.
    void closeQuestionFollowsThePrune()
    {
        HoldingJavaWorld* holding = nullptr;
        PrunerWorkspace::setWorldFactoryForTesting([&holding](const QString& path, int) -> WorldAccess* {
            holding = new HoldingJavaWorld(path, false);
            return holding;
        });
        PrunerWidget page;
        quietFactory(page);
        page.resize(1000, 700);
        // Shown once the map has its hooks: a shown map renders at once.
        page.addNewWorkspace(Workspace::Java, javaWorld());
        page.show();
        QCOMPARE(page.workspaceCount(), 1);
        PrunerWorkspace& ws = *static_cast<HeldToolWorkspace<PrunerWorkspace>*>(page.workspaceAt(0))->workspace();
        QVERIFY(holding);
        ReleaseOnExit letGo {holding};
        ws.createLayer(chunks(0, 5));
        ws.prune();
        QVERIFY(QTest::qWaitFor([holding] { return holding->reached.available() > 0; }, 20000));

        QString asked;
        QString afterTheEnd;
        bool ended = false;
        vxltest::answerDialog<SmallDialog>(this, [&](SmallDialog* d) {
            asked = d->messageLabel->text();
            letGo.world = nullptr;
            holding->go.release();
            ended = QTest::qWaitFor([&ws] { return ws.worker == nullptr; }, 20000);
            afterTheEnd = d->messageLabel->text();
            d->button3->click(); // Cancel
        });
        emit page.viewAt(0)->closeWorkspaceEvent();
        QVERIFY(ended);
        QVERIFY2(asked.contains(QStringLiteral("a prune that is still running")), qPrintable(asked));
        QVERIFY2(!afterTheEnd.contains(QStringLiteral("running")), qPrintable(afterTheEnd));
        QVERIFY2(afterTheEnd.contains(QStringLiteral("pruned chunks that are not saved")), qPrintable(afterTheEnd));
        QVERIFY2(posted(QStringLiteral("SUCCESS-Pruning finished: 6 chunk(s) removed.")), qPrintable(messages.join('|')));
        QCOMPARE(page.workspaceCount(), 1);
        // Asked again now, the question names only what is true.
        QString again;
        vxltest::answerDialog<SmallDialog>(this, [&again](SmallDialog* d) {
            again = d->messageLabel->text();
            d->reject();
        });
        emit page.viewAt(0)->closeWorkspaceEvent();
        QCOMPARE(again, QStringLiteral("Save before closing this workspace?\n\u2022 %1: pruned chunks that are "
                                       "not saved")
                            .arg(page.workspaceComboBox->itemText(0)));
        QCOMPARE(page.workspaceCount(), 1);
    }

    // The game writes level.dat, a player file and a chunk while the world
    // is open; the save is refused and kept beside it. The question asked on
    // closing then says the world changed since, Enter answers Cancel, and
    // its Save keeps the work beside the world again: the game's files stay,
    // read by python3, and the page stays open with its prune unsaved.
    void closeAfterARefusedSave_data()
    {
        QTest::addColumn<bool>("pressSave"); // else Enter
        QTest::newRow("Enter") << false;
        QTest::newRow("Save") << true;
    }
    void closeAfterARefusedSave()
    {
        QFETCH(bool, pressSave);
        const QString world = javaWorld();
        PrunerWidget page;
        quietFactory(page);
        page.addNewWorkspace(Workspace::Java, world);
        QCOMPARE(page.workspaceCount(), 1);
        PrunerWorkspace& ws = *static_cast<HeldToolWorkspace<PrunerWorkspace>*>(page.workspaceAt(0))->workspace();
        QVERIFY(ws.worldPath() != world); // a working copy
        ws.createLayer(chunks(1, 2));
        ws.prune();
        QVERIFY(waitForWorker(ws));

        QVERIFY(vxltest::writeFile(world + QStringLiteral("/level.dat"), "written by the game"));
        QVERIFY(vxltest::writeFile(world + QStringLiteral("/playerdata/p.dat"), "the player"));
        QVERIFY(vxltest::writeFile(world + QStringLiteral("/region/r.0.0.mca"),
                                   vxltest::regionFile({0, 1, 2, 3, 4, 5, 6})));
        const QByteArray gameWorld = sha256Tree(world);
        messages.clear();
        QVERIFY(!ws.save());
        QVERIFY(QFileInfo(world + QStringLiteral("_VXLunsaved")).isDir());
        QCOMPARE(sha256Tree(world), gameWorld);

        QString asked;
        bool saveIsDefault = true;
        vxltest::answerDialog<SmallDialog>(this, [&](SmallDialog* d) {
            asked = d->messageLabel->text();
            saveIsDefault = d->button1->isDefault() || d->button1->autoDefault();
            if (pressSave)
                d->button1->click();
            else
                QTest::keyClick(d, Qt::Key_Return);
        });
        messages.clear();
        emit page.viewAt(0)->closeWorkspaceEvent();
        QVERIFY2(asked.contains(QStringLiteral("changed by something else since it was opened here (level.dat, "
                                               "playerdata, playerdata/p.dat, region/r.0.0.mca)"))
                     && asked.contains(QStringLiteral("Save writes nothing over that")),
                 qPrintable(asked));
        QVERIFY(!saveIsDefault);
        QCOMPARE(page.workspaceCount(), 1);
        QVERIFY(!ws.unsavedWork().isEmpty());
        QCOMPARE(sha256Tree(world), gameWorld);
        QCOMPARE(QFileInfo(world + QStringLiteral("_VXLunsaved1")).isDir(), pressSave);
        if (pressSave) {
            QVERIFY2(messages.size() == 1 && messages.first().contains(world + QStringLiteral("_VXLunsaved1")),
                     qPrintable(messages.join('|')));
            QCOMPARE(chunksInRow(world + QStringLiteral("_VXLunsaved1/region/r.0.0.mca")), (QList<int> {0, 3, 4, 5}));
        } else {
            QCOMPARE(messages, QStringList());
        }
    }

    // Drawn layers live only in the workspace: closing asks before they are
    // lost. With nothing a save would keep the question is yes or no, and a
    // dismissal answers No; with pruned chunks unsaved as well, the one
    // question names both.
    void closingWithDrawnLayers_data()
    {
        QTest::addColumn<int>("layers");
        QTest::addColumn<bool>("pruned");  // chunks pruned and not saved
        QTest::addColumn<int>("answer");   // the button pressed: 0, 1, 2; -1 dismissed
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("message");
        const QString layersOnly =
            QStringLiteral("Closing NAME loses 2 drawn layers, which no save keeps. Close it?");
        QTest::newRow("yes") << 2 << false << 0 << true << layersOnly;
        QTest::newRow("no") << 2 << false << 1 << false << layersOnly;
        QTest::newRow("dismissed") << 2 << false << -1 << false << layersOnly;
        QTest::newRow("one layer")
            << 1 << false << 1 << false
            << QStringLiteral("Closing NAME loses 1 drawn layer, which no save keeps. Close it?");
        const QString both = QStringLiteral("Save before closing this workspace?\n"
                                            "\u2022 NAME: pruned chunks that are not saved\n"
                                            "\u2022 NAME: 2 drawn layers, which closing loses");
        QTest::newRow("pruned too, discard") << 2 << true << 1 << true << both;
        QTest::newRow("pruned too, dismissed") << 2 << true << -1 << false << both;
    }
    void closingWithDrawnLayers()
    {
        QFETCH(int, layers);
        QFETCH(bool, pruned);
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(QString, message);
        PrunerWidget page;
        quietFactory(page);
        page.resize(1000, 700);
        page.addNewWorkspace(Workspace::Java, javaWorld());
        page.show();
        PrunerWorkspace& ws = *static_cast<HeldToolWorkspace<PrunerWorkspace>*>(page.workspaceAt(0))->workspace();
        ws.createLayer(chunks(0, 1));
        if (layers > 1)
            ws.createLayer(box(3, 0, 4, 1));
        ws.prunedUnsaved = pruned;
        QString asked;
        vxltest::answerDialog<SmallDialog>(this, [&asked, answer](SmallDialog* d) {
            asked = d->messageLabel->text();
            if (answer < 0)
                d->reject();
            else
                (answer == 0 ? d->button1 : answer == 1 ? d->button2 : d->button3)->click();
        });
        const QString name = page.workspaceComboBox->itemText(0); // the world's name, as the page shows it
        emit page.viewAt(0)->closeWorkspaceEvent();
        QCOMPARE(asked, message.replace(QStringLiteral("NAME"), name));
        QCOMPARE(page.workspaceCount(), closed ? 0 : 1);
        if (!closed)
            QCOMPARE(ws.prunerLayers.layers().size(), layers);
    }

    void progressLabel()
    {
        Opened o = open(javaWorld(), Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        ws.progressLabel->setText(QStringLiteral("before"));
        ws.updateProgressLabel(); // no worker: nothing changes
        QCOMPARE(ws.progressLabel->text(), QStringLiteral("before"));
        ws.worker = new PrunerWorker(ws.world, 0, &ws.prunerLayers);
        ws.worker->deletedChunks = 1234;
        ws.updateProgressLabel();
        QCOMPARE(ws.progressLabel->text(), QStringLiteral("Deleted 1,234 Chunks"));
        ws.worker->deletedChunks = 1234567;
        ws.updateProgressLabel();
        QCOMPARE(ws.progressLabel->text(), QStringLiteral("Deleted 1,234,567 Chunks"));
        delete ws.worker;
        ws.worker = nullptr;
    }

    // Removals the world refuses are reported, and the layers stay.
    void failedRemovalsKeepLayers()
    {
        PrunerWorkspace::setWorldFactoryForTesting([](const QString& path, int) -> WorldAccess* {
            return new RefusingJavaWorld(path, {QStringLiteral("region/r.0.0.mca/:CHUNK/2,0")});
        });
        Opened o = open(javaWorld(), Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        ws.createLayer(chunks(1, 2));
        vxltest::LogCapture log;
        ws.prune();
        QVERIFY(waitForWorker(ws));
        // The banner points at the log, which names the chunk left behind.
        QVERIFY2(messages.contains(QStringLiteral("ERROR-Could not delete 1 chunk(s); they are still in the world. "
                                                  "The debug log has the details.")),
                 qPrintable(messages.join('|')));
        QVERIFY2(log.contains(QStringLiteral("WARNING-The pruner could not delete \"r.0.0.mca/:CHUNK/2,0\"")),
                 qPrintable(log.lines().join('\n')));
        QVERIFY(!posted(QStringLiteral("SUCCESS-")));
        QCOMPARE(ws.prunerLayers.layers().size(), 1);
        QVERIFY(ws.pruneSubmitWidget->isVisible());
        QCOMPARE(chunksInRow(ws.world), (QList<int> {0, 2, 3, 4, 5}));
    }

    void optimizeQuestion_data()
    {
        QTest::addColumn<int>("answer"); // 0 "Yes", 1 "No", -1 dismissed
        QTest::addColumn<bool>("runs");
        QTest::newRow("yes") << 0 << true;
        QTest::newRow("no") << 1 << false;
        QTest::newRow("dismissed") << -1 << false;
    }

    void optimizeQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, runs);
        const QString world = bedrockWorld();
        QVERIFY(!world.isEmpty());
        Opened o = open(world, Workspace::Bedrock);
        PrunerWorkspace& ws = *o.ws;
        QVERIFY(ws.hasWorld());
        ws.deletedSinceOptimize = 77;
        QString title, text;
        answerQuestion(answer, &title, &text);
        ws.optimizationRequested_handler();
        QCOMPARE(title, QStringLiteral("Optimize"));
        QCOMPARE(text, QStringLiteral("Do you want to optimize the world? (This may take several minutes)"));
        QCOMPARE(ws.worker != nullptr, runs);
        if (!runs) {
            QCOMPARE(ws.deletedSinceOptimize, 77);
            QVERIFY(!ws.worldView->locked);
            return;
        }
        QCOMPARE(ws.deletedSinceOptimize, 0);
        QVERIFY(ws.worldView->locked);
        QVERIFY(QTest::qWaitFor([&ws] { return ws.progressLabel->text() == QLatin1String("Optimizing World"); }, 20000)
                || ws.worker == nullptr);
        QCOMPARE(ws.progressLabel->text(), QStringLiteral("Optimizing World"));
        QVERIFY(!ws.abortButton->isVisibleTo(ws.loadingWidget));
        QVERIFY(waitForWorker(ws));
        QVERIFY(!ws.worldView->locked);
        QVERIFY2(messages.contains(QStringLiteral("SUCCESS-The world has been optimized.")),
                 qPrintable(messages.join('|')));

        // The next prune shows Abort again.
        ws.createLayer(chunks(0, 0));
        ws.prune();
        QVERIFY(ws.abortButton->isVisibleTo(ws.loadingWidget));
        QVERIFY(waitForWorker(ws));
    }

    void saveAsksAboveThreshold_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<int>("deleted");
        QTest::addColumn<bool>("asks");
        QTest::newRow("bedrock 100000") << int(Workspace::Bedrock) << 100000 << false;
        QTest::newRow("bedrock 100001") << int(Workspace::Bedrock) << 100001 << true;
        QTest::newRow("java 200000") << int(Workspace::Java) << 200000 << false;
    }

    // Declining saves at once and leaves the count, so the next save asks
    // again.
    void saveAsksAboveThreshold()
    {
        QFETCH(int, platform);
        QFETCH(int, deleted);
        QFETCH(bool, asks);
        const QString world = platform == Workspace::Bedrock ? bedrockWorld() : javaWorld();
        Opened o = open(world, platform);
        PrunerWorkspace& ws = *o.ws;
        for (int round = 0; round < 2; ++round) {
            ws.deletedSinceOptimize = deleted;
            QString title;
            vxltest::answerDialog<SmallDialog>(this, [&title](SmallDialog* d) {
                title = d->titleLabel->text();
                d->button2->click();
            });
            QVERIFY(ws.save());
            QCOMPARE(title, asks ? QStringLiteral("Optimization recommended") : QString());
            QCOMPARE(ws.deletedSinceOptimize, deleted);
            // A question never asked leaves its answer pending: drop it.
            qDeleteAll(findChildren<QTimer*>());
        }
        QVERIFY(!ws.worldView->locked);
    }

    void saveAfterOptimizing()
    {
        const QString world = bedrockWorld();
        Opened o = open(world, Workspace::Bedrock);
        PrunerWorkspace& ws = *o.ws;
        ws.deletedSinceOptimize = 100001;
        vxltest::answerDialog<SmallDialog>(this, [](SmallDialog* d) { d->button1->click(); });
        QVERIFY(!ws.save());
        QVERIFY(ws.saveAfterOptimize);
        QCOMPARE(ws.deletedSinceOptimize, 0);
        QVERIFY(ws.worker);
        QVERIFY(ws.layersModule->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!posted(QStringLiteral("SUCCESS-")));
        QVERIFY(waitForWorker(ws));
        QVERIFY(!ws.saveAfterOptimize);
        QVERIFY2(messages.contains(QStringLiteral("SUCCESS-The world has been saved!")), qPrintable(messages.join('|')));
        QVERIFY(!ws.worldView->locked);
    }

    // A linked region folder is copied as what it holds: the prune works on
    // the copy and the linked folder outside keeps every byte until the
    // save, which writes the pruned region where the link leads and keeps
    // the link.
    void linkedRegionFolderIsNeverPrunedInPlace()
    {
        const QString world = javaWorld();
        const QString outside = QFileInfo(world).path() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().rename(world + QStringLiteral("/region"), outside));
        QVERIFY(QFile::link(outside, world + QStringLiteral("/region")));
        const QByteArray before = sha256TreeHere(outside);
        const QByteArray worldBefore = sha256TreeHere(world);
        {
            Opened o = open(world, Workspace::Java);
            PrunerWorkspace& ws = *o.ws;
            QVERIFY(ws.hasWorld());
            QVERIFY(!QFileInfo(ws.worldPath() + QStringLiteral("/region")).isSymLink());
            QVERIFY(ws.unsavedWork().isEmpty());
            ws.createLayer(chunks(1, 2));
            ws.prune();
            QVERIFY(waitForWorker(ws));
            QCOMPARE(chunksInRow(ws.world), (QList<int> {0, 3, 4, 5}));
            QCOMPARE(ws.unsavedWork(), QStringLiteral("pruned chunks that are not saved"));
            QCOMPARE(sha256Tree(outside), before);
            QCOMPARE(sha256Tree(world), worldBefore);
            QVERIFY2(ws.save(), qPrintable(messages.join('|')));
            QVERIFY(ws.unsavedWork().isEmpty());
        }
        // The save keeps the link, and writes the region files where it
        // leads (as python3 sees the disk).
        QCOMPARE(vxltest::runPython("import os, sys\n"
                                    "p = os.path.join(sys.argv[1], 'region')\n"
                                    "print(os.path.islink(p), os.readlink(p) == sys.argv[2])\n",
                                    {world, outside})
                     .trimmed(),
                 QByteArray("True True"));
        QCOMPARE(chunksInRow(outside + QStringLiteral("/r.0.0.mca")), (QList<int> {0, 3, 4, 5}));
        QCOMPARE(tree(world).value(QStringLiteral("/level.dat")), QByteArray("not read by the pruner"));
        QStringList beside = QDir(QFileInfo(world).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        beside.sort();
        QCOMPARE(beside, QStringList({QStringLiteral("My World"), QStringLiteral("elsewhere")}));
        QVERIFY(!posted(QStringLiteral("ERROR-")));
    }

    // The game plays the world while it is open here: the save through the
    // copy keeps what the game wrote under the world's name and the pruned
    // world beside it, named on the page, and so does the next save; a
    // world deleted meanwhile is not made anew.
    void gameWritesTheWorldWhileOpen_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("linked"); // the region folder is a link to a folder beside the world
        QTest::newRow("level.dat rewritten") << "level" << false;
        QTest::newRow("player file added") << "player" << false;
        QTest::newRow("chunks written") << "region" << false;
        QTest::newRow("world deleted") << "deleted" << false;
        QTest::newRow("chunks written in a linked region folder") << "region" << true;
        QTest::newRow("same size and time, linked region folder") << "same size and time" << true;
        QTest::newRow("same size and time") << "same size and time" << false;
    }
    void gameWritesTheWorldWhileOpen()
    {
        QFETCH(QString, change);
        QFETCH(bool, linked);
        const QString world = javaWorld();
        const QString parent = QFileInfo(world).path();
        const QString regionFolder = linked ? parent + QStringLiteral("/elsewhere") : world + QStringLiteral("/region");
        if (linked) {
            QVERIFY(QDir().rename(world + QStringLiteral("/region"), regionFolder));
            QVERIFY(QFile::link(regionFolder, world + QStringLiteral("/region")));
        }
        // A time the clock has not passed yet when the world is opened: as
        // on a FAT drive, whose times go in steps of 2 s, a rewrite soon
        // after may leave the file its size and its time.
        const QDateTime stamp = QDateTime::currentDateTimeUtc().addSecs(600);
        if (change == QLatin1String("same size and time")) {
            QFile region(regionFolder + QStringLiteral("/r.0.0.mca"));
            QVERIFY(region.open(QIODevice::ReadWrite));
            QVERIFY(region.setFileTime(stamp, QFileDevice::FileModificationTime));
        }
        Opened o = open(world, Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        QVERIFY(ws.hasWorld());
        ws.createLayer(chunks(1, 2));
        ws.prune();
        QVERIFY(waitForWorker(ws));
        messages.clear();

        if (change == QLatin1String("level"))
            QVERIFY(vxltest::writeFile(world + QStringLiteral("/level.dat"), "written by the game"));
        else if (change == QLatin1String("player"))
            QVERIFY(vxltest::writeFile(world + QStringLiteral("/playerdata/p.dat"), "the player"));
        else if (change == QLatin1String("region"))
            QVERIFY(vxltest::writeFile(world + QStringLiteral("/region/r.0.0.mca"), vxltest::regionFile({0, 1, 2, 3, 4, 5, 6})));
        else if (change == QLatin1String("same size and time")) {
            QFile region(regionFolder + QStringLiteral("/r.0.0.mca"));
            QVERIFY(region.open(QIODevice::ReadWrite));
            QByteArray bytes = region.readAll();
            bytes[bytes.size() - 1] = char(bytes.at(bytes.size() - 1) ^ 0x5a);
            QVERIFY(region.seek(0) && region.write(bytes) == bytes.size() && region.flush());
            QVERIFY(region.setFileTime(stamp, QFileDevice::FileModificationTime));
        } else
            QVERIFY(QDir(world).removeRecursively());
        const QByteArray gameWorld = change == QLatin1String("deleted") ? QByteArray() : sha256TreeHere(world);
        const QByteArray gameRegion = sha256TreeHere(regionFolder);

        QVERIFY(!ws.save());
        QVERIFY(!posted(QStringLiteral("SUCCESS-")));
        QCOMPARE(messages.size(), 1);
        if (change == QLatin1String("deleted")) {
            QVERIFY2(messages.first().startsWith(QStringLiteral("ERROR-")) && messages.first().contains("is gone"),
                     qPrintable(messages.first()));
            QVERIFY(!QFileInfo::exists(world));
            QCOMPARE(QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
            return;
        }
        const QString kept = world + QStringLiteral("_VXLunsaved");
        QVERIFY2(messages.first().startsWith(QStringLiteral("ERROR-")) && messages.first().contains(kept),
                 qPrintable(messages.first()));
        QCOMPARE(sha256Tree(world), gameWorld);
        QCOMPARE(sha256Tree(regionFolder), gameRegion);
        QCOMPARE(chunksInRow(kept + QStringLiteral("/region/r.0.0.mca")), (QList<int> {0, 3, 4, 5}));
        QCOMPARE(tree(kept).value(QStringLiteral("/level.dat")), QByteArray("not read by the pruner"));
        QStringList expected {QStringLiteral("My World"), QStringLiteral("My World_VXLunsaved")};
        if (linked) {
            expected.append(QStringLiteral("elsewhere"));
            QVERIFY(QFileInfo(world + QStringLiteral("/region")).isSymLink());
        }
        QStringList beside = QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        beside.sort();
        QCOMPARE(beside, expected);

        // The page keeps the world's state at the open: saving once more
        // meets the same change, and the world stays as the game left it,
        // with a second copy of the pruned world beside it.
        const QByteArray keptTree = sha256Tree(kept);
        messages.clear();
        QVERIFY(!ws.save());
        QVERIFY2(messages.size() == 1 && messages.first().contains(kept + QStringLiteral("1")),
                 qPrintable(messages.join('|')));
        QCOMPARE(sha256Tree(world), gameWorld);
        QCOMPARE(sha256Tree(regionFolder), gameRegion);
        QCOMPARE(sha256Tree(kept + QStringLiteral("1")), keptTree);
        QVERIFY(!ws.unsavedWork().isEmpty());
    }

    // A world chosen through a link to its folder is resolved at open: the
    // save replaces the real folder and the link stays a link.
    void worldFolderThatIsALink()
    {
        const QString world = javaWorld();
        const QString link = QFileInfo(world).path() + QStringLiteral("/Linked World");
        QVERIFY(QFile::link(world, link));
        Opened o = open(link, Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        QVERIFY(ws.hasWorld());
        ws.createLayer(chunks(0, 1));
        ws.prune();
        QVERIFY(waitForWorker(ws));
        QVERIFY2(ws.save(), qPrintable(messages.join('|')));
        QVERIFY(!posted(QStringLiteral("ERROR-")));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(QFileInfo(link).canonicalFilePath(), QFileInfo(world).canonicalFilePath());
        QCOMPARE(chunksInRow(world + QStringLiteral("/region/r.0.0.mca")), (QList<int> {2, 3, 4, 5}));
    }

    // A Bedrock world whose database did not open, or whose database is
    // damaged (read without what was lost), is neither pruned, optimised
    // nor saved: each says why and the world stays as it was.
    void bedrockWithoutSoundDatabaseRefuses_data()
    {
        QTest::addColumn<bool>("damagedLog");
        QTest::addColumn<QString>("reason"); // after "The world cannot be <action>: "
        QTest::newRow("no database") << false << "its database could not be opened.";
        QTest::newRow("log record damaged")
            << true << "its database is damaged (records of the log file %1 are damaged).";
    }

    void bedrockWithoutSoundDatabaseRefuses()
    {
        QFETCH(bool, damagedLog);
        QFETCH(QString, reason);
        const QString world = vxltest::makeTempDir(QStringLiteral("nodb")) + QStringLiteral("/world");
        if (damagedLog) {
            {
                BedrockWorld written(world, true);
                for (int x = 0; x < 20; ++x)
                    QVERIFY(written.writeFile(VirtualWorldPath::databaseRecord("record" + QByteArray::number(x)),
                                              QByteArray(300, 'r'), true));
            }
            QVERIFY(vxltest::writeFile(world + QStringLiteral("/level.dat"), QByteArray(8, '\0')));
            const QString log = vxltest::damageBedrockLog(world);
            QVERIFY(log.endsWith(QLatin1String(".log")));
            reason = reason.arg(log);
        } else {
            QVERIFY(vxltest::writeFile(world + QStringLiteral("/level.dat"), QByteArray(8, '\0')));
            QVERIFY(vxltest::writeFile(world + QStringLiteral("/db/000005.ldb"), QByteArray("not a table")));
        }
        const QByteArray before = sha256TreeHere(world);
        Opened o = open(world, Workspace::Bedrock);
        PrunerWorkspace& ws = *o.ws;
        QVERIFY(ws.hasWorld());
        messages.clear();
        ws.createLayer(chunks(0, 5));
        ws.prune();
        QVERIFY(!ws.worker);
        QVERIFY(!ws.prunerLayers.isEmpty()); // the layers were not used up
        QVERIFY2(messages.contains(QStringLiteral("ERROR-The world cannot be pruned: ") + reason),
                 qPrintable(messages.join('|')));
        messages.clear();
        ws.optimizationRequested_handler(); // refuses before asking
        QVERIFY(!ws.worker);
        QVERIFY(messages.contains(QStringLiteral("ERROR-The world cannot be optimized: ") + reason));
        messages.clear();
        QVERIFY(!ws.save());
        QCOMPARE(messages, QStringList {QStringLiteral("ERROR-The world cannot be saved: ") + reason});
        QCOMPARE(sha256Tree(world), before);
    }

    // A world whose store reports a damaged table block only when a read
    // meets it (the game's world, table blocks overwritten, or zeroed so
    // that, unchecked, they would read as empty): a prune that read such
    // chunks is saved only on an explicit yes; "No" and a dismissal keep the
    // world as it was. A prune that met no damage saves without the
    // question, unless an optimization then met the block: the compaction
    // stops there, says so instead of success, and the save asks.
    void damagedTableBlockAsksBeforeSaving_data()
    {
        QTest::addColumn<vxltest::TableDamage>("damage");
        QTest::addColumn<int>("firstX"); // the layer's chunks firstX..firstX+7 of row 7
        QTest::addColumn<bool>("optimize");
        QTest::addColumn<int>("answer"); // 0 yes, 1 no, -1 dismissed; not asked: -2
        QTest::addColumn<bool>("saved");
        const auto overwritten = vxltest::TableDamage::Overwritten;
        const auto zeroed = vxltest::TableDamage::Zeroed;
        QTest::newRow("yes") << overwritten << -12 << false << 0 << true;
        QTest::newRow("no") << overwritten << -12 << false << 1 << false;
        QTest::newRow("dismissed") << overwritten << -12 << false << -1 << false;
        QTest::newRow("no damage met") << overwritten << -4 << false << -2 << true;
        QTest::newRow("zeroed, yes") << zeroed << -12 << false << 0 << true;
        QTest::newRow("zeroed, no") << zeroed << -12 << false << 1 << false;
        QTest::newRow("zeroed, optimized, no") << zeroed << -4 << true << 1 << false;
        QTest::newRow("zeroed, optimized, yes") << zeroed << -4 << true << 0 << true;
    }

    void damagedTableBlockAsksBeforeSaving()
    {
        QFETCH(vxltest::TableDamage, damage);
        QFETCH(int, firstX);
        QFETCH(bool, optimize);
        QFETCH(int, answer);
        QFETCH(bool, saved);
        VXL_REQUIRE_TESTDATA(data);
        QString why;
        const QString world = vxltest::unzipWorld(data + QStringLiteral("/worlds/BEDROCK_R18_30.zip"), &why);
        QVERIFY2(!world.isEmpty(), qPrintable(why));
        QCOMPARE(vxltest::damageBedrockTable(world, QStringLiteral("000102.ldb"), damage),
                 QStringLiteral("57fb808b247547db"));
        const QByteArray before = sha256Tree(world);
        Opened o = open(world, Workspace::Bedrock);
        PrunerWorkspace& ws = *o.ws;
        QVERIFY(ws.hasWorld());
        QVERIFY(ws.worldPath() != world);
        ws.createLayer(box(firstX, 7, firstX + 8, 8));
        ws.prune();
        QVERIFY(waitForWorker(ws));
        if (optimize) {
            QVERIFY2(!posted(QStringLiteral("ERROR-")), qPrintable(messages.join('|')));
            messages.clear();
            answerQuestion(0, nullptr, nullptr);
            ws.optimizationRequested_handler();
            QVERIFY(ws.worker);
            QVERIFY(waitForWorker(ws));
            QVERIFY2(messages.contains(QStringLiteral("ERROR-") + Notifs::seeLog(QStringLiteral(
                                           "The world could not be optimized: part of its database is damaged "
                                           "and cannot be read. The world was left as it was."))),
                     qPrintable(messages.join('|')));
            QVERIFY(!messages.contains(QStringLiteral("SUCCESS-The world has been optimized.")));
        }
        QString title = QStringLiteral("not asked");
        QString message;
        if (answer != -2)
            answerQuestion(answer, &title, &message);
        messages.clear();
        QCOMPARE(ws.save(), saved);
        if (answer == -2) {
            QCOMPARE(title, QStringLiteral("not asked"));
        } else if (optimize) {
            QCOMPARE(title, QStringLiteral("Damaged World"));
            QVERIFY2(message.contains(QStringLiteral("Records could not be read (damaged: records of unknown kind)")),
                     qPrintable(message));
        } else {
            QCOMPARE(title, QStringLiteral("Damaged World"));
            // The four chunks of the layer whose actors lay in the blocks;
            // the other four were pruned.
            QVERIFY2(message.contains(QStringLiteral("4 chunks could not be read (damaged: actors)")),
                     qPrintable(message));
            QVERIFY2(message.endsWith(QStringLiteral("Save anyway?")), qPrintable(message));
        }
        if (saved)
            QVERIFY(sha256Tree(world) != before);
        else
            QCOMPARE(sha256Tree(world), before);
        QVERIFY2(!posted(QStringLiteral("ERROR-")), qPrintable(messages.join('|')));
        QVERIFY(!ws.worldView->locked);
    }

    // A long prune in place of one world holds only that world: meanwhile
    // another world opens, is pruned in place and saved, with its chunks
    // gone on the disk, while the first prune still waits in its walk.
    void longPruneHoldsNoOtherWorld()
    {
        AppSettings::instance()->setValue(QStringLiteral("pruner/general/copyJava"), false);
        const QString first = javaWorld();
        const QString second = javaWorld();
        HoldingJavaWorld* holding = nullptr;
        PrunerWorkspace::setWorldFactoryForTesting([&](const QString& path, int) -> WorldAccess* {
            if (path != first)
                return new JavaWorld(path, false);
            holding = new HoldingJavaWorld(path, false);
            return holding;
        });
        Opened a = open(first, Workspace::Java);
        QVERIFY(holding);
        ReleaseOnExit letGo {holding};
        a.ws->createLayer(chunks(1, 2));
        a.ws->prune();
        QVERIFY(holding->reached.tryAcquire(1, 20000));
        // Only against a hang: the first prune is let go long after the
        // second world should be done, which the checks below then see.
        QTimer::singleShot(60000, a.ws.get(), [&letGo] {
            if (letGo.world)
                letGo.world->go.release();
            letGo.world = nullptr;
        });

        Opened b = open(second, Workspace::Java);
        QVERIFY(b.ws->hasWorld());
        b.ws->createLayer(chunks(1, 2));
        b.ws->prune();
        QVERIFY(waitForWorker(*b.ws));
        QVERIFY(b.ws->save());
        QCOMPARE(chunksInRow(second + QStringLiteral("/region/r.0.0.mca")), (QList<int> {0, 3, 4, 5}));
        QVERIFY(!holding->released);
        QVERIFY(a.ws->worker);

        letGo.world = nullptr;
        holding->go.release();
        QVERIFY(waitForWorker(*a.ws));
        QVERIFY(a.ws->save());
        QCOMPARE(chunksInRow(first + QStringLiteral("/region/r.0.0.mca")), (QList<int> {0, 3, 4, 5}));
    }

    // Without a working copy nothing is written back.
    void worldUsedInPlace()
    {
        AppSettings::instance()->setValue(QStringLiteral("pruner/general/copyJava"), false);
        const QString world = javaWorld();
        Opened o = open(world, Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        QCOMPARE(ws.worldPath(), world);
        QVERIFY(QDir(ws.temporaryPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        QVERIFY(ws.save());
        QVERIFY(QDir(ws.temporaryPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    }

    // A world pruned in place on a disk that has turned read-only: the
    // prune and the save each say that nothing was written, and the world
    // on the disk is byte for byte as it was.
    void inPlacePruneThatWritesNothingSaysSo_data()
    {
        QTest::addColumn<bool>("saveAfter");
        QTest::newRow("saved once writable") << true;
        QTest::newRow("closed without saving") << false;
    }

    void inPlacePruneThatWritesNothingSaysSo()
    {
        QFETCH(bool, saveAfter);
        vxltest::SmallDisk disk(8 * 1024 * 1024);
        if (!disk.valid())
            QSKIP("no tmpfs can be mounted here");
        AppSettings::instance()->setValue(QStringLiteral("pruner/general/copyJava"), false);
        const QString world = disk.path() + QStringLiteral("/My World");
        QVERIFY(copyDirectory(javaWorld(), world));
        const QStringList before = vxltest::pythonDigests(world);
        Opened o = open(world, Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        QCOMPARE(ws.worldPath(), world);
        QVERIFY(disk.setReadOnly(true));
        ws.createLayer(chunks(1, 2));
        ws.prune();
        QVERIFY(waitForWorker(ws));
        QVERIFY(posted(QStringLiteral("ERROR-The deleted chunks could not be written")));
        QVERIFY2(posted(QStringLiteral("ERROR-")) && messages.join('|').contains(QLatin1String("debug log")),
                 qPrintable(messages.join('|')));
        // What the prune did is not on the disk: no word of chunks removed.
        QVERIFY2(!posted(QStringLiteral("SUCCESS-")) && !posted(QStringLiteral("INFO-")), qPrintable(messages.join('|')));
        QCOMPARE(ws.prunerLayers.layers().size(), 1);
        QVERIFY(!ws.unsavedWork().isEmpty());
        messages.clear();
        QVERIFY(!ws.save());
        QVERIFY(posted(QStringLiteral("ERROR-The world could not be saved: its region files could not be written.")));
        QVERIFY(!posted(QStringLiteral("SUCCESS-")));
        QCOMPARE(vxltest::pythonDigests(world), before);

        // Writable again: saving writes what the prune left in memory, on
        // the save thread; closing without a save (the user's Discard)
        // writes nothing, also while the world is torn down.
        QVERIFY(disk.setReadOnly(false));
        messages.clear();
        if (!saveAfter) {
            o.ws.reset();
            QCOMPARE(vxltest::pythonDigests(world), before);
            return;
        }
        {
            const vxltest::SaveStepThreads steps;
            QVERIFY(ws.save());
            QVERIFY(!steps.all().isEmpty());
            QVERIFY2(steps.here().isEmpty(), qPrintable(steps.here().join(' ')));
        }
        QVERIFY2(!posted(QStringLiteral("ERROR-")), qPrintable(messages.join('|')));
        QVERIFY(ws.unsavedWork().isEmpty());
        QCOMPARE(chunksInRow(world + QStringLiteral("/region/r.0.0.mca")), (QList<int> {0, 3, 4, 5}));
    }

    // A world opened while the game has it open: the banner at the open
    // says that nothing done here can be saved while the game has it, not
    // that the open is to be tried again, and the page does just that. The
    // world opens, a prune of its working copy runs, the save is refused
    // with the game named, and in place the prune itself is refused: the
    // world keeps every byte (read by python3).
    void openWhileTheGamePlays_data()
    {
        QTest::addColumn<bool>("copy");
        QTest::newRow("working copy") << true;
        QTest::newRow("in place") << false;
    }
    void openWhileTheGamePlays()
    {
        QFETCH(bool, copy);
        AppSettings::instance()->setValue(QStringLiteral("pruner/general/copyJava"), copy);
        const QString world = javaWorld();
        QVERIFY(vxltest::writeFile(world + QStringLiteral("/session.lock"), QByteArray()));
        const QStringList before = vxltest::pythonDigests(world);
        QScopedPointer<QProcess> game(vxltest::holdLock(world + QStringLiteral("/session.lock")));
        QVERIFY(game);

        Opened o = open(world, Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        QVERIFY(ws.hasWorld());
        QCOMPARE(ws.worldPath() == world, !copy);
        QCOMPARE(messages.size(), 1);
        const QString banner = messages.first();
        QVERIFY2(banner.startsWith(QStringLiteral("ERROR-The world is open in the game"))
                     && banner.contains(QLatin1String("session.lock"))
                     && banner.contains(QLatin1String("nothing done to it here can be saved while the game has it "
                                                      "open"))
                     && !banner.contains(QLatin1String("try again")),
                 qPrintable(banner));

        messages.clear();
        ws.createLayer(chunks(1, 2));
        ws.prune();
        if (copy) {
            QVERIFY(waitForWorker(ws));
            QCOMPARE(chunksInRow(ws.world), (QList<int> {0, 3, 4, 5}));
            QVERIFY(!ws.save());
            QVERIFY(!ws.unsavedWork().isEmpty());
        }
        QVERIFY(!ws.worker);
        const QStringList errors = messages.filter(QRegularExpression(QStringLiteral("^ERROR-")));
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().contains(QLatin1String("The world is open in the game"))
                     && errors.first().endsWith(QStringLiteral("Nothing was changed.")),
                 qPrintable(messages.join(QLatin1Char('\n'))));
        QCOMPARE(vxltest::pythonDigests(world), before);
        game->closeWriteChannel();
        QVERIFY(game->waitForFinished(30000));
    }

    // A world used in place while the game has it open: holding Prune is
    // refused with the game's lock named, nothing runs and the world keeps
    // every byte (read by python3); the drawn layer stays. Once the game has
    // let go, the same hold prunes the world on the disk.
    void inPlacePruneWhileTheGamePlaysIsRefused()
    {
        AppSettings::instance()->setValue(QStringLiteral("pruner/general/copyJava"), false);
        const QString world = javaWorld();
        QVERIFY(vxltest::writeFile(world + QStringLiteral("/session.lock"), QByteArray()));
        const QStringList before = vxltest::pythonDigests(world);
        Opened o = open(world, Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        QCOMPARE(ws.worldPath(), world);
        ws.createLayer(chunks(1, 2));
        QScopedPointer<QProcess> game(vxltest::holdLock(world + QStringLiteral("/session.lock")));
        QVERIFY(game);

        ws.pruneButton->setHoldDuration(200);
        QTRY_VERIFY(ws.pruneButton->isVisible());
        QSignalSpy requested(ws.pruneButton, &PruneButton::pruneRequested);
        QTest::mousePress(ws.pruneButton, Qt::LeftButton);
        QTRY_COMPARE(requested.count(), 1);
        QTest::mouseRelease(ws.pruneButton, Qt::LeftButton);
        QVERIFY(!ws.worker);
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(QStringLiteral("ERROR-The world cannot be pruned: The world is open in the game"))
                     && messages.first().contains(QLatin1String("session.lock"))
                     && messages.first().endsWith(QStringLiteral("Nothing was changed.")),
                 qPrintable(messages.first()));
        QCOMPARE(ws.prunerLayers.layers().size(), 1);
        QVERIFY(ws.pruneSubmitWidget->isVisible()); // the user may hold it again
        QVERIFY(!ws.layersModule->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(!ws.worldView->locked);
        QCOMPARE(vxltest::pythonDigests(world), before);

        game->closeWriteChannel();
        QVERIFY(game->waitForFinished(30000));
        messages.clear();
        // The prune's writes are steps of a save: none on the window's thread.
        const vxltest::SaveStepThreads steps;
        QTest::mousePress(ws.pruneButton, Qt::LeftButton);
        QTRY_COMPARE(requested.count(), 2);
        QTest::mouseRelease(ws.pruneButton, Qt::LeftButton);
        QVERIFY(waitForWorker(ws));
        QVERIFY2(messages.contains(QStringLiteral("SUCCESS-Pruning finished: 2 chunk(s) removed.")),
                 qPrintable(messages.join('|')));
        QCOMPARE(chunksInRow(world + QStringLiteral("/region/r.0.0.mca")), (QList<int> {0, 3, 4, 5}));
        QVERIFY(!steps.all().isEmpty());
        QVERIFY2(steps.here().isEmpty(), qPrintable(steps.here().join(' ')));
        // The lock went with the prune's last write.
        QVERIFY(WorldLock(world).held());
    }

    // A copy that fails part-way opens no world; nothing runs and the
    // user's world is untouched.
    void failedCopyOpensNoWorld()
    {
        const QString world = javaWorld();
        const auto original = tree(world);
        const QString root = workingDir;
        // A folder where the copy must put level.dat.
        setKillPointHookForTesting(vxltest::atStep("worker-start", [root] {
            QDirIterator it(root + QStringLiteral("/PRUNER"), {QStringLiteral("WORLD")}, QDir::Dirs,
                            QDirIterator::Subdirectories);
            while (it.hasNext())
                QDir().mkpath(it.next() + QStringLiteral("/level.dat"));
        }));
        Opened o = open(world, Workspace::Java);
        setKillPointHookForTesting({});
        PrunerWorkspace& ws = *o.ws;
        QVERIFY(!ws.hasWorld());
        QVERIFY(!ws.worldView);
        QVERIFY(posted(QStringLiteral("ERROR-")));

        messages.clear();
        ws.createLayer(chunks(0, 5));
        ws.prune();
        QVERIFY(!ws.worker);
        QVERIFY(posted(QStringLiteral("ERROR-")));
        messages.clear();
        ws.optimizationRequested_handler(); // refuses before asking
        QVERIFY(!ws.worker);
        QVERIFY(posted(QStringLiteral("ERROR-")));
        messages.clear();
        QVERIFY(!ws.save());
        QVERIFY(posted(QStringLiteral("ERROR-")));
        QVERIFY(!posted(QStringLiteral("SUCCESS-")));
        QCOMPARE(tree(world), original);
    }

    // A copy back that cannot be made reports an error and changes nothing.
    void failedCopyBack()
    {
        const QString parent = vxltest::makeTempDir(QStringLiteral("parent")) + QStringLiteral("/saves");
        const QString world = parent + QStringLiteral("/World");
        QVERIFY(QDir().mkpath(world));
        vxltest::writeFile(world + QStringLiteral("/region/r.0.0.mca"), vxltest::regionFile({0, 1}));
        const auto original = tree(world);
        Opened o = open(world, Workspace::Java);
        PrunerWorkspace& ws = *o.ws;
        ws.createLayer(chunks(0, 0));
        ws.prune();
        QVERIFY(waitForWorker(ws));
        messages.clear(); // what follows concerns the save alone

        const QString moved = parent + QStringLiteral("-moved");
        QVERIFY(QDir().rename(parent, moved));
        QVERIFY(vxltest::writeFile(parent, "a file where the folder was"));
        QVERIFY(!ws.save());
        QVERIFY(posted(QStringLiteral("ERROR-")));
        QVERIFY(!posted(QStringLiteral("SUCCESS-")));
        QVERIFY(QFileInfo(parent).isFile());
        QCOMPARE(tree(moved + QStringLiteral("/World")), original);
        QVERIFY(!ws.worldView->locked);
    }

    // A PS3 save folder goes back whole, through a sibling and a swap.
    void ps3FolderGoesBackWhole()
    {
        const QString save = ps3Folder();
        QVERIFY(!save.isEmpty());
        QCOMPARE(consoleRow(save, WorldAccess::PS3), (QList<int> {0, 1, 2, 3}));
        Opened o = open(save, Workspace::PS3);
        PrunerWorkspace& ws = *o.ws;
        QVERIFY(ws.hasWorld());
        ws.createLayer(chunks(1, 2));
        ws.prune();
        QVERIFY(waitForWorker(ws));
        // Something the working folder holds beyond the save file.
        vxltest::writeFile(ws.worldPath() + QStringLiteral("/PARAM.SFO"), "sfo, changed");
        {
            // The save file written and the folder copied back on the save
            // thread.
            const vxltest::SaveStepThreads steps;
            QVERIFY(ws.save());
            QVERIFY2(steps.all().contains("stage-rename") && steps.all().contains("copy-file"),
                     qPrintable(steps.all().join(' ')));
            QVERIFY2(steps.here().isEmpty(), qPrintable(steps.here().join(' ')));
        }
        QVERIFY(!posted(QStringLiteral("ERROR-")));
        QCOMPARE(tree(save), tree(ws.worldPath()));
        QCOMPARE(consoleRow(save, WorldAccess::PS3), (QList<int> {0, 3}));
        // The console checks GAMEDATA against METADATA: rebuilt with it.
        QVERIFY(metadataFitsGamedata(save));
        QCOMPARE(QDir(QFileInfo(save).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList {QStringLiteral("SAVE")});
    }

    // A console save written by something else while it is open here (the
    // console's copy put back, another window) is not written over: the
    // pruned save goes beside it, named, and is not called saved; nor is
    // a second save.
    void consoleSaveKeepsWhatChangedSince_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("name"); // empty: a PS3 save folder
        QTest::newRow("xbox 360") << int(Workspace::X360) << QStringLiteral("save.dat");
        QTest::newRow("wii u") << int(Workspace::WiiU) << QStringLiteral("world.wii");
        QTest::newRow("ps3 folder") << int(Workspace::PS3) << QString();
    }
    void consoleSaveKeepsWhatChangedSince()
    {
        QFETCH(int, platform);
        QFETCH(QString, name);
        const QString folder = vxltest::makeTempDir(QStringLiteral("consolechanged")) + QStringLiteral("/Save");
        const QString original = consoleSave(platform, folder, name);
        QVERIFY(!original.isEmpty());
        // The save file itself, and where a ConsoleWorld reads it back.
        const QString file = name.isEmpty() ? folder + QStringLiteral("/GAMEDATA") : original;
        const QString readBack = platform == WorldAccess::WIIU ? folder : original;
        // The game's own save of the same world, with chunk 3 gone.
        const QString gameFolder = vxltest::makeTempDir(QStringLiteral("game")) + QStringLiteral("/Save");
        const QString game = consoleSave(platform, gameFolder, name, {0, 1, 2});
        QVERIFY(!game.isEmpty());
        const QString gameFile = name.isEmpty() ? gameFolder + QStringLiteral("/GAMEDATA") : game;

        Opened o = open(original, platform);
        PrunerWorkspace& ws = *o.ws;
        QVERIFY(ws.hasWorld());
        ws.createLayer(chunks(1, 2));
        ws.prune();
        QVERIFY(waitForWorker(ws));
        QVERIFY(!ws.unsavedWork().isEmpty());

        // Written from outside, by python3, as the console's copy put back.
        const char* copier = "import sys\nopen(sys.argv[2], 'wb').write(open(sys.argv[1], 'rb').read())";
        const char* digest = "import hashlib, sys\nprint(hashlib.sha256(open(sys.argv[1], 'rb').read()).hexdigest())";
        vxltest::runPython(copier, {gameFile, file});
        const QByteArray gameDigest = vxltest::runPython(digest, {gameFile});
        QVERIFY(!gameDigest.isEmpty());
        QCOMPARE(vxltest::runPython(digest, {file}), gameDigest);

        messages.clear();
        QVERIFY(!ws.save());
        const QString kept = original + QStringLiteral("_VXLunsaved");
        QCOMPARE(messages.size(), 1);
        QVERIFY2(messages.first().startsWith(QStringLiteral("ERROR-The world could not be saved: "))
                     && messages.first().contains(QDir::toNativeSeparators(kept)),
                 qPrintable(messages.first()));
        QVERIFY(!ws.unsavedWork().isEmpty());
        // The game's save stays, byte for byte; the pruned one is whole beside it.
        QCOMPARE(vxltest::runPython(digest, {file}), gameDigest);
        QCOMPARE(consoleRow(readBack, platform), (QList<int> {0, 1, 2}));
        const QString keptSave = platform == WorldAccess::X360 ? kept + QLatin1Char('/') + name : kept;
        QCOMPARE(consoleRow(keptSave, platform), (QList<int> {0, 3}));
        if (name.isEmpty())
            QVERIFY(metadataFitsGamedata(kept));
        QDirIterator left(folder, {QStringLiteral(".*.part-*")}, QDir::AllEntries | QDir::Hidden);
        QVERIFY2(!left.hasNext(), qPrintable(left.hasNext() ? left.next() : QString()));

        // Saving again meets the same change: the game's save stays.
        QVERIFY(!ws.save());
        QVERIFY(!ws.unsavedWork().isEmpty());
        QCOMPARE(vxltest::runPython(digest, {file}), gameDigest);
        QCOMPARE(consoleRow(readBack, platform), (QList<int> {0, 1, 2}));
    }

    // Saves that must not be written back: the user's file stays as it was
    // and the save reports an error, never success.
    void consoleSavesNotWrittenBack_data()
    {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        // Compressed (a zero first word) but not decompressible: opened damaged.
        QTest::newRow("damaged PS3 save") << int(Workspace::PS3) << QStringLiteral("GAMEDATA")
                                          << QByteArray(4, '\0') + QByteArray("not a compressed save at all");
        QTest::newRow("Xbox 360 .bin") << int(Workspace::X360) << QStringLiteral("world.bin")
                                       << QByteArray("a packaged save");
    }

    void consoleSavesNotWrittenBack()
    {
        QFETCH(int, platform);
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        const QString file = vxltest::makeTempDir(QStringLiteral("console")) + QLatin1Char('/') + name;
        QVERIFY(vxltest::writeFile(file, bytes));
        Opened o = open(file, platform);
        QVERIFY(o.ws->hasWorld());
        messages.clear();
        QVERIFY(!o.ws->save());
        QVERIFY(posted(QStringLiteral("ERROR-")));
        QVERIFY(!posted(QStringLiteral("SUCCESS-")));
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), bytes);
        QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList {name});
        QVERIFY(!o.ws->worldView->locked);
    }

    void closingMidPruneJoinsTheWorker()
    {
        Opened o = open(javaWorld(), Workspace::Java);
        o.ws->createLayer(chunks(0, 5));
        o.ws->prune();
        QVERIFY(o.ws->worker);
        o.ws.reset(); // must join the worker before the world goes
        QVERIFY(o.view->isVisible());
    }

    // A workspace folder that cannot be made opens no world, even where the
    // world would be used in place.
    void invalidWorkspaceFolderOpensNothing()
    {
        AppSettings::instance()->setValue(QStringLiteral("pruner/general/copyJava"), false);
        const QString blocker = vxltest::makeTempDir(QStringLiteral("blocked")) + QStringLiteral("/file");
        QVERIFY(vxltest::writeFile(blocker, "not a folder"));
        AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), blocker + QStringLiteral("/wd"));
        const QString world = javaWorld();
        const auto original = tree(world);
        Opened o = open(world, Workspace::Java);
        AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), workingDir);
        QVERIFY(!o.ws->hasWorld());
        QVERIFY(o.ws->temporaryPath().isEmpty() || !QFileInfo(o.ws->temporaryPath()).isDir());
        QVERIFY(posted(QStringLiteral("ERROR-")));
        QVERIFY(!QFileInfo::exists(QStringLiteral("/WORLD")));
        o.ws->createLayer(chunks(0, 5));
        o.ws->prune();
        QVERIFY(!o.ws->worker);
        QCOMPARE(tree(world), original);
    }

    void unknownPlatformOpensNothing()
    {
        Opened o = open(javaWorld(), 9);
        QVERIFY(!o.ws->hasWorld());
        QVERIFY(!o.ws->save());
        QVERIFY(posted(QStringLiteral("ERROR-")));
    }
};

} // namespace tst_prunerworkspace

VXL_TEST_MAIN(tst_prunerworkspace::TestPrunerWorkspace)
#include "tst_prunerworkspace.moc"

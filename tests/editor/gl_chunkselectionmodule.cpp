// The chunk locator over the game's own worlds, on an X server with the map
// really rendering (a stand-in colour per block name over the handler
// fixture's small database): picking a chunk with the mouse, the header's
// state, the paths an open request carries for Java Edition and Bedrock
// worlds, a dimension switch, the close button, a screenshot of the page,
// and the module destroyed again and again while its map renders.

#include "../chunk/handlerfixture.h"
#include "../conversion/arearegions.h"

#include "conversion/blockdatabase.h"
#include "conversion/blockrenderers.h"
#include "conversion/conversionmetatypes.h"
#include "editor/chunkselectionmodule.h"
#include "maps/chunkselectablesceneview2d.h"
#include "maps/worldview2d.h"
#include "render/chunktaskrender.h"
#include "render/worldrenderer2d.h"
#include "testsupport.h"
#include "testzip.h"
#include "widgets/correctingspinbox.h"
#include "widgets/custombutton.h"
#include "widgets/customspinbox.h"
#include "widgets/dpilabel.h"
#include "widgets/namedswitcher.h"
#include "widgets/uiscale.h"
#include "world/bedrockworld.h"
#include "world/javaworld.h"
#include "world/virtualworldpath.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <memory>

using namespace areatest;

namespace {

class StandInTops : public BlockTopRenderer
{
public:
    QPixmap renderTop(const BlockState& state, quint32, quint32, quint32) override
    {
        const uint h = qHash(state.name);
        QImage image(16, 16, QImage::Format_ARGB32);
        image.fill(QColor(40 + int(h & 0x7F), 40 + int((h >> 8) & 0x7F), 40 + int((h >> 16) & 0x7F)));
        return QPixmap::fromImage(image);
    }
};

using ChunkXZ = QPair<int, int>;

// The overworld chunks whose entries are set in the region headers of
// <world>/<folder>, read straight from the files: 1024 big-endian words of
// sector offset and count; a zero word is an absent chunk.
QSet<ChunkXZ> listedChunks(const QString& world, const QString& folder)
{
    QSet<ChunkXZ> out;
    const QStringList files = QDir(world + QLatin1Char('/') + folder).entryList({QStringLiteral("r.*.*.mca")});
    for (const QString& name : files) {
        const QStringList parts = name.split(QLatin1Char('.'));
        QFile f(world + QLatin1Char('/') + folder + QLatin1Char('/') + name);
        if (parts.size() != 4 || !f.open(QIODevice::ReadOnly))
            continue;
        const QByteArray header = f.read(4096);
        for (int i = 0; i < 1024 && 4 * i + 4 <= header.size(); ++i) {
            if (header.mid(4 * i, 4) != QByteArray(4, '\0'))
                out.insert({32 * parts[1].toInt() + i % 32, 32 * parts[2].toInt() + i / 32});
        }
    }
    return out;
}

// Clears chunk (x, z)'s entry in the header of its region file in
// <world>/<folder>, as if the game had never saved it there.
bool dropHeaderEntry(const QString& world, const QString& folder, int x, int z)
{
    QFile f(world + QStringLiteral("/%1/r.%2.%3.mca")
                        .arg(folder)
                        .arg(VirtualWorldPath::regionCoord(x))
                        .arg(VirtualWorldPath::regionCoord(z)));
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadWrite))
        return false;
    const int index = VirtualWorldPath::localCoord(x) + 32 * VirtualWorldPath::localCoord(z);
    return f.seek(4 * index) && f.write(QByteArray(4, '\0')) == 4;
}

bool copyTree(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString src = it.next();
        const QString dst = to + src.mid(from.size());
        QDir().mkpath(QFileInfo(dst).path());
        if (!QFile::copy(src, dst))
            return false;
    }
    return true;
}

// A chunk's square on the map, in the scene view's widget pixels, after
// centring the map on it.
QPoint showChunk(ChunkSelectionModule& module, int x, int z)
{
    module.sceneView->centerOn(QPointF(16.0 * x + 8.0, 16.0 * z + 8.0));
    return module.sceneView->mapFromScene(QRectF(16.0 * x, 16.0 * z, 16, 16)).center().toPoint();
}

void clickChunk(ChunkSelectionModule& module, int x, int z)
{
    QTest::mouseClick(module.sceneView, Qt::LeftButton, Qt::NoModifier, showChunk(module, x, z));
}

} // namespace

class TestChunkSelectionModule : public QObject
{
    Q_OBJECT

    std::unique_ptr<HandlerFixture> fx;
    QString javaFolder;
    QString bedrockFolder;
    std::unique_ptr<JavaWorld> java;
    QSet<ChunkXZ> regionChunks;
    QSet<ChunkXZ> entityChunks;

    std::unique_ptr<ChunkSelectionModule> shownModule(WorldAccess* world)
    {
        std::unique_ptr<ChunkSelectionModule> module(new ChunkSelectionModule(world));
        module->resize(800, 600);
        module->show();
        if (!QTest::qWaitForWindowExposed(module.get()))
            return nullptr;
        return module;
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("the map is shown on an X server");
        VXL_REQUIRE_TESTDATA(testdata);
        registerConversionEngineMetaTypes();
        registerChunkRenderTask();
        BlockDatabase::setRendererFactories(nullptr, [] { return new StandInTops; });
        fx.reset(new HandlerFixture());
        QVERIFY(fx->ok());
        QString why;
        javaFolder = vxltest::unzipWorld(testdata + QStringLiteral("/worlds/JAVA_1_20_5.zip"), &why);
        QVERIFY2(!javaFolder.isEmpty(), qPrintable(why));
        bedrockFolder = vxltest::unzipWorld(testdata + QStringLiteral("/worlds/BEDROCK_R20_80.zip"), &why);
        QVERIFY2(!bedrockFolder.isEmpty(), qPrintable(why));
        java.reset(new JavaWorld(javaFolder, false));
        regionChunks = listedChunks(javaFolder, QStringLiteral("region"));
        entityChunks = listedChunks(javaFolder, QStringLiteral("entities"));
        QVERIFY(!regionChunks.isEmpty());
        QVERIFY(!entityChunks.isEmpty());
    }

    void cleanupTestCase()
    {
        java.reset();
        fx.reset();
        BlockDatabase::setRendererFactories({}, {});
    }

    void init() { setUiScaleFactors(1.0f, 1.0f); }

    void selectionHeader_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("z");
        QTest::addColumn<bool>("present");
        // The first listed chunk in a fixed order, the chunk (-3, 4) when
        // the world has it, and chunks no header lists.
        QList<ChunkXZ> listed = regionChunks.values();
        std::sort(listed.begin(), listed.end());
        if (!listed.isEmpty())
            QTest::newRow("listed chunk") << listed.first().first << listed.first().second << true;
        if (regionChunks.contains({-3, 4}))
            QTest::newRow("chunk -3, 4") << -3 << 4 << true;
        QTest::newRow("far away") << 5000 << -5000 << false;
        const QSet<ChunkXZ> poiChunks = listedChunks(javaFolder, QStringLiteral("poi"));
        for (int x = -100; x < 100; ++x) {
            if (!regionChunks.contains({x, 0}) && !entityChunks.contains({x, 0}) && !poiChunks.contains({x, 0})) {
                QTest::newRow("unlisted neighbour") << x << 0 << false;
                break;
            }
        }
    }
    // A click on a chunk's square selects it; a chunk with a record enables
    // the button in white and names the chunk, one without any record
    // leaves it disabled and grey.
    void selectionHeader()
    {
        QFETCH(int, x);
        QFETCH(int, z);
        QFETCH(bool, present);
        auto module = shownModule(java.get());
        QVERIFY(module);
        QCOMPARE(module->selectionLabel->text(), QStringLiteral("No Chunk Selected"));
        QVERIFY(!module->openButton->isEnabled());

        clickChunk(*module, x, z);
        QCOMPARE(module->sceneView->selection.size(), 1);
        QCOMPARE(module->sceneView->selection.first().chunkX, x);
        QCOMPARE(module->sceneView->selection.first().chunkZ, z);
        QCOMPARE(module->openButton->isEnabled(), present);
        QCOMPARE(module->openButton->textColor(), present ? QColor(Qt::white) : QColor(QStringLiteral("#5a5d5f")));
        QCOMPARE(module->selectionLabel->text(),
                 present ? QStringLiteral("Chunk (%1, %2) Selected").arg(x).arg(z) : QStringLiteral("No Chunk Selected"));
    }

    void openRequests_data()
    {
        QTest::addColumn<bool>("doubleClick");
        QTest::newRow("open button") << false;
        QTest::newRow("double click") << true;
    }
    // The button and a double click request the chunk, entities and poi
    // records in that order; a chunk whose only record is its entities
    // record still requests all three; a chunk without records nothing; a
    // Bedrock chunk is its one bundle path.
    void openRequests()
    {
        QFETCH(bool, doubleClick);
        qint64 now = 1000;
        auto open = [&](ChunkSelectionModule& module, int x, int z) {
            module.sceneView->setClock([&now] { return now; });
            clickChunk(module, x, z);
            if (doubleClick) {
                now += 100;
                clickChunk(module, x, z);
                now += 1000;
            } else {
                module.openButton->click();
            }
        };

        // Both records and one without any.
        {
            ChunkXZ c = *std::min_element(regionChunks.begin(), regionChunks.end());
            for (const ChunkXZ& e : entityChunks) {
                if (regionChunks.contains(e)) {
                    c = e;
                    break;
                }
            }
            auto module = shownModule(java.get());
            QVERIFY(module);
            QSignalSpy requests(module.get(), &ChunkSelectionModule::openChunkRequested);
            open(*module, c.first, c.second);
            const QStringList expected {buildChunkPath(0, 0, c.first, c.second, QString()),
                                        buildChunkPath(0, 0, c.first, c.second, QStringLiteral("entities")),
                                        buildChunkPath(0, 0, c.first, c.second, QStringLiteral("poi"))};
            QCOMPARE(requests.count(), 3);
            for (int i = 0; i < 3; ++i)
                QCOMPARE(requests.at(i).first().toString(), expected.at(i));
            requests.clear();
            open(*module, 5000, -5000);
            QCOMPARE(requests.count(), 0);
        }

        // A copy of the world in which only the chunk's entities record is
        // left: its region and poi header entries cleared.
        {
            ChunkXZ c = *std::min_element(entityChunks.begin(), entityChunks.end());
            const QString copy = vxltest::makeTempDir(QStringLiteral("entitiesonly"));
            QVERIFY(copyTree(javaFolder, copy));
            QVERIFY(dropHeaderEntry(copy, QStringLiteral("region"), c.first, c.second));
            QVERIFY(dropHeaderEntry(copy, QStringLiteral("poi"), c.first, c.second));
            JavaWorld world(copy, false);
            QVERIFY(world.readFile(buildChunkPath(0, 0, c.first, c.second, QString())).isEmpty());
            QVERIFY(!world.readFile(buildChunkPath(0, 0, c.first, c.second, QStringLiteral("entities"))).isEmpty());
            auto module = shownModule(&world);
            QVERIFY(module);
            QSignalSpy requests(module.get(), &ChunkSelectionModule::openChunkRequested);
            open(*module, c.first, c.second);
            QCOMPARE(module->selectionLabel->text(), QStringLiteral("Chunk (%1, %2) Selected").arg(c.first).arg(c.second));
            QCOMPARE(requests.count(), 3);
            QCOMPARE(requests.at(0).first().toString(), buildChunkPath(0, 0, c.first, c.second, QString()));
            QCOMPARE(requests.at(1).first().toString(),
                     buildChunkPath(0, 0, c.first, c.second, QStringLiteral("entities")));
            QCOMPARE(requests.at(2).first().toString(), buildChunkPath(0, 0, c.first, c.second, QStringLiteral("poi")));
            module.reset();
        }

        // Bedrock: one path, the bundle.
        {
            BedrockWorld world(bedrockFolder, false);
            QVERIFY(world.readyNotifier->isReady());
            QSet<QPair<int, QPair<int, int>>> ids;
            bedrockRegions(&world, &ids);
            QList<ChunkXZ> overworld;
            for (const auto& id : qAsConst(ids)) {
                if (id.first == 0)
                    overworld.append(id.second);
            }
            QVERIFY(!overworld.isEmpty());
            std::sort(overworld.begin(), overworld.end());
            const ChunkXZ c = overworld.first();
            auto module = shownModule(&world);
            QVERIFY(module);
            QSignalSpy requests(module.get(), &ChunkSelectionModule::openChunkRequested);
            open(*module, c.first, c.second);
            QCOMPARE(requests.count(), 1);
            QCOMPARE(requests.first().first().toString(),
                     QStringLiteral(":DB/:CHUNK/0,%1,%2").arg(c.first).arg(c.second));
            module.reset();
        }
    }

    // A dimension switch drops the selection; a chunk lookup selects the
    // looked-up chunk; the close button asks for the first module.
    void dimensionLookupAndClose()
    {
        const ChunkXZ c = *std::min_element(regionChunks.begin(), regionChunks.end());
        auto module = shownModule(java.get());
        QVERIFY(module);
        clickChunk(*module, c.first, c.second);
        QVERIFY(module->openButton->isEnabled());
        module->worldView->dimensionSwitcher->setCurrentIndex(1);
        QVERIFY(module->sceneView->selection.isEmpty());
        QCOMPARE(module->selectionLabel->text(), QStringLiteral("No Chunk Selected"));
        QVERIFY(!module->openButton->isEnabled());
        QCOMPARE(module->openButton->textColor(), QColor(QStringLiteral("#5a5d5f")));

        module->worldView->dimensionSwitcher->setCurrentIndex(0);
        module->worldView->lookupCoordButton->click(); // chunk mode
        module->worldView->lookupXSpinBox->spinBox->setValue(c.first);
        module->worldView->lookupZSpinBox->spinBox->setValue(c.second);
        module->worldView->locateButton->click();
        QCOMPARE(module->selectionLabel->text(), QStringLiteral("Chunk (%1, %2) Selected").arg(c.first).arg(c.second));

        QSignalSpy change(module.get(), &ChunkSelectionModule::moduleChangeRequested);
        module->closeButton->click();
        QCOMPARE(change.count(), 1);
        QCOMPARE(change.first().first().toInt(), 0);
    }

    // "Locate" on a chunk the world does not have moves the map there but
    // leaves nothing that looks selected; one it has is selected and framed.
    void locateMissingChunk()
    {
        auto module = shownModule(java.get());
        QVERIFY(module);
        const ChunkXZ c = *std::min_element(regionChunks.begin(), regionChunks.end());
        WorldView2D* map = module->worldView;
        map->lookupCoordButton->click(); // chunk mode
        map->lookupXSpinBox->spinBox->setValue(c.first);
        map->lookupZSpinBox->spinBox->setValue(c.second);
        map->locateButton->click();
        QCOMPARE(module->sceneView->selection.size(), 1);

        map->lookupXSpinBox->spinBox->setValue(5000);
        map->lookupZSpinBox->spinBox->setValue(-5000);
        map->locateButton->click();
        QCOMPARE(module->sceneView->currentView().position, QPointF(5000 * 16, -5000 * 16));
        QVERIFY(module->sceneView->selection.isEmpty());
        QCOMPARE(module->selectionLabel->text(), QStringLiteral("No Chunk Selected"));
        QVERIFY(!module->openButton->isEnabled());
    }

    // The page once the map has rendered, with a chunk selected: the frame
    // in the selection green around the chunk and the header naming it.
    void screenshot()
    {
        QList<ChunkXZ> listed = regionChunks.values();
        std::sort(listed.begin(), listed.end());
        const ChunkXZ c = listed.at(listed.size() / 2);
        std::unique_ptr<ChunkSelectionModule> module(new ChunkSelectionModule(java.get()));
        std::atomic<int> finished {0};
        connect(module->worldView->renderer, &WorldRenderer2D::renderingFinishedSuccessfully, module.get(),
                [&finished] { ++finished; }, Qt::QueuedConnection);
        module->resize(900, 600);
        module->show();
        QVERIFY(QTest::qWaitForWindowExposed(module.get()));
        clickChunk(*module, c.first, c.second);
        QTRY_VERIFY_WITH_TIMEOUT(finished.load() > 0, 600000);
        QTest::qWait(100);
        const QImage shot = module->grab().toImage();
        const QString dir = qEnvironmentVariable("VXL_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            shot.save(dir + QStringLiteral("/editor_chunkselectionmodule.png"));
        }
        QCOMPARE(module->selectionLabel->text(), QStringLiteral("Chunk (%1, %2) Selected").arg(c.first).arg(c.second));
        const QRect r = module->sceneView->mapFromScene(QRectF(16.0 * c.first, 16.0 * c.second, 16, 16)).toRect();
        const QPoint left = module->sceneView->mapTo(module.get(), QPoint(r.left(), r.center().y()));
        QCOMPARE(QColor(shot.pixel(left)), QColor(Qt::black));
        QCOMPARE(QColor(shot.pixel(left + QPoint(1, 0))), QColor(QStringLiteral("#1afb2f")));
        QCOMPARE(QColor(shot.pixel(left - QPoint(1, 0))), QColor(QStringLiteral("#1afb2f")));
        // The rendered map shows more than its background colour.
        int drawn = 0;
        const QRect mapArea(module->sceneView->mapTo(module.get(), QPoint(0, 0)), module->sceneView->size());
        for (int y = mapArea.top() + 20; y < mapArea.bottom() - 20; y += 16)
            for (int x = mapArea.left() + 20; x < mapArea.right() - 20; x += 16)
                drawn += QColor(shot.pixel(x, y)) != QColor(QStringLiteral("#1d2128")) ? 1 : 0;
        QVERIFY2(drawn > 50, qPrintable(QString::number(drawn)));
    }

    // Destroyed while its map renders, again and again: the renderer stops
    // and its worker is idle before the map goes (no tile reaches a freed
    // view, nothing keeps the world locked). The sanitizer build runs it.
    void destroyWhileRendering()
    {
        int caughtRendering = 0;
        for (int round = 0; round < 12; ++round) {
            std::atomic<int> tiles {0};
            std::atomic<int> finished {0};
            auto module = std::make_unique<ChunkSelectionModule>(java.get());
            WorldRenderer2D* renderer = module->worldView->renderer;
            connect(renderer, &WorldRenderer2D::chunkRendered, renderer, [&tiles] { ++tiles; },
                    Qt::DirectConnection);
            connect(renderer, &WorldRenderer2D::renderingFinishedSuccessfully, renderer, [&finished] { ++finished; },
                    Qt::DirectConnection);
            module->resize(800, 600);
            module->show();
            QVERIFY(QTest::qWaitForWindowExposed(module.get()));
            // Wait for the first tiles on even rounds, go at once on odd ones.
            if (round % 2 == 0)
                QTRY_VERIFY_WITH_TIMEOUT(tiles.load() > 0, 600000);
            if (tiles.load() > 0 && finished.load() == 0)
                ++caughtRendering;
            module.reset();
            // The worker let go of the world.
            QVERIFY(java->mutex.tryLock());
            java->mutex.unlock();
            QCoreApplication::processEvents();
        }
        QVERIFY2(caughtRendering > 0, "no round was destroyed mid-render");
    }
};

VXL_TEST_MAIN(TestChunkSelectionModule)
#include "gl_chunkselectionmodule.moc"

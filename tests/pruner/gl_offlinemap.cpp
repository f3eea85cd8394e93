// The pruner's map and the chunk locator's of real worlds without the game's
// textures (nothing downloaded): the program's own block database and
// renderers, the built-in pack only. Every chunk the world holds must still
// show where it lies, so that layers are not drawn blind.

#include "testsupport.h"

#include "testzip.h"

#include "../chunk/handlerfixture.h"
#include "../conversion/dbfixture.h"
#include "screenshot.h"

#include "app/workspacewidget.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockdatabaseinstaller.h"
#include "conversion/conversionmetatypes.h"
#include "editor/chunkselectionmodule.h"
#include "maps/prunersceneview2d.h"
#include "maps/worldview2d.h"
#include "pruner/prunerworkspace.h"
#include "render/blockrendererfactories.h"
#include "render/chunktaskrender.h"
#include "render/resourcepackmanager.h"
#include "render/worldrenderer2d.h"
#include "services/appsettings.h"
#include "widgets/uiscale.h"
#include "world/javaworld.h"

#include <memory>

namespace {

// The tiles that show nothing but a chunk's dark background colour: a
// chunk of air (partly generated) looks like that, a chunk of ground must
// not.
int blankTiles(const QList<QPixmap>& tiles)
{
    int blank = 0;
    for (const QPixmap& tile : tiles) {
        const QImage image = tile.toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb background = image.pixel(0, 0);
        bool plain = true;
        for (int y = 0; y < image.height() && plain; ++y) {
            for (int x = 0; x < image.width() && plain; ++x)
                plain = image.pixel(x, y) == background;
        }
        const QColor c(background);
        if (plain && c.red() < 0x40 && c.green() < 0x40 && c.blue() < 0x40)
            ++blank;
    }
    return blank;
}

// A page's tiles as it gets them (queued to this thread, in order, before
// the end of their area) and the areas that ended.
struct TileLog
{
    QObject context;
    QList<QPixmap> tiles;
    int finished = 0;

    explicit TileLog(WorldRenderer2D* renderer)
    {
        QObject::connect(renderer, &WorldRenderer2D::chunkRendered, &context, [this](int, int, QPixmap pixmap) {
            if (!pixmap.isNull())
                tiles << pixmap;
        });
        QObject::connect(renderer, &WorldRenderer2D::renderingFinishedSuccessfully, &context,
                         [this] { ++finished; });
    }
};

} // namespace

class TestOfflineMap : public QObject
{
    Q_OBJECT

    std::unique_ptr<HandlerFixture> fx;
    QString testdata;

    // Once the shown area has rendered, most of the world's chunks are drawn
    // in more than their dark background.
    static void checkTiles(const TileLog& log)
    {
        QVERIFY(!log.tiles.isEmpty());
        const int blank = blankTiles(log.tiles);
        QVERIFY2(blank * 2 < log.tiles.size(),
                 qPrintable(QStringLiteral("%1 of %2 tiles blank").arg(blank).arg(log.tiles.size())));
    }

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("the map is shown on an X server");
        testdata = vxltest::testDataDir();
        if (testdata.isEmpty())
            QSKIP("no real worlds (testdata) here");
        registerConversionEngineMetaTypes();
        registerChunkRenderTask();
        registerBlockRenderers();
        fx.reset(new HandlerFixture());
        QVERIFY(fx->ok());
        QVERIFY(dbfixture::install(fx->workingDir, BlockDatabaseInstaller::builtIn()));
        AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), fx->workingDir);
        BlockDatabase::instance()->load();
        // The built-in pack alone: what a start without the network leaves.
        ResourcePackManager::instance()->loadResourcePacks();
        QVERIFY(ResourcePackManager::instance()->pack());
        QVERIFY(!ResourcePackManager::instance()->hasGameTextures());
        setUiScaleFactors(1.0f, 1.0f);
    }

    void cleanupTestCase()
    {
        fx.reset();
        BlockDatabase::setRendererFactories({}, {});
    }

    void pruner_data()
    {
        QTest::addColumn<QString>("zip");
        QTest::addColumn<int>("platform");
        QTest::newRow("Java 1.20.5") << "JAVA_1_20_5.zip" << int(Workspace::Java);
        QTest::newRow("Java 1.12.2") << "JAVA_1_12_2.zip" << int(Workspace::Java);
        QTest::newRow("Bedrock 1.20.80") << "BEDROCK_R20_80.zip" << int(Workspace::Bedrock);
    }
    void pruner()
    {
        QFETCH(QString, zip);
        QFETCH(int, platform);
        QString why;
        const QString world = vxltest::unzipWorld(testdata + QStringLiteral("/worlds/") + zip, &why);
        QVERIFY2(!world.isEmpty(), qPrintable(why));

        WorkspaceWidget view(false, false, nullptr);
        PrunerWorkspace ws(&view, world, platform);
        QVERIFY(ws.hasWorld());
        TileLog log(ws.worldView->renderer);
        view.resize(1100, 720);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QVERIFY(QTest::qWaitFor([&log] { return log.finished > 0; }, 300000));
        QVERIFY(!vxlshot::save(vxlshot::capture(view), QStringLiteral("offlinemap_") + QFileInfo(zip).baseName())
                     .isEmpty());
        checkTiles(log);
    }

    // The editor's chunk locator draws through the same map.
    void chunkLocator()
    {
        QString why;
        const QString folder = vxltest::unzipWorld(testdata + QStringLiteral("/worlds/JAVA_1_20_5.zip"), &why);
        QVERIFY2(!folder.isEmpty(), qPrintable(why));
        JavaWorld world(folder, false);
        ChunkSelectionModule module(&world);
        TileLog log(module.worldView->renderer);
        module.resize(900, 600);
        module.show();
        QVERIFY(QTest::qWaitForWindowExposed(&module));
        QVERIFY(QTest::qWaitFor([&log] { return log.finished > 0; }, 300000));
        QVERIFY(!vxlshot::save(vxlshot::capture(module), QStringLiteral("offlinemap_locator_JAVA_1_20_5")).isEmpty());
        checkTiles(log);
    }
};

VXL_TEST_MAIN(TestOfflineMap)
#include "gl_offlinemap.moc"

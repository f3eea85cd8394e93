/*
 * Drives the off-screen RenderingEngine directly, with an icon scene and a top-view scene owned by
 * the test, using textures written into a temporary working directory. initTestCase writes the
 * textures, loads them as the resource pack, then initialises the engine, and the atlas cell
 * checks depend on that order. render() sets the scene and size, asks the engine to render and
 * waits for renderFinished. cube() builds models through ResourcePackManager's own element
 * parsing, while topFace() builds a raw mesh with hand-packed integer words to test how texture
 * and colour attributes reach the shader. The last test reloads the pack and initialises the
 * engine again.
 */
#include "render/blockiconscene.h"
#include "render/blockmesh.h"
#include "render/blocktoprenderscene.h"
#include "render/renderingengine.h"
#include "render/resourcepack.h"
#include "render/resourcepackmanager.h"
#include "services/appsettings.h"
#include "testsupport.h"

#include <QBuffer>
#include <QEventLoop>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_glengine {

// The off-screen engine on a real OpenGL context (xcb under Xvfb), with a
// small pack written into the private working directory.
namespace {

// Encodes an image as PNG bytes in memory, ready to be written as a pack texture.
QByteArray png(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A size x size ARGB32 image whose pixel (x, y) comes from the callback.
QImage pattern(int size, const std::function<QRgb(int, int)>& colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, colour(x, y));
    }
    return image;
}

QImage solid(QRgb colour)
{
    return pattern(16, [colour](int, int) { return colour; });
}

// The up texture: every texel differs.
QRgb upTexel(int x, int y)
{
    // For example, texel (3, 5) is (56, 88, 200, 255); no two of the 256 texels match.
    return qRgba(x * 16 + 8, y * 16 + 8, 200, 255);
}

// Of the 32-pixel texture: one colour per 2 x 2 block.
QRgb bigTexel(int x, int y)
{
    // For example, block (2, 3) is (225, 45, 35, 255).
    return qRgba(255 - x * 15, y * 15, (x + y) * 7, 255);
}

// The default tolerance of 1 allows for rounding in the GPU shading.
bool near(int a, int b, int tolerance = 1)
{
    return qAbs(a - b) <= tolerance;
}

QString describe(QRgb c)
{
    return QString("(%1, %2, %3, %4)").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)).arg(qAlpha(c));
}

} // namespace

class TestRenderingEngine : public QObject
{
    Q_OBJECT

    std::unique_ptr<RenderingEngine> m_engine;
    // Both scenes stay with the test and are released on the engine in cleanupTestCase.
    BlockIconScene m_icon;
    BlockTopRenderScene m_top;

    // Each call connects renderFinished to a fresh local loop. The connection ends when the loop
    // is destroyed on return, so earlier calls do not quit later loops.
    QImage render(Scene* scene, int w, int h)
    {
        m_engine->setScene(scene);
        m_engine->setSize(w, h);
        QEventLoop loop;
        connect(m_engine.get(), &RenderingEngine::renderFinished, &loop, &QEventLoop::quit);
        QMetaObject::invokeMethod(m_engine.get(), "render");
        loop.exec();
        return m_engine->image();
    }
    // The texture word of a cell's origin: (x << 16) + y.
    qint32 word(const QString& texture) const
    {
        // The cell holds x in its low half and y in its high half, and the word swaps them. Cell
        // 16 (x 16, y 0) gives 16 << 16.
        const quint32 c = cell(texture);
        return qint32(((c & 0xFFFF) << 16) | (c >> 16));
    }
    quint32 cell(const QString& texture) const
    {
        const ResourcePack* pack = ResourcePackManager::instance()->pack();
        // Textures are looked up by the pack's source name for the block texture path.
        return pack->textureCells.value(pack->sourceName("assets/minecraft/textures/block/" + texture + ".png"));
    }
    // A full cube whose faces (down, up, north, south, west, east) show these textures.
    BlockModel cube(const QStringList& textures, const QString& parent = QString())
    {
        QJsonObject faces;
        const char* names[6] = {"down", "up", "north", "south", "west", "east"};
        for (int d = 0; d < 6; ++d)
            faces.insert(names[d], QJsonObject{{"texture", "block/" + textures.value(d, "t_white")}});
        // One full-block element from (0, 0, 0) to (16, 16, 16).
        QJsonObject model{{"elements", QJsonArray{QJsonObject{{"from", QJsonArray{0, 0, 0}},
                                                              {"to", QJsonArray{16, 16, 16}},
                                                              {"faces", faces}}}}};
        if (!parent.isEmpty())
            model.insert("parent", parent);
        BlockModel out;
        ModelVariant variant;
        for (const QJsonValue& e : model.value("elements").toArray())
            ResourcePackManager::instance()->parseElement(e.toObject(), variant, out);
        // The parent is loaded after the element is parsed. iconWithGuiDisplay relies on
        // "block/block" supplying the "gui" display transform.
        if (!parent.isEmpty())
            ResourcePackManager::instance()->loadModel(parent, variant, out);
        return out;
    }
    QImage top(const BlockModel& model)
    {
        m_top.clear();
        // The scene is cleared first, so each view shows only this model's mesh.
        m_top.addMesh(QSharedPointer<Mesh>(ResourcePackManager::buildBlockMesh(model), &Scene::meshDeleter));
        return render(&m_top, 16, 16);
    }
    QImage icon(const BlockModel& model)
    {
        m_icon.clear();
        m_icon.addModel(model);
        return render(&m_icon, 32, 32);
    }
    // A top view of one up face with these texture and colour words at each corner.
    QImage topFace(qint32 texture0, qint32 colour)
    {
        // texture0 carries x in its high 16 bits and y in its low 16 bits.
        auto* mesh = new BlockMesh();
        const int x = texture0 >> 16;
        const int y = texture0 & 0xFFFF;
        BlockMesh::Vertex v[4];
        const QVector3D corners[4] = {{0, 16, 0}, {16, 16, 0}, {16, 16, 16}, {0, 16, 16}};
        // The texture words span 16 atlas units from that origin, one per corner in the order of
        // corners, and every corner gets the same colour word.
        const qint32 words[4] = {(x << 16) + y, ((x + 16) << 16) + y, ((x + 16) << 16) + y + 16, (x << 16) + y + 16};
        for (int i = 0; i < 4; ++i)
            v[i] = BlockMesh::Vertex{corners[i], words[i], colour};
        mesh->addFace(v);
        m_top.clear();
        m_top.addMesh(QSharedPointer<Mesh>(mesh, &Scene::meshDeleter));
        return render(&m_top, 16, 16);
    }

private slots:
    void initTestCase()
    {
        // A private working directory, so loadResourcePacks reads only the textures written below.
        const QString work = vxltest::makeTempDir("work");
        AppSettings::instance()->setValue("paths/workingDir", work);
        const QString textures = work + "/APP/resource_packs/default/assets/minecraft/textures/block/";
        // "a0"/"a1" sort first: atlas cells 0 and 1.
        QVERIFY(vxltest::writeFile(textures + "a0_green.png", png(solid(0xFF00FF00))));
        QVERIFY(vxltest::writeFile(textures + "a1_red.png", png(solid(0xFFFF0000))));
        QVERIFY(vxltest::writeFile(textures + "t_white.png", png(solid(0xFFFFFFFF))));
        QVERIFY(vxltest::writeFile(textures + "t_red.png", png(solid(0xFFFF0000))));
        QVERIFY(vxltest::writeFile(textures + "t_green.png", png(solid(0xFF00FF00))));
        QVERIFY(vxltest::writeFile(textures + "t_blue.png", png(solid(0xFF0000FF))));
        QVERIFY(vxltest::writeFile(textures + "t_up.png", png(pattern(16, upTexel))));
        QVERIFY(vxltest::writeFile(textures + "t_half.png", png(solid(qRgba(204, 204, 204, 128)))));
        QVERIFY(vxltest::writeFile(textures + "t_holes.png", png(pattern(16, [](int x, int y) {
            return (x + y) % 2 ? qRgba(0, 0, 0, 0) : qRgba(255, 255, 255, 255);
        }))));
        QVERIFY(vxltest::writeFile(textures + "t_big.png", png(pattern(32, [](int x, int y) {
            return bigTexel(x / 2, y / 2);
        }))));
        ResourcePackManager::instance()->loadResourcePacks();
        // The pack is expected to use an atlas scale of 2.
        QCOMPARE(ResourcePackManager::instance()->pack()->atlasScale, 2.0);
        QCOMPARE(cell("a0_green"), 0u);
        // Cell 16 means x = 16 and y = 0, the cell right after a0_green.
        QCOMPARE(cell("a1_red"), 16u);

        // The engine starts at 32 x 32; sizesAndEmptyScene returns to this size after rendering at
        // 16.
        m_engine.reset(new RenderingEngine(32, 32));
        QEventLoop loop;
        connect(m_engine.get(), &RenderingEngine::initFinished, &loop, &QEventLoop::quit);
        QMetaObject::invokeMethod(m_engine.get(), "init");
        loop.exec();
        QVERIFY(m_engine->hasContext());
    }

    void cleanupTestCase()
    {
        // The scenes are released while the engine still exists.
        m_engine->releaseScene(&m_icon);
        m_engine->releaseScene(&m_top);
        m_engine.reset();
    }

    // The engine is resized 32, then 16, then 32, and an empty scene leaves every pixel
    // transparent.
    void sizesAndEmptyScene()
    {
        m_icon.clear();
        const QImage big = render(&m_icon, 32, 32);
        QCOMPARE(big.size(), QSize(32, 32));
        QCOMPARE(big.format(), QImage::Format_ARGB32);
        const QImage small = render(&m_icon, 16, 16);
        QCOMPARE(small.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x)
                QCOMPARE(qAlpha(small.pixel(x, y)), 0);
        }
        // Back to the first size with a block drawn.
        const QImage again = icon(cube({}));
        QCOMPARE(again.size(), QSize(32, 32));
        QCOMPARE(qAlpha(again.pixel(16, 16)), 255);
    }

    void topViewIsTheUpTexture()
    {
        // Each top-view pixel must equal its up texel exactly, so sampling maps pixels one to one
        // onto texels.
        const QImage image = top(cube({"t_red", "t_up", "t_green", "t_green", "t_blue", "t_blue"}));
        QCOMPARE(image.size(), QSize(16, 16));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                if (image.pixel(x, y) != upTexel(x, y))
                    QFAIL(qPrintable(QString("pixel %1, %2 is %3, texel %4").arg(x).arg(y)
                                         .arg(describe(image.pixel(x, y)), describe(upTexel(x, y)))));
            }
        }
    }

    void bigTextureTopView()
    {
        // Pixel (x, y) samples the 2 x 2 block that bigTexel(x, y) fills, so the test expects that
        // colour exactly.
        const QImage image = top(cube({"t_big", "t_big"}));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x)
                QCOMPARE(describe(image.pixel(x, y)), describe(bigTexel(x, y)));
        }
    }

    void cutOutTexels()
    {
        // Through the holes of the up face nothing shows: the down face,
        // seen from above, is a back face and culled.
        const QImage image = top(cube({"t_holes", "t_holes"}));
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                // Texels with an odd x + y are clear in t_holes and stay clear in the image.
                const QRgb expected = (x + y) % 2 ? qRgba(0, 0, 0, 0) : qRgba(255, 255, 255, 255);
                QCOMPARE(describe(image.pixel(x, y)), describe(expected));
            }
        }
    }

    void iconFaces()
    {
        // Red up, blue north, green east: each channel carries its face's shade.
        const QImage image = icon(cube({"t_white", "t_red", "t_blue", "t_white", "t_white", "t_green"}));
        const QRgb up = image.pixel(16, 7);
        const QRgb east = image.pixel(9, 19);
        const QRgb north = image.pixel(23, 19);
        QVERIFY2(near(qRed(up), 255) && qGreen(up) == 0 && qBlue(up) == 0, qPrintable(describe(up)));
        QVERIFY2(near(qGreen(east), 168) && qRed(east) == 0 && qBlue(east) == 0, qPrintable(describe(east)));
        QVERIFY2(near(qBlue(north), 128) && qRed(north) == 0 && qGreen(north) == 0, qPrintable(describe(north)));
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(31, 31)), 0);
    }

    void iconWithGuiDisplay()
    {
        // The "gui" transform from the parent changes the view, so the expected shades differ: 157
        // up, 128 east, 255 north.
        const BlockModel model = cube({"t_white", "t_red", "t_blue", "t_white", "t_white", "t_green"}, "block/block");
        QVERIFY(model.displayTransforms.contains("gui"));
        const QImage image = icon(model);
        const QRgb up = image.pixel(16, 7);
        const QRgb east = image.pixel(9, 19);
        const QRgb north = image.pixel(23, 19);
        QVERIFY2(near(qRed(up), 157), qPrintable(describe(up)));
        QVERIFY2(near(qGreen(east), 128), qPrintable(describe(east)));
        QVERIFY2(near(qBlue(north), 255), qPrintable(describe(north)));
    }

    void integerAttributes()
    {
        // Cell 1 (u = 16) is red, cell 0 green: the word arrives bit for bit.
        QCOMPARE(describe(topFace(16 << 16, 1).pixel(8, 8)), describe(qRgb(255, 0, 0)));
        QCOMPARE(describe(topFace(0, 1).pixel(8, 8)), describe(qRgb(0, 255, 0)));
        const qint32 whiteWord = word("t_white");
        // The tint colour sits in bits 8 to 31 of the colour word.
        const qint32 tint = qint32(0x804020u << 8);
        // Without the added 8, the tint is ignored and white stays white.
        QCOMPARE(describe(topFace(whiteWord, 1 + tint).pixel(8, 8)), describe(qRgb(255, 255, 255)));
        // With 8 added, white is multiplied by the tint 0x80, 0x40, 0x20, giving about (128, 64,
        // 32).
        const QRgb tinted = topFace(whiteWord, 1 + tint + 8).pixel(8, 8);
        QVERIFY2(near(qRed(tinted), 128) && near(qGreen(tinted), 64) && near(qBlue(tinted), 32),
                 qPrintable(describe(tinted)));
        // Red in the top byte: the sign bit of the word.
        const QRgb red = topFace(whiteWord, 1 + qint32(0xFF0000u << 8) + 8).pixel(8, 8);
        QCOMPARE(describe(red), describe(qRgb(255, 0, 0)));
    }

    void translucentTexels()
    {
        // The test expects grey 204 at alpha 128 to come back as about 203 with alpha 128 kept,
        // the loss coming from rounding.
        const QImage alone = topFace(word("t_half"), 1);
        const QRgb c = alone.pixel(8, 8);
        QVERIFY2(near(qRed(c), 203) && near(qGreen(c), 203) && near(qBlue(c), 203) && qAlpha(c) == 128,
                 qPrintable(describe(c)));

        // An opaque face below, drawn first; the translucent one above it.
        BlockModel model;
        ModelVariant variant;
        ResourcePackManager::instance()->parseElement(
            QJsonDocument::fromJson("{\"from\": [0, 0, 0], \"to\": [16, 8, 16], \"faces\": {\"up\": {\"texture\": \"block/t_white\"}}}").object(),
            variant, model);
        ResourcePackManager::instance()->parseElement(
            QJsonDocument::fromJson("{\"from\": [0, 0, 0], \"to\": [16, 16, 16], \"faces\": {\"up\": {\"texture\": \"block/t_half\"}}}").object(),
            variant, model);
        // The half-opaque face over white: 204 * 0.5 + 255 * 0.5 = 229.5, and a tolerance of 2
        // allows for rounding.
        const QRgb over = top(model).pixel(8, 8);
        QCOMPARE(qAlpha(over), 255);
        QVERIFY2(near(qRed(over), 229, 2), qPrintable(describe(over)));
    }

    // The pack is loaded again with a texture changed: until "init" runs
    // again the engine still samples the atlas it made first; afterwards it
    // draws the new texture. Last, since it reloads the pack.
    void initAgainTakesTheReloadedPack()
    {
        const QString textures = AppSettings::instance()->value("paths/workingDir").toString()
            + "/APP/resource_packs/default/assets/minecraft/textures/block/";
        // Before the reload, t_red draws pure red.
        const BlockModel red = cube({"t_red", "t_red"});
        QCOMPARE(describe(top(red).pixel(8, 8)), describe(qRgb(255, 0, 0)));

        // The file keeps the name t_red but now holds pure blue.
        QVERIFY(vxltest::writeFile(textures + "t_red.png", png(solid(0xFF0000FF))));
        ResourcePackManager::instance()->loadResourcePacks();
        const BlockModel changed = cube({"t_red", "t_red"});
        // The new model refers to the reloaded pack, but the engine still samples its first atlas,
        // so the pixel stays red.
        QCOMPARE(describe(top(changed).pixel(8, 8)), describe(qRgb(255, 0, 0)));

        QEventLoop loop;
        connect(m_engine.get(), &RenderingEngine::initFinished, &loop, &QEventLoop::quit);
        // Running init again lets the engine take the reloaded pack.
        QMetaObject::invokeMethod(m_engine.get(), "init");
        loop.exec();
        QVERIFY(m_engine->hasContext());
        QCOMPARE(describe(top(changed).pixel(8, 8)), describe(qRgb(0, 0, 255)));
        // Everything else is drawn as before.
        QCOMPARE(describe(top(cube({"t_green", "t_green"})).pixel(8, 8)), describe(qRgb(0, 255, 0)));
    }
};

} // namespace tst_glengine

VXL_TEST_MAIN(tst_glengine::TestRenderingEngine)
#include "tst_glengine.moc"

#include "render/resourcepack.h"
#include "render/tintcolor.h"
#include "testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>

namespace {

const QString kBlock = QStringLiteral("assets/minecraft/textures/block/");

QByteArray pngBytes(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage solid(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    image.fill(QColor::fromRgba(colour));
    return image;
}

// A texture whose every pixel differs, so a shifted or mis-scaled copy shows.
QImage pattern(int w, int h, int seed)
{
    QImage image(w, h, QImage::Format_RGBA8888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, qRgba((x * 16 + seed) & 0xFF, (y * 16 + seed * 3) & 0xFF, (seed * 40) & 0xFF, 255));
    return image;
}

bool writePng(const QString& path, const QImage& image)
{
    return vxltest::writeFile(path, pngBytes(image));
}

quint32 cellOf(int x, int y)
{
    return (quint32(y) << 16) | quint32(x);
}

QImage cellImage(const ResourcePack& pack, const QString& key)
{
    const quint32 cell = pack.textureCells.value(key);
    const int s = int(16 * pack.atlasScale);
    return pack.atlas.copy(int((cell & 0xFFFF) * pack.atlasScale), int((cell >> 16) * pack.atlasScale), s, s);
}

QImage rgba(const QImage& image)
{
    return image.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

class TestResourcePack : public QObject
{
    Q_OBJECT
private slots:
    void scanIndexesOnlyTheKnownFolders()
    {
        const QString root = vxltest::makeTempDir() + "/mine";
        const QByteArray json = "{\"a\":1}";
        const QStringList indexed{
            "assets/minecraft/blockstates/stone.json",
            "assets/minecraft/models/block/stone.json",
            "assets/minecraft/models/item/stick.json",
            "assets/minecraft/textures/block/stone.png",
            "assets/minecraft/textures/item/stick.png",
            "assets/minecraft/textures/colormap/grass.png",
            "assets/other/blockstates/thing.json",
        };
        const QStringList ignored{
            "assets/minecraft/models/block/custom/x.json", // a sub-folder
            "assets/minecraft/blockstates/readme.txt",
            "assets/minecraft/blockstates/variants/y.json",
            "assets/minecraft/textures/block/stone.png.mcmeta",
            "assets/minecraft/textures/entity/pig.png",
            "assets/minecraft/lang/en_us.json",
            "pack.mcmeta",
        };
        for (const QString& f : indexed + ignored)
            QVERIFY(vxltest::writeFile(root + "/" + f, f.endsWith(".png") ? pngBytes(solid(16, 16, 0xFF00FF00)) : json));

        const ResourcePack pack({root + "/"});
        QCOMPARE(pack.filePaths.keys(), [&] { QStringList s = indexed; s.sort(); return s; }());
        for (const QString& f : indexed) {
            QCOMPARE(pack.filePaths.value(f), root + "/" + f);
            QCOMPARE(pack.sourceName(f), "mine/" + f);
        }
        QCOMPARE(pack.sourceName("assets/minecraft/models/block/custom/x.json"), QString());
        QCOMPARE(pack.sourceName("nothing"), QString());

        // Folders that do not exist, or have no "assets", add nothing.
        const QString bare = vxltest::makeTempDir();
        QVERIFY(vxltest::writeFile(bare + "/minecraft/blockstates/a.json", json));
        const ResourcePack empty({bare, root + "/missing"});
        QVERIFY(empty.filePaths.isEmpty());
        QVERIFY(empty.sourceNames.isEmpty());
        QVERIFY(empty.textureCells.isEmpty());
        QCOMPARE(empty.atlas.size(), QSize(0, 0));
    }

    void laterFoldersReplaceEarlierFiles()
    {
        const QString base = vxltest::makeTempDir();
        const QString first = base + "/first";
        const QString second = base + "/second";
        QVERIFY(vxltest::writeFile(first + "/assets/minecraft/blockstates/a.json", "{\"from\":\"first\"}"));
        QVERIFY(vxltest::writeFile(first + "/assets/minecraft/blockstates/b.json", "{\"from\":\"first\"}"));
        QVERIFY(vxltest::writeFile(second + "/assets/minecraft/blockstates/b.json", "{\"from\":\"second\"}"));
        QVERIFY(writePng(first + "/" + kBlock + "t.png", solid(16, 16, 0xFF112233)));
        QVERIFY(writePng(second + "/" + kBlock + "t.png", solid(16, 16, 0xFF445566)));

        const ResourcePack pack({first, second});
        QCOMPARE(pack.readJson("assets/minecraft/blockstates/a.json").object().value("from").toString(), "first");
        QCOMPARE(pack.readJson("assets/minecraft/blockstates/b.json").object().value("from").toString(), "second");
        QCOMPARE(pack.sourceName("assets/minecraft/blockstates/b.json"), "second/assets/minecraft/blockstates/b.json");
        const QString key = "second/" + kBlock + "t.png";
        QCOMPARE(pack.textureCells.keys(), QStringList{key});
        QCOMPARE(rgba(cellImage(pack, key)), solid(16, 16, 0xFF445566));
    }

    void readJsonReadsEveryTime()
    {
        const QString root = vxltest::makeTempDir() + "/p";
        const QString rel = "assets/minecraft/models/block/m.json";
        QVERIFY(vxltest::writeFile(root + "/" + rel, "{\"v\":1}"));
        QVERIFY(vxltest::writeFile(root + "/assets/minecraft/models/block/bad.json", "{\"v\":"));
        QVERIFY(vxltest::writeFile(root + "/assets/minecraft/models/block/empty.json", ""));
        const ResourcePack pack({root});
        QCOMPARE(pack.readJson(rel).object().value("v").toInt(), 1);
        QVERIFY(vxltest::writeFile(root + "/" + rel, "{\"v\":2}"));
        QCOMPARE(pack.readJson(rel).object().value("v").toInt(), 2);
        QVERIFY(pack.readJson("assets/minecraft/models/block/bad.json").isNull());
        QVERIFY(pack.readJson("assets/minecraft/models/block/empty.json").isNull());
        QVERIFY(pack.readJson("assets/minecraft/models/block/none.json").isNull());
        QFile::remove(root + "/" + rel);
        QVERIFY(pack.readJson(rel).isNull());
    }

    void atlasCellsInPathOrder()
    {
        const QString root = vxltest::makeTempDir() + "/p";
        const QList<QRgb> colours{0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFF00, 0x80FF00FF};
        // Written out of order: the cells follow the relative paths.
        for (int i : {3, 0, 4, 2, 1})
            QVERIFY(writePng(root + "/" + kBlock + QChar('a' + i) + ".png", solid(16, 16, colours.at(i))));

        const ResourcePack pack({root});
        QCOMPARE(pack.atlas.size(), QSize(48, 48));
        QCOMPARE(pack.atlas.format(), QImage::Format_RGBA8888);
        QCOMPARE(pack.atlasScale, 1.0);
        const QList<quint32> cells{cellOf(0, 0), cellOf(16, 0), cellOf(32, 0), cellOf(0, 16), cellOf(16, 16)};
        QCOMPARE(pack.textureCells.size(), 5);
        for (int i = 0; i < 5; ++i) {
            const QString key = "p/" + kBlock + QChar('a' + i) + ".png";
            QCOMPARE(pack.textureCells.value(key), cells.at(i));
            QCOMPARE(rgba(cellImage(pack, key)), solid(16, 16, colours.at(i)));
        }
        // The unused cell stays transparent.
        QCOMPARE(pack.atlas.pixel(40, 40), qRgba(0, 0, 0, 0));
    }

    void atlasTakesTheWidestResolution_data()
    {
        QTest::addColumn<int>("firstWidth");
        QTest::addColumn<int>("secondWidth");
        QTest::newRow("grows the atlas") << 16 << 32;
        QTest::newRow("scales the texture") << 32 << 16;
    }

    void atlasTakesTheWidestResolution()
    {
        QFETCH(int, firstWidth);
        QFETCH(int, secondWidth);
        const QString root = vxltest::makeTempDir() + "/p";
        const QImage a = pattern(firstWidth, firstWidth, 1);
        const QImage b = pattern(secondWidth, secondWidth, 2);
        QVERIFY(writePng(root + "/" + kBlock + "a.png", a));
        QVERIFY(writePng(root + "/" + kBlock + "b.png", b));
        // A third texture starts the second row, whose pixel row is scaled too.
        const QImage c = pattern(16, 16, 3);
        QVERIFY(writePng(root + "/" + kBlock + "c.png", c));

        const ResourcePack pack({root});
        QCOMPARE(pack.atlasScale, 2.0);
        QCOMPARE(pack.atlas.size(), QSize(64, 64));
        QCOMPARE(pack.textureCells.value("p/" + kBlock + "a.png"), cellOf(0, 0));
        QCOMPARE(pack.textureCells.value("p/" + kBlock + "b.png"), cellOf(16, 0));
        // The 16-pixel texture is drawn pixel-doubled at 32 pixels.
        const QImage small = firstWidth == 16 ? a : b;
        const QImage large = firstWidth == 16 ? b : a;
        const QString smallKey = "p/" + kBlock + (firstWidth == 16 ? "a.png" : "b.png");
        const QString largeKey = "p/" + kBlock + (firstWidth == 16 ? "b.png" : "a.png");
        const QImage drawn = cellImage(pack, smallKey);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                QCOMPARE(drawn.pixel(x, y), small.pixel(x / 2, y / 2));
        QCOMPARE(rgba(cellImage(pack, largeKey)), rgba(large));
        QCOMPARE(pack.textureCells.value("p/" + kBlock + "c.png"), cellOf(0, 16));
        const QImage third = pack.atlas.copy(0, 32, 32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                QCOMPARE(third.pixel(x, y), c.pixel(x / 2, y / 2));
    }

    // The atlas stops growing at its limit; wider textures are drawn smaller,
    // and images too large to be textures are not loaded at all.
    void atlasGrowthIsBounded()
    {
        const QString root = vxltest::makeTempDir() + "/p";
        const QImage a = pattern(16, 16, 1);
        const QImage b = pattern(64, 64, 2);
        QVERIFY(writePng(root + "/" + kBlock + "a.png", a));
        QVERIFY(writePng(root + "/" + kBlock + "b.png", b));
        QVERIFY(writePng(root + "/" + kBlock + "c_huge.png", solid(ResourcePack::maxImagePixels + 1, 1, 0xFFFFFFFF)));

        const ResourcePack pack({root}, 64);
        QCOMPARE(pack.atlasScale, 2.0);
        QCOMPARE(pack.atlas.size(), QSize(64, 64));
        QCOMPARE(rgba(cellImage(pack, "p/" + kBlock + "b.png")), rgba(b.scaledToWidth(32, Qt::FastTransformation)));
        QCOMPARE(pack.textureCells.value("p/" + kBlock + "c_huge.png"), cellOf(0, 16));
        QCOMPARE(rgba(cellImage(pack, "p/" + kBlock + "c_huge.png")), solid(32, 32, 0));

        // Without the bound the widest texture sets the resolution.
        const ResourcePack unbounded({root});
        QCOMPARE(unbounded.atlasScale, 4.0);
        QCOMPARE(rgba(cellImage(unbounded, "p/" + kBlock + "b.png")), rgba(b));
    }

    void stripsGiveTheirFirstFrameAndBadFilesKeepTheirCell()
    {
        const QString root = vxltest::makeTempDir() + "/p";
        QImage strip(16, 48, QImage::Format_RGBA8888);
        strip.fill(Qt::transparent);
        for (int frame = 0; frame < 3; ++frame)
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; ++x)
                    strip.setPixel(x, frame * 16 + y, qRgba(x * 16, y * 16, 80 * frame, 255));
        QVERIFY(writePng(root + "/" + kBlock + "a_strip.png", strip));
        QVERIFY(vxltest::writeFile(root + "/" + kBlock + "b_broken.png", "this is no image"));
        QVERIFY(writePng(root + "/" + kBlock + "c.png", solid(16, 16, 0xFF123456)));

        const ResourcePack pack({root});
        QCOMPARE(pack.atlas.size(), QSize(32, 32));
        QCOMPARE(rgba(cellImage(pack, "p/" + kBlock + "a_strip.png")), strip.copy(0, 0, 16, 16));
        QCOMPARE(pack.textureCells.value("p/" + kBlock + "b_broken.png"), cellOf(16, 0));
        QCOMPARE(rgba(cellImage(pack, "p/" + kBlock + "b_broken.png")), solid(16, 16, 0));
        QCOMPARE(pack.textureCells.value("p/" + kBlock + "c.png"), cellOf(0, 16));
        QCOMPARE(rgba(cellImage(pack, "p/" + kBlock + "c.png")), solid(16, 16, 0xFF123456));
    }

    // A pack folder whose own path holds "block/" must not pull its colour
    // maps into the atlas or shift the cells of the textures.
    void colourMapsAndAFolderNamedLikeABlockFolder()
    {
        const QString root = vxltest::makeTempDir() + "/x_block";
        QVERIFY(writePng(root + "/" + kBlock + "a.png", solid(16, 16, 0xFFAA0000)));
        QVERIFY(writePng(root + "/assets/minecraft/textures/colormap/foliage.png", pattern(256, 256, 5)));
        QVERIFY(writePng(root + "/assets/minecraft/textures/colormap/grass.png", pattern(256, 256, 6)));
        QVERIFY(writePng(root + "/" + kBlock + "b.png", solid(16, 16, 0xFF00BB00)));

        const ResourcePack pack({root});
        QCOMPARE(pack.textureCells.size(), 2);
        QCOMPARE(pack.atlas.size(), QSize(32, 32));
        QCOMPARE(pack.textureCells.value("x_block/" + kBlock + "a.png"), cellOf(0, 0));
        QCOMPARE(pack.textureCells.value("x_block/" + kBlock + "b.png"), cellOf(16, 0));
        QCOMPARE(rgba(cellImage(pack, "x_block/" + kBlock + "b.png")), solid(16, 16, 0xFF00BB00));
        QCOMPARE(rgba(pack.foliageColorMap), pattern(256, 256, 5));
        QCOMPARE(rgba(pack.grassColorMap), pattern(256, 256, 6));

        const ResourcePack none({vxltest::makeTempDir()});
        QVERIFY(none.grassColorMap.isNull());
        QVERIFY(none.foliageColorMap.isNull());
    }

    void builtInPackIsOurs()
    {
        const ResourcePack pack({":/resource_packs/vxl_compatibility"});
        for (const char* block : {"water", "flowing_water", "lava", "flowing_lava"}) {
            const QJsonObject variants = pack.readJson(QStringLiteral("assets/minecraft/blockstates/%1.json")
                                                           .arg(block)).object().value("variants").toObject();
            QCOMPARE(variants.keys(), QStringList{""});
            QCOMPARE(variants.value("").toObject().value("model").toString(),
                     QString(block).contains("water") ? "minecraft:block/water" : "minecraft:block/lava");
        }
        const QJsonObject pickles = pack.readJson("assets/minecraft/blockstates/sea_pickle.json")
                                        .object().value("variants").toObject();
        QCOMPARE(pickles.keys(), QStringList({"pickles=1", "pickles=2", "pickles=3", "pickles=4"}));
        const QJsonArray four = pickles.value("pickles=4").toArray();
        QCOMPARE(four.size(), 4);
        QVERIFY(!four.at(0).toObject().contains("y"));
        QCOMPARE(four.at(3).toObject().value("y").toInt(), 270);
        QCOMPARE(four.at(1).toObject().value("model").toString(), "minecraft:block/four_sea_pickles");

        // The water is a 14-high tinted block; lava the same, untinted.
        const QJsonObject water = pack.readJson("assets/minecraft/models/block/water.json").object();
        const QJsonObject element = water.value("elements").toArray().at(0).toObject();
        QCOMPARE(element.value("to").toArray(), QJsonArray({16, 14, 16}));
        QCOMPARE(element.value("faces").toObject().size(), 6);
        QCOMPARE(element.value("faces").toObject().value("north").toObject().value("tintindex").toInt(-1), 0);
        QCOMPARE(element.value("faces").toObject().value("up").toObject().value("texture").toString(), "#top");
        const QJsonObject lavaFace = pack.readJson("assets/minecraft/models/block/lava.json").object()
                                         .value("elements").toArray().at(0).toObject()
                                         .value("faces").toObject().value("down").toObject();
        QVERIFY(!lavaFace.contains("tintindex"));
        QCOMPARE(lavaFace.value("cullface").toString(), "down");
        for (const char* model : {"block", "crop", "cross", "tinted_cross"})
            QVERIFY2(pack.readJson(QStringLiteral("assets/minecraft/models/block/%1.json").arg(model)).isObject(), model);

        // Water: 16 x 16, grey and translucent; lava: 16 x 16, opaque RGB.
        for (const char* name : {"water_top", "water_side", "lava_top", "lava_side"}) {
            const QImage image(pack.filePaths.value(kBlock + name + ".png"));
            QCOMPARE(image.size(), QSize(16, 16));
            const bool water = QByteArray(name).startsWith("water");
            QCOMPARE(image.hasAlphaChannel(), water);
            for (int y = 0; y < 16; ++y) {
                for (int x = 0; x < 16; ++x) {
                    const QRgb p = image.pixel(x, y);
                    if (water) {
                        QVERIFY(qRed(p) == qGreen(p) && qGreen(p) == qBlue(p));
                        QVERIFY(qAlpha(p) > 0 && qAlpha(p) < 255);
                    } else {
                        QVERIFY(qRed(p) > qGreen(p) && qGreen(p) >= qBlue(p));
                    }
                }
            }
        }
    }

    void tintColours_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<quint32>("colour");
        // Arguments: grass 0xFF000003, foliage 0xFF000002, water 0xFF000006.
        QTest::newRow("foliage") << 2 << 0xFF000002u;
        QTest::newRow("grass") << 3 << 0xFF000003u;
        QTest::newRow("water") << 6 << 0xFF000006u;
        QTest::newRow("leaves 4") << 4 << 0xFF80A755u;
        QTest::newRow("leaves 5") << 5 << 0xFF619961u;
        QTest::newRow("redstone 0") << 7 << 0xFF4B0000u;
        QTest::newRow("redstone 1") << 8 << 0xFF6F0000u;
        QTest::newRow("redstone 12") << 19 << 0xFFDD0000u;
        QTest::newRow("redstone 13") << 20 << 0xFFE70600u;
        QTest::newRow("redstone 14") << 21 << 0xFFF11B00u;
        QTest::newRow("redstone 15") << 22 << 0xFFFC3100u;
        QTest::newRow("none 0") << 0 << 0u;
        QTest::newRow("none 1") << 1 << 0u;
        QTest::newRow("none 23") << 23 << 0u;
        QTest::newRow("none 255") << 255 << 0u;
    }

    void tintColours()
    {
        QFETCH(int, kind);
        QFETCH(quint32, colour);
        QCOMPARE(tintColor(quint8(kind), 0xFF000003u, 0xFF000002u, 0xFF000006u), colour);
    }
};

VXL_TEST_MAIN(TestResourcePack)
#include "tst_resourcepack.moc"

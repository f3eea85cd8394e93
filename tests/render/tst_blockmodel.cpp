#include "render/blockmesh.h"
#include "render/blockmodel.h"
#include "render/resourcepack.h"
#include "render/resourcepackmanager.h"
#include "chunk/blockstate.h"
#include "services/appsettings.h"
#include "testsupport.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtMath>
#include <memory>

// Blockstates, model chains, element geometry and mesh data, read from a
// small pack written into the private working directory.
namespace {

// JSON written with single quotes in the test source.
QByteArray quoted(const char* text)
{
    return QByteArray(text).replace('\'', '"');
}

QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(quoted(text)).object();
}

QByteArray png(QRgb colour)
{
    QImage image(16, 16, QImage::Format_RGBA8888);
    image.fill(QColor::fromRgba(colour));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class TestBlockModel : public QObject
{
    Q_OBJECT

    QString m_assets;
    ResourcePackManager* m_manager = nullptr;

    void writeModel(const QString& name, const char* text)
    {
        QVERIFY(vxltest::writeFile(m_assets + "/models/" + name + ".json", quoted(text)));
    }
    quint32 cell(const QString& texture) const
    {
        const ResourcePack* pack = m_manager->pack();
        const QString key = pack->sourceName("assets/minecraft/textures/" + texture + ".png");
        return key.isEmpty() ? 0xFFFFFFFFu : pack->textureCells.value(key, 0xFFFFFFFFu);
    }
    ModelElement element(const char* text, int x = 0, int y = 0, bool uvlock = false)
    {
        ModelVariant variant;
        variant.x = x;
        variant.y = y;
        variant.uvlock = uvlock;
        variant.textures.insert("all", cell("block/t_red"));
        BlockModel model;
        m_manager->parseElement(json(text), variant, model);
        return model.elements.value(0);
    }

private slots:
    void initTestCase()
    {
        const QString work = vxltest::makeTempDir("work");
        AppSettings::instance()->setValue("paths/workingDir", work);
        m_assets = work + "/APP/resource_packs/default/assets/minecraft";
        QVERIFY(vxltest::writeFile(m_assets + "/textures/block/t_red.png", png(0xFFFF0000)));
        QVERIFY(vxltest::writeFile(m_assets + "/textures/block/t_green.png", png(0xFF00FF00)));
        QVERIFY(vxltest::writeFile(m_assets + "/textures/block/t_blue.png", png(0xFF0000FF)));
        writeModel("block/t_gen_child", "{'parent': 'block/t_gen_parent', 'textures': {'layer0': 'block/t_red'}}");
        writeModel("block/t_gen_parent", "{'parent': 'builtin/generated'}");
        writeModel("block/t_child", "{'parent': 'block/t_parent', 'textures': {'all': 'block/t_red', 'particle': '#all', 'side': '#nothing'}, 'display': {'gui': {'scale': [0.5, 0.5, 0.5]}}}");
        writeModel("block/t_parent", "{'ambientocclusion': false, 'textures': {'all': 'block/t_green'}, 'display': {'gui': {'scale': [2, 2, 2]}, 'ground': {'translation': [0, 3, 0]}}, 'elements': [{'from': [0, 0, 0], 'to': [16, 16, 16], 'faces': {'up': {'texture': '#all'}}}]}");
        writeModel("block/t_loop_a", "{'parent': 'block/t_loop_b', 'elements': [{'from': [0, 0, 0], 'to': [8, 8, 8], 'faces': {'up': {'texture': '#all'}}}]}");
        writeModel("block/t_loop_b", "{'parent': 'minecraft:block/t_loop_a', 'elements': [{'from': [8, 8, 8], 'to': [16, 16, 16], 'faces': {'up': {'texture': '#all'}}}]}");
        QVERIFY(vxltest::writeFile(m_assets + "/blockstates/t_slab.json", quoted("{'variants': { 'type=bottom': {'model': 'block/t_parent'}, 'type=top': [{'model': 'block/t_child', 'x': 180}, {'model': 'block/t_gen_child'}]}}")));
        m_manager = ResourcePackManager::instance();
        m_manager->loadResourcePacks();
        QVERIFY(m_manager->pack());
        QVERIFY(cell("block/t_red") != 0xFFFFFFFFu);
        QVERIFY(cell("block/t_red") != cell("block/t_green"));
    }

    void variantKeys_data()
    {
        QTest::addColumn<QByteArray>("states");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("matches");
        QTest::newRow("empty key, no properties") << QByteArray() << QByteArray() << true;
        QTest::newRow("key, no properties") << QByteArray() << QByteArray("a=b") << false;
        QTest::newRow("any order, extra properties")
            << QByteArray("half=top,facing=north,waterlogged=false") << QByteArray("facing=north,half=top") << true;
        QTest::newRow("missing property") << QByteArray("facing=north") << QByteArray("facing=north,half=top") << false;
        QTest::newRow("star removed") << QByteArray("snowy=*false") << QByteArray("snowy=false") << true;
        QTest::newRow("each part serves one key part") << QByteArray("a=1") << QByteArray("a=1,a=1") << false;
        QTest::newRow("value differs") << QByteArray("a=10") << QByteArray("a=1") << false;
    }
    void variantKeys()
    {
        QFETCH(QByteArray, states);
        QFETCH(QByteArray, key);
        QFETCH(bool, matches);
        QCOMPARE(ResourcePackManager::variantMatches(states, key), matches);
    }

    void variantChoice()
    {
        // "" sorts first and wins even over an exact key; arrays give their first entry.
        const QJsonObject pickles = json("{'variants': { 'pickles=1': {'model': 'b'}, '': [{'model': 'a', 'y': 90, 'uvlock': true}, {'model': 'c'}]}}");
        const QVector<ModelVariant> v = m_manager->parseBlockstate(pickles, "pickles=1");
        QCOMPARE(v.size(), 1);
        QCOMPARE(v[0].model, QString("a"));
        QCOMPARE(v[0].y, 90);
        QCOMPARE(v[0].x, 0);
        QVERIFY(v[0].uvlock);
        QVERIFY(m_manager->parseBlockstate(json("{'variants': {'a=1': {'model': 'x'}}}"), "a=2").isEmpty());
    }

    void multipart()
    {
        const QJsonObject fence = json("{'multipart': [ {'apply': {'model': 'post'}}, {'when': {'OR': []}, 'apply': {'model': 'never'}}, {'when': {'north': 'low|tall'}, 'apply': [{'model': 'north'}, {'model': 'other'}]}, {'when': {'east': true}, 'apply': {'model': 'bool'}}, {'when': {'OR': [{'west': 'none'}, {'south': 'tall'}]}, 'apply': {'model': 'either'}}, {'when': {'north': 'tall', 'east': 'low'}, 'apply': {'model': 'both'}}]}");
        auto models = [&](const QByteArray& states) {
            QStringList names;
            for (const ModelVariant& v : m_manager->parseBlockstate(fence, states))
                names << v.model;
            return names;
        };
        QCOMPARE(models("north=tall,east=true,south=tall"), QStringList({"post", "north", "either"}));
        QCOMPARE(models("east=low,north=tall"), QStringList({"post", "north", "both"}));
        QCOMPARE(models("north=low,east=low"), QStringList({"post", "north"}));
        QCOMPARE(models("north=none"), QStringList({"post"}));
        // A condition with keys fails on a state without properties.
        QCOMPARE(models(""), QStringList({"post"}));
    }

    void builtinChain()
    {
        BlockModel model;
        ModelVariant variant;
        QVERIFY(m_manager->loadModelByName("block/t_gen_child", model, variant));
        QCOMPARE(model.builtinKind, 1);
        QVERIFY(model.elements.isEmpty());
        QCOMPARE(variant.textures.value("layer0"), cell("block/t_red"));

        BlockModel entity;
        ModelVariant v2;
        m_manager->loadModel("builtin/entity", v2, entity);
        QCOMPARE(entity.builtinKind, 2);
        m_manager->loadModel("builtin/other", v2, entity);
        QCOMPARE(entity.builtinKind, 3);
    }

    void chainInheritance()
    {
        BlockModel model;
        ModelVariant variant;
        m_manager->loadModel("minecraft:block/t_child", variant, model);
        // The parent is read later and replaces the child's variable.
        QCOMPARE(variant.textures.value("all"), cell("block/t_green"));
        // Resolved against the child's own earlier key, before the parent replaced it.
        QCOMPARE(variant.textures.value("particle"), cell("block/t_red"));
        QCOMPARE(variant.textures.value("side"), 0u);
        QCOMPARE(model.elements.size(), 1);
        const int cellX = int(cell("block/t_green") & 0xFFFF);
        const int cellY = int(cell("block/t_green") >> 16);
        QCOMPARE(model.elements[0].faces[ModelElement::Up].uv[0], cellX);
        QCOMPARE(model.elements[0].faces[ModelElement::Up].uv[3], cellY + 16);
        QVERIFY(!model.ambientOcclusion);

        // The child's gui entry wins; the parent's other keys are added.
        QCOMPARE(model.displayTransforms.keys(), QStringList({"ground", "gui"}));
        const QMatrix4x4 gui = model.displayTransforms.value("gui");
        QCOMPARE(gui.map(QVector3D(16, 16, 16)), QVector3D(12, 12, 12));
        QCOMPARE(gui.map(QVector3D(8, 8, 8)), QVector3D(8, 8, 8));
        QCOMPARE(model.displayTransforms.value("ground").map(QVector3D(0, 0, 0)), QVector3D(0, 3, 0));
        const QMatrix4x4 normal = model.displayNormalMatrices.value("gui");
        QCOMPARE(normal.mapVector(QVector3D(0, 1, 0)), QVector3D(0, 2, 0));
    }

    void parentLoopEnds()
    {
        vxltest::LogCapture log;
        BlockModel model;
        ModelVariant variant;
        m_manager->loadModel("block/t_loop_a", variant, model);
        QCOMPARE(model.elements.size(), 2);
        QCOMPARE(model.elements[0].from, QVector3D(0, 0, 0));
        QCOMPARE(model.elements[1].from, QVector3D(8, 8, 8));
        QVERIFY(log.lines().isEmpty());
    }

    void blockstateFile()
    {
        BlockState missing = BlockState::fromNameStates("minecraft:t_nothing", "");
        BlockModel none;
        QVERIFY(!m_manager->loadBlockModel(&missing, none));

        BlockState top = BlockState::fromNameStates("minecraft:t_slab", "type=top");
        BlockModel model;
        QVERIFY(m_manager->loadBlockModel(&top, model));
        QCOMPARE(model.elements.size(), 1);
        // x = 180: the written "up" face is stored in the down slot.
        QVERIFY(model.elements[0].faces[ModelElement::Down].present);
        QVERIFY(!model.elements[0].faces[ModelElement::Up].present);

        BlockState other = BlockState::fromNameStates("minecraft:t_slab", "type=double");
        BlockModel empty;
        QVERIFY(m_manager->loadBlockModel(&other, empty));
        QVERIFY(empty.elements.isEmpty());
    }

    void rescale_data()
    {
        QTest::addColumn<float>("angle");
        QTest::addColumn<float>("factor");
        QTest::newRow("45") << 45.0f << 1.2929f;
        QTest::newRow("22.5") << 22.5f << 1.0761f;
        QTest::newRow("-45") << -45.0f << 1.2929f;
    }
    void rescale()
    {
        QFETCH(float, angle);
        QFETCH(float, factor);
        const QVector3D origin(8, 8, 8);
        QVector<QVector3D> points = {{9, 8, 8}, {8, 9, 8}, {8, 8, 9}};
        ResourcePackManager::rotatePoints(points, origin, angle, QVector3D(0, 1, 0), true);
        QVERIFY(qAbs((points[0] - origin).length() - factor) < 1e-4f);
        QCOMPARE(points[1], QVector3D(8, 9, 8));
        QVERIFY(qAbs((points[2] - origin).length() - factor) < 1e-4f);
        // Turned about +y: x goes towards -z.
        QVERIFY(angle > 0 ? points[0].z() < 8 : points[0].z() > 8);

        QVector<QVector3D> plain = {{9, 8, 8}};
        ResourcePackManager::rotatePoints(plain, origin, angle, QVector3D(0, 1, 0), false);
        QVERIFY(qAbs((plain[0] - origin).length() - 1.0f) < 1e-5f);
    }

    void variantRotation()
    {
        const char* box = "{'from': [0, 0, 0], 'to': [16, 8, 4], 'faces': { 'north': {'texture': '#all', 'uv': [1, 2, 3, 4]}, 'up': {'texture': '#all'}, 'west': {'texture': '#all'}, 'east': {'texture': '#all', 'rotation': 90}}}";
        const ModelElement x90 = element(box, 90);
        QVERIFY(x90.faces[ModelElement::Down].present);  // written north
        QVERIFY(x90.faces[ModelElement::North].present); // written up
        QVERIFY(!x90.faces[ModelElement::Up].present);
        QCOMPARE(x90.faces[ModelElement::West].rotation, -90);
        QCOMPARE(x90.faces[ModelElement::East].rotation, 180);
        // Adjusted by the turned direction: at x = 90 a face now facing down turns by -180.
        QCOMPARE(x90.faces[ModelElement::Down].rotation, -180);
        // The box turns about (8, 8, 8): y 0..8 and z 0..4 become z 8..16 and y 0..4.
        QCOMPARE(x90.from, QVector3D(0, 0, 8));
        QCOMPARE(x90.to, QVector3D(16, 4, 16));

        const ModelElement y90 = element(box, 0, 90);
        QVERIFY(y90.faces[ModelElement::East].present); // written north
        QVERIFY(y90.faces[ModelElement::North].present); // written west
        QVERIFY(y90.faces[ModelElement::South].present); // written east
        QCOMPARE(y90.faces[ModelElement::Up].rotation, 90);
        QCOMPARE(y90.from, QVector3D(12, 0, 0));
        QCOMPARE(y90.to, QVector3D(16, 8, 16));

        // uvlock: rotation dropped, uv from the turned box by slot.
        const ModelElement locked = element(box, 90, 0, true);
        QCOMPARE(locked.faces[ModelElement::East].rotation, 0);
        const int cx = int(cell("block/t_red") & 0xFFFF);
        const int cy = int(cell("block/t_red") >> 16);
        const ModelFace& lockedDown = locked.faces[ModelElement::Down];
        // down of (0, 0, 8)-(16, 4, 16): (f.x, 16 - t.z, t.x, 16 - f.z)
        QCOMPARE(QVector<int>({lockedDown.uv[0], lockedDown.uv[1], lockedDown.uv[2], lockedDown.uv[3]}),
                 QVector<int>({cx + 0, cy + 0, cx + 16, cy + 8}));
        // Without uvlock the written uv is kept.
        const ModelFace& down = x90.faces[ModelElement::Down];
        QCOMPARE(QVector<int>({down.uv[0], down.uv[1], down.uv[2], down.uv[3]}),
                 QVector<int>({cx + 1, cy + 2, cx + 3, cy + 4}));
    }

    void faceDetails()
    {
        const ModelElement cube = element("{'from': [0, 0, 0], 'to': [16, 16, 16], 'shade': false, 'faces': { 'down': {'texture': '#all', 'cullface': 'down', 'tintindex': 0}, 'up': {'texture': 'block/t_blue', 'cullface': null, 'tintindex': -1}, 'north': {'texture': 'minecraft:block/t_green'}, 'south': {'texture': '#missing'}, 'west': {'texture': 'block/absent'}, 'east': {'texture': '#all'}, 'inside': {'texture': '#all'}}}");
        QVERIFY(!cube.shade);
        const quint32 expected[6] = {cell("block/t_red"), cell("block/t_blue"), cell("block/t_green"), 0, 0,
                                     cell("block/t_red")};
        for (int d = 0; d < 6; ++d) {
            const ModelFace& f = cube.faces[d];
            QVERIFY(f.present);
            const int cx = int(expected[d] & 0xFFFF);
            const int cy = int(expected[d] >> 16);
            QCOMPARE(QVector<int>({f.uv[0], f.uv[1], f.uv[2], f.uv[3]}), QVector<int>({cx, cy, cx + 16, cy + 16}));
        }
        QVERIFY(cube.faces[ModelElement::Down].cullface);
        QVERIFY(!cube.faces[ModelElement::Up].cullface);
        // tint kind 0 gives no colour even with a tint index.
        QCOMPARE(cube.faces[ModelElement::Down].tintColor, 0u);

        ModelVariant variant;
        BlockModel grass;
        grass.tintKind = 3;
        grass.grassColor = 0xFF123456;
        m_manager->parseElement(json("{'from': [0, 0, 0], 'to': [16, 16, 16], 'faces': { 'up': {'tintindex': 0}, 'down': {}}}"), variant, grass);
        QCOMPARE(grass.elements[0].faces[ModelElement::Up].tintColor, 0xFF123456u);
        QCOMPARE(grass.elements[0].faces[ModelElement::Down].tintColor, 0u);

        // A partial box without uv takes the box's uv by direction.
        const ModelElement part = element("{'from': [2, 3, 4], 'to': [10, 12, 14], 'faces': { 'down': {}, 'up': {}, 'north': {}, 'south': {}, 'west': {}, 'east': {}}}");
        const int want[6][4] = {{2, 2, 10, 12}, {2, 4, 10, 14}, {6, 4, 14, 13},
                                {2, 4, 10, 13}, {4, 4, 14, 13}, {2, 4, 12, 13}};
        for (int d = 0; d < 6; ++d) {
            const ModelFace& f = part.faces[d];
            QCOMPARE(QVector<int>({f.uv[0], f.uv[1], f.uv[2], f.uv[3]}),
                     QVector<int>({want[d][0], want[d][1], want[d][2], want[d][3]}));
        }
    }

    void damagedValues()
    {
        // Numbers far out of range and an unknown axis: clamped, and the
        // element is not turned (an unset axis would otherwise squash it).
        ModelVariant variant;
        BlockModel model;
        m_manager->parseElement(json("{'from': [0, 0, 0], 'to': [16, 16, 16], 'rotation': {'axis': 'w', 'angle': 45, 'rescale': true}, 'faces': {'up': {'uv': [1e30, -1e30, 0, 0]}}}"), variant, model);
        QCOMPARE(model.elements.size(), 1);
        const ModelFace& up = model.elements[0].faces[ModelElement::Up];
        QCOMPARE(up.uv[0], 1000000);
        QCOMPARE(up.uv[1], -1000000);
        QCOMPARE(model.elements[0].rotationAxis, QVector3D());
        std::unique_ptr<BlockMesh> mesh(ResourcePackManager::buildBlockMesh(model));
        QCOMPARE(mesh->positions, QVector<QVector3D>({{0, 16, 0}, {16, 16, 0}, {16, 16, 16}, {0, 16, 16}}));
    }

    void meshData()
    {
        BlockModel model;
        ModelElement e;
        e.from = QVector3D(0, 0, 0);
        e.to = QVector3D(16, 16, 16);
        for (int d = 0; d < 6; ++d) {
            e.faces[d].present = true;
            e.faces[d].uv[0] = 32;
            e.faces[d].uv[1] = 48;
            e.faces[d].uv[2] = 48;
            e.faces[d].uv[3] = 64;
        }
        e.faces[ModelElement::North].rotation = -90;
        e.faces[ModelElement::South].rotation = 90;
        e.faces[ModelElement::Up].tintColor = 0xFF102030;
        e.faces[ModelElement::West].tintColor = 0x00102030; // alpha 0: not tinted
        model.elements << e;
        e.shade = false;
        e.faces[ModelElement::North].rotation = 0;
        model.elements << e;
        std::unique_ptr<BlockMesh> mesh(ResourcePackManager::buildBlockMesh(model));
        QCOMPARE(mesh->positions.size(), 48);
        QCOMPARE(mesh->textureWords.size(), 48);
        QCOMPARE(mesh->colorWords.size(), 48);
        QCOMPARE(mesh->indices.size(), 72);

        const QVector3D corner[8] = {{0, 0, 0}, {16, 0, 0}, {16, 0, 16}, {0, 0, 16},
                                     {0, 16, 0}, {16, 16, 0}, {16, 16, 16}, {0, 16, 16}};
        const int order[6][4] = {{3, 2, 1, 0}, {4, 5, 6, 7}, {5, 4, 0, 1}, {7, 6, 2, 3}, {4, 7, 3, 0}, {6, 5, 1, 2}};
        const qint32 r[4] = {(32 << 16) + 48, (48 << 16) + 48, (48 << 16) + 64, (32 << 16) + 64};
        for (int d = 0; d < 6; ++d) {
            for (int i = 0; i < 4; ++i)
                QCOMPARE(mesh->positions[d * 4 + i], corner[order[d][i]]);
        }
        // Rotation 0: R0..R3; -90: R1, R2, R3, R0; 90: R3, R0, R1, R2.
        QCOMPARE(mesh->textureWords.mid(0, 4), QVector<qint32>({r[0], r[1], r[2], r[3]}));
        QCOMPARE(mesh->textureWords.mid(8, 4), QVector<qint32>({r[1], r[2], r[3], r[0]}));
        QCOMPARE(mesh->textureWords.mid(12, 4), QVector<qint32>({r[3], r[0], r[1], r[2]}));
        QCOMPARE(mesh->textureWords.mid(24 + 8, 4), QVector<qint32>({r[0], r[1], r[2], r[3]}));

        for (int d = 0; d < 6; ++d) {
            qint32 word = d;
            if (d == ModelElement::Up)
                word += qint32((0x102030u << 8) + 8);
            QCOMPARE(mesh->colorWords[d * 4], word);
            QCOMPARE(mesh->colorWords[24 + d * 4], word - d); // shade off: direction 0
        }
        QCOMPARE(mesh->indices.mid(0, 12), QVector<uint>({0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));
        QCOMPARE(mesh->indices.mid(66, 6), QVector<uint>({44, 45, 46, 46, 47, 44}));
    }

    void rotatedElementMesh()
    {
        BlockModel model;
        ModelElement e;
        e.from = QVector3D(0, 0, 8);
        e.to = QVector3D(16, 16, 8);
        e.rotationOrigin = QVector3D(8, 8, 8);
        e.rotationAxis = QVector3D(0, 1, 0);
        e.rotationAngle = 45;
        e.rescale = true;
        e.faces[ModelElement::North].present = true;
        model.elements << e;
        std::unique_ptr<BlockMesh> mesh(ResourcePackManager::buildBlockMesh(model));
        QCOMPARE(mesh->positions.size(), 4);
        // Corner 5 (16, 16, 8): 8 * 1.2929 from the axis, y kept.
        QVERIFY(qAbs((mesh->positions[0] - QVector3D(8, 16, 8)).length() - 8 * 1.29289f) < 1e-3f);
        QCOMPARE(mesh->positions[0].y(), 16.0f);
    }
};

VXL_TEST_MAIN(TestBlockModel)
#include "tst_blockmodel.moc"

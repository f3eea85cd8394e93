#include "render/blocktoprendergenerator.h"

#include "chunk/blockstate.h"
#include "conversion/blockdatabase.h"
#include "render/blockmesh.h"
#include "render/enginerequest.h"
#include "render/renderingengine.h"
#include "render/resourcepackmanager.h"

#include <QMutexLocker>

BlockTopRenderGenerator::BlockTopRenderGenerator() : m_scene(new BlockTopRenderScene) {}

BlockTopRenderGenerator::~BlockTopRenderGenerator()
{
    if (m_engine)
        m_engine->releaseScene(m_scene.get());
}

bool BlockTopRenderGenerator::available() const
{
    const RenderingEngine* engine = BlockDatabase::instance()->renderingEngine;
    return engine && engine->hasContext() && ResourcePackManager::instance()->pack();
}

QPixmap BlockTopRenderGenerator::renderTop(const BlockState& state, quint32 grass, quint32 foliage, quint32 water)
{
    BiomeTints tints;
    tints.grass = grass;
    tints.foliage = foliage;
    tints.water = water;
    // Drawn untinted: the map multiplies a block's colour (and its top view,
    // when zoomed in) by the tint of the block's own biome, so a colour
    // already tinted with the default biome would be tinted twice.
    return generateTopRender(&state, 1, tints);
}

QPixmap BlockTopRenderGenerator::generateTopRender(const BlockState* state, quint32 tintKind, const BiomeTints& tints)
{
    RenderingEngine* engine = BlockDatabase::instance()->renderingEngine;
    const ResourcePackManager* packs = ResourcePackManager::instance();
    if (!state || !engine || !packs->pack())
        return QPixmap();

    QVector<QSharedPointer<Mesh>> meshes;
    auto addLayer = [&](const BlockState* layer) {
        BlockModel model;
        model.tintKind = quint8(tintKind);
        model.grassColor = tints.grass;
        model.foliageColor = tints.foliage;
        model.waterColor = tints.water;
        if (quint8(tintKind) != 1)
            model.tintKind = layer->tintKind;
        if (!packs->loadBlockModel(layer, model) || model.elements.isEmpty())
            return;
        meshes.append(QSharedPointer<Mesh>(ResourcePackManager::buildBlockMesh(model), &Scene::meshDeleter));
    };
    addLayer(state);
    for (const BlockState* layer : state->layers) {
        if (layer)
            addLayer(layer);
    }
    if (meshes.isEmpty())
        return QPixmap();

    QImage image;
    if (EngineRequest::onEngineThread(engine)) {
        BlockTopRenderScene scene;
        for (const QSharedPointer<Mesh>& mesh : qAsConst(meshes))
            scene.addMesh(mesh);
        image = EngineRequest::render(engine, &scene, size, size);
        engine->releaseScene(&scene);
    } else {
        QMutexLocker lock(&m_mutex);
        if (m_engine != engine) {
            // Another engine than last time: the scene's GL objects belong to
            // the old one (released there while it lives).
            if (m_engine)
                m_engine->releaseScene(m_scene.get());
            m_scene.reset(new BlockTopRenderScene);
            m_engine = engine;
        }
        m_scene->clear();
        for (const QSharedPointer<Mesh>& mesh : qAsConst(meshes))
            m_scene->addMesh(mesh);
        image = EngineRequest::render(engine, m_scene.get(), size, size);
    }
    if (image.isNull())
        return QPixmap();
    return QPixmap::fromImage(image);
}

QColor BlockTopRenderGenerator::multiplyColor(const QColor& color, QRgb tint)
{
    return QColor(color.red() * qRed(tint) / 255, color.green() * qGreen(tint) / 255, color.blue() * qBlue(tint) / 255,
                  color.alpha());
}

QImage BlockTopRenderGenerator::tintImage(const QImage& image, QRgb tint)
{
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    const int r = qRed(tint);
    const int g = qGreen(tint);
    const int b = qBlue(tint);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            line[x] = qRgba(qRed(p) * r / 255, qGreen(p) * g / 255, qBlue(p) * b / 255, qAlpha(p));
        }
    }
    return out;
}

#include "render/blocktoprendergenerator.h"

#include "chunk/blockstate.h"
#include "conversion/blockdatabase.h"
#include "render/blockmesh.h"
#include "render/renderingengine.h"
#include "render/resourcepackmanager.h"

BlockTopRenderGenerator::BlockTopRenderGenerator() : m_scene([] { return new BlockTopRenderScene; }) {}

BlockTopRenderGenerator::~BlockTopRenderGenerator() = default;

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

    const QImage image = m_scene.render(engine, size, size, [&](Scene* scene) {
        for (const QSharedPointer<Mesh>& mesh : qAsConst(meshes))
            static_cast<BlockTopRenderScene*>(scene)->addMesh(mesh);
    });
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

#include "render/databaseicongenerator.h"

#include "conversion/blockdatabase.h"
#include "render/blocktoprendergenerator.h"
#include "render/renderingengine.h"
#include "render/resourcepack.h"
#include "render/resourcepackmanager.h"
#include "render/tintcolor.h"

DatabaseIconGenerator::DatabaseIconGenerator() : m_scene([] { return new BlockIconScene; }) {}

DatabaseIconGenerator::~DatabaseIconGenerator() = default;

bool DatabaseIconGenerator::available() const
{
    const RenderingEngine* engine = BlockDatabase::instance()->renderingEngine;
    return engine && engine->hasContext() && ResourcePackManager::instance()->pack();
}

QPixmap DatabaseIconGenerator::renderIcon(int edition, const QString& category, const QString& id,
                                          const QString& meta, quint8 variant)
{
    return generateIcon(edition, category, id.toUtf8(), meta.toUtf8(), variant);
}

QPixmap DatabaseIconGenerator::generateIcon(int edition, const QString& category, const QByteArray& id,
                                            const QByteArray& meta, quint8 variant)
{
    BlockDatabase* db = BlockDatabase::instance();
    RenderingEngine* engine = db->renderingEngine;
    const ResourcePackManager* packs = ResourcePackManager::instance();
    const ResourcePack* pack = packs->pack();
    if (!engine || !pack)
        return QPixmap();

    const int family = BlockDatabase::familyOf(edition);
    if (family < 0)
        return QPixmap();
    const std::shared_ptr<const BlockDatabase::LookupTables> tables = db->lookupTables(family);
    const LookupTable* table = tables->value(category);
    if (!table)
        return QPixmap();
    const LookupTable::Entry* entry = table->find(id, meta, -1, variant);
    if (!entry)
        return QPixmap();

    BlockModel model;
    model.tintKind = entry->tint;
    ModelVariant modelVariant;
    if (entry->state) {
        if (!packs->loadBlockModel(entry->state, model))
            return QPixmap();
    } else {
        // An item: "<namespace>:<category without its last letter>/<name>".
        QString ns = QStringLiteral("minecraft");
        QString name = QString::fromUtf8(entry->id);
        const int colon = name.indexOf(QLatin1Char(':'));
        if (colon >= 0) {
            ns = name.left(colon);
            name = name.mid(colon + 1);
        }
        packs->loadModelByName(ns + QLatin1Char(':') + category.left(category.size() - 1) + QLatin1Char('/') + name,
                               model, modelVariant);
    }

    if (!model.elements.isEmpty()) {
        const QImage image = m_scene.render(engine, size, size, [&](Scene* scene) {
            static_cast<BlockIconScene*>(scene)->addModel(model);
        });
        if (image.isNull())
            return QPixmap();
        return QPixmap::fromImage(image.convertToFormat(QImage::Format_ARGB32));
    }

    const QString layer0 = QStringLiteral("layer0");
    if (model.builtinKind == 1 && modelVariant.textures.contains(layer0)) {
        const quint32 cell = modelVariant.textures.value(layer0);
        const double s = pack->atlasScale;
        const QRect square(int((cell & 0xFFFF) * s), int((cell >> 16) * s), int(16 * s), int(16 * s));
        QImage sprite = pack->atlas.copy(square).convertToFormat(QImage::Format_ARGB32);
        const quint32 tint = tintColor(model.tintKind, model.grassColor, model.foliageColor, model.waterColor);
        // Kinds without a colour (tintColor 0) leave the sprite as it is
        // rather than blacking it out.
        if (entry->tint != 0 && tint != 0)
            sprite = BlockTopRenderGenerator::tintImage(sprite, tint);
        return QPixmap::fromImage(sprite);
    }
    return QPixmap();
}

#include "conversion/blockdatabase.h"

#include "chunk/versioninfo.h"
#include "conversion/biomeconversiontable.h"
#include "conversion/blockconversiontable.h"
#include "conversion/blockrenderers.h"
#include "conversion/conversiontableset.h"
#include "conversion/databasetree.h"
#include "nbt/tag.h"
#include "services/appsettings.h"

#include <QDebug>
#include <QFileInfo>
#include <QMutexLocker>

namespace {

BlockDatabase::IconRendererFactory& iconFactory()
{
    static BlockDatabase::IconRendererFactory factory;
    return factory;
}

BlockDatabase::TopRendererFactory& topFactory()
{
    static BlockDatabase::TopRendererFactory factory;
    return factory;
}

DatabaseTree::Node dataOf(const DatabaseTree* root)
{
    return root ? root->root().child("data", Tag::COMPOUND) : DatabaseTree::Node();
}

} // namespace

BlockDatabase* BlockDatabase::instance()
{
    // Deliberately never destroyed: pool threads and late shutdown code may
    // still hold pointers into its tables.
    static BlockDatabase* const db = new BlockDatabase();
    return db;
}

QString BlockDatabase::databasePath()
{
    return AppSettings::instance()->value(QStringLiteral("paths/workingDir")).toString()
        + QStringLiteral("/APP/database/database.nbt");
}

void BlockDatabase::setRendererFactories(IconRendererFactory icons, TopRendererFactory tops)
{
    iconFactory() = std::move(icons);
    topFactory() = std::move(tops);
}

int BlockDatabase::familyOf(int edition)
{
    switch (edition) {
    case 0: return 0;
    case 1: return 1;
    case 2:
    case 3:
    case 4: return 2;
    default: return -1;
    }
}

void BlockDatabase::load()
{
    {
        QMutexLocker lock(&mutex);
        icons.clear();
        icons.append(MetaPixmap());
    }

    // Everything of the previous file goes before the new one is read, so a
    // reload never holds two trees and two sets of tables at once.
    freeTables();
    delete root;
    root = nullptr;
    // Whatever follows, tables built before this call come from the old file.
    m_loadGeneration.fetch_add(1, std::memory_order_acq_rel);

    const QString path = databasePath();
    if (QFileInfo(path).isFile()) {
        // All or nothing: a truncated or damaged file gives no tree, never
        // a part of one.
        root = DatabaseTree::parseFile(path);
        if (!root)
            qDebug().noquote() << QStringLiteral("WARNING-Block database: %1 does not parse; no conversion can run "
                                                 "until it is replaced")
                                      .arg(path);
    }

    delete iconGenerator;
    iconGenerator = iconFactory() ? iconFactory()() : nullptr;
    delete topRenderGenerator;
    topRenderGenerator = topFactory() ? topFactory()() : nullptr;
}

void BlockDatabase::freeTables()
{
    QMutexLocker lock(&m_buildMutex);
    for (int e = 0; e < 3; ++e) {
        m_lookupBuilt[e].store(false, std::memory_order_release);
        m_renderBuilt[e].store(false, std::memory_order_release);
        delete m_renderTables[e];
        m_renderTables[e] = nullptr;
        qDeleteAll(m_lookupTables[e]);
        m_lookupTables[e].clear();
    }
}

const QMap<QString, LookupTable*>& BlockDatabase::lookupTables(int family)
{
    static const QMap<QString, LookupTable*> none;
    if (family < 0 || family > 2)
        return none;
    if (m_lookupBuilt[family].load(std::memory_order_acquire))
        return m_lookupTables[family];
    QMutexLocker lock(&m_buildMutex);
    if (!m_lookupBuilt[family].load(std::memory_order_relaxed)) {
        const DatabaseTree::Node data = dataOf(root);
        for (const DatabaseTree::Node child : data.children()) {
            if (child.type() != Tag::COMPOUND)
                continue;
            const QString name = QString::fromUtf8(child.name());
            if (m_lookupTables[family].contains(name))
                continue;
            auto* table = new LookupTable(name, family);
            table->load(child);
            m_lookupTables[family].insert(name, table);
        }
        m_lookupBuilt[family].store(true, std::memory_order_release);
    }
    return m_lookupTables[family];
}

ConversionTableSet* BlockDatabase::renderTables(int family)
{
    if (family < 0 || family > 2)
        return nullptr;
    if (m_renderBuilt[family].load(std::memory_order_acquire))
        return m_renderTables[family];
    QMutexLocker lock(&m_buildMutex);
    if (!m_renderBuilt[family].load(std::memory_order_relaxed)) {
        const VersionInfo renderable = versionInfoFromName(EDITION_RENDER, QStringLiteral("Renderable"));
        m_renderTables[family] = new ConversionTableSet();
        m_renderTables[family]->addVersion(family, renderable);
        m_renderBuilt[family].store(true, std::memory_order_release);
    }
    return m_renderTables[family];
}

QMap<QString, ConversionTable*> BlockDatabase::buildConversionTables(int edition, const VersionInfo& output,
                                                                     ConversionTableSet* set) const
{
    QMap<QString, ConversionTable*> result;
    const DatabaseTree::Node data = dataOf(root);
    if (!data)
        return result;
    for (const DatabaseTree::Node child : data.children()) {
        if (child.type() != Tag::COMPOUND)
            continue;
        const QString name = QString::fromUtf8(child.name());
        if (result.contains(name))
            continue;
        ConversionTable* table = nullptr;
        if (name == QLatin1String("blocks")) {
            auto* blocks = new BlockConversionTable(edition, output, set);
            blocks->renders = output.edition == EDITION_RENDER && output.formatId == 8;
            table = blocks;
        } else if (name == QLatin1String("biomes")) {
            table = new BiomeConversionTable(edition, output);
        } else {
            table = new ConversionTable(name, edition, output);
        }
        table->load(child);
        result.insert(name, table);
    }
    return result;
}

int BlockDatabase::addIcon(const MetaPixmap& icon)
{
    QMutexLocker lock(&mutex);
    icons.append(icon);
    return icons.size() - 1;
}

MetaPixmap BlockDatabase::icon(int index) const
{
    QMutexLocker lock(&mutex);
    if (index < 0 || index >= icons.size())
        return MetaPixmap();
    return icons.at(index);
}

int BlockDatabase::iconCount() const
{
    QMutexLocker lock(&mutex);
    return icons.size();
}

LookupTable::Entry* BlockDatabase::iconIndex(int edition, const QString& category, const QString& id,
                                             const QString& meta, int version, quint8 variant)
{
    const int family = familyOf(edition);
    if (family < 0)
        return nullptr;
    LookupTable* table = lookupTables(family).value(category);
    if (!table)
        return nullptr;
    LookupTable::Entry* entry = table->find(id.toUtf8(), meta.toUtf8(), version, variant);
    if (!entry || entry->icon.load(std::memory_order_acquire) != -1)
        return entry;
    BlockIconRenderer* renderer = iconGenerator;
    if (!renderer || !renderer->available())
        return entry; // nothing to draw with now: ask again next time
    // One render per entry: the lock is held across the render, and a thread
    // that waited finds the index the first one stored. Not `mutex`, which
    // addIcon takes.
    QMutexLocker lock(&m_iconRenderMutex);
    if (entry->icon.load(std::memory_order_acquire) != -1)
        return entry;
    const QPixmap picture = renderer->renderIcon(edition, category, id, meta, variant);
    int index = 0;
    if (!picture.isNull()) {
        MetaPixmap icon(picture);
        icon.transparent = icon.isFullyTransparent() ? 1 : 0;
        index = addIcon(icon);
    }
    entry->icon.store(index, std::memory_order_release);
    return entry;
}

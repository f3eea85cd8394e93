/*
 * Keeps the loaded database tree and every table built from it in one shared Generation, which
 * load() swaps out under m_generationMutex so that holders of the old one keep it alive. Lookup
 * tables and render table sets are built lazily per edition family, guarded by a double-checked
 * atomic flag and the generation's buildMutex. The getters return aliasing shared_ptrs that point
 * at a table but own the whole generation. The icon list is separate from generations: load()
 * resets it, and iconIndex() renders a missing icon at most once per entry and appends it through
 * addIcon().
 */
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

// A function-local static, created on first use and shared by setRendererFactories() and load();
// an empty std::function means no renderer is registered.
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

// With no tree this gives a default Node, which buildConversionTables tests with !data before
// walking it.
DatabaseTree::Node dataOf(const DatabaseTree* root)
{
    return root ? root->root().child("data", Tag::COMPOUND) : DatabaseTree::Node();
}

} // namespace

// Everything here lives exactly as long as the last shared_ptr to this generation, so a reload
// never frees tables another thread is still reading.
struct BlockDatabase::Generation
{
    explicit Generation(DatabaseTree* tree = nullptr) : root(tree) {}
    ~Generation()
    {
        // The three slots are the edition families 0-2 from familyOf(); the tree is deleted last,
        // after everything built from it.
        for (int e = 0; e < 3; ++e) {
            delete renderTables[e];
            qDeleteAll(lookupTables[e]);
        }
        delete root;
    }
    Generation(const Generation&) = delete;
    Generation& operator=(const Generation&) = delete;

    DatabaseTree* const root; // owned; null when none loaded
    QMutex buildMutex;        // one build of a family's tables
    // Written under buildMutex; set (release) once the family's tables are
    // complete, read (acquire) without the lock.
    std::atomic<bool> lookupBuilt[3] {{false}, {false}, {false}};
    std::atomic<bool> renderBuilt[3] {{false}, {false}, {false}};
    LookupTables lookupTables[3];                                   // owned tables
    ConversionTableSet* renderTables[3] = {nullptr, nullptr, nullptr}; // owned
};

// The initial generation has a null root, which keeps m_generation non-null before any load().
BlockDatabase::BlockDatabase() : m_generation(std::make_shared<Generation>()) {}

BlockDatabase* BlockDatabase::instance()
{
    // Deliberately never destroyed: pool threads and late shutdown code may
    // still use it.
    static BlockDatabase* const db = new BlockDatabase();
    return db;
}

// The copy is taken under the lock, so a concurrent load() swapping m_generation cannot free the
// generation the caller now holds.
std::shared_ptr<BlockDatabase::Generation> BlockDatabase::current() const
{
    QMutexLocker lock(&m_generationMutex);
    return m_generation;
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

// For example, edition 3 gives family 2 and edition 5 gives -1, which iconIndex turns into a null
// result.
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
        // Index 0 is put back first, so it stays the empty "no icon" entry and later addIcon()
        // calls start at 1.
        icons.append(MetaPixmap());
    }

    // The previous file's tree and tables go before the new one is read
    // (once no other thread holds them), so a reload holds two of each only
    // while a user keeps the old ones.
    std::shared_ptr<Generation> previous = std::make_shared<Generation>();
    {
        QMutexLocker lock(&m_generationMutex);
        // After the swap, readers get a fresh empty generation and `previous` holds the old one.
        m_generation.swap(previous);
    }
    // Cleared before the old tree can be freed, so root never points at a deleted tree.
    root = nullptr;
    previous.reset(); // outside the lock: freeing takes a while
    // Whatever follows, tables built before this call come from the old file.
    m_loadGeneration.fetch_add(1, std::memory_order_acq_rel);

    const QString path = databasePath();
    // A missing file leaves the empty generation installed by the swap above, with root null.
    if (QFileInfo(path).isFile()) {
        // All or nothing: a truncated or damaged file gives no tree, never
        // a part of one.
        DatabaseTree* tree = DatabaseTree::parseFile(path);
        if (!tree)
            qDebug().noquote() << QStringLiteral("WARNING-Block database: %1 does not parse; no conversion can run "
                                                 "until it is replaced")
                                      .arg(path);
        // A failed parse still installs a generation, one whose tree is null, so readers see empty
        // tables.
        auto loaded = std::make_shared<Generation>(tree);
        QMutexLocker lock(&m_generationMutex);
        m_generation = std::move(loaded);
        root = tree;
    }

    // New renderers are made on every load; a factory is only called when one was registered.
    delete iconGenerator;
    iconGenerator = iconFactory() ? iconFactory()() : nullptr;
    delete topRenderGenerator;
    topRenderGenerator = topFactory() ? topFactory()() : nullptr;
}

std::shared_ptr<const BlockDatabase::LookupTables> BlockDatabase::lookupTables(int family)
{
    // An out-of-range family gets this static empty map, tied to g's lifetime by the aliasing
    // constructor.
    static const LookupTables none;
    const std::shared_ptr<Generation> g = current();
    if (family < 0 || family > 2)
        return std::shared_ptr<const LookupTables>(g, &none);
    if (!g->lookupBuilt[family].load(std::memory_order_acquire)) {
        QMutexLocker lock(&g->buildMutex);
        // A relaxed re-check is enough here because the mutex already orders this read after
        // another builder's writes.
        if (!g->lookupBuilt[family].load(std::memory_order_relaxed)) {
            const DatabaseTree::Node data = dataOf(g->root);
            for (const DatabaseTree::Node child : data.children()) {
                if (child.type() != Tag::COMPOUND)
                    continue;
                const QString name = QString::fromUtf8(child.name());
                // With duplicate child names, the first compound wins.
                if (g->lookupTables[family].contains(name))
                    continue;
                auto* table = new LookupTable(name, family);
                table->load(child);
                g->lookupTables[family].insert(name, table);
            }
            g->lookupBuilt[family].store(true, std::memory_order_release);
        }
    }
    // Aliasing pointer: it owns the whole generation but points at this family's map.
    return std::shared_ptr<const LookupTables>(g, &g->lookupTables[family]);
}

std::shared_ptr<ConversionTableSet> BlockDatabase::renderTables(int family)
{
    if (family < 0 || family > 2)
        return nullptr;
    const std::shared_ptr<Generation> g = current();
    if (!g->renderBuilt[family].load(std::memory_order_acquire)) {
        QMutexLocker lock(&g->buildMutex);
        if (!g->renderBuilt[family].load(std::memory_order_relaxed)) {
            // The set holds a single output version, the render edition named "Renderable", taking
            // this family as input.
            const VersionInfo renderable = versionInfoFromName(EDITION_RENDER, QStringLiteral("Renderable"));
            auto* set = new ConversionTableSet();
            set->addVersion(family, renderable);
            g->renderTables[family] = set;
            g->renderBuilt[family].store(true, std::memory_order_release);
        }
    }
    // Built and stored before the flag is released, so this is non-null once the flag has been
    // seen.
    return std::shared_ptr<ConversionTableSet>(g, g->renderTables[family]);
}

QMap<QString, ConversionTable*> BlockDatabase::buildConversionTables(int edition, const VersionInfo& output,
                                                                     ConversionTableSet* set) const
{
    QMap<QString, ConversionTable*> result;
    // The tree stays while the tables are built from it (they keep no
    // reference to it once built).
    const std::shared_ptr<Generation> g = current();
    const DatabaseTree::Node data = dataOf(g->root);
    if (!data)
        return result;
    for (const DatabaseTree::Node child : data.children()) {
        if (child.type() != Tag::COMPOUND)
            continue;
        const QString name = QString::fromUtf8(child.name());
        // As in lookupTables(), only the first compound of a given name becomes a table.
        if (result.contains(name))
            continue;
        ConversionTable* table = nullptr;
        if (name == QLatin1String("blocks")) {
            auto* blocks = new BlockConversionTable(edition, output, set);
            // Only a render-edition output with formatId 8 computes map colours; every other
            // output leaves renders false.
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
    // The new icon's index is its position; the first call after load() returns 1.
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

std::shared_ptr<LookupTable::Entry> BlockDatabase::iconIndex(int edition, const QString& category,
                                                             const QString& id, const QString& meta, int version,
                                                             quint8 variant)
{
    const int family = familyOf(edition);
    if (family < 0)
        return nullptr;
    const std::shared_ptr<const LookupTables> tables = lookupTables(family);
    LookupTable* table = tables->value(category);
    if (!table)
        return nullptr;
    LookupTable::Entry* found = table->find(id.toUtf8(), meta.toUtf8(), version, variant);
    if (!found)
        return nullptr;
    // Owned through the tables pointer, so the entry stays valid even if a reload happens
    // meanwhile.
    std::shared_ptr<LookupTable::Entry> entry(tables, found);
    if (entry->icon.load(std::memory_order_acquire) != -1)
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
    // A null picture stores index 0, the empty entry, so the entry counts as computed and is not
    // drawn again.
    int index = 0;
    if (!picture.isNull()) {
        MetaPixmap icon(picture);
        icon.transparent = icon.isFullyTransparent() ? 1 : 0;
        index = addIcon(icon);
    }
    // This release store pairs with the acquire loads above, so a thread that sees the index also
    // sees the icon appended by addIcon().
    entry->icon.store(index, std::memory_order_release);
    return entry;
}

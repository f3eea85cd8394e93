#pragma once

// The process-wide owner of everything read from the block database file
// "<paths/workingDir>/APP/database/database.nbt": the file as a compact tree,
// one set of lookup tables per edition family (0 Java, 1 Bedrock, 2 the
// console editions), one render-only conversion table set per family, and
// the list of block icons and map colours. Index 0 of that list is always an
// empty picture meaning "no icon or colour"; -1 in an entry means "not
// computed". The tables of a family are built from the tree on first use: a
// conversion pays only for the families and tables it asks for.
//
// Threads: load() runs on the start-up worker before anything else uses the
// database. The tree and the tables built from it belong to the load that
// read them and are shared: lookupTables(), renderTables() and iconIndex()
// hand out shared owners, and what they point to stays alive for as long
// as any thread holds one, also across a later load(), which only replaces
// what the next caller gets. The tables are read-only once built; the first
// call for a family builds them under a lock. icon() and addIcon() may be
// called from any thread. Icon indices handed out before a reload are not
// valid after it.

#include "conversion/lookuptable.h"
#include "conversion/metapixmap.h"

#include <QMap>
#include <QMutex>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>
#include <memory>

class BlockIconRenderer;
class BlockTopRenderer;
class ConversionTable;
class ConversionTableSet;
class RenderingEngine;
class DatabaseTree;
struct VersionInfo;

class BlockDatabase
{
public:
    using IconRendererFactory = std::function<BlockIconRenderer*()>;
    using TopRendererFactory = std::function<BlockTopRenderer*()>;

    // The one instance, created empty on first use (during start-up, before
    // any worker thread touches it). Never destroyed.
    static BlockDatabase* instance();

    // Where load() reads the file: the working directory setting followed by
    // "/APP/database/database.nbt".
    static QString databasePath();

    // The renderers that load() creates (each call of load makes new ones);
    // none registered: no icons or map colours are drawn.
    static void setRendererFactories(IconRendererFactory icons, TopRendererFactory tops);

    // (Re)loads the file and everything built from it, freeing the previous
    // tree and tables first. A missing or unreadable file leaves an empty
    // database (no root, empty tables), never a part of one; a file that is
    // there but does not parse is logged ("WARNING-").
    void load();
    // How many times load() has run. A holder that keeps conversion tables
    // across calls compares this number to learn that they were built from
    // a file that has since been replaced.
    quint64 loadGeneration() const { return m_loadGeneration.load(std::memory_order_acquire); }
    // The tables converting input edition `edition` to `output`, each block
    // table linked to `set` for its tag registry; owned by the caller (the
    // set). Empty without a loaded "data".
    QMap<QString, ConversionTable*> buildConversionTables(int edition, const VersionInfo& output,
                                                          ConversionTableSet* set) const;

    int addIcon(const MetaPixmap& icon);
    // A copy of the icon at `index`; an empty picture outside the list.
    MetaPixmap icon(int index) const;
    int iconCount() const;

    // The lookup entry for these keys with its icon index filled in when a
    // renderer is available (else left at -1, to be drawn on a later call);
    // null when none. Editions 2, 3 and 4 share the console family; any
    // other edition than 0-4 gives null. An entry is drawn at most once: its
    // index is stored under a lock of its own and read without it. The
    // pointer keeps the entry's tables alive.
    std::shared_ptr<LookupTable::Entry> iconIndex(int edition, const QString& category, const QString& id,
                                                  const QString& meta, int version, quint8 variant);

    // The edition family of an edition (0, 1, 2), -1 for none.
    static int familyOf(int edition);

    using LookupTables = QMap<QString, LookupTable*>;
    // The lookup tables of edition family `family` (0-2) by category, built
    // on first use; empty without a loaded "data" or for another family.
    // The pointer keeps them (and the tables they point to) alive.
    std::shared_ptr<const LookupTables> lookupTables(int family);
    // The render-only conversion tables of a family (one output version,
    // the render target), built on first use; null for another family. The
    // pointer keeps them alive.
    std::shared_ptr<ConversionTableSet> renderTables(int family);

    // The tree of the last load; null when none loaded. Written by load()
    // only; it lives as long as the tables built from it.
    DatabaseTree* root = nullptr;
    QVector<MetaPixmap> icons;                                          // guarded by mutex
    mutable QMutex mutex;
    BlockIconRenderer* iconGenerator = nullptr;    // owned
    BlockTopRenderer* topRenderGenerator = nullptr; // owned
    // The process's one off-screen renderer, set by start-up (or a test)
    // before load(); not owned. Only the rendering code dereferences it.
    RenderingEngine* renderingEngine = nullptr;

private:
    BlockDatabase();
    ~BlockDatabase() = default;

    // The tree of one load and the tables built from it (owned).
    struct Generation;
    std::shared_ptr<Generation> current() const;

    QMutex m_iconRenderMutex; // one icon render per entry
    mutable QMutex m_generationMutex; // guards m_generation (the pointer)
    std::shared_ptr<Generation> m_generation; // never null
    std::atomic<quint64> m_loadGeneration {0};
};

#pragma once

#include "services/filecache.h"
#include "world/worldaccess.h"

#include <QBitArray>

class StagedWrites;

// A Java Edition world folder: "level.dat", the region folders ("region/",
// "entities/", "poi/", and the same below "DIM-1/" and "DIM1/") and the
// other files of the world.
//
// Plain paths are files relative to the folder. Region chunk paths
// ("region/r.0.0.mca/:CHUNK/5,6") name one chunk record inside a region file;
// readFile returns the whole sectors of the record as stored: the bytes past
// its length field are whatever the file holds there (the game leaves old
// bytes behind, we write zeros), so callers go by the length field.
// writeFile takes one record (see RegionFile for both layouts).
//
// Region files are read and edited through three file caches: files below a
// "region" folder through the 40 MB one, those below "entities" and "poi"
// through one 10 MB cache each. Edits may stay in memory until a flush:
// before every plain-file operation, on setSuspended and on destruction, all
// three caches are written back.
//
// Threads: every operation holds `mutex`, so pool threads may read while
// another thread writes. Paths never leave the world folder: absolute paths
// and ".." components are refused.
class JavaWorld : public WorldAccess
{
    Q_OBJECT
public:
    // `isNew` is true only for a conversion's output world, whose folder
    // starts empty; its summary stays the default.
    JavaWorld(const QString& folder, bool isNew);
    ~JavaWorld() override;

    // The summary of the world in `folder` without opening it; safe on any
    // thread. Fields that level.dat does not give keep their defaults.
    static WorldSummary readSummary(const QString& folder);

    QByteArray readFile(const QString& path) override;
    bool writeFile(const QString& path, const QByteArray& data, bool create) override;
    bool removeFile(const QString& path) override;
    void setSuspended(bool suspend) override;
    QStringList* listFiles() override;

    // Why the chunk that a region chunk path names cannot be read although
    // its region file lists it: its entry points into the header or past
    // the end of the file, or its record is cut short. Empty when the chunk
    // reads, or is simply absent.
    QString chunkProblem(const QString& virtualPath);

    // Which chunks the region file `regionFile` (a plain path such as
    // "region/r.0.0.mca") stores, by its location table: bit lx + 32 * lz is
    // set for each entry that names a readable record, the chunks that a
    // removal would take out. All clear for a missing, short or non-region
    // file and for a path outside the world. Pending edits count.
    QBitArray storedChunks(const QString& regionFile);

    // Writes every pending region edit back to disk now. False when a write
    // failed; the edit then stays in memory and is tried again on the next
    // flush (and logged each time).
    bool flush();
    // Forgets every region edit still held in memory without writing it
    // (work the user chose not to save, such as a prune of a world used in
    // place whose write failed). Returns whether one was held.
    bool discardEdits();

    // Routes every write from now on through `stage` (an in-place save that
    // changes the folder as one), and every read to the pending contents it
    // holds; nullptr writes to the files themselves again. A region edit
    // still in memory when a stage is set goes into it with the next flush;
    // one still held when the stage goes (its flush failed) is dropped,
    // never written outside the stage. REQUIRES: the stage outlives its use
    // here (set nullptr before it goes).
    void setStage(StagedWrites* stage);
    void setLockToken(const WorldLock* token) override;

    // A conversion area spans the corners of four region files, two of them
    // in each column of its chunks: the budget holds two files of a
    // generated world's 13 MB, and any one file up to its size.
    static constexpr int kRegionCacheBytes = 32000000;
    static constexpr int kEntitiesCacheBytes = 10000000;
    static constexpr int kPoiCacheBytes = 10000000;

private:
    // REQUIRES: mutex held, for all of these.
    FileCache& cacheFor(const QString& regionFile);
    bool flushCaches();
    static bool isRegionFileName(const QString& regionFile);
    void clearCaches();
    QString absolute(const QString& relative) const;
    // The file that holds the contents of `file` (absolute) for this world:
    // the stage's pending copy while one is set.
    QString onDisk(const QString& file) const;
    bool writeThrough(const QString& file, const QByteArray& data);
    QByteArray readChunk(const QString& regionFile, int index);
    bool writeChunk(const QString& regionFile, int index, const QByteArray& record, bool create);
    bool removeChunk(const QString& regionFile, int index);
    bool chunkOnDisk(const QString& regionFile, int index) const;
    QBitArray storedOnDisk(const QString& regionFile) const;

    FileCache m_regionCache;
    FileCache m_entitiesCache;
    FileCache m_poiCache;
    StagedWrites* m_stage = nullptr;
};

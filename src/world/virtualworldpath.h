#pragma once

#include <QByteArray>
#include <QString>

// The virtual path scheme through which every caller names a "file" of a
// world, whatever the edition stores it in:
//
//   plain file        "level.dat", "db/CURRENT"          relative to the world folder, "/" separated
//   database record   ":DB/" + key in hex                 two digits per key byte (lower case written,
//                                                         either case read); ":DB/" alone is the empty key
//   chunk bundle      ":DB/:CHUNK/" + dim "," x "," z     decimal, dimension first (0 overworld,
//                                                         1 nether, 2 end); x, z chunk coordinates
//   region chunk      <region file> + "/:CHUNK/" + lx "," lz
//                     Java Edition:  "region/r.<rx>.<rz>.mca" (nether "DIM-1/region/r.", end
//                                    "DIM1/region/r."; entity and point-of-interest chunks use
//                                    "entities/" and "poi/" in place of "region/")
//                     consoles:      "r.<rx>.<rz>.mcr" (nether "DIM-1r.", no separator; end "DIM1/r.")
//
// rx = floor(x / 32) and lx = x - 32 * rx (0 to 31), likewise for z.
//
// A VirtualWorldPath is a parsed path: a small value, safe to copy between
// threads. parse() never fails hard: a path it cannot take is Invalid.
class VirtualWorldPath
{
public:
    enum class Kind { Invalid, PlainFile, DatabaseRecord, ChunkBundle, RegionChunk };
    enum class RegionFolder { Region, Entities, Poi };

    static constexpr int kRegionChunks = 32; // chunks per region side

    static VirtualWorldPath parse(const QString& path);

    // Builders.
    static QString databaseRecord(const QByteArray& key);
    static QString chunkBundle(int dimension, int x, int z);
    static QString javaRegionFile(int dimension, int regionX, int regionZ,
                                  RegionFolder folder = RegionFolder::Region);
    static QString javaChunk(int dimension, int x, int z, RegionFolder folder = RegionFolder::Region);
    static QString consoleRegionFile(int dimension, int regionX, int regionZ);
    static QString consoleChunk(int dimension, int x, int z);
    static QString regionChunk(const QString& regionFile, int localX, int localZ);

    // Region arithmetic (floor division, so -1 lies in region -1).
    static int regionCoord(int chunkCoord);
    static int localCoord(int chunkCoord);

    // True when `relative` names something inside a folder it is joined to:
    // not empty, not absolute ("/x", "\x", "C:..."), no ".." component, no
    // NUL and no ":" (which would make it a virtual path of another kind).
    static bool isSafeRelativePath(const QString& relative);

    Kind kind() const { return m_kind; }
    bool isValid() const { return m_kind != Kind::Invalid; }

    // PlainFile: the relative path. RegionChunk: the region file's relative
    // path. Both cleaned ("region/./r.0.0.mca" gives "region/r.0.0.mca").
    QString file() const { return m_file; }
    // DatabaseRecord: the key bytes.
    QByteArray key() const { return m_key; }
    // ChunkBundle: the dimension and chunk coordinates.
    int dimension() const { return m_dimension; }
    int x() const { return m_x; }
    int z() const { return m_z; }
    // RegionChunk: the chunk's place in its region (0 to 31) and its entry
    // index in the region header (lx + 32 * lz).
    int localX() const { return m_x; }
    int localZ() const { return m_z; }
    int regionIndex() const { return m_x + kRegionChunks * m_z; }

private:
    Kind m_kind = Kind::Invalid;
    QString m_file;
    QByteArray m_key;
    int m_dimension = 0;
    int m_x = 0;
    int m_z = 0;
};

// The path of chunk (x, z) in a world of the given edition (0 Java Edition,
// 1 Bedrock, 2 to 4 consoles; WorldAccess::Platform), dimension 0 overworld,
// 1 nether, 2 end (any other value takes no prefix). `folder` picks the Java
// Edition region folder ("region" when empty; "entities", "poi" or any other
// name joined the same way) or, for Bedrock, the name after ":DB/" (":CHUNK"
// when empty: the chunk bundle). Consoles ignore the folder. An unknown
// edition gives the empty string.
QString buildChunkPath(int edition, int dimension, int x, int z, const QString& folder);

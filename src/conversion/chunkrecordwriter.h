#pragma once

// Where and how a converted chunk's records are stored in the output world.
//
// Records are what Chunk::serialize gives, in the order the converter makes
// them: record 0 the terrain chunk, record 1 (Java Edition only) the chunk's
// entities. By the output world's edition:
//
//   Java Edition  "[DIM-1/|DIM1/]region/r.<rx>.<rz>.mca/:CHUNK/<lx>,<lz>" for
//                 record 0, ".../entities/r..." for record 1; the bytes are
//                 a region chunk record: 4-byte big-endian length L (counts
//                 the compression byte), the byte 2 (zlib), then the L - 1
//                 bytes of the zlib stream of the NBT
//   Bedrock       ":DB/:CHUNK/<dimension>,<x>,<z>", the record bundle as it is
//   consoles      "r.<rx>.<rz>.mcr/:CHUNK/<lx>,<lz>" (nether "DIM-1r.", End
//                 "DIM1/r."), the record compressed by the world's chunk
//                 compressor (run-length step on; told whether the record
//                 begins with the bytes 00 0C)
//
// rx = floor(x / 32), lx = x - 32 * rx; likewise for z.
//
// Threads: pure except write(), which goes through the world's own lock.

#include <QByteArray>
#include <QString>

class WorldAccess;

class ChunkRecordWriter
{
public:
    // The virtual path of a record; empty when the edition stores no record
    // of that index.
    static QString path(int edition, int dimension, int x, int z, int record);

    // The region chunk record (layout above) of uncompressed NBT; empty for
    // empty input or when compression fails.
    static QByteArray javaRecord(const QByteArray& nbt);

    // Encodes a serialised record for `output` and stores it. False, with
    // the reason in `error`, when the record is empty, has no path in that
    // edition, cannot be encoded, or the world did not store it.
    static bool write(WorldAccess* output, int dimension, int x, int z, int record, const QByteArray& serialised,
                      QString* error);
};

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
// Threads: pure except store() and write(), which go through the world's
// own lock. encode() reads only the output world's edition and codec, so
// pool threads may encode while another thread stores.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class WorldAccess;

class ChunkRecordWriter
{
public:
    // One record made ready for the output world, and where it goes.
    struct Encoded
    {
        qint32 dimension = 0; // the output chunk's place
        qint32 x = 0;
        qint32 z = 0;
        qint32 record = 0;    // 0 terrain, 1 entities
        QByteArray data;      // the bytes to store; empty when there are none
        // Why `data` is empty when the record should have been stored; empty
        // for a record that simply has nothing to store.
        QString error;
    };

    // The virtual path of a record; empty when the edition stores no record
    // of that index.
    static QString path(int edition, int dimension, int x, int z, int record);

    // The region chunk record (layout above) of uncompressed NBT; empty for
    // empty input or when compression fails.
    static QByteArray javaRecord(const QByteArray& nbt);

    // Encodes a serialised record for `output`. On failure `data` is empty
    // and `error` says why: the record is empty, has no path in that
    // edition, or cannot be encoded.
    static Encoded encode(WorldAccess* output, int dimension, int x, int z, int record, const QByteArray& serialised);
    // Stores an encoded record. False, with the reason in `error`, when it
    // holds no bytes (its own error) or the world did not store it.
    static bool store(WorldAccess* output, const Encoded& encoded, QString* error);

    // encode and store in one.
    static bool write(WorldAccess* output, int dimension, int x, int z, int record, const QByteArray& serialised,
                      QString* error);
};

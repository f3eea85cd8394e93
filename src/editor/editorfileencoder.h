#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class Tag;
class WorldAccess;

// Turns the tree of a file open in the editor back into the bytes of the
// entry it was read from, redoing the record's decoding steps last to first
// (see OpenedFile::steps). Layouts written:
//
//   Java region chunk, zlib   u32 BE (stream length + 1), 02, zlib stream
//   Java region chunk, gzip   u32 BE (stream length + 1), 01, gzip stream
//   Java / console NBT file   BE NBT of the root, gzip-wrapped after "gzip"
//   Bedrock level.dat         u32 LE version ("level_version_<n>"), u32 LE
//                             length of what follows, LE NBT of the root
//   Bedrock NBT record        LE NBT of the root
//   Bedrock metadata dict     u32 LE count, then per entry u64 LE key and one
//                             LE compound with the empty name
//   Bedrock chunk             the record bundle rebuilt from the tree
//   console chunk             the chunk bytes rebuilt from the tree, packed
//                             with the world's chunk compressor
//
// The root is never changed: chunks are rebuilt from deep copies. Pure apart
// from the console world's compressor; GUI thread in practice.
class EditorFileEncoder
{
public:
    struct Result
    {
        QByteArray data;  // the bytes to store; empty unless encoded
        // Why the record could not be encoded, as posted to the user ("Chunk
        // '<path>' failed to save!"); empty when it was encoded or skipped.
        QString error;
        // A record that names nothing to write (a chunk path without its
        // ":CHUNK" part, a type without an encoding): left alone, unreported.
        bool skipped = false;
    };

    // `platform`: Workspace::Platform (0 Java, 1 Bedrock, 2 to 4 consoles);
    // `world`: the open world (for the console chunk compressor).
    static Result encode(int platform, int type, const QString& path, const QStringList& steps, const Tag* root,
                         WorldAccess* world);

    // The place of a Bedrock chunk path (":DB/:CHUNK/<dimension>,<x>,<z>").
    // False when it has no ":CHUNK" part or fewer than three numbers after it.
    static bool bedrockChunkLocation(const QString& path, int* dimension, int* x, int* z);

    // The metadata dictionary record of `root`'s children (layout above). A
    // child that is not a compound, or whose name is not an unsigned 64-bit
    // decimal number, refuses the whole record: empty, with `error` naming it.
    static QByteArray metadataDictionary(const Tag* root, QString* error);
};

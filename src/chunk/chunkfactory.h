#pragma once

#include <QByteArray>
#include <QtGlobal>

class Chunk;
class TagCompound;

// The two ways to obtain a Chunk of the right subclass. Neither parses the
// chunk: the NBT subclasses decode their tree on the first block access.
// Both answer null on failure and log nothing (the caller reports).
//
// Platforms: 0 Java Edition, 1 Bedrock, 2 Xbox 360, 3 PS3, 4 Wii U.

// A chunk built from the stored bytes of one chunk: uncompressed NBT for Java
// Edition, a record bundle for Bedrock, decompressed chunk bytes for the
// consoles. Null for empty data, bytes that do not hold the expected
// compound, a console version without a chunk class, or another platform.
// The caller owns the result.
Chunk* createChunk(int x, int z, quint8 dimension, int platform, const QByteArray& data);

// A chunk that takes over `root`, a tree the editor holds and wants stored.
// Java Edition trees of DataVersion 2844 and later become the 1451 class:
// the save path only serialises, and an unparsed chunk of either class writes
// its root unchanged. A console tree keeps the layout it was read in: one
// with a SHORT Level/version (the NBT layout) stays NBT, whatever its Version
// byte says. On success the chunk owns `root`; on null (a console root
// without Level/Version or with an unknown version, another platform, a null
// root) `root` stays the caller's.
Chunk* createChunkForSave(int x, int z, quint8 dimension, int platform, TagCompound* root);

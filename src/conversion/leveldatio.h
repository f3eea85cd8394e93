#pragma once

// level.dat as each edition stores it:
//
//   Java Edition   big-endian NBT, gzip-compressed (an uncompressed file is
//                  read as it is)
//   Bedrock        8-byte header of two little-endian 32-bit words: the
//                  storage version, then the length of the NBT that follows;
//                  then little-endian NBT
//   consoles       big-endian NBT, uncompressed
//
// Pure functions on byte strings; any thread.

#include <QByteArray>

class TagCompound;
struct VersionInfo;

class LevelDatIO
{
public:
    // The tree of the file's bytes for the edition (0 Java, 1 Bedrock, 2-4
    // consoles), owned by the caller; null when the bytes do not hold one
    // (a Bedrock file under 8 bytes, a damaged gzip stream, truncated or
    // invalid NBT, or another edition).
    static TagCompound* read(const QByteArray& data, int edition);

    // The file bytes of `root` for the output version's edition; empty when
    // the tree cannot be written. A Bedrock header carries the tree's own
    // int "StorageVersion" when it has one (the game keeps the two equal),
    // else bedrockStorageVersion(output).
    static QByteArray write(const TagCompound* root, const VersionInfo& output);

    // The level.dat storage version the game writes for a Bedrock version.
    static int bedrockStorageVersion(const VersionInfo& output);
};

#pragma once

#include <QtGlobal>

// The chunk formats: one per Chunk subclass, stored in every Chunk and in the
// `formatId` of a VersionInfo. The converter's handler table is indexed by
// these values, so they never change.
enum ChunkFormat : quint8 {
    JAVA_LEGACY = 0,  // ChunkJavaLegacy: Java Edition, DataVersion below 1451
    JAVA_1451 = 1,    // ChunkJavaV1451: Java Edition, DataVersion 1451 to 2843
    JAVA_2844 = 2,    // ChunkJavaV2844: Java Edition, DataVersion 2844 and later
    BEDROCK = 3,      // ChunkBedrock
    CONSOLE_NBT = 4,  // ChunkConsoleNbt
    CONSOLE_V8 = 5,   // ChunkConsoleV8: console binary chunk, header versions 8 to 11
    CONSOLE_V12 = 6,  // ChunkConsoleV12: console binary chunk, header version 12
    INTERNAL = 7,     // ChunkInternal: the converter's intermediate chunk
    RENDERABLE = 8,   // ChunkRenderable: the top-down map chunk
};

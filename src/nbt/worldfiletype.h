#pragma once

// The kind code of a world file: a bit set shared by the editor (the file
// lists and the type of the tab a file opens in) and by extensions, which
// see the type bits as FILE_TYPE. Folders have code 0.
namespace WorldFileType {
constexpr int File = 2;      // a leaf that can be opened
constexpr int Generic = 4;   // NBT data
constexpr int Level = 8;     // the world's level file
constexpr int Player = 16;   // player data
constexpr int Map = 32;      // map data
constexpr int Chunk = 128;   // a chunk tab; never produced by a file scan
} // namespace WorldFileType

#include "chunk/chunkjavav2844.h"
#include "chunk/chunkformat.h"
#include "nbt/tags.h"
ChunkJavaV2844::ChunkJavaV2844(int x, int z, quint8 dimension) : Chunk(x, z, dimension, 0, JAVA_2844) { versionInfo = versionInfoFromNumber(0, 3463); }
ChunkJavaV2844::~ChunkJavaV2844() = default;
TagCompound* ChunkJavaV2844::tag() { return root; }
QByteArray ChunkJavaV2844::serialize() { return parser.serialize(root); }
int ChunkJavaV2844::version() { return intValue(root, "DataVersion", 3463); }
void ChunkJavaV2844::parse() { parsed = true; }
void ChunkJavaV2844::store() { parsed = true; }
BlockState* ChunkJavaV2844::blockAt(int, int, int) { return nullptr; }
void ChunkJavaV2844::setBlock(int, int, int, const BlockState&) {}

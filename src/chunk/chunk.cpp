#include "chunk/chunk.h"

#include "chunk/blockstate.h"
#include "nbt/tagcompound.h"
#include "nbt/tagint.h"

#include <cstring>

Chunk::Chunk(int x, int z, quint8 dimension, int platform, quint8 format)
    : x(x), z(z), dimension(dimension), platform(platform), format(format), parser(platform == 1),
      root(new TagCompound())
{
}

Chunk::~Chunk()
{
    delete root;
}

BlockState* Chunk::blockAt(int, int, int)
{
    return nullptr;
}

void Chunk::setBlock(int, int, int, const BlockState&) {}

void Chunk::setTag(TagCompound* newRoot)
{
    if (newRoot == root)
        return;
    delete root;
    root = newRoot;
}

Tag* Chunk::findTag(const TagCompound* compound, const char* name, Tag::Type type)
{
    if (!compound)
        return nullptr;
    const int size = int(std::strlen(name));
    for (int i = compound->children.size() - 1; i >= 0; --i) {
        Tag* child = compound->children.at(i).data();
        if (child->type == type && child->name.size() == size && std::memcmp(child->name.constData(), name, size) == 0)
            return child;
    }
    return nullptr;
}

int Chunk::intValue(const TagCompound* compound, const char* name, int fallback)
{
    const Tag* tag = findTag(compound, name, Tag::INT);
    return tag ? static_cast<const TagInt*>(tag)->value : fallback;
}

#pragma once

// Small typed accessors for chunk trees, shared by the chunk classes and
// their handlers.

#include "chunk/chunk.h"
#include "nbt/tag.h"
#include "nbt/tagcompound.h"

#include <QSharedPointer>

// The child `name` of `compound` when it has `type`, else null.
template <typename T>
inline T* childOf(const TagCompound* compound, const char* name, Tag::Type type)
{
    return static_cast<T*>(Chunk::findTag(compound, name, type));
}

// Appends `tag` to `parent` (which then shares its ownership) and returns it.
template <typename T>
inline T* addChild(TagContainer* parent, T* tag)
{
    parent->appendNew(QSharedPointer<Tag>(tag));
    return tag;
}

// Bit `n` of a block state's packed tags.
inline bool bit(quint64 tags, int n)
{
    return (tags >> n) & 1;
}

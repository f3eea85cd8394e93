#pragma once

// Small typed accessors for chunk trees, shared by the chunk classes and
// their handlers.

#include "chunk/chunk.h"
#include "nbt/tag.h"
#include "nbt/tagcompound.h"
#include "nbt/taglist.h"

#include <QSharedPointer>

// The child `name` of `compound` when it has `type`, else null.
template <typename T>
inline T* childOf(const TagCompound* compound, const char* name, Tag::Type type)
{
    return static_cast<T*>(Chunk::findTag(compound, name, type));
}

// The child list `name` of `parent` when its children are compounds (an
// empty list counts), else null.
inline TagList* compoundList(const TagCompound* parent, const char* name)
{
    auto* list = childOf<TagList>(parent, name, Tag::LIST);
    if (list && list->listType != Tag::COMPOUND && list->listType != Tag::UNDEFINED)
        return nullptr;
    return list;
}

// Appends `tag` to `parent` (which then shares its ownership) and returns it.
template <typename T>
inline T* addChild(TagContainer* parent, T* tag)
{
    parent->appendNew(QSharedPointer<Tag>(tag));
    return tag;
}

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

// Bit `n` of a block state's packed tags.
inline bool bit(quint64 tags, int n)
{
    return (tags >> n) & 1;
}

// Whether a block of these tags raises its column's height (blocktags.h): a
// liquid (bit 57), an opaque light source (light byte top bits 54 and 55 both
// set), or, when the light byte holds opaque faces (54 and 55 clear), a block
// closed upwards or downwards (48, 49).
inline bool raisesHeight(quint64 tags)
{
    const bool b54 = bit(tags, 54);
    const bool b55 = bit(tags, 55);
    return bit(tags, 57) || (b54 && b55) || (!b54 && !b55 && (bit(tags, 48) || bit(tags, 49)));
}

// Bytes of a 4096-block section's nibble array.
constexpr int kSectionNibbleBytes = 2048;

// Nibble `index` of a nibble array, in the low half of its byte for even
// indices; and its setter (only the low four bits of `value` count).
inline quint8 nibbleAt(const char* array, int index)
{
    const quint8 byte = quint8(array[index >> 1]);
    return (index & 1) ? quint8(byte >> 4) : quint8(byte & 0x0F);
}

inline void setNibbleAt(char* array, int index, quint8 value)
{
    char& byte = array[index >> 1];
    if (index & 1)
        byte = char((quint8(byte) & 0x0F) | ((value & 0x0F) << 4));
    else
        byte = char((quint8(byte) & 0xF0) | (value & 0x0F));
}

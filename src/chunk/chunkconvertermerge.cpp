#include "chunk/chunkconvertermerge.h"

#include "chunk/chunk.h"
#include "chunk/chunkconverter.h"
#include "nbt/tagcompound.h"
#include "nbt/tagint.h"
#include "nbt/taglist.h"

#include <set>
#include <tuple>

namespace {

bool positionOf(const Tag* tag, std::tuple<int, int, int>* out)
{
    if (!tag || tag->type != Tag::COMPOUND)
        return false;
    const auto* c = static_cast<const TagCompound*>(tag);
    const auto* x = static_cast<const TagInt*>(Chunk::findTag(c, "x", Tag::INT));
    const auto* y = static_cast<const TagInt*>(Chunk::findTag(c, "y", Tag::INT));
    const auto* z = static_cast<const TagInt*>(Chunk::findTag(c, "z", Tag::INT));
    if (!x || !y || !z)
        return false;
    *out = std::make_tuple(x->value, y->value, z->value);
    return true;
}

void mergeInto(ChunkConverter* self, TagCompound* parent, const char* listName)
{
    if (!self->pendingTileEntities || !parent)
        return;
    auto* list = static_cast<TagList*>(Chunk::findTag(parent, listName, Tag::LIST));
    if (!list) {
        list = new TagList(listName);
        parent->appendNew(QSharedPointer<Tag>(list));
    }
    // A list of another element type cannot take compounds: leave it alone.
    if (list->listType != Tag::UNDEFINED && list->listType != Tag::COMPOUND)
        return;
    std::set<std::tuple<int, int, int>> taken;
    for (int i = 0; i < list->childCount; ++i) {
        std::tuple<int, int, int> p;
        if (positionOf(list->child(i), &p))
            taken.insert(p);
    }
    const TagList* pending = self->pendingTileEntities;
    for (int i = 0; i < pending->childCount; ++i) {
        const Tag* queued = pending->child(i);
        std::tuple<int, int, int> p;
        if (!positionOf(queued, &p) || taken.count(p))
            continue;
        Tag* copy = queued->clone();
        if (!copy)
            continue;
        list->appendNew(QSharedPointer<Tag>(copy));
        taken.insert(p);
    }
}

} // namespace

void mergeLevelTileEntities(ChunkConverter* self)
{
    if (!self->input || !self->input->root)
        return;
    auto* level = static_cast<TagCompound*>(Chunk::findTag(self->input->root, "Level", Tag::COMPOUND));
    mergeInto(self, level, "TileEntities");
}

void mergeRootBlockEntities(ChunkConverter* self)
{
    if (!self->input)
        return;
    mergeInto(self, self->input->root, "block_entities");
}

#include "chunk/chunkconvertermerge.h"

#include "chunk/chunk.h"
#include "chunk/chunkconverter.h"
#include "nbt/tagcompound.h"
#include "nbt/tagint.h"
#include "nbt/taglist.h"

#include <map>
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
    std::map<std::tuple<int, int, int>, TagCompound*> taken;
    for (int i = 0; i < list->childCount; ++i) {
        std::tuple<int, int, int> p;
        if (positionOf(list->child(i), &p))
            taken.emplace(p, static_cast<TagCompound*>(list->child(i)));
    }
    const TagList* pending = self->pendingTileEntities;
    for (int i = 0; i < pending->childCount; ++i) {
        const Tag* queued = pending->child(i);
        std::tuple<int, int, int> p;
        if (!positionOf(queued, &p))
            continue;
        const auto at = taken.find(p);
        if (at != taken.end()) {
            // What the output handlers found out about the block (the
            // "VXL_" fields besides the kind) goes to the block entity
            // standing there.
            if (!at->second)
                continue;
            for (const QSharedPointer<Tag>& field : static_cast<const TagCompound*>(queued)->children) {
                if (field->name.startsWith("VXL_") && field->name != "VXL_QueuedTileEntity"
                    && !Chunk::findTag(at->second, field->name.constData(), field->type)) {
                    if (Tag* copy = field->clone())
                        at->second->appendNew(QSharedPointer<Tag>(copy));
                }
            }
            continue;
        }
        Tag* copy = queued->clone();
        if (!copy)
            continue;
        list->appendNew(QSharedPointer<Tag>(copy));
        taken.emplace(p, nullptr);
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

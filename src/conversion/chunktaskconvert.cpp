/*
 * Turns a cell's parsed input chunk into its output chunks. Border cells and chunks the worker
 * refuses make no output; the rest get their neighbours linked. A chunk in the same console format
 * on both sides has its tree cloned; otherwise ChunkConverter fills the output. The output goes
 * into entry->outputs, followed by the entities chunk that splitEntities builds for Java output
 * from data version 2689, and then chunkFinished is emitted. The input chunk is disposed on each
 * of these paths.
 */
#include "conversion/chunktaskconvert.h"

#include "chunk/chunk.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkjavav1451.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/conversiontargets.h"
#include "conversion/areadelegator.h"
#include "conversion/areaprocessor.h"
#include "conversion/converterworker.h"
#include "lua/luascripthost.h"
#include "nbt/tags.h"
#include "world/worldaccess.h"

namespace {

// Java Edition keeps entities in files of their own from this data version.
constexpr int kJavaSeparateEntities = 2689;

} // namespace

Chunk* ChunkTaskConvert::splitEntities(Chunk* output)
{
    if (!output)
        return nullptr;
    const VersionInfo& info = output->versionInfo;
    // Older Java data versions keep entities inside the terrain chunk, so nothing is split.
    if (info.edition != EDITION_JAVA || info.version < kJavaSeparateEntities)
        return nullptr;
    if (output->format != JAVA_1451 && output->format != JAVA_2844)
        return nullptr;
    TagCompound* root = output->tag();
    if (!root)
        return nullptr;
    TagCompound* parent = root;
    const char* listName = "entities";
    // JAVA_1451 keeps the list as "Level"/"Entities", JAVA_2844 as the root's "entities".
    if (output->format == JAVA_1451) {
        parent = static_cast<TagCompound*>(Chunk::findTag(root, "Level", Tag::COMPOUND));
        listName = "Entities";
    }
    if (!parent)
        return nullptr;
    Tag* found = Chunk::findTag(parent, listName, Tag::LIST);
    // An empty list stays in place and no entities chunk is made.
    if (!found || static_cast<TagList*>(found)->childCount < 1)
        return nullptr;

    // Move the list: the terrain chunk keeps no entities of its own.
    QSharedPointer<Tag> list;
    // The search matches the pointer findTag returned; the shared pointer keeps the list alive
    // after removeChild.
    for (int i = parent->children.size() - 1; i >= 0; --i) {
        if (parent->children.at(i).data() == found) {
            list = parent->children.at(i);
            parent->removeChild(i);
            break;
        }
    }
    if (!list)
        return nullptr;
    list->name = "Entities";
    list->parent = nullptr;

    auto* entitiesRoot = new TagCompound();
    entitiesRoot->appendNew(QSharedPointer<Tag>(new TagInt("DataVersion", info.version)));
    entitiesRoot->appendNew(list);
    // x goes at byte 0 and z at byte 4 of the two-int array.
    auto* position = new TagIntArray("Position", 2);
    position->setInt(0, quint32(output->x), false);
    position->setInt(4, quint32(output->z), false);
    entitiesRoot->appendNew(QSharedPointer<Tag>(position));

    Chunk* entities = nullptr;
    if (output->format == JAVA_1451)
        entities = new ChunkJavaV1451(output->x, output->z, output->dimension);
    else
        entities = new ChunkJavaV2844(output->x, output->z, output->dimension);
    entities->setTag(entitiesRoot);
    // The entities chunk takes the terrain chunk's edition and data version.
    entities->versionInfo = info;
    return entities;
}

void ChunkTaskConvert::run()
{
    const StageClock clock(this, STAGE_CONVERT);
    // Border cells are only neighbours: they advance without output and emit no chunkFinished.
    if (isBorder()) {
        processor->disposeChunk(entry->input, entry->inputSlot);
        entry->input = nullptr;
        delegator->advanceState(index);
        return;
    }

    // A chunk saved by a game newer than the converter knows would lose
    // what that game added: the conversion's run stops here, whatever the
    // world's level.dat said of its version.
    auto* worker = qobject_cast<ConverterWorker*>(processor->owner);
    // Without a ConverterWorker owner nothing is refused. A refused cell is neither advanced nor
    // reported.
    if (worker && worker->refuseNewerChunk(entry->input)) {
        processor->disposeChunk(entry->input, entry->inputSlot);
        entry->input = nullptr;
        return;
    }

    // Linked before the converter reads the prepared chunk and its neighbours.
    linkNeighbours();
    ChunkConverter converter(entry->input, tables, settings, false);
    converter.prepared = entry->prepared;
    converter.setContext(converterContext());

    Chunk* output = converter.output;
    if (output && entry->input) {
        const int inputEdition = inputWorld->platform;
        if (isConsoleEdition(inputEdition) && isConsoleEdition(output->versionInfo.edition)
            && output->versionInfo.version == entry->input->version() && entry->input->root) {
            // Same console format on both sides: the tree goes over as it is.
            output->setTag(static_cast<TagCompound*>(entry->input->root->clone()));
        } else {
            output->store();
            Chunk* result = converter.convertInput();
            // A different chunk from convertInput replaces the output and the first one is
            // deleted; a null result keeps the original output.
            if (result && result != output) {
                delete output; // a handler answered with a chunk of its own
                output = result;
            }
        }
    }
    if (output) {
        entry->outputs.append(output);
        if (Chunk* entities = splitEntities(output))
            entry->outputs.append(entities);
    }
    if (converter.outOfHeights > 0 && worker)
        worker->reportOutOfHeights(converter.outOfHeights);
    // The thread's script host outlives this chunk, so its bindings to these chunks are cleared.
    if (converter.context)
        converter.context->bindChunks(nullptr, nullptr);
    delete converter.pendingTileEntities;
    converter.pendingTileEntities = nullptr;

    processor->disposeChunk(entry->input, entry->inputSlot);
    entry->input = nullptr;
    // Emitted last, after the input is freed, so the owner sees the finished outputs.
    emit processor->chunkFinished(index, delegator);
}

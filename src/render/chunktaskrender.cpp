#include "render/chunktaskrender.h"

#include "chunk/chunk.h"
#include "chunk/chunkconsolebinary.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkformat.h"
#include "chunk/chunkjavalegacy.h"
#include "chunk/chunkjavav1451.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/chunkrenderable.h"
#include "conversion/areadelegator.h"
#include "conversion/areaprocessor.h"
#include "nbt/taglist.h"
#include "nbt/taglong.h"
#include "render/chunkimage.h"

#include <memory>

qint64 ChunkTaskRender::inhabitedTimeOf(Chunk* chunk)
{
    if (!chunk)
        return -1;
    chunk->parse();
    const TagLong* time = nullptr;
    switch (chunk->format) {
    case JAVA_LEGACY:
        time = static_cast<ChunkJavaLegacy*>(chunk)->InhabitedTime;
        break;
    case JAVA_1451:
        time = static_cast<ChunkJavaV1451*>(chunk)->InhabitedTime;
        break;
    case JAVA_2844:
        time = static_cast<ChunkJavaV2844*>(chunk)->InhabitedTime;
        break;
    case CONSOLE_V8:
    case CONSOLE_V12:
        time = static_cast<ChunkConsoleBinary*>(chunk)->inhabitedTime;
        break;
    default:
        break;
    }
    return time ? time->value : -1;
}

void ChunkTaskRender::run()
{
    const StageClock clock(this, STAGE_RENDER);
    if (isBorder() || !entry->input) {
        processor->disposeChunk(entry->input, entry->inputSlot);
        entry->input = nullptr;
        if (isBorder())
            delegator->advanceState(index);
        else
            delegator->setState(index, -1, true); // Parse left nothing to draw
        return;
    }
    // Below scale 2 the Prepare stage built the intermediate chunks, whose
    // neighbours give the relief shading along the chunk's edges.
    if (settings.scale < 2.0)
        linkNeighbours();

    entry->inhabitedTime = inhabitedTimeOf(entry->input);

    ChunkConverter converter(entry->input, tables, settings, false);
    converter.prepared = entry->prepared;
    std::unique_ptr<Chunk> output(converter.output);
    if (output) {
        output->store();
        Chunk* result = converter.convertInput();
        if (result && result != output.get())
            output.reset(result); // a handler answered with a chunk of its own
    }
    delete converter.pendingTileEntities;
    converter.pendingTileEntities = nullptr;
    if (output && output->format == RENDERABLE)
        entry->pixmap = ChunkImage::render(*static_cast<ChunkRenderable*>(output.get()), settings.scale,
                                           settings.minY, settings.maxY);
    else
        entry->pixmap = QPixmap();
    output.reset();

    processor->disposeChunk(entry->input, entry->inputSlot);
    entry->input = nullptr;
    emit processor->chunkFinished(index, delegator);
}

namespace {
ChunkTask* makeRenderTask(AreaProcessor* processor, AreaDelegator* delegator, int index)
{
    return new ChunkTaskRender(processor, delegator, index);
}
} // namespace

void registerChunkRenderTask()
{
    ChunkTask::setStageMaker(STAGE_RENDER, &makeRenderTask);
}

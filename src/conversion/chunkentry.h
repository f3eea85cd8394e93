#pragma once

#include "conversion/chunkrecordwriter.h"

#include <QByteArray>
#include <QPixmap>
#include <QVector>

class Chunk;

// One cell of an area's grid: where its chunk lies and what the stages have
// made of it so far. Entries are not locked: the scheduler's neighbour rules
// keep two tasks from touching one entry's objects at once, and the owner
// reads an entry only while its chunk waits for the owner (after
// AreaProcessor::chunkFinished, before AreaDelegator::advanceState).
//
// Ownership: `input`, `prepared` and every chunk of `outputs` belong to the
// entry (the AreaDelegator frees what is left). An owner that takes an
// output sets its slot to null.
struct ChunkEntry
{
    ChunkEntry() = default;
    ChunkEntry(const ChunkEntry&) = delete;
    ChunkEntry& operator=(const ChunkEntry&) = delete;

    qint32 x = 0; // chunk coordinates
    qint32 z = 0;
    qint32 dimension = 0;
    // Load stage: each record as a 4-byte big-endian length and the record
    // (Java Edition: the terrain record, then the entities record if any);
    // Bedrock and console: the record alone. Cleared by Parse.
    QByteArray raw;
    Chunk* input = nullptr;    // Parse to Convert (or Render, or Clean)
    Chunk* prepared = nullptr; // the intermediate chunk, Prepare to Clean
    // The pool runners that made `input` and `prepared` (-1: another thread),
    // for AreaProcessor::disposeChunk.
    qint16 inputSlot = -1;
    qint16 preparedSlot = -1;
    // Convert stage: the terrain chunk first, then (when entities are split
    // off) the entities chunk.
    QVector<Chunk*> outputs;
    // The owner's finishing step on the pool thread (the converter's
    // ConverterWorker::prepareRecords) may replace `outputs` by their
    // records, encoded for the output world, in the same order.
    QVector<ChunkRecordWriter::Encoded> records;
    QPixmap pixmap;           // Render stage: the chunk's top-down image
    qint64 inhabitedTime = 0; // Render stage: the input chunk's inhabited time
};

#pragma once

#include "conversion/chunktask.h"

#include <QByteArray>
#include <QString>

// Load: reads the chunk's records from the input world into entry->raw.
// Java Edition: the region record and, with the entities option, the
// record of the entities file; Bedrock: the chunk's record bundle; console
// editions: the region record. An absent record drops the chunk uncounted.
class ChunkTaskLoad : public ChunkTask
{
public:
    using ChunkTask::ChunkTask;
    void run() override;

    // The virtual path of a chunk's record in a world of `platform`
    // (WorldAccess::Platform); `entities` names the Java Edition entities
    // file's record. Empty for a platform without chunk records.
    static QString recordPath(int platform, int x, int z, int dimension, bool entities);
};

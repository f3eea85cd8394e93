#pragma once

#include "conversion/chunktask.h"

#include <QByteArray>
#include <QString>

class TagCompound;

// Parse: decodes entry->raw into entry->input, the Chunk of the input's
// format. Undecodable records drop the chunk with counting; partly
// generated chunks drop it uncounted when the skip option is set.
class ChunkTaskParse : public ChunkTask
{
public:
    using ChunkTask::ChunkTask;
    void run() override;

    // Inflates one Java Edition region record (4-byte big-endian length,
    // compression type byte, payload; padding after the length is ignored).
    // Type 2 zlib, type 1 gzip (payload starting 0x1F). Empty on any
    // failure; an unknown type is also logged.
    static QByteArray inflateRecord(const QByteArray& record);
    // The same for the `size` bytes at `record` (none when size < 0).
    static QByteArray inflateRecord(const char* record, qint64 size);

    // Whether the root of a Java Edition chunk says the game left it partly
    // generated, which the skip option drops: "Level"/"Status" of 1.13 to
    // 1.17 ("empty", "base" or "structure_starts"), the root's "Status"
    // other than "full" from 1.18. A chunk with no status is whole.
    static bool isPartlyGenerated(const TagCompound* root);
};

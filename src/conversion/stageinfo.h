#pragma once

#include <QtGlobal>

// The stages a chunk of an area goes through. The values are the stage ids
// that a StageInfo names and the chunk tasks are chosen by.
enum ChunkStage : qint32 {
    STAGE_NONE = 0,
    STAGE_LOAD = 1,    // read the chunk's records from the input world
    STAGE_PARSE = 2,   // decode them into a Chunk
    STAGE_PREPARE = 3, // build the intermediate chunk
    STAGE_LIGHT = 4,   // relight the intermediate chunk with its neighbours
    STAGE_RENDER = 5,  // paint the top-down image (map views)
    STAGE_CONVERT = 6, // build the output chunks
    STAGE_CLEAN = 7,   // free what is left
};

// How a stage may run beside other chunks' tasks.
enum StageKind : qint32 {
    STAGE_PLAIN = 0,          // no rule of its own beyond the radius
    STAGE_EXCLUSIVE = 1,      // one task of this stage at a time in the area
    STAGE_NEIGHBOURS_IDLE = 2 // no neighbour within the radius runs this same stage
};

// One entry of an area's stage list. `radius` (grid cells): every neighbour
// within it must have reached at least the chunk's own state (or be
// dropped) before the chunk may start this stage.
struct StageInfo
{
    qint32 kind = STAGE_PLAIN;
    quint8 radius = 0;
    qint32 stage = STAGE_NONE;
};

#pragma once

// The distance of leaf blocks from the nearest log, as the game keeps it in
// a leaf's "distance": 1 beside a log (on any of the six faces), one more for
// each step through leaves, 7 when no log lies within six such steps. Leaves
// at 7 that are not persistent decay, so a converted world whose input did
// not store the distance needs it worked out.
//
// Works on the intermediate chunk and the neighbour chunks it links (their
// blocks count within six blocks of the border); a neighbour it does not
// link (none in the input, or outside the conversion) counts as logs, since
// what it holds is unknown: leaves that reach it keep a distance below 7
// and do not decay. Logs and leaves are told by the flags of the packed tags
// (chunk/blocktags.h). Each section is worked out once, on its first
// question.
//
// One instance per chunk conversion, one thread.

#include "chunk/chunkinternal.h"

#include <QHash>
#include <QVector>

class LeafDistances
{
public:
    explicit LeafDistances(const ChunkInternal* chunk) : m_chunk(chunk) {}

    // The distance (1-7) for a leaf at local (x, z), 0-15, and absolute y;
    // 7 outside the chunk.
    int distance(int x, int z, int y);

private:
    void compute(int sectionY, QVector<quint8>* out) const;

    const ChunkInternal* m_chunk;
    QHash<int, QVector<quint8>> m_sections; // section y -> 4096 distances, x * 256 + z * 16 + y
};

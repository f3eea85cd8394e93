#pragma once

// Divides an input world into the areas a conversion works through, in the
// order they are converted. Dimensions come in the order overworld, nether,
// End; a dimension whose option is off gives no area.
//
//  - Output to a console edition, whatever the input: per dimension a square
//    of four s x s areas around a centre (cx, cz): x1 = cx - s, then cx; for
//    each, z1 = cz - s, then cz. Overworld s = 27 around (offsetX, offsetZ);
//    nether s = 9 around (floor(offsetX / 3 + 0.5), floor(offsetZ / 3 + 0.5));
//    End s = 27 around (0, 0).
//  - Java Edition input: each region file r.<rx>.<rz>.mca of "region",
//    "DIM-1/region", "DIM1/region" gives the up to four 32 x 32 areas that
//    straddle its corners, x1 = (2 rx + dx) * 16 with dx in {-1, 1} (z
//    alike). A corner area is shared by the regions around it and is added
//    by the first of them that exists in the order top-left, bottom-right,
//    bottom-left, top-right. Other file names are passed over.
//  - Bedrock input: one 32 x 32 area per region (floor(x / 32), floor(z /
//    32)) and dimension that holds a chunk record key.
//  - Console input: per dimension the four 27 x 27 areas around (0, 0).
//
// A console world holds only its square: with a console output, the chunks
// of a Java Edition input (by its region files' headers) or a Bedrock input
// (by their records) that lie outside every area of their dimension are
// counted in `outsideChunks`; they are not converted. With the skip option
// on, a Java Edition chunk outside that the game left partly generated is
// counted in `partlyGeneratedOutside` instead: no conversion would keep it.
//
// Chunk coordinates beyond +-kMaxChunkCoord (the world border lies within)
// are passed over, so that no area arithmetic can overflow.
//
// Threads: run() works on the calling thread; `stop` may be set from any
// other. A Bedrock scan holds the input world's lock while it walks the
// store.

#include "chunk/conversionoptions.h"
#include "conversion/area.h"

#include <QList>
#include <QString>
#include <atomic>
#include <functional>

class WorldAccess;

class WorldScan
{
public:
    static constexpr int kMaxChunkCoord = 1 << 21;

    // `stop` (may be null) is tested before each region file, each database
    // entry and each console area.
    WorldScan(WorldAccess* input, int outputEdition, const ConversionOptions& options,
              const std::atomic<bool>* stop = nullptr);

    // Fills `areas`. False with `message` "Conversion Stopped" when stopped;
    // true otherwise (a missing folder or store simply gives no area).
    bool run(QString* message = nullptr);

    QList<Area> areas;
    // Input chunks that a console output leaves out (see above).
    quint64 outsideChunks = 0;
    quint64 partlyGeneratedOutside = 0;

private:
    bool stopped() const;
    bool scanConsoleSquare(int dimension, int size, int centreX, int centreZ);
    bool scanJava();
    bool scanBedrock();
    bool countOutsideConsoleAreas();
    // Whether the Java Edition chunk's own status says it is partly
    // generated; false for a chunk that cannot be read.
    bool partlyGeneratedJavaChunk(int dimension, qint32 x, qint32 z) const;
    // Each chunk of the enabled dimensions, by the region files' headers or
    // the store's records; false when stopped.
    bool forEachJavaChunk(const std::function<void(int dimension, qint32 x, qint32 z)>& visit);
    bool forEachBedrockChunk(const std::function<void(int dimension, qint32 x, qint32 z)>& visit);

    WorldAccess* m_input;
    int m_outputEdition;
    ConversionOptions m_options;
    const std::atomic<bool>* m_stop;
};

#pragma once

#include "chunk/conversionoptions.h"

#include <QPoint>
#include <QString>

#include <optional>

// How a conversion's New World Center moves the world's coordinates, in the
// pages' words. The chunk that the centre names becomes the output's chunk
// (0, 0): every block of the Overworld moves by -16 times that chunk; the
// Nether moves by the centre divided by 8 (Java Edition and Bedrock
// outputs) or by 3 (the consoles), rounded half up, in chunks; The End
// stays where it is. The pages say so before the start and after the
// conversion, for every output edition: a user who opens the converted
// world must not find their builds somewhere else without having been told.
//
// Plain functions of their arguments; any thread.
class WorldShift
{
public:
    // The centre's chunk for `options`: the chunk that holds the spawn
    // when the options centre on it (`spawn`: block x, z of the input's
    // spawn; unknown before a console save has been read), else the
    // options' own chunk. Unknown only when centring on an unknown spawn.
    static std::optional<QPoint> centreChunk(const ConversionOptions& options, const std::optional<QPoint>& spawn);

    // The blocks that the Overworld and the Nether move by (x, z) for a
    // centre chunk and an output edition (0 to 4).
    static QPoint overworldBlocks(const QPoint& centre);
    static QPoint netherBlocks(const QPoint& centre, int outputEdition);

    // Before the start (the options page, the start page): what the centre
    // will do to the world's coordinates, or empty when it moves nothing.
    // `remembered`: the choice was not made on the page this time but
    // remembered from an earlier conversion, and the words say so.
    static QString beforeText(const ConversionOptions& options, int outputEdition,
                              const std::optional<QPoint>& spawn, bool remembered = false);
    // After the conversion (the finished page): what the centre did, and
    // where the spawn went for an output that keeps it (Java Edition,
    // Bedrock); empty when nothing moved.
    static QString doneText(const ConversionOptions& options, int outputEdition, const std::optional<QPoint>& spawn);

private:
    static QString movedPoint(const QPoint& shift);
    static QString distance(const QPoint& shift);
    // "Centring on the spawn point (chunk ...)" opening a sentence,
    // "centred on ..." inside one; the same for the New World Center.
    static QString choiceName(const ConversionOptions& options, const QPoint& centre, bool opening);
};

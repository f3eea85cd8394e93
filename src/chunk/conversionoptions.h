#pragma once

#include <QMetaType>

// The user's conversion choices, carried by value from the options page to
// the conversion (and filled by the map renderer for its own runs). Every
// reader uses the fields by name. A default record holds the defaults below.
struct ConversionOptions
{
    bool overworld = true;
    bool nether = true;
    bool theEnd = true;
    bool entities = true;
    bool tileEntities = true;
    bool tileTicks = true;        // scheduled ticks
    bool skipProtoChunks = true;  // skip partially generated chunks
    bool mixedComp = true;        // chunks may convert to versions older than the output
    bool addBedrock = true;       // depth fixer: clip too-deep blocks, lay a bedrock floor
    bool raise = false;           // depth fixer: move the world up by 64 blocks
    bool centerOnSpawn = false;   // the new world centre is the spawn point
    qint32 offsetX = 0;           // chunk X that becomes the output world's centre
    qint32 offsetZ = 0;           // chunk Z that becomes the output world's centre
    qint32 gamemode = -1;         // -1 no change, 0 Survival, 1 Creative, 2 Adventure
    qint32 difficulty = -1;       // -1 no change, 0 Peaceful, 1 Easy, 2 Normal, 3 Hard
    double scale = 1.0;           // scale of a map render
    qint32 minY = -64;            // lower Y bound
    qint32 maxY = 320;            // upper Y bound
};
Q_DECLARE_METATYPE(ConversionOptions)

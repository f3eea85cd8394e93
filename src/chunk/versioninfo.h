#pragma once

// Editions, the game versions offered per edition, and the descriptor of
// one edition and version that every chunk, world and conversion table
// carries.
//
// Edition index: 0 Java, 1 Bedrock, 2 Xbox 360, 3 PlayStation 3, 4 Wii U,
// -1 the render-only target of the map views.
// Version numbers: Java, the game's DataVersion (0 before it existed);
// Bedrock, 1.minor.patch.revision packed as minor*1000000 + patch*1000 +
// revision (1.16.221.1 is 16221001); consoles, the save format number;
// render-only, 0.

#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QStringList>

enum EditionIndex : qint32 {
    EDITION_RENDER = -1,
    EDITION_JAVA = 0,
    EDITION_BEDROCK = 1,
    EDITION_X360 = 2,
    EDITION_PS3 = 3,
    EDITION_WIIU = 4,
};

// Xbox 360, PlayStation 3 or Wii U (the platform numbers of worlds match).
inline bool isConsoleEdition(int edition)
{
    return edition == EDITION_X360 || edition == EDITION_PS3 || edition == EDITION_WIIU;
}

// Whether worlds of this edition and version reach below y 0 and above 255
// (Java from DataVersion 2844, Bedrock from 1.18.0.2); console and
// render-only targets answer false.
bool isTallWorldVersion(int edition, int version);

// A plain value, copied freely. Every field is 0 until filled.
struct VersionInfo
{
    qint32 edition = 0;
    quint8 formatId = 0;           // ChunkFormat of chunks of this edition and version
    qint32 blockFormat = 0;        // BlockFormat: 0 ID_DATA, 1 NAME_DATA, 2 NAME_STATES
    quint8 biomeFormat = 0;        // layout class of biome data
    quint8 heightMapFormat = 0;    // layout class of heightmaps
    quint8 statusFormat = 0;       // layout class of the chunk status (Java)
    quint8 lightFormat = 0;        // layout class of light data (Java)
    quint8 hasLiquidTicks = 0;     // Java chunks carry a "LiquidTicks" list
    qint16 minY = 0;               // lowest block height of the world
    qint32 version = 0;            // the version number given
    qint32 chunkVersion = 0;       // Bedrock chunk version written into chunk records
    qint32 subChunkVersion = 0;    // Bedrock sub-chunk storage version
    qint32 blockStateVersion = 0;  // Bedrock block-state version (bytes read as 1.x.y.z)
    qint16 blendingDataVersion = 0; // Bedrock blending-data version, -1 for none
    quint8 paddedLongArrays = 0;   // Java packed arrays never let an entry span two words
    quint8 hasActorsVersion = 0;   // Bedrock: 1 from 1.18.30 on
    quint8 actorsVersion = 0;      // Bedrock: 0
};
Q_DECLARE_METATYPE(VersionInfo)

// "Java", "Bedrock", "Xbox 360", "PlayStation 3", "Wii U"; empty for any
// other index (the render-only target included).
QString editionName(int edition);

// The game versions the converter offers for an edition, oldest first
// (render-only: "Renderable"); empty for an unknown edition.
QStringList versionNames(int edition);

// The name the converter offers for an edition's version number, without a
// " (Latest)" mark ("1.16.5"); empty when it offers no version of that
// number.
QString versionName(int edition, int version);

// The descriptor of an edition and version number. An unknown edition (or
// the render-only target with a version other than 0) sets only `edition`.
VersionInfo versionInfoFromNumber(int edition, int version);

// The descriptor of a version named in the edition's list (exact,
// case-sensitive); a name not in the list gives version number 0.
VersionInfo versionInfoFromName(int edition, const QString& name);

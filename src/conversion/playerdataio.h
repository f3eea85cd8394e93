#pragma once

// The world's own player (the single player's inventory, place and state)
// as each edition keeps it:
//   Java Edition  level.dat "Data"/"Player"; a world without it (one a
//                 server saved) gives the newest "playerdata/<uuid>.dat"
//                 (gzip, big-endian NBT). Written into the output level
//                 root and, when the player carries a UUID ("UUID" as four
//                 ints, or "UUIDMost"/"UUIDLeast"), to "playerdata/<uuid>.dat"
//                 too, as the game saves a single player.
//   Bedrock       the record "~local_player" (little-endian NBT); without it
//                 the first "player_server_*" record, then the first other
//                 "player_*" record that holds a position. Written to
//                 "~local_player".
//   consoles      level.dat "Data"/"Player"; without it the first player
//                 file of the save ("players/*.dat", a "*.dat" whose name
//                 starts with "N_" or "P_", or an early Xbox 360 save's
//                 "players_<number>.dat"; big-endian NBT, gzip or not); one
//                 that does not parse is logged and passed over. Written
//                 into the output level root and, when the player came from
//                 a console save's player file, to a file of that name (an
//                 early save's as "players/<number>.dat").
//
// Threads: whatever thread owns the worlds (the converter worker's).

#include <QByteArray>
#include <QString>

class TagCompound;
class WorldAccess;

class PlayerDataIO
{
public:
    // The input world's player (owned by the caller); null when the world
    // holds none that parses. `level` is the world's parsed level.dat root
    // (may be null). `file` receives the console player file it came from,
    // empty otherwise.
    static TagCompound* read(WorldAccess* world, const TagCompound* level, QString* file = nullptr);

    // Stores `player` (the output edition's compound) in `world`; for Java
    // Edition and the consoles also into `level` (the output level.dat root,
    // which the caller writes afterwards). `consoleFile`: the player file
    // name of a console input. False when something could not be written.
    static bool write(WorldAccess* world, TagCompound* level, const TagCompound* player,
                      const QString& consoleFile = QString());

    // "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" of a Java player's UUID; empty
    // when it has none.
    static QString javaUuid(const TagCompound* player);

    // The Bedrock record key of the local player.
    static QByteArray localPlayerKey() { return QByteArrayLiteral("~local_player"); }
};

#pragma once

#include <QString>

// The player file of an early Xbox 360 save: "players_<number>.dat" beside
// level.dat, where the saves of later updates keep "players/<number>.dat"
// (or a file named by the player's network id, "N_..." or "P_..."). Paths
// are those inside the save ("/" separated, as ConsoleSaveArchive lists
// them) and are compared as stored. Pure functions: safe from any thread.
namespace ConsolePlayerFile {

// True for "players_" followed by one or more digits and ".dat", at the
// save's root only.
bool isEarlyPlayerFile(const QString& path);

// The path under which a save of the later layout keeps the player of
// `path`: "players/<number>.dat" for an early save's file, `path` itself
// otherwise.
QString laterLayoutPath(const QString& path);

} // namespace ConsolePlayerFile

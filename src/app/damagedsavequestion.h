#pragma once

#include <QString>

class WorldAccess;

// The question asked before a world is saved whose store reported damage
// while it was read (BedrockWorld::readDamage): what could not be read may
// be lost for good by the save. Only an explicit "Yes" saves; "No" and a
// dismissal keep the world as it is. GUI thread only.
namespace DamagedSaveQuestion {

// The question's words for `world`; empty when its store reported no
// damage (then nothing is asked).
QString text(WorldAccess* world);

// Asks when text() is not empty; true when the save may go on (nothing to
// ask, or "Yes").
bool mayProceed(WorldAccess* world);

} // namespace DamagedSaveQuestion

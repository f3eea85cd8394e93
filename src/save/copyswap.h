#pragma once

#include <QString>
#include <QStringList>

class WorldLock;

// A world folder saved from its working copy: a verified copy of
// `workingCopy` is made beside `world` and swapped in for it, its linked
// parts with it (saverules.h). Holds the world's lock (`token` when it
// covers the world, else its own) from the first check to the swap, and
// first tidies what earlier saves left. With `worldAtOpen` (folderState of
// the world at the open or the last save) a world gone since is refused,
// and one changed since stays as it is, the copy kept beside it in a fresh
// "<world>_VXLunsaved". Returns an empty string once the copy is the world,
// else the reason, fit for the user. On the world's save thread.
QString saveThroughCopy(const QString& workingCopy, const QString& world, const QStringList* worldAtOpen,
                        const WorldLock* token = nullptr);

// For the page and the log: `world` changed since the open (`changed`,
// from changedSince()), and the save is kept at `at`.
QString keptBeside(const QString& world, const QStringList& changed, const QString& at);

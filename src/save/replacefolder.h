#pragma once

#include <QString>
#include <functional>

// Puts the complete folder `ready` in the place of `destination` (which may
// be missing), both on one file system, so that its name never holds a
// half-written folder (a world being saved, an extension being updated):
// swapped in one step where the system can, else the old one is moved aside
// to ".<name>.old-<hex>" and put back if the new one cannot take its name.
// The old one is then removed under ".<name>.del-<hex>"; `record`, when set,
// is told that name before anything moves (made true; false from it changes
// nothing and returns false) and once nothing is left under it (made false).
// Returns whether `ready` is in place; then `left` names an old folder that
// could not go (still recorded).
using AsideRecord = std::function<bool(const QString& path, bool made)>;
bool replaceFolder(const QString& ready, const QString& destination, QString* left = nullptr,
                   const AsideRecord& record = {});

// The first folder of `folder` (itself or one below it, links not entered)
// whose entries this process cannot remove; empty when there is none.
QString unremovableFolder(const QString& folder);

// Swaps the entries `a` and `b` in one step. False, with nothing changed,
// where the system or the file system does not offer it.
bool exchangeFolders(const QString& a, const QString& b);

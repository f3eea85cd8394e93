#pragma once

#include <QString>
#include <functional>

// Replacing a folder by a complete new one so that its name never holds a
// half-written folder (a world being saved, an extension being updated).

// Puts the complete folder `ready` in the place of `destination` (which may
// be missing). Where the system can, the two are swapped in one step, so
// that the name always holds a complete folder; elsewhere the old one is
// moved aside to ".<name>.old-<hex>" first and removed only after the new
// one took its name; if that rename fails, the old one is put back. The old
// folder is renamed to ".<name>.del-<hex>" before it is removed; `record`,
// when set, is told that name before anything moves (made true), and again
// once the folder under it went or will not go there (false), so that a
// caller records it (the world's journal). When it could not record it
// (false from made true) nothing is changed and false is returned. Both must
// be on the same file system. Returns whether `ready` is in place; an old
// folder that cannot be removed afterwards stays recorded and `left`, when
// given, names it, since the new one already stands.
using AsideRecord = std::function<bool(const QString& path, bool made)>;
bool replaceFolder(const QString& ready, const QString& destination, QString* left = nullptr,
                   const AsideRecord& record = {});

// The first folder of `folder` (itself, or one below it; links are not
// entered) whose entries this process cannot remove, as a read-only folder;
// empty when the whole folder could be removed. A world that gives one is
// not replaced: its old copy could not go once the new one took its place.
QString unremovableFolder(const QString& folder);

// Swaps the two entries `a` and `b` in one step (both names always name
// something complete). False when the system or the file system does not
// offer it (nothing changed then), or a test's stand-in rename is set
// without a stand-in exchange.
bool exchangeFolders(const QString& a, const QString& b);

// Stand-ins for the file-system steps of replaceFolder, for tests that make
// a step fail. A null function does the real step. Set them while no
// replaceFolder runs; they apply process-wide until reset with {}.
struct FolderOps
{
    std::function<bool(const QString& from, const QString& to)> rename;
    // Swaps two folders in one step; with only `rename` set the swap takes
    // the two-rename path.
    std::function<bool(const QString& a, const QString& b)> exchange;
    std::function<bool(const QString& folder)> removeRecursively;
};
void setFolderOpsForTesting(const FolderOps& ops);


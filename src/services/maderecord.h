#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// The record of what the program makes beside and inside the user's worlds
// that is not theirs: temporary files and folders (partPathFor), second
// names of files being replaced and old worlds being removed. Each entry
// names the thing by its path and an identity the program wrote itself,
// never by an inode number (reused on one file system, renumbered at every
// mount on another):
//   a file           what it holds ("<size> <SHA-256 hex>"), or, while it is
//                    being written, the random id in its hidden name
//   a copy of a world  the random id in its file ".VXLcopy"
//   another folder   the random id in its hidden name
// The entry is on the disk (file and folder synced) before the thing is
// made, and dropped once the thing took its place or went. What a process
// that is gone (killed, crashed) left recorded is removed by the next tidy,
// and only while it is still what was made, never a folder that holds a
// world; nothing is ever removed for the shape of its name alone.
//
// Each process keeps its entries in a folder of its own, next to a file it
// holds locked (flock) while it runs, so that no instance removes what a
// running one is writing. Thread-safe.
namespace MadeRecord {

// Records `path`, made for the save of `world` (may be empty: the world
// whose journal may name it, which then waits for it). `identity` says
// what it is (contentState(), copyIdentity(), nameIdentity()); empty: taken
// from what `path` holds now, which must exist.
void add(const QString& path, const QString& world = QString(), const QString& identity = QString());
// Records `as`, the name `path` (which must exist now) is about to take
// where it stays a thing of the program's (the id file of a copy that takes
// the world's place).
void addAs(const QString& path, const QString& as, const QString& world = QString());
// Records `path`, an old world renamed to be removed: removed by a later
// tidy only once it no longer holds a world.
void addDiscarded(const QString& path);
// Drops the entry of `path`, made by this process.
void drop(const QString& path);

// Identities: what a file holds (empty when it cannot be read), the same
// for bytes, a copy known by the id inside it, a thing known by the id in
// its hidden name (a folder, or a file still being written).
QString contentState(const QString& path);
QString dataState(const QByteArray& data);
QString copyIdentity(const QString& id);
QString nameIdentity();

// Removes what processes that are gone recorded and left, where `accept`
// (when set) agrees to the path and `waits` (when set) does not say a
// journal of the world still names it, as told above; entries whose thing
// is gone or is no longer what was made are dropped, and a folder that
// holds a world stays. Returns what was removed (what could not be stays
// recorded, and `stuck`, when given, names it); `kept` (may be null)
// receives the copies being made that hold a world, which stay recorded
// (and named at every tidy) until the user removes them.
using Waits = std::function<bool(const QString& world, const QString& path)>;
QStringList tidy(const std::function<bool(const QString&)>& accept = {}, QStringList* kept = nullptr,
                 const Waits& waits = {}, QStringList* stuck = nullptr);

// Whether `folder` holds a world: a Java Edition or Bedrock Edition world's
// level.dat or database ("db"), or a console save's files; worldFiles()
// names those files (without "db").
bool holdsWorld(const QString& folder);
QStringList worldFiles();

} // namespace MadeRecord

#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The record of what the program makes beside and inside the user's worlds
// that is not theirs: temporary files and folders (partPathFor), second
// names of files being replaced and old worlds being removed. Each is
// recorded when it is made, with its path and identity (its inode), in the
// user's own data folder, and dropped once it took its place or went. What
// a process that is gone (killed, crashed) left recorded is removed by the
// next tidy, and only while it is still what was made (the same inode under
// the same name), never a folder that holds a world; nothing is ever
// removed for the shape of its name.
//
// Each process keeps its entries in a folder of its own, next to a file it
// holds locked (flock) while it runs, so that no instance removes what a
// running one is writing. Thread-safe.
namespace MadeRecord {

// Records `path` (which must exist now). `world` (may be empty): the world
// whose journal (SaveLeftovers) may name the file, which then waits for it.
void add(const QString& path, const QString& world = QString());
// Records `as`, the name `path` (which must exist now) is about to take
// where it stays a thing of the program's (the id file of a copy that takes
// the world's place).
void addAs(const QString& path, const QString& as, const QString& world = QString());
// Records `path`, an old world renamed to be removed: removed by a later
// tidy only once it no longer holds a world.
void addDiscarded(const QString& path);
// Drops the entry of `path`, made by this process.
void drop(const QString& path);

// Removes what processes that are gone recorded and left, where `accept`
// (when set) agrees to the path, as told above; entries whose thing is gone
// or is no longer what was made are dropped, and a folder that holds a world
// stays. Returns what was removed (what could not be stays recorded); `kept`
// (may be null) receives the copies being made that hold a world, which stay
// recorded (and named at every tidy) until the user removes them.
QStringList tidy(const std::function<bool(const QString&)>& accept = {}, QStringList* kept = nullptr);

// Whether `folder` holds a world: a Java Edition or Bedrock Edition world's
// level.dat or database ("db"), or a console save's files; worldFiles()
// names those files (without "db").
bool holdsWorld(const QString& folder);
QStringList worldFiles();

// What a file or folder is on its drive, which a rename keeps: its device
// and inode (of a link itself, not of what it leads to).
struct FileIdentity
{
    bool exists = false; // false: the path names nothing (or cannot be read)
    bool folder = false;
    quint64 device = 0;
    quint64 inode = 0;
    // "device:inode"; empty when it does not exist.
    QString text() const;
};
FileIdentity fileIdentity(const QString& path);

} // namespace MadeRecord

#pragma once

#include "world/readynotifier.h"
#include "world/worldsummary.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <atomic>

// One opened world of any edition. Everything else reaches a world's storage
// only through these five operations, naming "files" by the virtual paths of
// VirtualWorldPath.
//
// Threads: the operations are called from the chunk pipeline's pool threads
// and from the GUI thread at once; each implementation serialises its own
// storage access with `mutex`. readyNotifier's ready() is emitted on the
// thread that opened the storage.
//
// Ownership: the world owns readyNotifier and the list that listFiles()
// returns; callers copy what they keep.
class WorldLock;

class WorldAccess : public QObject
{
    Q_OBJECT
public:
    enum Platform { JAVA = 0, BEDROCK = 1, X360 = 2, PS3 = 3, WIIU = 4 };

    WorldAccess(const QString& path, int platform);
    ~WorldAccess() override;
    WorldAccess(const WorldAccess&) = delete;
    WorldAccess& operator=(const WorldAccess&) = delete;

    // The bytes the path names; empty when nothing is there (or the path is
    // not one this world can name).
    virtual QByteArray readFile(const QString& path) = 0;

    // Stores `data` under the path. When the target does not exist and
    // `create` is false nothing is written; with `create` a missing target
    // (and, for a plain file, its folders) is made. Returns whether the data
    // is now stored; false also when nothing was written because of `create`.
    virtual bool writeFile(const QString& path, const QByteArray& data, bool create) = 0;

    // Removes what the path names. Returns true when the target is gone
    // afterwards (a missing target is no error), false when it could not be
    // removed.
    virtual bool removeFile(const QString& path) = 0;

    // true releases the storage so the world's files can be copied or
    // replaced; false takes it again. A call that changes nothing does nothing.
    virtual void setSuspended(bool suspend) = 0;

    // The world's lock, held by a tool that works on the world in place for
    // the whole of that work (a prune): writes of the world's files use it
    // and take none of their own. nullptr: each write takes the lock. Set
    // it while nothing writes; the lock outlives its use here.
    virtual void setLockToken(const WorldLock* token) { lockToken = token; }

    // The world's virtual paths. The list belongs to the world; every call
    // clears and refills the same list object.
    virtual QStringList* listFiles() = 0;

    // Set from any thread to end a listFiles() walk early (a caller that no
    // longer wants the list); the walk clears nothing else.
    std::atomic<bool> stopListing {false};

    ReadyNotifier* readyNotifier = nullptr;
    QDateTime timeStamp;               // null; free for the owner of the world
    WorldSummary summary;              // filled by the implementation's constructor
    bool suspended = true;             // cleared once the storage is open
    QString path;                      // the world folder (or save file), absolute
    QStringList* fileList = nullptr;   // made by the first listFiles()
    int platform = JAVA;
    QMutex mutex;                      // serialises the storage operations

protected:
    const WorldLock* lockToken = nullptr;
};

#include "services/worldlock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>

namespace {

struct Held
{
    std::shared_ptr<QLockFile> file;
    int count = 0;
};

QMutex& heldMutex()
{
    static QMutex mutex;
    return mutex;
}

// The locks this process holds, by lock file.
QHash<QString, Held>& heldLocks()
{
    static QHash<QString, Held> locks;
    return locks;
}

} // namespace

QString WorldLock::lockPath(const QString& world)
{
    const QString absolute = QDir::cleanPath(QFileInfo(world).absoluteFilePath());
    const QByteArray digest = QCryptographicHash::hash(absolute.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir::tempPath() + QStringLiteral("/voxelry-locks/") + QString::fromLatin1(digest) + QStringLiteral(".lock");
}

WorldLock::WorldLock(const QString& world) : m_key(lockPath(world))
{
    QMutexLocker lock(&heldMutex());
    Held& held = heldLocks()[m_key];
    if (held.count > 0) {
        ++held.count;
        m_held = true;
        return;
    }
    QDir().mkpath(QFileInfo(m_key).absolutePath());
    auto file = std::make_shared<QLockFile>(m_key);
    // A save may take minutes: only a lock whose process is gone is stale.
    file->setStaleLockTime(0);
    if (file->tryLock(0)) {
        held.file = file;
        held.count = 1;
        m_held = true;
    } else {
        heldLocks().remove(m_key);
    }
}

WorldLock::~WorldLock()
{
    if (!m_held)
        return;
    QMutexLocker lock(&heldMutex());
    auto it = heldLocks().find(m_key);
    if (it == heldLocks().end())
        return;
    if (--it->count == 0) {
        it->file->unlock();
        heldLocks().erase(it);
    }
}

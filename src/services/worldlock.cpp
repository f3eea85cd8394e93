#include "services/worldlock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QMutex>
#include <QMutexLocker>

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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

// The locks this process holds, by canonical world path.
QHash<QString, Held>& heldLocks()
{
    static QHash<QString, Held> locks;
    return locks;
}

// Empty when `folder` is a folder (not a link) of this user that nobody
// else may write in; else why not.
QString privateFolderProblem(const QString& folder)
{
    struct stat st;
    if (::lstat(QFile::encodeName(folder).constData(), &st) != 0)
        return QStringLiteral("\"%1\" cannot be read (%2)").arg(folder, QString::fromLocal8Bit(strerror(errno)));
    if (!S_ISDIR(st.st_mode))
        return QStringLiteral("\"%1\" is not a folder").arg(folder);
    if (st.st_uid != ::geteuid())
        return QStringLiteral("the folder \"%1\" belongs to another user").arg(folder);
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return QStringLiteral("other users may write in the folder \"%1\"").arg(folder);
    return QString();
}

// Makes `folder` with mode 0700 when it is missing, and checks it.
QString makePrivateFolder(const QString& folder)
{
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("the folder \"%1\" could not be made (%2)")
            .arg(folder, QString::fromLocal8Bit(strerror(errno)));
    return privateFolderProblem(folder);
}

// The folder of this user's locks, or empty with `problem` set; `tried`
// (may be null) receives the folder it is or would be.
QString lockFolder(QString* problem, QString* tried = nullptr)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    QString folder;
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && privateFolderProblem(runtime).isEmpty())
        folder = QDir::cleanPath(runtime) + QStringLiteral("/voxelry-locks");
    else
        folder = QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/voxelry-locks-") + QString::number(::geteuid());
    if (tried)
        *tried = folder;
    *problem = makePrivateFolder(folder);
    return problem->isEmpty() ? folder : QString();
}

} // namespace

QString WorldLock::canonicalPath(const QString& world)
{
    QString path = QDir::cleanPath(QFileInfo(world).absoluteFilePath());
    QString rest;
    // The nearest part of the path that exists carries the links.
    while (true) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.isEmpty())
            return rest.isEmpty() ? canonical : QDir::cleanPath(canonical + QLatin1Char('/') + rest);
        const int slash = path.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QDir::cleanPath(QFileInfo(world).absoluteFilePath());
        rest = rest.isEmpty() ? path.mid(slash + 1) : path.mid(slash + 1) + QLatin1Char('/') + rest;
        path = path.left(slash);
    }
}

QString WorldLock::lockFolderPath()
{
    QString why;
    QString folder;
    lockFolder(&why, &folder);
    return folder;
}

QString WorldLock::lockPath(const QString& world, QString* problem)
{
    QString why;
    const QString folder = lockFolder(&why);
    if (problem)
        *problem = why;
    if (folder.isEmpty())
        return QString();
    const QByteArray digest = QCryptographicHash::hash(canonicalPath(world).toUtf8(), QCryptographicHash::Sha1).toHex();
    return folder + QLatin1Char('/') + QString::fromLatin1(digest) + QStringLiteral(".lock");
}

WorldLock::WorldLock(const QString& world) : m_key(canonicalPath(world))
{
    QMutexLocker lock(&heldMutex());
    auto it = heldLocks().find(m_key);
    if (it != heldLocks().end()) {
        ++it->count;
        m_held = true;
        return;
    }
    QString problem;
    const QString path = lockPath(m_key, &problem);
    if (path.isEmpty()) {
        m_problem = problem;
        return;
    }
    auto file = std::make_shared<QLockFile>(path);
    // A save may take minutes: only a lock whose process is gone is stale.
    file->setStaleLockTime(0);
    if (file->tryLock(0)) {
        heldLocks().insert(m_key, Held {file, 1});
        m_held = true;
        return;
    }
    switch (file->error()) {
    case QLockFile::LockFailedError:
        break; // another instance holds it
    case QLockFile::PermissionError:
        m_problem = QStringLiteral("the lock file \"%1\" could not be made (no permission)").arg(path);
        break;
    default:
        m_problem = QStringLiteral("the lock file \"%1\" could not be made").arg(path);
        break;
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

QString WorldLock::refusal() const
{
    if (m_held)
        return QString();
    if (m_problem.isEmpty())
        return QStringLiteral("Another window is saving this world.");
    // What is in the way is the user's to move: the program makes the
    // folder anew, as it must be, where nothing is.
    return QStringLiteral("The world's lock could not be made: %1. Move \"%2\" away (Voxelry makes it anew) and "
                          "try again.")
        .arg(m_problem, QDir::toNativeSeparators(lockFolderPath()));
}

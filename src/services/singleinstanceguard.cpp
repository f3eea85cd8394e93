#include "services/singleinstanceguard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether `folder` (made with mode 0700 first when `make`) is a folder of
// this user's that no one else may write, so that no one else can replace
// or hold the lock files in it; else why not in `why`. A folder named by
// the environment may be reached through a link; one made here may not, as
// another user could have put a link under its name.
bool usableFolder(const QString& folder, bool make, QString* why)
{
    const QByteArray path = QFile::encodeName(folder);
    if (make && ::mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        *why = systemError(errno);
        return false;
    }
    struct stat st {};
    if ((make ? ::lstat(path.constData(), &st) : ::stat(path.constData(), &st)) != 0) {
        *why = systemError(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *why = QStringLiteral("not a folder");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *why = QStringLiteral("it belongs to another user");
        return false;
    }
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        *why = QStringLiteral("other users may write it");
        return false;
    }
    if (::access(path.constData(), W_OK | X_OK) != 0) {
        *why = systemError(errno);
        return false;
    }
    return true;
}

} // namespace

SingleInstanceGuard::SingleInstanceGuard(const QString& key) : key(key)
{
}

SingleInstanceGuard::~SingleInstanceGuard()
{
    release();
}

QString SingleInstanceGuard::generateKeyHash(const QString& key, const QString& salt)
{
    QByteArray data = key.toUtf8();
    data.append(salt.toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

QString SingleInstanceGuard::lockFolder(QString* problem)
{
    QStringList tried;
    QString why;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty())
        tried << QStringLiteral("XDG_RUNTIME_DIR is not set");
    else if (!QDir::isAbsolutePath(runtime))
        tried << QStringLiteral("XDG_RUNTIME_DIR \"%1\" is no absolute path").arg(runtime);
    else if (usableFolder(runtime, false, &why))
        return runtime;
    else
        tried << QStringLiteral("\"%1\": %2").arg(runtime, why);

    // Empty when the folder TMPDIR names does not exist.
    const QString temporaryFolder = QDir::tempPath();
    const QString temporary = temporaryFolder + QStringLiteral("/voxelry-") + QString::number(::geteuid());
    if (temporaryFolder.isEmpty())
        tried << QStringLiteral("the temporary folder \"%1\" does not exist").arg(qEnvironmentVariable("TMPDIR"));
    else if (usableFolder(temporary, true, &why))
        return temporary;
    else
        tried << QStringLiteral("\"%1\": %2").arg(temporary, why);

    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (!cache.isEmpty()) {
        const QString own = cache + QStringLiteral("/Voxelry");
        const QString run = own + QStringLiteral("/run");
        QDir().mkpath(own);
        if (usableFolder(run, true, &why))
            return run;
        tried << QStringLiteral("\"%1\": %2").arg(run, why);
    }
    if (problem)
        *problem = tried.join(QStringLiteral("; "));
    return QString();
}

bool SingleInstanceGuard::openLockFile()
{
    if (fd >= 0)
        return true;
    QString why;
    const QString folder = lockFolder(&why);
    if (folder.isEmpty()) {
        m_problem = QStringLiteral("No folder could hold its run lock (%1).").arg(why);
        return false;
    }
    const QString path = folder + QStringLiteral("/voxelry-") + generateKeyHash(key, QStringLiteral("_lockFile"))
                         + QStringLiteral(".lock");
    fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        m_problem = QStringLiteral("Its run lock \"%1\" could not be opened: %2.").arg(path, systemError(errno));
        return false;
    }
    return true;
}

bool SingleInstanceGuard::isAnotherRunning()
{
    m_problem.clear();
    if (held || !openLockFile())
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        ::flock(fd, LOCK_UN);
        return false;
    }
    if (errno == EWOULDBLOCK)
        return true;
    m_problem = QStringLiteral("Its run lock could not be taken: %1.").arg(systemError(errno));
    return false;
}

bool SingleInstanceGuard::tryToRun()
{
    m_problem.clear();
    if (held)
        return true;
    if (!openLockFile())
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        held = true;
        return true;
    }
    if (errno != EWOULDBLOCK)
        m_problem = QStringLiteral("Its run lock could not be taken: %1.").arg(systemError(errno));
    return false;
}

void SingleInstanceGuard::release()
{
    // Closing the file lets go of the lock.
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    held = false;
}

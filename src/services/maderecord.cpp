#include "services/maderecord.h"

#include "services/saveleftovers.h"

#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace MadeRecord {

namespace {

const QString kAlive = QStringLiteral(".alive");

QString baseFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/made");
}

QMutex& mutex()
{
    static QMutex m;
    return m;
}

// This process's folder of entries, made with its locked ".alive" file at
// the first use; empty when the data folder cannot hold it (nothing is
// recorded then, so nothing is ever removed).
QString ownFolder()
{
    static QString folder;
    static bool tried = false;
    if (tried)
        return folder;
    tried = true;
    const QString base = baseFolder();
    if (base.isEmpty() || !QDir().mkpath(base))
        return folder;
    const QString id = QUuid::createUuid().toString(QUuid::Id128).left(16);
    // Locked before it takes its name, so that no tidy ever sees it
    // unlocked while this process runs; the descriptor stays open (and the
    // lock held) until the process ends.
    const QByteArray temp = QFile::encodeName(base + QStringLiteral("/.") + id + QStringLiteral(".new"));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return folder;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !QDir().mkpath(base + QLatin1Char('/') + id)
        || ::rename(temp.constData(), QFile::encodeName(base + QLatin1Char('/') + id + kAlive).constData()) != 0) {
        ::unlink(temp.constData());
        ::close(fd);
        return folder;
    }
    folder = base + QLatin1Char('/') + id;
    return folder;
}

QString entryName(const QString& path)
{
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}

// Records `as` with the identity `path` has now.
void writeEntry(const QString& path, const QString& as, const QString& world, const char* kind)
{
    const QString clean = QDir::cleanPath(QFileInfo(as).absoluteFilePath());
    const MadeRecord::FileIdentity identity = MadeRecord::fileIdentity(path);
    if (!identity.exists)
        return;
    QMutexLocker lock(&mutex());
    const QString own = ownFolder();
    if (own.isEmpty())
        return;
    const QByteArray text = clean.toUtf8() + '\n' + QByteArray::number(identity.inode) + '\n' + kind + '\n'
                            + QDir::cleanPath(world).toUtf8() + '\n';
    QFile file(own + QLatin1Char('/') + entryName(clean));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        qDebug().noquote() << QStringLiteral("WARNING-What a save makes could not be recorded: ") + clean;
}

} // namespace

void add(const QString& path, const QString& world)
{
    writeEntry(path, path, world.isEmpty() ? QString() : QFileInfo(world).absoluteFilePath(), "made");
}

void addAs(const QString& path, const QString& as, const QString& world)
{
    writeEntry(path, as, world, "made");
}

void addDiscarded(const QString& path)
{
    writeEntry(path, path, QString(), "discarded");
}

void drop(const QString& path)
{
    QMutexLocker lock(&mutex());
    const QString own = ownFolder();
    if (!own.isEmpty())
        QFile::remove(own + QLatin1Char('/') + entryName(QDir::cleanPath(QFileInfo(path).absoluteFilePath())));
}

QStringList worldFiles()
{
    return {QStringLiteral("level.dat"), QStringLiteral("level.dat_old"), QStringLiteral("PARAM.SFO"),
            QStringLiteral("GAMEDATA")};
}

bool holdsWorld(const QString& folder)
{
    for (const QString& name : worldFiles()) {
        if (QFileInfo::exists(folder + QLatin1Char('/') + name))
            return true;
    }
    return QFileInfo(folder + QStringLiteral("/db")).isDir();
}

QStringList tidy(const std::function<bool(const QString&)>& accept, QStringList* kept)
{
    QStringList removed;
    const QString base = baseFolder();
    if (base.isEmpty())
        return removed;
    const QStringList alive = QDir(base).entryList({QStringLiteral("*") + kAlive}, QDir::Files | QDir::Hidden);
    for (const QString& name : alive) {
        const QString aliveFile = base + QLatin1Char('/') + name;
        const int fd = ::open(QFile::encodeName(aliveFile).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        // Held: its process runs (this one's too), and owns what it made.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;
        }
        const QString folder = base + QLatin1Char('/') + name.chopped(kAlive.size());
        bool left = false;
        for (const QFileInfo& entry : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
            QFile file(entry.filePath());
            const QList<QByteArray> lines = file.open(QIODevice::ReadOnly) ? file.readAll().split('\n')
                                                                           : QList<QByteArray>();
            file.close();
            if (lines.size() < 4) {
                QFile::remove(entry.filePath());
                continue;
            }
            const QString path = QString::fromUtf8(lines.at(0));
            const quint64 recorded = lines.at(1).toULongLong();
            const bool discarded = lines.at(2) == "discarded";
            const QString world = QString::fromUtf8(lines.at(3));
            if (!QDir::isAbsolutePath(path) || (accept && !accept(path))) {
                left = true;
                continue;
            }
            const FileIdentity identity = fileIdentity(path);
            if (!identity.exists || identity.inode != recorded) {
                // Gone, or something else under the name now: not ours.
                QFile::remove(entry.filePath());
                continue;
            }
            // A journal that names it still needs it.
            if (!world.isEmpty() && SaveLeftovers::journalNames(world, path)) {
                left = true;
                continue;
            }
            // An old world whose removal did not reach its world files is
            // still a world: it stays, and the tidy of its world names it.
            if (discarded && identity.folder && holdsWorld(path)) {
                QFile::remove(entry.filePath());
                continue;
            }
            // A copy that holds a world (complete: its world files are
            // copied last) may be the only copy of what the user saved, or
            // the game may have opened it: it stays, and stays recorded so
            // that every tidy of its world names it, until the user removes
            // it.
            if (identity.folder && holdsWorld(path)) {
                left = true;
                if (kept)
                    kept->append(path);
                continue;
            }
            const bool gone = identity.folder ? QDir(path).removeRecursively() : QFile::remove(path);
            if (gone) {
                removed.append(path);
                QFile::remove(entry.filePath());
            } else {
                left = true;
                qDebug().noquote() << QStringLiteral("WARNING-What a save cut short left could not be removed: ")
                                          + path;
            }
        }
        if (!left) {
            QDir().rmdir(folder);
            QFile::remove(aliveFile);
        }
        ::close(fd);
    }
    if (!removed.isEmpty())
        qDebug().noquote() << QStringLiteral("WARNING-Removed what saves cut short left: ")
                                  + removed.join(QStringLiteral(", "));
    return removed;
}

FileIdentity fileIdentity(const QString& path)
{
    FileIdentity identity;
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return identity;
    identity.exists = true;
    identity.folder = S_ISDIR(st.st_mode);
    identity.device = quint64(st.st_dev);
    identity.inode = quint64(st.st_ino);
    return identity;
}

QString FileIdentity::text() const
{
    return exists ? QStringLiteral("%1:%2").arg(device).arg(inode) : QString();
}

} // namespace MadeRecord

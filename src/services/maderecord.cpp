#include "services/maderecord.h"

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
const QString kFolderIdentity = QStringLiteral("name");
const QString kCopyPrefix = QStringLiteral("copy ");
const QString kCopyMarker = QStringLiteral(".VXLcopy");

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

bool syncPath(const QByteArray& path, int flags)
{
    const int fd = ::open(path.constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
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
    syncPath(QFile::encodeName(base), O_RDONLY | O_DIRECTORY);
    folder = base + QLatin1Char('/') + id;
    return folder;
}

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

QString entryName(const QString& path)
{
    return QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex());
}

struct Entry
{
    QString path;
    QString identity;
    QByteArray kind;
    QString world;
};

bool readEntry(const QString& file, Entry* entry)
{
    QFile in(file);
    const QList<QByteArray> lines = in.open(QIODevice::ReadOnly) ? in.readAll().split('\n') : QList<QByteArray>();
    if (lines.size() < 4)
        return false;
    entry->path = QString::fromUtf8(lines.at(0));
    entry->identity = QString::fromUtf8(lines.at(1));
    entry->kind = lines.at(2);
    entry->world = QString::fromUtf8(lines.at(3));
    return true;
}

// Writes the entry whole (through a second name and a rename) and makes it
// durable, entry and name, before the caller goes on. Holds mutex().
void writeEntry(const Entry& entry)
{
    const QString own = ownFolder();
    if (own.isEmpty())
        return;
    const QByteArray text = entry.path.toUtf8() + '\n' + entry.identity.toUtf8() + '\n' + entry.kind + '\n'
                            + entry.world.toUtf8() + '\n';
    const QString name = own + QLatin1Char('/') + entryName(entry.path);
    const QByteArray temp = QFile::encodeName(name + QStringLiteral(".new"));
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && ::write(fd, text.constData(), size_t(text.size())) == ssize_t(text.size()) && ::fsync(fd) == 0;
    if (fd >= 0)
        ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temp.constData(), QFile::encodeName(name).constData()) == 0
         && syncPath(QFile::encodeName(own), O_RDONLY | O_DIRECTORY);
    if (!ok) {
        ::unlink(temp.constData());
        qDebug().noquote() << QStringLiteral("WARNING-What a save makes could not be recorded: ") + entry.path;
    }
}

// What `path` is now, as an identity: its content for a file, the id inside
// a copy of the program's, else its name.
QString identityOf(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink()) {
        QFile marker(path + QLatin1Char('/') + kCopyMarker);
        const QString id = marker.open(QIODevice::ReadOnly) ? QString::fromLatin1(marker.read(64)).trimmed() : QString();
        return id.isEmpty() ? kFolderIdentity : copyIdentity(id);
    }
    return contentState(path);
}

// Whether `path` is still what the entry recorded.
bool stillMade(const QString& path, const QString& identity)
{
    const QFileInfo info(path);
    if (info.isSymLink())
        return false;
    if (identity == kFolderIdentity)
        return info.exists();
    if (identity.startsWith(kCopyPrefix)) {
        // The id file is written right after the folder is made: a folder
        // without one is ours only while it is empty, and one cut short
        // while it was written holds the start of the id.
        QFile marker(path + QLatin1Char('/') + kCopyMarker);
        if (!info.isDir())
            return false;
        if (!marker.exists())
            return QDir(path).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        return marker.open(QIODevice::ReadOnly)
               && identity.mid(kCopyPrefix.size()).startsWith(QString::fromLatin1(marker.read(64)).trimmed());
    }
    return info.isFile() && contentState(path) == identity;
}

void record(const QString& path, const QString& as, const QString& world, const QString& identity,
            const char* kind)
{
    const QString known = identity.isEmpty() ? identityOf(path) : identity;
    if (known.isEmpty())
        return;
    QMutexLocker lock(&mutex());
    writeEntry({cleanAbsolute(as), known, kind, world.isEmpty() ? QString() : cleanAbsolute(world)});
}

} // namespace

void add(const QString& path, const QString& world, const QString& identity)
{
    record(path, path, world, identity, "made");
}

void addAs(const QString& path, const QString& as, const QString& world)
{
    record(path, as, world, QString(), "made");
}

void addDiscarded(const QString& path)
{
    record(path, path, QString(), kFolderIdentity, "discarded");
}

void drop(const QString& path)
{
    QMutexLocker lock(&mutex());
    const QString own = ownFolder();
    if (!own.isEmpty())
        QFile::remove(own + QLatin1Char('/') + entryName(cleanAbsolute(path)));
}

QString contentState(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QString();
    return QString::number(file.size()) + QLatin1Char(' ') + QString::fromLatin1(hash.result().toHex());
}

QString dataState(const QByteArray& data)
{
    return QString::number(data.size()) + QLatin1Char(' ')
           + QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

QString copyIdentity(const QString& id)
{
    return kCopyPrefix + id;
}

QString nameIdentity()
{
    return kFolderIdentity;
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

QStringList tidy(const std::function<bool(const QString&)>& accept, QStringList* kept, const Waits& waits,
                 QStringList* stuck)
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
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
            Entry entry;
            // An entry cut short while it was written names nothing yet.
            if (file.fileName().endsWith(QLatin1String(".new")) || !readEntry(file.filePath(), &entry)) {
                QFile::remove(file.filePath());
                continue;
            }
            const QString& path = entry.path;
            if (!QDir::isAbsolutePath(path) || (accept && !accept(path))) {
                left = true;
                continue;
            }
            const QFileInfo info(path);
            if ((!info.exists() && !info.isSymLink()) || !stillMade(path, entry.identity)) {
                // Gone, or something else under the name now: not ours.
                QFile::remove(file.filePath());
                continue;
            }
            // A journal that names it still needs it.
            if (!entry.world.isEmpty() && waits && waits(entry.world, path)) {
                left = true;
                continue;
            }
            const bool folderThing = info.isDir();
            // An old world whose removal did not reach its world files is
            // still a world: it stays, and the tidy of its world names it.
            if (entry.kind == "discarded" && folderThing && holdsWorld(path)) {
                QFile::remove(file.filePath());
                continue;
            }
            // A copy that holds a world (complete: its world files are
            // copied last) may be the only copy of what the user saved, or
            // the game may have opened it: it stays, and stays recorded so
            // that every tidy of its world names it, until the user removes
            // it.
            if (folderThing && holdsWorld(path)) {
                left = true;
                if (kept)
                    kept->append(path);
                continue;
            }
            const bool gone = folderThing ? QDir(path).removeRecursively() : QFile::remove(path);
            if (gone) {
                removed.append(path);
                QFile::remove(file.filePath());
            } else {
                left = true;
                if (stuck)
                    stuck->append(path);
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

} // namespace MadeRecord

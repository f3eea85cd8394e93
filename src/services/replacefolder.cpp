#include "services/replacefolder.h"

#include "services/killpoint.h"
#include "services/foldercopy.h"
#include "services/wholefile.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

FolderOps& folderOps()
{
    static FolderOps ops;
    return ops;
}

bool renameFolder(const QString& from, const QString& to)
{
    if (folderOps().rename)
        return folderOps().rename(from, to);
    return QDir().rename(from, to);
}

} // namespace

bool exchangeFolders(const QString& a, const QString& b)
{
    if (folderOps().exchange)
        return folderOps().exchange(a, b);
    if (folderOps().rename)
        return false;
#if defined(__linux__) && defined(SYS_renameat2)
    const QByteArray from = QFile::encodeName(a);
    const QByteArray to = QFile::encodeName(b);
    constexpr unsigned kRenameExchange = 1u << 1; // renameat2's flag that swaps the two names (linux/fs.h)
    return ::syscall(SYS_renameat2, AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), kRenameExchange) == 0;
#else
    return false;
#endif
}

namespace {

// Removes an old world: the files that make it a world first, so that a
// removal cut short leaves a folder that no longer holds one (which the
// next tidy may then remove, when the caller recorded it).
bool removeFolder(const QString& folder)
{
    if (folderOps().removeRecursively)
        return folderOps().removeRecursively(folder);
    for (const QString& name : worldFiles())
        QFile::remove(folder + QLatin1Char('/') + name);
    QDir(folder + QStringLiteral("/db")).removeRecursively();
    return QDir(folder).removeRecursively();
}

// Removes a folder that no longer has its place: it is first renamed to a
// ".del-" name, so that a removal cut short never looks like a complete copy.
// Returns what could not be removed (it stays recorded), or an empty string.
// `doomed` is the ".del-" name, recorded (when `record` is set) already.
QString discardFolder(const QString& folder, const QString& doomed, const AsideRecord& record)
{
    const QFileInfo info(folder);
    if (info.isSymLink() || !info.isDir()) {
        if (record)
            record(doomed, false);
        if (QFile::remove(folder))
            return QString();
        qDebug().noquote() << QStringLiteral("WARNING-The replaced folder could not be removed: %1").arg(folder);
        return folder;
    }
    killPoint("replace-discard");
    const bool renamed = renameFolder(folder, doomed);
    const QString removing = renamed ? doomed : folder;
    killPoint("replace-remove");
    const bool removed = removeFolder(removing);
    if (record && (removed || !renamed))
        record(doomed, false);
    if (removed)
        return QString();
    qDebug().noquote() << QStringLiteral("WARNING-The replaced folder could not be removed: %1").arg(removing);
    return removing;
}

} // namespace

void setFolderOpsForTesting(const FolderOps& ops)
{
    folderOps() = ops;
}

QString unremovableFolder(const QString& folder)
{
    const QFileInfo top(folder);
    if (!top.isDir() || top.isSymLink())
        return QString();
    const auto locked = [](const QString& path) {
        return ::access(QFile::encodeName(path).constData(), W_OK | X_OK) != 0;
    };
    if (locked(folder))
        return QDir::cleanPath(top.absoluteFilePath());
    // Links are not entered: what they lead to is never removed with the world.
    QDirIterator it(folder, QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (!it.fileInfo().isSymLink() && locked(path))
            return path;
    }
    return QString();
}

bool replaceFolder(const QString& ready, const QString& destination, QString* left, const AsideRecord& record)
{
    if (left)
        left->clear();
    const QFileInfo dest(destination);
    if (!dest.exists() && !dest.isSymLink()) {
        killPoint("replace-rename-in");
        return renameFolder(ready, destination);
    }
    // The name the old folder is removed under, recorded before anything
    // moves: a record that cannot be written changes nothing.
    const QString doomed = hiddenPathFor(destination, "del");
    if (record && !record(doomed, true))
        return false;
    const auto unrecord = [&] {
        if (record)
            record(doomed, false);
        return false;
    };

    // One step where the system has it: both names always name a complete
    // folder, the new one under the world's name from then on, the old one
    // under `ready`.
    killPoint("replace-swap");
    QString old = ready;
    if (!exchangeFolders(ready, destination)) {
        // Two renames: between them the world's name is free for a moment,
        // and the old world stands complete under its ".old-" name.
        old = hiddenPathFor(destination, "old");
        killPoint("replace-aside");
        if (!renameFolder(destination, old))
            return unrecord();
        killPoint("replace-rename-in");
        if (!renameFolder(ready, destination)) {
            if (!renameFolder(old, destination))
                qDebug().noquote() << QStringLiteral("ERROR-The folder %1 was left at %2").arg(destination, old);
            return unrecord();
        }
    }
    const QString stays = discardFolder(old, doomed, record);
    if (left)
        *left = stays;
    return true;
}

#include "services/replacefolder.h"

#include "services/foldercopy.h"
#include "services/killpoint.h"
#include "services/wholefile.h"

#include <QDebug>
#include <QDir>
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
    return folderOps().rename ? folderOps().rename(from, to) : QDir().rename(from, to);
}

} // namespace

bool exchangeFolders(const QString& a, const QString& b)
{
    if (folderOps().exchange)
        return folderOps().exchange(a, b);
    if (folderOps().rename)
        return false;
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned kRenameExchange = 1u << 1; // renameat2's flag that swaps the two names (linux/fs.h)
    return ::syscall(SYS_renameat2, AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                     QFile::encodeName(b).constData(), kRenameExchange) == 0;
#else
    return false;
#endif
}

void setFolderOpsForTesting(const FolderOps& ops)
{
    folderOps() = ops;
}

QString unremovableFolder(const QString& folder)
{
    const QFileInfo top(folder);
    // Links are not entered: what they lead to is never removed with the world.
    if (!top.isDir() || top.isSymLink())
        return QString();
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return QDir::cleanPath(top.absoluteFilePath());
    const QDir::Filters filters = QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QFileInfo& below : QDir(folder).entryInfoList(filters)) {
        if (const QString locked = unremovableFolder(below.filePath()); !locked.isEmpty())
            return locked;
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
    const QString doomed = hiddenPathFor(destination, "del");
    if (record && !record(doomed, true))
        return false;
    killPoint("replace-swap");
    QString old = ready;
    if (!exchangeFolders(ready, destination)) {
        // Between the two renames the name is free for a moment, and the old
        // folder stands complete under its ".old-" name.
        old = hiddenPathFor(destination, "old");
        killPoint("replace-aside");
        const bool aside = renameFolder(destination, old);
        if (aside)
            killPoint("replace-rename-in");
        if (!aside || !renameFolder(ready, destination)) {
            if (aside && !renameFolder(old, destination))
                qDebug().noquote() << QStringLiteral("ERROR-The folder %1 was left at %2").arg(destination, old);
            if (record)
                record(doomed, false);
            return false;
        }
    }
    // The old folder is removed under its ".del-" name, so that a removal cut
    // short never looks like a complete copy, the files that make it a world
    // first; what could not be removed stays recorded.
    bool renamed = false;
    bool removed = false;
    if (QFileInfo(old).isSymLink() || !QFileInfo(old).isDir()) {
        removed = QFile::remove(old);
    } else {
        killPoint("replace-discard");
        renamed = renameFolder(old, doomed);
        old = renamed ? doomed : old;
        killPoint("replace-remove");
        if (folderOps().removeRecursively) {
            removed = folderOps().removeRecursively(old);
        } else {
            for (const QString& name : worldFiles())
                QFile::remove(old + QLatin1Char('/') + name);
            QDir(old + QStringLiteral("/db")).removeRecursively();
            removed = QDir(old).removeRecursively();
        }
    }
    if (record && (removed || !renamed))
        record(doomed, false);
    if (!removed) {
        qDebug().noquote() << QStringLiteral("WARNING-The replaced folder could not be removed: %1").arg(old);
        if (left)
            *left = old;
    }
    return true;
}

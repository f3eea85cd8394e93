#include "save/replacefolder.h"

#include "save/foldercopy.h"
#include "save/killpoint.h"
#include "save/wholefile.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

bool exchangeFolders(const QString& a, const QString& b)
{
    if (killPoint("folder-exchange", b) != 0)
        return false;
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned kRenameExchange = 1u << 1; // renameat2's flag that swaps the two names (linux/fs.h)
    return ::syscall(SYS_renameat2, AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                     QFile::encodeName(b).constData(), kRenameExchange) == 0;
#else
    return false;
#endif
}

QString unremovableFolder(const QString& folder)
{
    // Links are not entered: what they lead to is never removed with the world.
    if (!folderAt(folder))
        return QString();
    QDirIterator below(folder, QDir::Dirs | QDir::NoSymLinks | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    for (QString path = folder; !path.isEmpty(); path = below.hasNext() ? below.next() : QString()) {
        if (::access(QFile::encodeName(path).constData(), W_OK | X_OK) != 0)
            return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    }
    return QString();
}

bool replaceFolder(const QString& ready, const QString& destination, QString* left, const AsideRecord& record)
{
    if (!anythingAt(destination))
        return killPoint("replace-rename-in", destination) == 0 && QDir().rename(ready, destination);
    const QString doomed = hiddenPathFor(destination, "del");
    if (record && !record(doomed, true))
        return false;
    killPoint("replace-swap");
    QString old = ready;
    if (!exchangeFolders(ready, destination)) {
        // Between the two renames the name is free for a moment, and the old
        // folder stands complete under its ".old-" name.
        old = hiddenPathFor(destination, "old");
        const bool aside = killPoint("replace-aside", destination) == 0 && QDir().rename(destination, old);
        if (!aside || killPoint("replace-rename-in", destination) != 0 || !QDir().rename(ready, destination)) {
            if (aside && !QDir().rename(old, destination))
                qDebug().noquote() << QStringLiteral("ERROR-The folder %1 was left at %2").arg(destination, old);
            if (record)
                record(doomed, false);
            return false;
        }
    }
    // The old folder goes under its ".del-" name, the files that make it a
    // world first, so that a removal cut short never looks like a complete copy.
    bool removed = false;
    if (!folderAt(old)) {
        removed = QFile::remove(old);
    } else {
        if (killPoint("replace-discard", old) == 0 && QDir().rename(old, doomed))
            old = doomed;
        if (killPoint("replace-remove", old) == 0) {
            for (const QString& name : worldFiles())
                QFile::remove(old + QLatin1Char('/') + name);
            QDir(old + QStringLiteral("/db")).removeRecursively();
            removed = QDir(old).removeRecursively();
        }
    }
    if (record && (removed || old != doomed))
        record(doomed, false);
    if (!removed)
        qDebug().noquote() << QStringLiteral("WARNING-The replaced folder could not be removed: %1").arg(old);
    if (left)
        *left = removed ? QString() : old;
    return true;
}

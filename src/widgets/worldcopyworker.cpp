#include "widgets/worldcopyworker.h"

#include "widgets/dialoghost.h"
#include "widgets/waitdialog.h"

#include "services/fileutils.h"
#include "services/ziputils.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QThread>

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

std::function<void()>& processHook()
{
    static std::function<void()> hook;
    return hook;
}

bool existsOnDisk(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// Writes the file system that holds `folder` to the disk.
bool flushToDisk(const QString& folder)
{
#if defined(__linux__)
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
#else
    Q_UNUSED(folder)
    return true;
#endif
}

const QString kValidateFailed = QStringLiteral("ERROR-Save operation could not be confirmed to have worked. Cancelling. (validateCopy)");
const QString kRenameFailed = QStringLiteral("ERROR-Save operation could not be confirmed to have worked. (rename)");

} // namespace

WorldCopyWorker::WorldCopyWorker(const QString& source, const QString& destination, bool archive, bool save)
    : m_archive(archive), m_save(save), m_source(source), m_destination(destination)
{
}

void WorldCopyWorker::setProcessHookForTesting(const std::function<void()>& hook)
{
    processHook() = hook;
}

void WorldCopyWorker::process()
{
    if (processHook())
        processHook()();
    QString failure;
    if (!m_save)
        failure = m_archive ? extract() : plainCopy();
    else
        failure = m_archive ? compress() : safeReplace();
    if (!failure.isEmpty())
        emit failed(failure);
    emit finished();
}

QString WorldCopyWorker::plainCopy()
{
    if (!QFileInfo(m_source).isDir())
        return QStringLiteral("The world folder \"%1\" does not exist.").arg(m_source);
    QString reason;
    if (!copyDirectory(m_source, m_destination, &reason) || !verifyDirectoryCopy(m_source, m_destination)) {
        const QString failure = QStringLiteral("The world could not be copied completely from \"%1\".").arg(m_source);
        return reason.isEmpty() ? failure : failure + QLatin1Char(' ') + reason;
    }
    return QString();
}

QString WorldCopyWorker::extract()
{
    // A world may unpack to many gigabytes; what the disk can take bounds it.
    ZipUtils::Limits limits;
    const QStorageInfo disk(QFileInfo(m_destination).absolutePath());
    limits.maxTotalBytes = qMax<qint64>(disk.isValid() ? disk.bytesAvailable() : 0, limits.maxTotalBytes);
    limits.maxEntries = 10000000;
    const ZipUtils::Result result = ZipUtils::extractFile(m_source, m_destination, {}, limits);
    if (!result.ok)
        qDebug().noquote() << QStringLiteral("ERROR-") + result.error;
    return result.error;
}

QString WorldCopyWorker::compress()
{
    const ZipUtils::Result result = ZipUtils::compressFolder(m_source, m_destination);
    if (!result.ok)
        qDebug().noquote() << QStringLiteral("ERROR-") + result.error;
    return result.error;
}

QString WorldCopyWorker::safeReplace()
{
    const QString world = QDir::cleanPath(QFileInfo(m_destination).absoluteFilePath());
    if (!QFileInfo(m_source).isDir())
        return QStringLiteral("The working copy \"%1\" does not exist.").arg(m_source);
    const QFileInfo worldInfo(world);
    const bool worldExists = existsOnDisk(world);
    if (worldExists && (!worldInfo.isDir() || worldInfo.isSymLink()))
        return QStringLiteral("\"%1\" is not a world folder.").arg(world);

    // A sibling of this name can only be left by a save that did not end;
    // it may be the only complete copy of the world, so it stays as it is.
    const QString base = world + QStringLiteral("_VXLbackup");
    QString copy = base;
    for (int n = 1; existsOnDisk(copy); ++n)
        copy = base + QString::number(n);
    if (copy != base) {
        qDebug().noquote() << QStringLiteral("WARNING-A folder left by an earlier save stays untouched: ") + base;
        if (!worldExists)
            return QStringLiteral("The world \"%1\" is missing and an earlier save left \"%2\"; nothing was changed.")
                .arg(world, base);
    }

    // The copy is verified, and its bytes reach the disk before its name
    // replaces the world's, so that a crash right after the swap cannot
    // leave empty files behind.
    const bool copied = copyDirectory(m_source, copy) && verifyDirectoryCopy(m_source, copy);
    if (!copied || !flushToDisk(copy)) {
        qDebug().noquote() << kValidateFailed;
        if (existsOnDisk(copy) && !QDir(copy).removeRecursively())
            qDebug().noquote() << QStringLiteral("WARNING-The incomplete copy could not be removed: ") + copy;
        return copied ? QStringLiteral("The world could not be saved: its new copy could not be written to the disk.")
                      : QStringLiteral("The world could not be saved: its new copy could not be verified.");
    }
    // Give the file system a moment to settle before the swap (virus
    // scanners and indexers hold new files open briefly on some systems).
    QThread::msleep(500);

    if (!ZipUtils::replaceFolder(copy, world)) {
        qDebug().noquote() << kRenameFailed;
        // With the old world back in place the copy is ours to drop; without
        // it, the verified copy is the world to recover from and stays.
        if (QFileInfo(world).isDir()) {
            if (!QDir(copy).removeRecursively())
                qDebug().noquote() << QStringLiteral("WARNING-The unused copy could not be removed: ") + copy;
        } else {
            qDebug().noquote() << QStringLiteral("ERROR-The saved world stays at ") + copy;
        }
        return QStringLiteral("The world could not be saved: the new copy could not take its place.");
    }
    return QString();
}

QString runWorldCopy(const QString& source, const QString& destination, bool archive, bool save,
                     const QString& waitText, bool showWaitDialog)
{
    WaitDialog wait(dialogHost(), !showWaitDialog, waitText);
    wait.setModal(true);

    auto* thread = new QThread;
    auto* worker = new WorldCopyWorker(source, destination, archive, save);
    worker->moveToThread(thread);

    bool done = false;
    QString failure;
    QObject::connect(thread, &QThread::started, worker, &WorldCopyWorker::process);
    QObject::connect(worker, &WorldCopyWorker::finished, thread, &QThread::quit);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Queued to this thread: failed() arrives before finished().
    QObject::connect(worker, &WorldCopyWorker::failed, &wait, [&failure](const QString& reason) { failure = reason; });
    QObject::connect(worker, &WorldCopyWorker::finished, &wait, [&done, &wait] {
        done = true;
        wait.close();
    });
    QObject::connect(worker, &WorldCopyWorker::finished, worker, &QObject::deleteLater);
    thread->start();
    while (!done)
        wait.exec();
    return failure;
}

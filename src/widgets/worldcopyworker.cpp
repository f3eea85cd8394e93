#include "widgets/worldcopyworker.h"

#include "widgets/dialoghost.h"
#include "widgets/waitdialog.h"

#include "save/copyswap.h"
#include "save/foldercopy.h"
#include "save/killpoint.h"
#include "save/savejournal.h"
#include "save/savethread.h"
#include "save/wholefile.h"
#include "save/worldlock.h"
#include "services/ziputils.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <memory>

namespace {

// runOnSaveThread(), for a step of any result.
template <typename Step>
auto resultOnSaveThread(const QString& world, const Step& step, const QString& waitText, bool showWaitDialog)
{
    WaitDialog wait(dialogHost(), !showWaitDialog, waitText);
    wait.setModal(true);
    decltype(step()) result {};
    // Set on this thread after the step's last words, and this call is left
    // only once it is set: `result`, `done` and `dialog` are there till then.
    bool done = false;
    const bool posted = !SaveThread::isCurrent() && SaveThread::post(world, [&step, &result, &done, dialog = &wait] {
        result = step();
        QMetaObject::invokeMethod(
            qApp,
            [&done, dialog] {
                done = true;
                dialog->close();
            },
            Qt::QueuedConnection);
    });
    // A wait for a thread that never started would never end.
    if (!posted) {
        if (!SaveThread::isCurrent())
            qDebug().noquote() << QStringLiteral("WARNING-No thread could be started; the work runs on this one.");
        return step();
    }
    while (!done)
        wait.exec();
    return result;
}

} // namespace

QString WorldCopyWorker::process()
{
    killPoint("worker-start", m_destination);
    if (m_checkWorld && !m_save)
        m_worldAtOpen = folderState(m_source);
    const QStringList* atOpen = m_checkWorld ? &m_worldAtOpen : nullptr;
    const QString failure = m_save ? (m_archive ? compress() : saveThroughCopy(m_source, m_destination, atOpen, m_token))
                                   : (m_archive ? extract() : plainCopy());
    // A save that wrote nothing leaves the state as it was: what changed
    // since stays a change for every later save.
    if (m_save && m_checkWorld && failure.isEmpty())
        m_worldAtOpen = folderState(m_destination);
    if (!failure.isEmpty())
        emit failed(failure);
    emit finished();
    return failure;
}

QString WorldCopyWorker::plainCopy()
{
    if (!QFileInfo(m_source).isDir())
        return QStringLiteral("The world folder \"%1\" does not exist.").arg(m_source);
    QString reason;
    if (copyDirectory(m_source, m_destination, &reason) && verifyDirectoryCopy(m_source, m_destination, &reason))
        return QString();
    const QString failure = QStringLiteral("The world could not be copied completely from \"%1\".").arg(m_source);
    return reason.isEmpty() ? failure : failure + QLatin1Char(' ') + reason;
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
    std::unique_ptr<WorldLock> own;
    const WorldLock& lock = *WorldLock::tokenOr(m_destination, m_token, own);
    if (!lock.held())
        return lock.refusal() + QStringLiteral(" Nothing was changed.");
    // Archives an earlier save did not finish packing.
    if (QFileInfo(m_destination).isFile())
        SaveLeftovers::tidyAndTell(m_destination, true, &lock);
    // An archive another window packed since it was read here stays as it
    // is; one removed since holds nothing to lose, and is packed again.
    const QStringList changed =
        m_checkWorld && QFileInfo(m_destination).isFile() ? changedSince(m_worldAtOpen, m_destination) : QStringList();
    if (!changed.isEmpty()) {
        const QString kept = SaveLeftovers::unsavedFolder(m_destination);
        if (!QDir().mkpath(kept))
            return QStringLiteral("The archive \"%1\" was changed by something else since it was last read here, and "
                                  "the folder \"%2\" to keep this save beside it could not be made. Nothing was "
                                  "written.")
                .arg(QDir::toNativeSeparators(m_destination), QDir::toNativeSeparators(kept));
        const ZipUtils::Result aside =
            ZipUtils::compressFolder(m_source, kept + QLatin1Char('/') + QFileInfo(m_destination).fileName());
        if (!aside.ok)
            qDebug().noquote() << QStringLiteral("ERROR-") + aside.error;
        return aside.ok ? keptBeside(m_destination, changed, kept) : aside.error;
    }
    // The archive's own journal records the part being packed.
    const QString part = partPathFor(m_destination);
    if (!SaveJournal::addMade(m_destination, part, SaveJournal::nameIdentity()))
        return SaveJournal::writeFailure(m_destination) + QStringLiteral(" Nothing was changed.");
    const ZipUtils::Result result = ZipUtils::compressFolder(m_source, m_destination, part);
    SaveJournal::dropMade(m_destination, part);
    if (!result.ok)
        qDebug().noquote() << QStringLiteral("ERROR-") + result.error;
    return result.error;
}

bool runOnSaveThread(const QString& world, const std::function<bool()>& step, const QString& waitText,
                     bool showWaitDialog)
{
    return resultOnSaveThread(world, step, waitText, showWaitDialog);
}

QString runWorldCopy(const QString& source, const QString& destination, bool archive, bool save,
                     const QString& waitText, bool showWaitDialog, QStringList* worldState, const WorldLock* token)
{
    WorldCopyWorker worker(source, destination, archive, save, token);
    if (worldState)
        worker.setWorldAtOpen(*worldState);
    // A save waits behind the steps of the world it writes, a copy behind
    // those of the world it reads.
    const QString failure = resultOnSaveThread(save ? destination : source, [&worker] { return worker.process(); },
                                               waitText, showWaitDialog);
    if (worldState)
        *worldState = worker.worldState();
    return failure;
}

SaveLeftovers::Found runTidy(const QString& world, bool showWaitDialog, bool tellUnfinished)
{
    return resultOnSaveThread(
        world, [&world, tellUnfinished] { return SaveLeftovers::tidyAndTell(world, tellUnfinished); },
        QStringLiteral("Checking what earlier saves left"), showWaitDialog);
}

QStringList runFolderState(const QString& world, bool showWaitDialog)
{
    return resultOnSaveThread(world, [&world] { return folderState(world); },
                              QStringLiteral("Reading the world's files"), showWaitDialog);
}

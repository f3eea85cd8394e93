#include "services/stagedwrites.h"

#include "services/filemode.h"
#include "services/killpoint.h"
#include "services/saveleftovers.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

StagedWrites::StagedWrites(const QString& folder)
    : m_folder(folder.isEmpty() ? QString() : absoluteClean(folder))
{
}

StagedWrites::~StagedWrites()
{
    discard();
}

QString StagedWrites::pathFor(const QString& path) const
{
    if (m_pending.isEmpty())
        return path;
    return m_pending.value(absoluteClean(path), path);
}

bool StagedWrites::write(const QString& path, const QByteArray& data)
{
    const QString target = absoluteClean(path);
    QString temp = m_pending.value(target);
    QFile file;
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isFile()) {
        // A folder or special file under the name is never replaced.
        qDebug().noquote() << QStringLiteral("ERROR-File could not be opened for writing! ") + path;
        return false;
    }
    if (temp.isEmpty()) {
        const QFileInfo info(target);
        QTemporaryFile made(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                            + QStringLiteral(".part-XXXXXX"));
        made.setAutoRemove(false);
        if (!made.open()) {
            qDebug().noquote() << QStringLiteral("ERROR-File could not be opened for writing! ") + path;
            return false;
        }
        temp = made.fileName();
        made.close();
        m_pending.insert(target, temp);
        m_order.append(target);
    }
    file.setFileName(temp);
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    ok = ok && file.write(data) == data.size() && file.flush();
    if (ok) {
        // The mode of the file it replaces; a new file the mode the process
        // gives new files, not the private mode of a temporary file.
        struct stat old;
        const mode_t mode = ::stat(QFile::encodeName(target).constData(), &old) == 0 ? (old.st_mode & 07777)
                                                                                   : mode_t(newFileMode());
        ok = ::fchmod(file.handle(), mode) == 0 && ::fsync(file.handle()) == 0;
    }
    file.close();
    killPoint("stage-write");
    if (!ok)
        qDebug().noquote() << QStringLiteral("ERROR-File could not be written! ") + path;
    return ok;
}

bool StagedWrites::commit()
{
    QSet<QString> folders;
    // The journal names every rename relative to the folder; once it is on
    // the disk the new contents are committed, whatever happens next.
    QString journal;
    if (!m_folder.isEmpty() && !m_order.isEmpty()) {
        QStringList lines;
        const QDir folder(m_folder);
        for (const QString& target : qAsConst(m_order))
            lines << folder.relativeFilePath(m_pending.value(target)) + QLatin1Char('\t')
                         + folder.relativeFilePath(target);
        journal = SaveLeftovers::journalPath(m_folder);
        if (!SaveLeftovers::writeJournal(journal, lines)) {
            qDebug().noquote() << QStringLiteral("ERROR-File could not be written! ") + journal;
            discard();
            return false;
        }
    }
    while (!m_order.isEmpty()) {
        const QString target = m_order.first();
        const QString temp = m_pending.value(target);
        killPoint("stage-rename");
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
            qDebug().noquote() << QStringLiteral("ERROR-File could not be written! ") + target;
            discard();
            if (!journal.isEmpty())
                QFile::remove(journal);
            return false;
        }
        m_order.removeFirst();
        m_pending.remove(target);
        folders.insert(QFileInfo(target).absolutePath());
    }
    // The new names reach the disk too.
    for (const QString& folder : folders) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }
    killPoint("stage-journal");
    if (!journal.isEmpty())
        QFile::remove(journal);
    return true;
}

void StagedWrites::discard()
{
    for (const QString& temp : qAsConst(m_pending))
        QFile::remove(temp);
    m_pending.clear();
    m_order.clear();
}

#include "save/stagedwrites.h"

#include "save/saveleftovers.h"
#include "save/savejournal.h"
#include "save/foldercopy.h"
#include "save/killpoint.h"
#include "platform/notifs.h"
#include "save/wholefile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

bool renameFile(const QString& from, const QString& to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

StagedWrites::StagedWrites(const QString& world) : m_folder(SaveJournal::cleanPath(world)), m_lock(m_folder)
{
}

QString StagedWrites::pathFor(const QString& path) const
{
    return m_pending.isEmpty() ? path : m_pending.value(SaveJournal::cleanPath(path), path);
}

bool StagedWrites::write(const QString& path, const QByteArray& data)
{
    if (!m_lock.held())
        return refuse(m_lock.refusal());
    const QString target = SaveJournal::cleanPath(path);
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isFile()) {
        qDebug().noquote() << QStringLiteral("ERROR-File could not be opened for writing! ") + path;
        return fail(QStringLiteral("Something that is no file is in the way of \"%1\".")
                        .arg(QDir::toNativeSeparators(target)));
    }
    // A fresh temporary file each time, recorded before it exists by the id
    // in its name (by what it holds once the commit's journal names it).
    const QString name = partPathFor(target);
    m_made.insert(name);
    if (!SaveJournal::addMade(m_folder, name, SaveJournal::nameIdentity()))
        return fail(SaveJournal::writeFailure(m_folder));
    killPoint("stage-record");
    QString why;
    const QString written = writePartFile(target, data, &why, name);
    killPoint("stage-write");
    if (written.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ERROR-File could not be written! ") + path;
        return fail(QStringLiteral("The file \"%1\" could not be written: %2.")
                        .arg(QDir::toNativeSeparators(target), why));
    }
    // One written earlier for the same target goes; its record with the next discard().
    if (!m_pending.contains(target))
        m_order.append(target);
    else
        QFile::remove(m_pending.value(target));
    m_pending.insert(target, written);
    m_staged.insert(written, SaveJournal::dataState(data));
    return true;
}

void StagedWrites::setWorldAtOpen(const QStringList& state)
{
    m_worldAtOpen = state;
    // A save file's state names it and its companions by their names.
    const QFileInfo world(m_folder);
    m_stateBase = world.exists() && !world.isDir() ? world.absolutePath() : m_folder;
}

bool StagedWrites::commit()
{
    if (!m_error.isEmpty()) {
        discard();
        return false;
    }
    if (!m_lock.held())
        return refuse(m_lock.refusal());
    if (m_order.isEmpty())
        return true;
    // A folder that came under a name since it was written would stop its
    // rename half way.
    QStringList blocked;
    for (const QString& target : qAsConst(m_order)) {
        const QFileInfo info(target);
        if (anythingAt(target) && (!info.isFile() || info.isSymLink()))
            blocked << QDir::toNativeSeparators(target);
    }
    if (!blocked.isEmpty())
        return refuse(QStringLiteral("Something that is no file is in the way of \"%1\".")
                          .arg(blocked.join(QStringLiteral("\", \""))));
    // An earlier save that could not be finished: its files go aside, as when
    // the world changed since (named on the page), so that this one can be made.
    const SaveLeftovers::Found aside = SaveLeftovers::setJournalAside(m_folder);
    const QList<SaveJournal::Entry> left = SaveJournal::read(m_folder);
    const auto rename = [](const SaveJournal::Entry& entry) { return entry.kind == QLatin1String("rename"); };
    if (std::any_of(left.cbegin(), left.cend(), rename))
        return refuse(QStringLiteral("An earlier save of this world did not finish, and its files could not "
                                     "be kept aside: %1.")
                          .arg(aside.notFinished.join(QStringLiteral("; "))));
    if (!aside.keptAside.isEmpty())
        Notifs::error(QStringLiteral("An earlier save of this world could not be finished. ")
                      + SaveLeftovers::unfinishedEnding(aside));
    return writeJournal() && renameAll();
}

// Each file about to be replaced keeps a second name (a hard link, recorded
// by its bytes) until the commit is over, so that a rename failing half way
// can be undone. Once the journal of the renames is on the disk the new
// contents are committed, whatever happens next.
bool StagedWrites::writeJournal()
{
    QList<SaveJournal::Entry> renames;
    QSet<QString> folders;
    for (const QString& target : qAsConst(m_order)) {
        const QString temp = m_pending.value(target);
        m_before.insert(target, SaveLeftovers::targetState(target));
        QString link = QStringLiteral("-");
        if (QFileInfo(target).isFile()) {
            const QString second = partPathFor(target);
            m_made.insert(second);
            if (SaveJournal::addMade(m_folder, second, m_before.value(target)) && killPoint("stage-link", second) == 0
                && ::link(QFile::encodeName(target).constData(), QFile::encodeName(second).constData()) == 0) {
                m_second.insert(target, second);
                link = SaveJournal::relative(m_folder, second);
            }
        }
        folders.insert(QFileInfo(target).absolutePath());
        renames.append({QStringLiteral("rename"),
                        {SaveJournal::relative(m_folder, temp), SaveJournal::relative(m_folder, target),
                         m_before.value(target), link, m_staged.value(temp)}});
    }
    QList<SaveJournal::Entry> entries = SaveJournal::read(m_folder);
    for (SaveJournal::Entry& entry : entries) {
        if (entry.kind == QLatin1String("made") && entry.fields.size() == 2)
            entry.fields[1] = m_staged.value(SaveJournal::madePath(m_folder, entry), entry.fields.at(1));
    }
    entries += renames;
    // The new files and second names are durable before the journal that names them.
    bool durable = true;
    for (const QString& folder : qAsConst(folders))
        durable = syncFolder(folder) && durable;
    // The last look before the world is written: the game may have opened
    // it, or something else saved the files this save replaces (only those
    // count: what else the game wrote meanwhile stays as it wrote it).
    const QString game = m_lock.checkGame();
    if (!game.isEmpty())
        return refuse(game);
    QStringList changed;
    for (const QString& path : m_stateBase.isEmpty() ? QStringList() : changedSince(m_worldAtOpen, m_folder)) {
        if (m_pending.contains(QDir::cleanPath(m_stateBase + QLatin1Char('/') + path)))
            changed.append(path);
    }
    if (!changed.isEmpty())
        return keepAside(changed);
    return (durable && SaveJournal::write(m_folder, entries)) || refuse(SaveJournal::writeFailure(m_folder));
}

bool StagedWrites::renameAll()
{
    QSet<QString> folders;
    QSet<QString> written; // as the state names them
    for (int done = 0; done < m_order.size(); ++done) {
        const QString target = m_order.at(done);
        killPoint("stage-rename", target);
        if (!renameFile(m_pending.value(target), target)) {
            const QString why = QString::fromLocal8Bit(strerror(errno));
            if (putBack(m_order.mid(0, done))) {
                discard(true);
                return fail(QStringLiteral("The file \"%1\" could not be replaced (%2).")
                                .arg(QDir::toNativeSeparators(target), why));
            }
            // The journal, the second names and the files not yet renamed
            // stay, so that the next open of the world finishes the save.
            m_changed = done > 0;
            m_pending.clear();
            m_order.clear();
            m_second.clear();
            return fail(QStringLiteral("The file \"%1\" could not be replaced (%2), after %3 of the saved files "
                                       "were. The save is finished when the world is opened again.")
                            .arg(QDir::toNativeSeparators(target), why)
                            .arg(done));
        }
        folders.insert(QFileInfo(target).absolutePath());
        written.insert(QDir(m_stateBase).relativeFilePath(target));
    }
    for (const QString& folder : qAsConst(folders))
        syncFolder(folder);
    if (!m_stateBase.isEmpty())
        m_worldAtOpen = withWritten(m_worldAtOpen, m_folder, written);
    m_pending.clear();
    discard(true);
    SaveLeftovers::supersede(SaveLeftovers::unfinishedCopies(m_folder));
    return true;
}

// A file that was there before and has no second name cannot be put back;
// then nothing is, so that the world is never a mix of put-back and new
// files with its journal gone.
bool StagedWrites::putBack(const QStringList& renamed)
{
    for (const QString& target : renamed) {
        if (!m_second.contains(target) && m_before.value(target) != QLatin1String("-"))
            return false;
    }
    // The old contents under their names again, a file that is new removed.
    for (const QString& target : renamed) {
        const QString link = m_second.take(target);
        if (link.isEmpty() ? QFileInfo::exists(target) && !QFile::remove(target) : !renameFile(link, target))
            return false;
    }
    return true;
}

bool StagedWrites::keepAside(const QStringList& changed)
{
    m_keptAside = SaveLeftovers::unsavedFolder(m_folder);
    for (const QString& target : qAsConst(m_order)) {
        const QString kept = m_keptAside + QLatin1Char('/') + QDir(m_stateBase).relativeFilePath(target);
        // Renamed where it can be, else copied (a linked part on another
        // drive); a file that cannot be kept is named in the log and goes.
        if (!QDir().mkpath(QFileInfo(kept).absolutePath()) || !QFile::rename(m_pending.value(target), kept))
            qDebug().noquote() << QStringLiteral("ERROR-A saved file could not be kept aside: ") + kept;
    }
    syncFolder(m_keptAside);
    discard();
    qDebug().noquote() << QStringLiteral("WARNING-%1 changed since it was opened (%2); the saved files are "
                                         "kept at %3")
                              .arg(m_folder, changed.join(QStringLiteral(", ")), m_keptAside);
    return fail(changedSinceText(m_folder, changed, m_keptAside, false));
}

bool StagedWrites::refuse(const QString& reason)
{
    discard();
    return fail(reason);
}

bool StagedWrites::fail(const QString& reason)
{
    qDebug().noquote() << QStringLiteral("ERROR-") + reason;
    if (m_error.isEmpty())
        m_error = reason;
    return false;
}

void StagedWrites::discard(bool renames)
{
    for (const QString& temp : qAsConst(m_pending))
        QFile::remove(temp);
    for (const QString& link : qAsConst(m_second))
        QFile::remove(link);
    m_pending.clear();
    m_order.clear();
    m_staged.clear();
    m_second.clear();
    if (renames)
        killPoint("stage-journal");
    QSet<QString> gone;
    for (const QString& path : qAsConst(m_made)) {
        if (!anythingAt(path))
            gone.insert(path);
    }
    // What could not be dropped now (a full disk) is dropped with the next.
    const auto ended = [&](const SaveJournal::Entry& entry) {
        return (renames && entry.kind == QLatin1String("rename")) || gone.contains(SaveJournal::madePath(m_folder, entry));
    };
    if ((!gone.isEmpty() || renames) && SaveJournal::drop(m_folder, ended))
        m_made -= gone;
}

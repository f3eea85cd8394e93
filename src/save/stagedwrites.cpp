#include "save/stagedwrites.h"

#include "services/foldercopy.h"
#include "services/killpoint.h"
#include "services/notifs.h"
#include "save/saveleftovers.h"
#include "save/savejournal.h"
#include "services/wholefile.h"
#include "services/worldlock.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

std::function<void(int, const QString&)>& renameHook()
{
    static std::function<void(int, const QString&)> hook;
    return hook;
}

std::atomic<bool> g_noHardLinks {false};

// A second name for `target`, as link() makes it: false where the file
// system has none (or a test says so).
bool secondName(const QString& target, const QString& name)
{
    if (g_noHardLinks.load()) {
        errno = EPERM;
        return false;
    }
    return ::link(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0;
}

QString absoluteClean(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

StagedWrites::StagedWrites(const QString& folder, const WorldLock* token)
    : m_folder(folder.isEmpty() ? QString() : absoluteClean(folder))
{
    if (!m_folder.isEmpty())
        m_lock = WorldLock::tokenOr(m_folder, token, m_ownLock);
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
    const QString temp = m_pending.value(target);
    const QFileInfo existing(target);
    if (existing.exists() && !existing.isFile()) {
        // A folder or special file under the name is never replaced.
        qDebug().noquote() << QStringLiteral("ERROR-File could not be opened for writing! ") + path;
        return fail(QStringLiteral("Something that is no file is in the way of \"%1\".")
                        .arg(QDir::toNativeSeparators(target)));
    }
    // A fresh temporary file each time; one written earlier for the same
    // target goes once the new one is complete.
    QString why;
    const QString state = SaveJournal::dataState(data);
    // In the world's journal before it exists, by the id in its name while
    // it is written; by what it holds once the commit's journal names it.
    const QString name = partPathFor(target);
    if (!m_folder.isEmpty()) {
        m_made.insert(name);
        if (!SaveJournal::addMade(m_folder, name, SaveJournal::nameIdentity()))
            return fail(QStringLiteral("The file \"%1\" could not be written.")
                            .arg(QDir::toNativeSeparators(SaveJournal::path(m_folder))));
    }
    killPoint("stage-record");
    const QString written = writePartFile(target, data, &why, name);
    killPoint("stage-write");
    if (written.isEmpty()) {
        forget();
        qDebug().noquote() << QStringLiteral("ERROR-File could not be written! ") + path;
        return fail(QStringLiteral("The file \"%1\" could not be written: %2.")
                        .arg(QDir::toNativeSeparators(target), why));
    }
    if (temp.isEmpty()) {
        m_order.append(target);
    } else {
        QFile::remove(temp);
        forget();
    }
    m_pending.insert(target, written);
    m_staged.insert(target, state);
    return true;
}

void StagedWrites::setHardLinksForTesting(bool available)
{
    g_noHardLinks.store(!available);
}

void StagedWrites::setRenameHookForTesting(const std::function<void(int, const QString&)>& hook)
{
    renameHook() = hook;
}

void StagedWrites::setWorldAtOpen(const QStringList& state)
{
    m_worldAtOpen = state;
    // A save file's state names it and its companions by their names.
    const QFileInfo world(m_folder);
    m_stateBase = world.exists() && !world.isDir() ? world.absolutePath() : m_folder;
}

QStringList StagedWrites::changedTargets() const
{
    if (m_stateBase.isEmpty())
        return QStringList();
    // Only what this save replaces counts: the game may have written other
    // files meanwhile, which stay as it wrote them.
    const QDir base(m_stateBase);
    QSet<QString> targets;
    for (const QString& target : m_order)
        targets.insert(base.relativeFilePath(target));
    QStringList changed;
    for (const QString& path : changedSince(m_worldAtOpen, m_folder)) {
        if (targets.contains(path))
            changed.append(path);
    }
    return changed;
}

void StagedWrites::keepAside()
{
    m_keptAside = SaveLeftovers::unsavedFolder(m_folder);
    const QDir base(m_stateBase);
    for (const QString& target : qAsConst(m_order)) {
        const QString temp = m_pending.value(target);
        const QString kept = m_keptAside + QLatin1Char('/') + base.relativeFilePath(target);
        // Renamed where it can be, else copied (a linked part on another
        // drive); a file that cannot be kept is named in the log and goes.
        if (!QDir().mkpath(QFileInfo(kept).absolutePath()) || !QFile::rename(temp, kept))
            qDebug().noquote() << QStringLiteral("ERROR-A saved file could not be kept aside: ") + kept;
    }
    syncFolder(m_keptAside);
    discard();
}

bool StagedWrites::fail(const QString& reason)
{
    qDebug().noquote() << QStringLiteral("ERROR-") + reason;
    if (m_error.isEmpty())
        m_error = reason;
    return false;
}

bool StagedWrites::commit()
{
    if (!m_error.isEmpty()) {
        // A file that could not be written: none of them is committed.
        discard();
        return false;
    }
    if (!m_folder.isEmpty() && !m_lock->held()) {
        discard();
        return fail(m_lock->refusal());
    }
    // Nothing to rename: the journal stays as it is (an earlier save's
    // renames in it are still to be finished).
    if (m_order.isEmpty())
        return true;
    // Every name must still take a file: a folder that appeared under one
    // since it was written would stop its rename half way.
    QStringList blocked;
    for (const QString& target : qAsConst(m_order)) {
        const QFileInfo info(target);
        if ((info.exists() || info.isSymLink()) && (!info.isFile() || info.isSymLink()))
            blocked << QDir::toNativeSeparators(target);
    }
    if (!blocked.isEmpty()) {
        discard();
        return fail(QStringLiteral("Something that is no file is in the way of \"%1\".")
                        .arg(blocked.join(QStringLiteral("\", \""))));
    }

    // Each file about to be replaced keeps a second name (a hard link)
    // until the save is over, so that a rename failing half way can be
    // undone. Where the file system has no links, that file cannot be put
    // back, and a failure half way leaves the journal instead.
    QHash<QString, QString> previous; // target -> its old contents' second name
    QHash<QString, QString> before;   // target -> what it held before (targetState)
    QSet<QString> unlinked;           // targets there before, without a second name
    for (const QString& target : qAsConst(m_order)) {
        before.insert(target, SaveLeftovers::targetState(target));
        if (!QFileInfo(target).isFile())
            continue;
        const QString link = partPathFor(target);
        // Recorded before it is made, by what it holds: the target's bytes.
        if (!m_folder.isEmpty()) {
            m_made.insert(link);
            SaveJournal::addMade(m_folder, link, before.value(target));
        }
        if (secondName(target, link))
            previous.insert(target, link);
        else
            unlinked.insert(target);
    }
    const auto dropPrevious = [this, &previous] {
        for (const QString& link : qAsConst(previous))
            QFile::remove(link);
        previous.clear();
        forget();
    };
    // Nothing renamed yet: every new file and second name goes.
    const auto refuse = [this, &dropPrevious](const QString& reason) {
        dropPrevious();
        discard();
        return fail(reason);
    };

    QSet<QString> folders;
    // The journal names every rename, with what the target was before, its
    // second name and what the new file holds; once it is on the disk the
    // new contents are committed, whatever happens next.
    const auto isRename = [](const SaveJournal::Entry& e) { return e.kind == QLatin1String("rename"); };
    if (!m_folder.isEmpty()) {
        QList<SaveJournal::Entry> entries = SaveJournal::read(m_folder);
        if (std::any_of(entries.cbegin(), entries.cend(), isRename)) {
            // An earlier save that could not be finished: its files go aside
            // (named on the page), as when the world changed since, so that
            // this one can be made.
            const SaveLeftovers::Found aside = SaveLeftovers::setJournalAside(m_folder);
            entries = SaveJournal::read(m_folder);
            if (std::any_of(entries.cbegin(), entries.cend(), isRename))
                return refuse(QStringLiteral("An earlier save of this world did not finish, and its files could not "
                                             "be kept aside: %1.")
                                  .arg(aside.notFinished.join(QStringLiteral("; "))));
            if (!aside.keptAside.isEmpty())
                Notifs::error(QStringLiteral("An earlier save of this world could not be finished. ")
                              + SaveLeftovers::unfinishedEnding(aside));
        }
        QHash<QString, QString> written; // temporary file -> what it holds
        for (const QString& target : qAsConst(m_order))
            written.insert(m_pending.value(target), m_staged.value(target));
        for (SaveJournal::Entry& entry : entries) {
            if (entry.kind == QLatin1String("made") && entry.fields.size() == 2)
                entry.fields[1] = written.value(SaveJournal::madePath(m_folder, entry.fields.first()), entry.fields.at(1));
        }
        for (const QString& target : qAsConst(m_order)) {
            const QString link = previous.value(target);
            entries.append({QStringLiteral("rename"),
                            {SaveJournal::relative(m_folder, m_pending.value(target)),
                             SaveJournal::relative(m_folder, target), before.value(target),
                             link.isEmpty() ? QStringLiteral("-") : SaveJournal::relative(m_folder, link),
                             m_staged.value(target)}});
            folders.insert(QFileInfo(target).absolutePath());
        }
        // The new files and second names are on the disk under their names
        // before the journal that names them.
        bool durable = true;
        for (const QString& folder : qAsConst(folders))
            durable = syncFolder(folder) && durable;
        // The last look before the world is written: the game may have
        // opened it, or something else saved the files this save replaces.
        const QString game = m_lock->checkGame();
        if (!game.isEmpty())
            return refuse(game);
        const QStringList changed = changedTargets();
        if (!changed.isEmpty()) {
            dropPrevious();
            keepAside();
            qDebug().noquote() << QStringLiteral("WARNING-%1 changed since it was opened (%2); the saved files are "
                                                 "kept at %3")
                                      .arg(m_folder, changed.join(QStringLiteral(", ")), m_keptAside);
            return fail(changedSinceText(m_folder, changed, m_keptAside, false));
        }
        if (!durable || !SaveJournal::write(m_folder, entries))
            return refuse(QStringLiteral("The file \"%1\" could not be written.")
                              .arg(QDir::toNativeSeparators(SaveJournal::path(m_folder))));
    }
    QStringList done;
    while (!m_order.isEmpty()) {
        const QString target = m_order.first();
        const QString temp = m_pending.value(target);
        killPoint("stage-rename");
        if (renameHook())
            renameHook()(done.size(), target);
        if (::rename(QFile::encodeName(temp).constData(), QFile::encodeName(target).constData()) != 0) {
            const QString why = QString::fromLocal8Bit(strerror(errno));
            // Put back what was renamed, when all of it can be: the old
            // contents under their names again, a file that is new removed.
            // A file that was there before and has no second name cannot
            // be put back; then nothing is, so that the world is never a
            // mix of put-back and new files with its journal gone.
            bool undone = std::none_of(done.cbegin(), done.cend(),
                                       [&unlinked](const QString& renamed) { return unlinked.contains(renamed); });
            for (int i = 0; undone && i < done.size(); ++i) {
                const QString& renamed = done.at(i);
                const QString link = previous.take(renamed);
                const bool back = link.isEmpty()
                                      ? !QFileInfo::exists(renamed) || QFile::remove(renamed)
                                      : ::rename(QFile::encodeName(link).constData(),
                                                 QFile::encodeName(renamed).constData())
                                            == 0;
                undone = back;
            }
            if (undone) {
                dropPrevious();
                discard(true);
                return fail(QStringLiteral("The file \"%1\" could not be replaced (%2).")
                                .arg(QDir::toNativeSeparators(target), why));
            }
            // Some new files cannot be taken back: the journal and the files
            // not yet renamed stay, so that the next open of the world
            // finishes the save (or keeps it aside when the world changes
            // meanwhile).
            m_changed = !done.isEmpty();
            m_pending.clear();
            m_order.clear();
            return fail(QStringLiteral("The file \"%1\" could not be replaced (%2), after %3 of the saved files "
                                       "were. The save is finished when the world is opened again.")
                            .arg(QDir::toNativeSeparators(target), why)
                            .arg(done.size()));
        }
        done.append(target);
        m_order.removeFirst();
        m_pending.remove(target);
        folders.insert(QFileInfo(target).absolutePath());
    }
    // The new names reach the disk too.
    for (const QString& folder : qAsConst(folders))
        syncFolder(folder);
    for (const QString& link : qAsConst(previous))
        QFile::remove(link);
    killPoint("stage-journal");
    forget(true);
    if (!m_folder.isEmpty()) {
        // The world is this save's now: the new copies earlier saves left
        // without taking its place stay, no longer offered as the save that
        // did not finish (as after a save through a copy).
        SaveLeftovers::supersede(SaveLeftovers::unfinishedCopies(m_folder));
    }
    return true;
}

void StagedWrites::discard(bool renames)
{
    for (const QString& temp : qAsConst(m_pending))
        QFile::remove(temp);
    m_pending.clear();
    m_order.clear();
    m_staged.clear();
    forget(renames);
}

void StagedWrites::forget(bool renames)
{
    QSet<QString> gone;
    for (const QString& path : qAsConst(m_made)) {
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            gone.insert(path);
    }
    if (m_folder.isEmpty() || (gone.isEmpty() && !renames))
        return;
    // What could not be dropped now (a full disk) is dropped with the next.
    if (SaveJournal::drop(m_folder, [&](const SaveJournal::Entry& entry) {
            return (renames && entry.kind == QLatin1String("rename"))
                   || (entry.kind == QLatin1String("made") && entry.fields.size() == 2
                       && gone.contains(SaveJournal::madePath(m_folder, entry.fields.first())));
        }))
        m_made -= gone;
}

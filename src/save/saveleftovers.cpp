#include "save/saveleftovers.h"

#include "platform/notifs.h"
#include "save/foldercopy.h"
#include "save/killpoint.h"
#include "save/linkedparts.h"
#include "save/replacefolder.h"
#include "save/savejournal.h"
#include "save/wholefile.h"
#include "save/worldlock.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

namespace SaveLeftovers {

namespace {

bool isPlainFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

// Ends what the journal of `world` lists as made, and the copies beside it
// that carry an id and no entry (a journal lost or damaged). A copy listed
// complete takes the name it was listed under where it can; a folder known
// by its name that holds a world (the world before a swap) stays.
void tidyMade(const QString& world, Found& result)
{
    // A save the journal could not end yet still needs what it made.
    for (const SaveJournal::Entry& entry : SaveJournal::read(world)) {
        if (entry.kind == QLatin1String("rename") || entry.kind == QLatin1String("links"))
            return;
    }
    QList<QPair<QString, QString>> things = SaveJournal::made(world);
    for (const QString& path : SaveJournal::beside(world, QStringLiteral("\\.%1\\.part-[0-9a-fA-F]+"))) {
        const QString id = QFileInfo(path).isSymLink() ? QString() : copyId(path);
        if (!id.isEmpty()
            && std::none_of(things.cbegin(), things.cend(), [&path](const auto& thing) { return thing.first == path; }))
            things.append({path, SaveJournal::copyIdentity(id)});
    }
    QSet<QString> ended;
    for (const auto& [path, identity] : qAsConst(things)) {
        const bool folder = QFileInfo(path).isDir();
        const bool byName = identity == SaveJournal::nameIdentity();
        const QString listedAs = folder && !byName ? markedAs(path, world) : QString();
        if (!SaveJournal::stillMade(path, identity)
            || (!listedAs.isEmpty() && !anythingAt(listedAs) && QDir().rename(path, listedAs))) {
            ended.insert(path);
        } else if (!listedAs.isEmpty() || (folder && byName && holdsWorld(path))) {
            result.complete.append(path);
        } else if (folder ? removeCopy(path) : QFile::remove(path)) {
            result.removed.append(path);
            ended.insert(path);
        } else {
            result.stuck.append(path);
            qDebug().noquote() << QStringLiteral("WARNING-What a save cut short left could not be removed: ") + path;
        }
    }
    // An entry a crash cut short while it was appended names nothing made.
    SaveJournal::drop(world, [&](const SaveJournal::Entry& entry) {
        return entry.kind == QLatin1String("made")
               && (entry.fields.size() != 2 || ended.contains(SaveJournal::madePath(world, entry)));
    });
    if (!result.removed.isEmpty())
        qDebug().noquote() << QStringLiteral("WARNING-Removed what saves cut short left: ")
                                  + result.removed.join(QStringLiteral(", "));
}

// A "rename" entry of the journal, its paths absolute.
struct JournalEntry
{
    QString from;     // the temporary file
    QString to;       // the target
    QString state;    // targetState() before the save; empty: not recorded
    QString link;     // the second name of the target's old contents; empty: none
    QString staged;   // what the temporary file holds; empty: not recorded
    QString relative; // the target in the world (beside a save file: its name)
};

// Renames `from` over `to` for a journal: empty on success, else why not.
QString journalRename(const QString& from, const QString& to)
{
    if (const int injected = killPoint("tidy-rename", to))
        return QString::fromLocal8Bit(strerror(injected));
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return QString::fromLocal8Bit(strerror(errno));
    return QString();
}

// The renames of the journal of `world` that stay in the world folder
// (beside a save file: in its folder, of it and its companions).
QList<JournalEntry> journalEntries(const QString& world)
{
    const QFileInfo info(world);
    const QString name = info.fileName();
    const bool fileWorld = !info.isDir() || info.isSymLink();
    const QString base = (fileWorld ? info.absolutePath() : world) + QLatin1Char('/');
    // A path of the journal made absolute; empty where it would leave `base`.
    const auto inside = [&](const QString& relative) {
        const QString path = SaveJournal::absolute(world, relative);
        const bool below = path.startsWith(base) && !(fileWorld && path.indexOf(QLatin1Char('/'), base.size()) >= 0);
        return below ? path : QString();
    };
    QList<JournalEntry> entries;
    for (const SaveJournal::Entry& line : SaveJournal::read(world)) {
        const QStringList& parts = line.fields;
        if (line.kind != QLatin1String("rename") || parts.size() != 5)
            continue;
        const QString from = inside(parts.at(0));
        const QString to = inside(parts.at(1));
        const QString relative = to.mid(base.size());
        if (from.isEmpty() || to.isEmpty()
            || (fileWorld && relative != name && !relative.startsWith(name + QLatin1Char('.'))))
            continue;
        const QString link = parts.at(3) == QLatin1String("-") ? QString() : inside(parts.at(3));
        entries.append({from, to, parts.at(2), link, parts.at(4), relative});
    }
    return entries;
}

// Ends an in-place save unfinished, as Found tells (keptAside, leftNew); on
// a file system without links what it renamed in has no second name.
void keepAside(const QList<JournalEntry>& pending, const QList<JournalEntry>& renamed, Found& result)
{
    const auto keep = [&result](const JournalEntry& entry, const QString& from, bool move) {
        const QString kept = result.keptAside + QLatin1Char('/') + entry.relative;
        const bool done = QDir().mkpath(QFileInfo(kept).absolutePath())
                          && (move ? journalRename(from, kept).isEmpty()
                                   : ::link(QFile::encodeName(from).constData(), QFile::encodeName(kept).constData()) == 0
                                         || QFile::copy(from, kept));
        if (!done) {
            result.notFinished.append(
                QStringLiteral("\"%1\" could not be kept aside").arg(QDir::toNativeSeparators(from)));
            qDebug().noquote() << QStringLiteral("ERROR-A file of an interrupted save could not be kept aside: ") + from;
        }
        return done;
    };
    for (const JournalEntry& entry : renamed) {
        if (!entry.link.isEmpty() && isPlainFile(entry.link)) {
            if (keep(entry, entry.to, false) && !journalRename(entry.link, entry.to).isEmpty())
                result.leftNew.append(entry.relative);
        } else if (entry.state == QLatin1String("-")) {
            keep(entry, entry.to, true);
        } else {
            result.leftNew.append(entry.relative);
        }
    }
    for (const JournalEntry& entry : pending)
        keep(entry, entry.from, true);
}

// Ends the in-place save in the journal of `world`. Each file it names is
// waiting under its temporary name (holding what the journal recorded),
// renamed in (its target holds that), or lost (gone or damaged). With one
// lost, a waiting one's target changed since, or `aside`, the save ends
// unfinished; the journal stays while a rename failed (notFinished).
void rollForward(const QString& world, Found& result, bool aside)
{
    const QList<JournalEntry> entries = journalEntries(world);
    QList<JournalEntry> pending;
    QList<JournalEntry> renamed;
    QStringList changed; // of the pending ones
    for (const JournalEntry& entry : entries) {
        const bool waiting = isPlainFile(entry.from);
        if (waiting && (entry.staged.isEmpty() || SaveJournal::fileState(entry.from) == entry.staged)) {
            pending.append(entry);
            if (!entry.state.isEmpty() && targetState(entry.to) != entry.state)
                changed.append(entry.relative);
        } else if (entry.staged.isEmpty()) {
            // A journal that does not say what its files hold: a missing
            // one is taken for renamed.
        } else if (!waiting && isPlainFile(entry.to) && SaveJournal::fileState(entry.to) == entry.staged) {
            renamed.append(entry);
        } else if (waiting || entry.state.isEmpty() || targetState(entry.to) == entry.state) {
            result.lost.append(entry.relative);
        } // else renamed in and written since by something else, which stays
    }
    QString unfinished = aside ? QStringLiteral("set aside") : QString(); // why it is not finished
    if (!result.lost.isEmpty()) {
        qDebug().noquote() << QStringLiteral("ERROR-An interrupted save of %1 lost its files %2; it cannot be "
                                             "finished.")
                                  .arg(world, result.lost.join(QStringLiteral(", ")));
        unfinished = QStringLiteral("files lost");
    } else if (!aside && !changed.isEmpty()) {
        result.changed = changed;
        unfinished = QStringLiteral("the world changed since: ") + changed.join(QStringLiteral(", "));
    }
    if (unfinished.isEmpty()) {
        for (const JournalEntry& entry : qAsConst(pending)) {
            const QString why = journalRename(entry.from, entry.to);
            if (why.isEmpty()) {
                result.finished.append(entry.to);
                continue;
            }
            result.notFinished.append(
                QStringLiteral("\"%1\" could not be replaced (%2)").arg(QDir::toNativeSeparators(entry.to), why));
            qDebug().noquote() << QStringLiteral("ERROR-An interrupted save could not be finished: %1 (%2)")
                                      .arg(entry.to, why);
        }
    } else if (!pending.isEmpty() || !renamed.isEmpty()) {
        result.keptAside = unsavedFolder(world);
        keepAside(pending, renamed, result);
        qDebug().noquote() << QStringLiteral("WARNING-An interrupted save of %1 was not finished (%2); its files "
                                             "are kept at %3")
                                  .arg(world, unfinished, result.keptAside);
    }
    if (result.notFinished.isEmpty()) {
        for (const JournalEntry& entry : entries) {
            if (!entry.link.isEmpty())
                QFile::remove(entry.link);
        }
        SaveJournal::drop(world, [](const SaveJournal::Entry& e) { return e.kind == QLatin1String("rename"); });
    }
    if (!result.finished.isEmpty())
        qDebug().noquote() << QStringLiteral("WARNING-An interrupted save of %1 was finished (%2 files).")
                                  .arg(world)
                                  .arg(result.finished.size());
    // A save finished now is a later save that succeeded.
    if (!result.finished.isEmpty() && result.notFinished.isEmpty())
        supersede(unfinishedCopies(world));
}

QString quotedList(const QStringList& paths)
{
    return QLatin1Char('"') + QDir::toNativeSeparators(paths.join(QStringLiteral("\", \""))) + QLatin1Char('"');
}

// Said of copies whose names begin with a dot, which file managers hide.
QString hiddenNote(const QStringList& paths)
{
    const bool hidden = std::any_of(paths.cbegin(), paths.cend(), [](const QString& path) {
        return QFileInfo(path).fileName().startsWith(QLatin1Char('.'));
    });
    return hidden ? QStringLiteral(" (a hidden folder: show hidden files to see it)") : QString();
}

// Those of `paths` not named yet in this process, now named.
QStringList untold(const QStringList& paths)
{
    static QMutex mutex;
    static QSet<QString> told;
    QMutexLocker lock(&mutex);
    QStringList fresh;
    for (const QString& path : paths) {
        if (!told.contains(path))
            fresh.append(path);
        told.insert(path);
    }
    return fresh;
}

void tellStuck(const QStringList& paths)
{
    Notifs::error(QStringLiteral("What saves cut short left could not be removed%1: %2. It is no world: delete it "
                                 "yourself, or it is tried again at the next open.")
                      .arg(hiddenNote(paths), quotedList(paths)));
}

} // namespace

QString targetState(const QString& path)
{
    if (!anythingAt(path))
        return QStringLiteral("-");
    if (!isPlainFile(path))
        return QStringLiteral("other");
    const QString state = SaveJournal::fileState(path);
    return state.isEmpty() ? QStringLiteral("unreadable") : state;
}

QString unsavedFolder(const QString& world)
{
    const QString base = world + QStringLiteral("_VXLunsaved");
    QString folder = base;
    for (int n = 1; anythingAt(folder); ++n)
        folder = base + QString::number(n);
    return folder;
}

Found setJournalAside(const QString& world)
{
    Found result;
    rollForward(SaveJournal::cleanPath(world), result, true);
    return result;
}

QStringList unfinishedCopies(const QString& world)
{
    QStringList unfinished;
    for (const QString& copy : markedCopies(world)) {
        if (backupState(copy) == BackupState::Unfinished)
            unfinished.append(copy);
    }
    return unfinished;
}

Found tidy(const QString& world, const WorldLock* token)
{
    Found result;
    const QString target = SaveJournal::cleanPath(world);
    // Another instance saving this world owns what lies beside it now.
    std::unique_ptr<WorldLock> own;
    const WorldLock& lock = *WorldLock::tokenOr(target, token, own);
    // Nor is a journal another user may not write ended here (a world in a
    // shared folder): its entries could not go.
    result.refusal = lock.held() ? SaveJournal::othersJournal(target) : lock.refusal();
    if (!result.refusal.isEmpty()) {
        result.busy = lock.busy();
        result.heldOpen = lock.openedWhileHeldText();
        qDebug().noquote() << QStringLiteral("WARNING-What earlier saves of %1 left stays for now: %2")
                                  .arg(target, result.refusal);
        return result;
    }
    const bool worldThere = QFileInfo::exists(target) && !QFileInfo(target).isSymLink();
    // A save through a copy cut short while it wrote the parts the world's
    // links lead to (also between the two renames of its swap).
    LinkedParts::recover(target);
    if (worldThere)
        rollForward(target, result, false);
    tidyMade(target, result);
    for (const QString& copy : markedCopies(target)) {
        if (worldThere && !anythingAt(copy))
            clearMark(copy);
    }
    for (const QString& path : SaveJournal::beside(target, QStringLiteral("%1_VXLbackup\\d*"))) {
        const BackupState state = backupState(path);
        if (state != BackupState::Unfinished)
            (state == BackupState::Kept ? result.complete : result.unknown).append(path);
    }
    // A world moved aside stays, whatever it holds (one the journal lists as
    // made is named already).
    for (const QString& path : SaveJournal::beside(target, QStringLiteral("\\.%1\\.(old|del)-[0-9a-fA-F]+"))) {
        if (!result.complete.contains(path))
            (folderAt(path) && holdsWorld(path) ? result.complete : result.unknown).append(path);
    }
    // Newest first, as the journal lists them (a copy's number tells nothing of its age).
    result.unfinished = unfinishedCopies(target);
    // A journal that is gone leaves the index too (not one on a drive that
    // is away); a write of it cut short leaves its temporary name, which no
    // save holds now.
    QFile::remove(SaveJournal::path(target) + QStringLiteral(".new"));
    if (!QFileInfo::exists(SaveJournal::path(target)) && QFileInfo(SaveJournal::folder(target)).isDir())
        SaveJournal::write(target, {});
    return result;
}

QString unfinishedEnding(const Found& found)
{
    QString text = found.leftNew.isEmpty()
                       ? QStringLiteral("The world is as it was before that save%1.")
                             .arg(found.changed.isEmpty() ? QString() : QStringLiteral(", with the changes made since"))
                       : QStringLiteral("The world is as it was before that save but for %1, which could not be put "
                                        "back and hold what that save wrote.")
                             .arg(found.leftNew.join(QStringLiteral(", ")));
    if (!found.keptAside.isEmpty())
        text += QStringLiteral(" The files that save wrote are kept at \"%1\": copy what you want of them into "
                               "the world, and delete that folder once you no longer need it.")
                    .arg(QDir::toNativeSeparators(found.keptAside));
    return text;
}

void tellUnfinishedKept(const QStringList& copies)
{
    Notifs::error(QStringLiteral("A save of this world did not finish: the world it saved is complete at %1 and "
                                 "was kept%2. It is a world folder of its own: open it to take what you need, "
                                 "and delete it once you no longer want it.")
                      .arg(quotedList(copies), hiddenNote(copies)));
}

Found tidyAndTell(const QString& world, bool tellUnfinished, const WorldLock* token)
{
    const Found found = tidy(world, token);
    // The world is opened all the same: the banner says what holds then,
    // not that the open is to be tried again.
    if (!found.refusal.isEmpty() && !found.busy)
        Notifs::error((found.heldOpen.isEmpty() ? found.refusal : found.heldOpen)
                      + QStringLiteral(" What earlier saves of this world left was not looked at."));
    // A save with a rename that failed is said below, not as finished.
    if (!found.finished.isEmpty() && found.notFinished.isEmpty())
        Notifs::success(QStringLiteral("A save of this world that was cut short has been finished (%1 files).")
                            .arg(found.finished.size()));
    if (!found.lost.isEmpty())
        Notifs::error(QStringLiteral("A save of this world was cut short, and what it wrote for %1 is gone, so it "
                                     "could not be finished. %2")
                          .arg(found.lost.join(QStringLiteral(", ")), unfinishedEnding(found)));
    else if (!found.changed.isEmpty())
        Notifs::error(QStringLiteral("A save of this world was cut short, and the world has changed since (%1). %2")
                          .arg(found.changed.join(QStringLiteral(", ")), unfinishedEnding(found)));
    if (!found.notFinished.isEmpty()) {
        const QString inPlace = found.finished.isEmpty()
                                    ? QString()
                                    : QStringLiteral(" %1 of its files are in place.").arg(found.finished.size());
        Notifs::error(QStringLiteral("A save of this world was cut short and could not be finished: %1.%2 Saving "
                                     "the world again keeps the files of that save aside.")
                          .arg(found.notFinished.join(QStringLiteral("; ")), inPlace));
    }
    if (!found.removed.isEmpty())
        Notifs::info(QStringLiteral("What earlier saves of this world left unfinished was removed: %1.")
                         .arg(quotedList(found.removed)));
    if (!found.stuck.isEmpty())
        tellStuck(found.stuck);
    if (const QStringList unfinished = tellUnfinished ? untold(found.unfinished) : QStringList(); !unfinished.isEmpty())
        tellUnfinishedKept(unfinished);
    if (const QStringList complete = untold(found.complete); !complete.isEmpty())
        Notifs::success(QStringLiteral("An earlier save of this world left a world folder beside it, which was "
                                       "kept%1: %2. It is not part of this world: open it to take what you need, and "
                                       "delete it once you no longer want it.")
                            .arg(hiddenNote(complete), quotedList(complete)));
    return found;
}

QString takeUnfinished(const QString& world, const QString& copy)
{
    const QString target = SaveJournal::cleanPath(world);
    const WorldLock lock(target);
    if (!lock.held())
        return lock.refusal();
    if (markedAs(copy, target) != SaveJournal::cleanPath(copy))
        return QStringLiteral("The copy \"%1\" is no longer complete.").arg(QDir::toNativeSeparators(copy));
    const bool worldThere = anythingAt(target);
    if (worldThere && !folderAt(target))
        return QStringLiteral("\"%1\" is not a world folder.").arg(QDir::toNativeSeparators(target));
    const QString cannotTake =
        QStringLiteral("The copy \"%1\" could not take the world's place.").arg(QDir::toNativeSeparators(copy));
    if (!worldThere && !QDir().rename(copy, target))
        return cannotTake;
    if (worldThere && !exchangeFolders(copy, target)) {
        const QString aside = freshBackupName(target);
        if (!QDir().rename(target, aside))
            return QStringLiteral("The world could not be moved aside.");
        if (!QDir().rename(copy, target)) {
            QDir().rename(aside, target);
            return cannotTake;
        }
    }
    // The world as it stood keeps the copy's name without a mark: a backup
    // of unknown state, which nothing removes unless it is the world again.
    clearMark(copy);
    clearMarker(target);
    return QString();
}

QStringList tidyRecorded()
{
    QStringList removed;
    QStringList stuck;
    QStringList kept;
    for (const QString& world : SaveJournal::indexedWorlds()) {
        const Found found = tidy(world);
        removed += found.removed;
        stuck += found.stuck;
        // What a save made that stays, and the copies of a world not there,
        // are named here: a world saved to a new name (a console save folder
        // made afresh) may never be opened again. Each open names the rest.
        for (const QPair<QString, QString>& thing : SaveJournal::made(world)) {
            if (found.complete.contains(thing.first))
                kept.append(thing.first);
        }
        if (!anythingAt(world))
            kept += found.unfinished;
    }
    if (!stuck.isEmpty())
        tellStuck(stuck);
    if (const QStringList told = untold(kept); !told.isEmpty())
        Notifs::success(QStringLiteral("A save that was cut short left a complete world folder, which was kept%1: "
                                       "%2. Open it to take what you need, and delete it once you no longer want it.")
                            .arg(hiddenNote(told), quotedList(told)));
    return removed;
}

} // namespace SaveLeftovers

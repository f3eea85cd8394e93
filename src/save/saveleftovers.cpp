#include "save/saveleftovers.h"

#include "save/copymark.h"
#include "save/linkedparts.h"
#include "save/savejournal.h"
#include "services/foldercopy.h"
#include "services/notifs.h"
#include "services/replacefolder.h"
#include "services/wholefile.h"
#include "services/worldlock.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace SaveLeftovers {

namespace {

// Whether `folder` is a PlayStation 3 save folder.
bool isPs3Save(const QString& folder)
{
    const QFileInfo param(folder + QStringLiteral("/PARAM.SFO"));
    return param.isFile() && !QFileInfo(folder).isSymLink();
}

// The world an entry an earlier version of the program recorded belongs
// to, when it named none: the nearest folder above it that holds a world
// (a file a save put in a world), else the thing a hidden ".<name>.<kind>-<x>"
// sibling was made for (a copy beside a world, a file beside a save file),
// else the folder that holds it. The name only chooses a journal; what is
// removed is the journal's to say.
QString recordedWorldOf(const QString& path)
{
    const QFileInfo info(path);
    for (QString folder = info.absolutePath(); QFileInfo(folder).absolutePath() != folder;
         folder = QFileInfo(folder).absolutePath()) {
        if (holdsWorld(folder))
            return folder;
    }
    static const QRegularExpression hidden(QStringLiteral("^\\.(.+)\\.[a-z]+-[A-Za-z0-9]+$"));
    const QRegularExpressionMatch match = hidden.match(info.fileName());
    return match.hasMatch() ? info.absolutePath() + QLatin1Char('/') + match.captured(1) : info.absolutePath();
}

// What earlier versions of the program recorded as made, in the user's data
// folder: a folder "made/<id>" of entries per process (each the path, its
// identity, "made" or "discarded" and the world, a line each) beside the
// file "<id>.alive" it held locked while it ran. Once no process holds it,
// each entry is read into the journal of its world (`token` when it covers
// that world, else its lock, taken) and goes; with `only`, only the entries
// of that world.
void importMadeRecords(const WorldLock* token, const QString& only = QString())
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    const QString base = data + QStringLiteral("/made");
    if (data.isEmpty() || !QFileInfo(base).isDir())
        return;
    for (const QString& alive : QDir(base).entryList({QStringLiteral("*.alive")}, QDir::Files | QDir::Hidden)) {
        const int fd = ::open(QFile::encodeName(base + QLatin1Char('/') + alive).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        const QString folder = base + QLatin1Char('/') + alive.chopped(6);
        bool left = false;
        for (const QFileInfo& file : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) {
            const QStringList lines = QString::fromUtf8(readWholeFile(file.filePath())).split(QLatin1Char('\n'));
            if (lines.size() >= 4 && QDir::isAbsolutePath(lines.at(0)) && !file.fileName().endsWith(QLatin1String(".new"))) {
                const QString world = lines.at(3).isEmpty() ? recordedWorldOf(lines.at(0)) : lines.at(3);
                const QString identity = lines.at(2) == QLatin1String("discarded") ? SaveJournal::nameIdentity()
                                                                                    : lines.at(1);
                std::unique_ptr<WorldLock> own;
                if ((!only.isEmpty() && QDir::cleanPath(world) != only)
                    || !WorldLock::tokenOr(world, token, own)->held()
                    || !SaveJournal::addMade(world, QDir::cleanPath(lines.at(0)), identity)) {
                    left = true;
                    continue;
                }
            }
            QFile::remove(file.filePath());
        }
        if (!left) {
            QDir().rmdir(folder);
            QFile::remove(base + QLatin1Char('/') + alive);
        }
        ::close(fd);
    }
}

// Ends what the journal of `world` lists as made: an entry whose thing is
// gone, or is no longer what was made, goes; a folder that holds a world
// stays, listed, and is named (complete); the rest is removed, or named
// (stuck) while it cannot be.
void tidyMade(const QString& world, Found& result)
{
    // A save the journal could not end yet still needs what it made.
    const QList<SaveJournal::Entry> entries = SaveJournal::read(world);
    if (std::any_of(entries.cbegin(), entries.cend(), [](const SaveJournal::Entry& entry) {
            return entry.kind == QLatin1String("rename") || entry.kind == QLatin1String("links");
        }))
        return;
    QSet<QString> ended;
    for (const QPair<QString, QString>& thing : SaveJournal::made(world)) {
        const QString& path = thing.first;
        const QFileInfo info(path);
        if (!SaveJournal::stillMade(path, thing.second)) {
            ended.insert(path);
        } else if (info.isDir() && holdsWorld(path)) {
            result.complete.append(path);
        } else if (info.isDir() ? QDir(path).removeRecursively() : QFile::remove(path)) {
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
               && (entry.fields.size() != 2 || ended.contains(SaveJournal::madePath(world, entry.fields.first())));
    });
    if (!result.removed.isEmpty())
        qDebug().noquote() << QStringLiteral("WARNING-Removed what saves cut short left: ")
                                  + result.removed.join(QStringLiteral(", "));
}

// Names what lies beside `world` under the names saves give their copies
// and old worlds, each in the list of `result` that says what it is. None of
// it is removed here: only the journal removes what the program made.
void sortBeside(const QString& world, Found& result)
{
    const QFileInfo info(world);
    const QString parent = info.absolutePath();
    const QString quoted = QRegularExpression::escape(info.fileName());
    const QRegularExpression backup(QStringLiteral("^%1_VXLbackup\\d*$").arg(quoted));
    const QRegularExpression aside(QStringLiteral("^\\.%1\\.(old|del)-[0-9a-fA-F]+$").arg(quoted));
    // An older PlayStation 3 save path copied the new save to "<name>.new"
    // (of unknown state) and moved the old one aside as "<name>.old" (or
    // "<name>.old<n>", complete); names the program cannot tell from a
    // user's own.
    const QRegularExpression ps3New(QStringLiteral("^%1\\.new$").arg(quoted));
    const QRegularExpression ps3Old(QStringLiteral("^%1\\.old\\d*$").arg(quoted));
    const bool ps3World = isPs3Save(world);
    const QStringList entries = QDir(parent).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                       | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries) {
        const QString path = parent + QLatin1Char('/') + entry;
        const QFileInfo found(path);
        const bool folder = found.isDir() && !found.isSymLink();
        if (backup.match(entry).hasMatch()) {
            switch (backupState(path)) {
            case BackupState::Unfinished:
                result.unfinished.append(path);
                break;
            case BackupState::Kept:
                result.complete.append(path);
                break;
            case BackupState::Unknown:
                result.unknown.append(path);
                break;
            }
        } else if (aside.match(entry).hasMatch()) {
            // A world moved aside stays, whatever it holds; one the journal
            // lists as made is named already.
            if (!result.complete.contains(path))
                (folder && holdsWorld(path) ? result.complete : result.unknown).append(path);
        } else if (ps3New.match(entry).hasMatch() && folder && (ps3World || isPs3Save(path))) {
            result.unknown.append(path);
        } else if (ps3Old.match(entry).hasMatch() && folder && (ps3World || isPs3Save(path))) {
            result.complete.append(path);
        }
    }
    // Newest first, as the journal lists them (a number in a copy's name is
    // the first free one, which tells nothing of its age).
    const QStringList order = markedCopies(world);
    std::stable_sort(result.unfinished.begin(), result.unfinished.end(),
                     [&order](const QString& a, const QString& b) { return order.indexOf(a) < order.indexOf(b); });
}

struct JournalEntry
{
    QString from;     // absolute temporary file
    QString to;       // absolute target
    QString state;    // the target before the save; empty: not recorded
    QString link;     // absolute second name of the target's old contents; empty: none
    QString staged;   // what the temporary file holds; empty: not recorded
    QString relative; // the target, relative to the journal's folder
};

std::function<bool(const QString&)>& finishHook()
{
    static std::function<bool(const QString&)> hook;
    return hook;
}

// Renames `from` over `to` for a journal: empty on success, else why not.
QString journalRename(const QString& from, const QString& to)
{
    if (finishHook() && !finishHook()(to))
        return QString::fromLocal8Bit(strerror(EBUSY));
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return QString::fromLocal8Bit(strerror(errno));
    return QString();
}

// The renames of the journal of `world`. An entry that would leave the
// world folder (or, beside a save file, name anything but that file and its
// companions) is ignored.
QList<JournalEntry> journalEntries(const QString& world)
{
    const QFileInfo info(world);
    const QString name = info.fileName();
    const bool fileWorld = !info.isDir() || info.isSymLink();
    const auto inside = [&](const QString& relative) {
        const QString path = SaveJournal::absolute(world, relative);
        const QString rest = path.mid(info.absolutePath().size() + 1);
        return !path.isEmpty()
               && (fileWorld ? !rest.contains(QLatin1Char('/')) : rest.startsWith(name + QLatin1Char('/')));
    };
    QList<JournalEntry> entries;
    for (const SaveJournal::Entry& line : SaveJournal::read(world)) {
        const QStringList& parts = line.fields;
        if (line.kind != QLatin1String("rename") || parts.size() != 5 || !inside(parts.at(0)) || !inside(parts.at(1)))
            continue;
        JournalEntry entry;
        entry.from = SaveJournal::absolute(world, parts.at(0));
        entry.to = SaveJournal::absolute(world, parts.at(1));
        entry.relative = fileWorld ? QFileInfo(entry.to).fileName() : entry.to.mid(world.size() + 1);
        if (fileWorld && entry.relative != name && !entry.relative.startsWith(name + QLatin1Char('.')))
            continue;
        entry.state = parts.at(2);
        if (parts.at(3) != QLatin1String("-") && inside(parts.at(3)))
            entry.link = SaveJournal::absolute(world, parts.at(3));
        entry.staged = parts.at(4);
        entries.append(entry);
    }
    return entries;
}

bool isPlainFile(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && !info.isSymLink();
}

// Finishes the in-place save whose journal is beside `world`. Each file the
// journal names is still waiting under its temporary name (what it holds is
// what the journal recorded), already renamed in (its target holds that, or
// something written since that is neither it nor the old file), or lost
// (gone or damaged, with the target as it was before). The waiting ones
// are renamed in when every such target is still as the journal recorded it
// before the save. When one is not, something wrote the world after the
// save was cut short: the world stays as it is, and the waiting files go to
// a folder of their own beside it; with `aside` they go there in any case.
// When one is lost the save cannot be finished: the files it renamed are
// put back through their second names (a new file is removed), and the
// waiting ones go aside. The journal goes once nothing is left to do; a
// rename that fails keeps it, with the reason in `notFinished`.
void rollForward(const QString& world, Found& result, bool aside)
{
    const QList<JournalEntry> entries = journalEntries(world);
    QList<JournalEntry> pending;
    QList<JournalEntry> renamed;
    for (const JournalEntry& entry : entries) {
        const bool waiting = isPlainFile(entry.from);
        if (entry.staged.isEmpty()) {
            // A journal that does not say what its files hold: a missing
            // one is taken for renamed.
            if (waiting)
                pending.append(entry);
        } else if (waiting && SaveJournal::fileState(entry.from) == entry.staged) {
            pending.append(entry);
        } else if (!waiting && isPlainFile(entry.to) && SaveJournal::fileState(entry.to) == entry.staged) {
            renamed.append(entry);
        } else if (!waiting && !entry.state.isEmpty() && targetState(entry.to) != entry.state) {
            // Neither the new file nor the old one: renamed in, and written
            // since by something else, which stays.
            continue;
        } else {
            // Its new file is gone (or damaged) and the target is as before.
            result.lost.append(entry.relative);
        }
    }
    if (result.lost.isEmpty() && !aside) {
        for (const JournalEntry& entry : qAsConst(pending)) {
            if (!entry.state.isEmpty() && targetState(entry.to) != entry.state)
                result.changed.append(entry.relative);
        }
    }

    bool ok = true;
    if (!result.lost.isEmpty())
        qDebug().noquote() << QStringLiteral("ERROR-An interrupted save of %1 lost its files %2; it cannot be "
                                             "finished.")
                                  .arg(world, result.lost.join(QStringLiteral(", ")));
    if (result.lost.isEmpty() && result.changed.isEmpty() && !aside) {
        for (const JournalEntry& entry : qAsConst(pending)) {
            const QString why = journalRename(entry.from, entry.to);
            if (why.isEmpty()) {
                result.finished.append(entry.to);
            } else {
                ok = false;
                result.notFinished.append(
                    QStringLiteral("\"%1\" could not be replaced (%2)").arg(QDir::toNativeSeparators(entry.to), why));
                qDebug().noquote() << QStringLiteral("ERROR-An interrupted save could not be finished: %1 (%2)")
                                          .arg(entry.to, why);
            }
        }
    } else if (!pending.isEmpty() || !renamed.isEmpty()) {
        // The save ends unfinished: the world as it was before it (with
        // what was written since), every file it wrote in one folder beside
        // the world, where the user can see them. A file it renamed in goes
        // there too, and the old one takes its place again through its
        // second name; without one (a file system without links) it stays.
        result.keptAside = unsavedFolder(world);
        const auto keep = [&](const JournalEntry& entry, const QString& from, bool move) {
            const QString kept = result.keptAside + QLatin1Char('/') + entry.relative;
            const bool done = QDir().mkpath(QFileInfo(kept).absolutePath())
                              && (move ? journalRename(from, kept).isEmpty()
                                       : ::link(QFile::encodeName(from).constData(), QFile::encodeName(kept).constData()) == 0
                                             || QFile::copy(from, kept));
            if (!done) {
                ok = false;
                result.notFinished.append(QStringLiteral("\"%1\" could not be kept aside")
                                              .arg(QDir::toNativeSeparators(from)));
                qDebug().noquote() << QStringLiteral("ERROR-A file of an interrupted save could not be kept aside: ")
                                          + from;
            }
            return done;
        };
        for (const JournalEntry& entry : qAsConst(renamed)) {
            if (!entry.link.isEmpty() && isPlainFile(entry.link)) {
                if (keep(entry, entry.to, false) && !journalRename(entry.link, entry.to).isEmpty())
                    result.leftNew.append(entry.relative);
            } else if (entry.state == QLatin1String("-")) {
                keep(entry, entry.to, true);
            } else {
                result.leftNew.append(entry.relative);
            }
        }
        for (const JournalEntry& entry : qAsConst(pending))
            keep(entry, entry.from, true);
        qDebug().noquote() << QStringLiteral("WARNING-An interrupted save of %1 was not finished (%2); its files "
                                             "are kept at %3")
                                  .arg(world,
                                       !result.lost.isEmpty() ? QStringLiteral("files lost")
                                       : result.changed.isEmpty()
                                           ? QStringLiteral("set aside")
                                           : QStringLiteral("the world changed since: ")
                                                 + result.changed.join(QStringLiteral(", ")),
                                       result.keptAside);
    }
    if (ok) {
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
}

} // namespace

QString targetState(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return QStringLiteral("-");
    if (!info.isFile() || info.isSymLink())
        return QStringLiteral("other");
    const QString state = SaveJournal::fileState(path);
    return state.isEmpty() ? QStringLiteral("unreadable") : state;
}

QString unsavedFolder(const QString& world)
{
    const QString base = world + QStringLiteral("_VXLunsaved");
    QString folder = base;
    for (int n = 1; QFileInfo::exists(folder) || QFileInfo(folder).isSymLink(); ++n)
        folder = base + QString::number(n);
    return folder;
}

Found setJournalAside(const QString& world)
{
    Found result;
    const QString target = SaveJournal::cleanPath(world);
    rollForward(target, result, true);
    return result;
}

void setFinishRenameHookForTesting(const std::function<bool(const QString&)>& hook)
{
    finishHook() = hook;
}

QStringList unfinishedCopies(const QString& world)
{
    // The journal lists every copy that may be unfinished, newest first.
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
    if (!lock.held()) {
        result.busy = lock.busy();
        result.refusal = lock.refusal();
        qDebug().noquote() << QStringLiteral("WARNING-What earlier saves of %1 left stays for now: %2")
                                  .arg(target, result.refusal);
        return result;
    }
    const QFileInfo worldInfo(target);
    const bool worldThere = worldInfo.exists() && !worldInfo.isSymLink();
    SaveJournal::importLegacy(target);
    // A save through a copy cut short while it wrote the parts the world's
    // links lead to (also between the two renames of its swap).
    LinkedParts::recover(target);
    if (worldThere) {
        rollForward(target, result, false);
        // A save finished now is a later save that succeeded.
        if (!result.finished.isEmpty() && result.notFinished.isEmpty())
            supersede(unfinishedCopies(target));
    }
    // What saves that were cut short made beside the world (for it or its
    // companions) or inside it, as its journal lists it.
    importMadeRecords(&lock, target);
    tidyMade(target, result);
    sortBeside(target, result);
    // Entries whose copy is gone.
    if (worldThere) {
        for (const QString& copy : markedCopies(target)) {
            if (!QFileInfo::exists(copy) && !QFileInfo(copy).isSymLink())
                clearMark(copy);
        }
    }
    // A journal that is gone leaves the index too (not one on a drive that
    // is away); a write of it cut short leaves its temporary name, which no
    // save holds now.
    QFile::remove(SaveJournal::path(target) + QStringLiteral(".new"));
    if (!QFileInfo::exists(SaveJournal::path(target)) && QFileInfo(SaveJournal::folder(target)).isDir())
        SaveJournal::write(target, {});
    return result;
}

namespace {

QString quotedList(const QStringList& paths)
{
    QStringList quoted;
    for (const QString& path : paths)
        quoted.append(QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"'));
    return quoted.join(QStringLiteral(", "));
}

// Said of copies whose names begin with a dot, which file managers hide.
QString hiddenNote(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (QFileInfo(path).fileName().startsWith(QLatin1Char('.')))
            return QStringLiteral(" (a hidden folder: show hidden files to see it)");
    }
    return QString();
}

// Whether this is the first time in this process that `world` has copies
// to name.
bool firstTelling(const QString& world)
{
    static QMutex mutex;
    static QSet<QString> told;
    QMutexLocker lock(&mutex);
    const QString key = SaveJournal::cleanPath(world);
    if (told.contains(key))
        return false;
    told.insert(key);
    return true;
}

void tellStuck(const QStringList& paths)
{
    Notifs::error(QStringLiteral("What saves cut short left could not be removed%1: %2. It is no world: delete it "
                                 "yourself, or it is tried again at the next open.")
                      .arg(hiddenNote(paths), quotedList(paths)));
}

} // namespace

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
    if (!found.refusal.isEmpty() && !found.busy)
        Notifs::error(found.refusal + QStringLiteral(" What earlier saves of this world left was not looked at."));
    // A save is finished only when every rename of it was: one that failed
    // says so below, naming what was renamed in so far.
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
    if (!found.notFinished.isEmpty())
        Notifs::error(QStringLiteral("A save of this world was cut short and could not be finished: %1.%2 Saving "
                                     "the world again keeps the files of that save aside.")
                          .arg(found.notFinished.join(QStringLiteral("; ")),
                               found.finished.isEmpty()
                                   ? QString()
                                   : QStringLiteral(" %1 of its files are in place.").arg(found.finished.size())));
    if (!found.removed.isEmpty())
        Notifs::info(QStringLiteral("What earlier saves of this world left unfinished was removed: %1.")
                         .arg(quotedList(found.removed)));
    if (!found.stuck.isEmpty())
        tellStuck(found.stuck);
    if ((found.complete.isEmpty() && found.unfinished.isEmpty()) || !firstTelling(world))
        return found;
    if (!found.unfinished.isEmpty() && tellUnfinished)
        tellUnfinishedKept(found.unfinished);
    if (!found.complete.isEmpty())
        Notifs::success(QStringLiteral("An earlier save of this world left a world folder beside it, which was "
                                       "kept%1: %2. It is not part of this world: open it to take what you need, and "
                                       "delete it once you no longer want it.")
                            .arg(hiddenNote(found.complete), quotedList(found.complete)));
    return found;
}

QString takeUnfinished(const QString& world, const QString& copy)
{
    const QString target = SaveJournal::cleanPath(world);
    const WorldLock lock(target);
    if (!lock.held())
        return lock.refusal();
    if (!isMarkedComplete(copy))
        return QStringLiteral("The copy \"%1\" is no longer complete.").arg(QDir::toNativeSeparators(copy));
    const QString cannotTake =
        QStringLiteral("The copy \"%1\" could not take the world's place.").arg(QDir::toNativeSeparators(copy));
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink()) {
        if (!QDir().rename(copy, target))
            return cannotTake;
        clearMark(copy);
    } else {
        if (!info.isDir() || info.isSymLink())
            return QStringLiteral("\"%1\" is not a world folder.").arg(QDir::toNativeSeparators(target));
        // The world as it stands keeps the copy's name without a mark: a
        // backup of unknown state, which nothing removes unless it is the
        // world again.
        clearMark(copy);
        if (!exchangeFolders(copy, target)) {
            const QString aside = freshBackupName(target);
            const bool movedAside = QDir().rename(target, aside);
            if (!movedAside || !QDir().rename(copy, target)) {
                if (movedAside)
                    QDir().rename(aside, target);
                markComplete(copy);
                return movedAside ? cannotTake : QStringLiteral("The world could not be moved aside.");
            }
        }
    }
    clearMarker(target);
    return QString();
}

QStringList tidyRecorded()
{
    // Copies that hold a world are named here: a save to a new name (a
    // console save folder made afresh) may have no world anyone opens again.
    importMadeRecords(nullptr);
    QStringList kept;
    QStringList stuck;
    QStringList finished;
    for (const QString& world : SaveJournal::indexedWorlds()) {
        const Found found = tidy(world);
        finished += found.removed;
        stuck += found.stuck;
        // Copies being made that hold a world; the tidy of each open names
        // the rest of what stays beside its world.
        for (const QPair<QString, QString>& thing : SaveJournal::made(world)) {
            if (found.complete.contains(thing.first))
                kept.append(thing.first);
        }
    }
    if (!stuck.isEmpty())
        tellStuck(stuck);
    QStringList untold;
    for (const QString& copy : qAsConst(kept)) {
        if (firstTelling(copy))
            untold.append(copy);
    }
    if (!untold.isEmpty())
        Notifs::success(QStringLiteral("A save that was cut short left a complete world folder, which was kept%1: "
                                       "%2. Open it to take what you need, and delete it once you no longer want it.")
                            .arg(hiddenNote(untold), quotedList(untold)));
    return finished;
}

} // namespace SaveLeftovers

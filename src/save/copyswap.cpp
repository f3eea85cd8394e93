#include "save/copyswap.h"

#include "platform/notifs.h"
#include "save/foldercopy.h"
#include "save/killpoint.h"
#include "save/linkedparts.h"
#include "save/replacefolder.h"
#include "save/saveleftovers.h"
#include "save/savejournal.h"
#include "save/wholefile.h"
#include "save/worldlock.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <memory>

namespace {

// Moves `saved`, the verified copy of a save of `world`, which changed
// since it was opened, to a fresh "<world>_VXLunsaved", with the staged
// parts of `links` in place of its links, and returns why.
QString keepBeside(const QString& world, const QStringList& changed, const QString& saved, LinkedParts* links = nullptr)
{
    const QString kept = SaveLeftovers::unsavedFolder(world);
    const bool moved = QDir().rename(saved, kept);
    if (moved) {
        // The user's folder now: no mark, no id, not the program's.
        SaveLeftovers::clearMark(saved);
        SaveJournal::dropMade(world, saved);
        SaveLeftovers::clearMarker(kept);
    }
    const QString at = moved ? kept : saved;
    return keptBeside(world, changed, at) + (links ? links->keepIn(at) : QString());
}

// Removes a copy that did not take the world's place, at `at` (its name
// while made, or its backup name `copy`, where it is recorded as made before
// its entry goes); its record goes once it has.
void dropCopy(const QString& world, const QString& copy, const QString& at)
{
    if (at != copy || SaveJournal::addMade(world, at, SaveJournal::copyIdentity(SaveLeftovers::copyId(at)))) {
        SaveLeftovers::clearMark(copy);
        if (SaveLeftovers::removeCopy(at) && SaveJournal::dropMade(world, at))
            return;
    }
    qDebug().noquote() << QStringLiteral("WARNING-The copy that did not take the world's place stays: ") + at;
}

} // namespace

QString keptBeside(const QString& world, const QStringList& changed, const QString& at)
{
    qDebug().noquote() << QStringLiteral("WARNING-%1 changed since it was opened (%2); the saved world is kept at %3")
                              .arg(world, changed.join(QStringLiteral(", ")), at);
    return changedSinceText(world, changed, at, true);
}

QString saveThroughCopy(const QString& workingCopy, const QString& destination, const QStringList* worldAtOpen,
                        const WorldLock* token)
{
    const auto changedSinceOpen = [worldAtOpen](const QString& path) {
        return worldAtOpen ? changedSince(*worldAtOpen, path) : QStringList();
    };
    const QString world = SaveJournal::cleanPath(destination);
    if (!QFileInfo(workingCopy).isDir())
        return QStringLiteral("The working copy \"%1\" does not exist.").arg(workingCopy);
    const bool worldExists = anythingAt(world);
    if (worldExists && !folderAt(world))
        return QStringLiteral("\"%1\" is not a world folder.").arg(world);
    if (worldAtOpen && !worldExists)
        return QStringLiteral("The world \"%1\" is gone: it was deleted or moved since it was opened here. Nothing "
                              "was written.")
            .arg(QDir::toNativeSeparators(world));
    std::unique_ptr<WorldLock> own;
    const WorldLock& lock = *WorldLock::tokenOr(world, token, own);
    if (!lock.held())
        return lock.refusal() + QStringLiteral(" Nothing was changed.");
    const SaveLeftovers::Found leftovers = SaveLeftovers::tidyAndTell(world, true, &lock);
    for (const QString& kept : leftovers.unknown)
        qDebug().noquote() << QStringLiteral("WARNING-A folder left by an earlier save stays untouched: ") + kept;
    if (!leftovers.refusal.isEmpty())
        return leftovers.refusal + QStringLiteral(" Nothing was changed.");
    // Without the world, a folder nothing proves the program's may be all
    // there is of it: nothing is written beside it.
    if (!worldExists && !leftovers.unknown.isEmpty())
        return QStringLiteral("The world \"%1\" is missing and an earlier save left \"%2\"; nothing was changed.")
            .arg(world, leftovers.unknown.join(QStringLiteral("\", \"")));
    // An old world that cannot go would stay beside the new one at every save.
    if (const QString locked = unremovableFolder(world); !locked.isEmpty())
        return QStringLiteral("The world \"%1\" cannot be saved: \"%2\" is read-only, so the world as it "
                              "stands could not be removed once the saved one took its place. Make it writable "
                              "and save again. Nothing was written.")
            .arg(QDir::toNativeSeparators(world), QDir::toNativeSeparators(locked));

    // The copy, made at a recorded hidden name and verified; a world the
    // game wrote since the open keeps what the game wrote.
    const QString copy = SaveLeftovers::freshBackupName(world);
    const QString partial = partPathFor(world);
    QString reason;
    const bool made = SaveLeftovers::newCopy(partial, world, &reason);
    bool full = false;
    const bool copied =
        made && copyDirectory(workingCopy, partial, &reason, &full) && verifyDirectoryCopy(workingCopy, partial, &reason);
    // The drive the user knows is the world's, not the working copy's.
    full = full || (!made && reason.contains(QString::fromLocal8Bit(strerror(ENOSPC))));
    if (full)
        reason = QStringLiteral("The drive that holds \"%1\" is full (%2): free some space there and save again.")
                     .arg(QDir::toNativeSeparators(world), QString::fromLocal8Bit(strerror(ENOSPC)));
    if (const QStringList changed = copied ? changedSinceOpen(world) : QStringList(); !changed.isEmpty())
        return keepBeside(world, changed, partial);

    // The parts the world's links lead to outside it, staged beside them.
    LinkedParts links(world);
    const QString unstaged = copied ? links.stage(partial, copy) : QString();
    if (!unstaged.isEmpty()) {
        dropCopy(world, copy, partial);
        return unstaged + QStringLiteral(" Nothing was written.");
    }

    // Mark and name: the mark is written for the backup name before the copy
    // takes it, and the modes of the world's files after the mark (a
    // read-only world's copy takes no mark once it has them).
    bool placed = false;
    if (copied && syncFolder(partial, true)) {
        killPoint("save-mark");
        placed = SaveLeftovers::markComplete(partial, copy);
        if (placed) {
            copyModes(workingCopy, partial);
            copyModes(world, partial);
        }
        killPoint("save-name");
        placed = placed && QDir().rename(partial, copy);
    }
    if (!placed) {
        qDebug().noquote() << QStringLiteral(
            "ERROR-Save operation could not be confirmed to have worked. Cancelling. (validateCopy)");
        dropCopy(world, copy, partial);
        if (copied)
            return QStringLiteral("Its new copy could not be written to the disk.");
        return reason.isEmpty() ? QStringLiteral("Its new copy could not be verified.")
                                : QStringLiteral("Its new copy could not be made. ") + reason;
    }
    SaveJournal::dropMade(world, partial);

    // The last check: the world as at the open, the game not in it, and the
    // lock carried to the copy, so that whoever reaches the world's name
    // after the swap meets this save's lock there.
    killPoint("save-check", world);
    if (const QStringList changed = changedSinceOpen(world); !changed.isEmpty())
        return keepBeside(world, changed, copy, &links);
    QString refusal = lock.checkGame();
    if (refusal.isEmpty() && !lock.carryTo(copy))
        refusal = QStringLiteral("Its new copy could not be locked.");
    if (refusal.isEmpty() && !SaveLeftovers::recordMarkerFor(copy, world))
        refusal = SaveJournal::writeFailure(world);

    // The swap: the linked parts, then the world; a part that cannot take its
    // place puts every one back, as does a world that cannot.
    if (refusal.isEmpty())
        refusal = links.swapIn();
    QString oldLeft;
    const auto record = [&world, &refusal](const QString& path, bool made) {
        if (!made)
            return SaveJournal::dropMade(world, path);
        refusal = SaveJournal::addMade(world, path, SaveJournal::nameIdentity()) ? QString()
                                                                                 : SaveJournal::writeFailure(world);
        return refusal.isEmpty();
    };
    if (!refusal.isEmpty() || !replaceFolder(copy, world, &oldLeft, record)) {
        // The copy's id file never reached the world's name.
        SaveJournal::dropMade(world, world + QStringLiteral("/.VXLcopy"));
        if (refusal.isEmpty())
            qDebug().noquote() << QStringLiteral("ERROR-Save operation could not be confirmed to have worked. (rename)");
        // With the old world in place the copy is ours to drop (the parts
        // first: their journal would have a tidy keep the copy); without it,
        // the verified copy is the world to recover from and stays.
        if (!refusal.isEmpty() || QFileInfo(world).isDir()) {
            links.putBack();
            dropCopy(world, copy, copy);
            return refusal.isEmpty() ? QStringLiteral("The new copy could not take its place.")
                                     : refusal + QStringLiteral(" Nothing was changed.");
        }
        qDebug().noquote() << QStringLiteral("ERROR-The saved world stays at ") + copy;
        return QStringLiteral("The new copy could not take its place. The saved world is complete at \"%1\".")
                   .arg(copy)
               + links.keepIn(copy);
    }

    // The end: the copy is the world, with no mark or id of its own.
    SaveLeftovers::clearMark(copy);
    if (links.finish(oldLeft))
        SaveLeftovers::clearMarker(world);
    SaveLeftovers::supersede(leftovers.unfinished);
    if (!oldLeft.isEmpty())
        Notifs::error(QStringLiteral("The world was saved, but the world as it stood could not be removed and stays "
                                     "at \"%1\" (a hidden folder: show hidden files to see it). Delete it once you "
                                     "no longer want it.")
                          .arg(QDir::toNativeSeparators(oldLeft)));
    return QString();
}


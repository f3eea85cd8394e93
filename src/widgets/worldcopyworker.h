#pragma once

#include "save/saveleftovers.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class LinkedParts;
class WorldLock;

// Moves a whole world between the user's place and a workspace, on a thread
// of its own. Four modes:
//
//   save   archive  mode          source                  destination
//   false  false    plain copy    world folder            folder to fill
//   false  true     extract       world archive file      folder to fill
//   true   true     compress      world folder            archive file to write
//   true   false    safe replace  working copy (folder)   world folder to replace
//
// The safe replacement never deletes the user's world before a complete,
// verified copy of the new one stands beside it: first what earlier saves
// left beside the world is tidied (SaveLeftovers: temporary copies go,
// complete ones stay and are named once, an unfinished save as such). The
// world's lock (WorldLock) is held from then until the new copy has its
// place; the archive's, while packing. The working copy is copied to a
// hidden ".<name>.part-<hex>" sibling (partPathFor, recorded as made in the
// world's journal, so that a later tidy removes what a copy cut short
// leaves; its world files go in last, and once it holds them it stays,
// named), verified, given the modes of the world's files, written to the
// disk, given an id and listed in the journal as complete,
// and renamed to a fresh "<destination>_VXLbackup" (or "_VXLbackup1", "…2"
// when that name is taken); then replaceFolder swaps it in, in one step
// where the system can. Once it stands, the copies earlier saves did not
// finish are marked superseded (they stay). A link inside the world stays a
// link: what it leads to outside the world is staged beside it and swapped
// in only after the last check, just before the world, as one with it
// (LinkedParts). A backup folder the program cannot prove its own is never
// written into, merged or deleted; with the world missing, nothing is
// written and the complete copies are named.
//
// Thread: built on the GUI thread, moved to its own QThread and run once
// through process(). Every path ends with finished(), exactly once; a failing
// path emits failed() with a reason fit for the user just before it. Details
// go to the debug log.
class WorldCopyWorker : public QObject
{
    Q_OBJECT
public:
    WorldCopyWorker(const QString& source, const QString& destination, bool archive, bool save);
    WorldCopyWorker(const WorldCopyWorker&) = delete;
    WorldCopyWorker& operator=(const WorldCopyWorker&) = delete;

    // For a safe replace of a world that was copied when it was opened: what
    // the world held then (folderState). The save then refuses a world that
    // is gone since, and keeps a world that changed since (the game played
    // it) as it is, with the saved world beside it ("<name>_VXLunsaved").
    // A compress over an archive checks it the same way before it packs,
    // and packs a changed one's world beside it, under its name.
    void setWorldAtOpen(const QStringList& state) { m_worldAtOpen = state; m_checkWorld = true; }
    // The world's state for the next save to check against, taken on the
    // worker's thread: for a copy (setTakeState()), the source's before it
    // is copied; after a safe replace with setWorldAtOpen(), the world's as
    // it stands once the save is over (saved, or kept as the game left it).
    void setTakeState() { m_takeState = true; }
    // The lock of the destination, held by the caller for the whole save: a
    // safe replace or a compress then uses it and takes none of its own.
    void setLock(const WorldLock* token) { m_token = token; }
    QStringList worldState() const { return m_worldAtOpen; }

    // Called on the worker's thread at the start of process(), for tests
    // that hold a worker busy. Set it while no worker runs; {} resets it.
    static void setProcessHookForTesting(const std::function<void()>& hook);
    // Called on the worker's thread right before a safe replace's last
    // check of the world, for tests that write the world there as the game
    // would. Set it while no worker runs; {} resets it.
    static void setLastCheckHookForTesting(const std::function<void()>& hook);

public slots:
    void process();

signals:
    void failed(const QString& reason);
    void finished();

private:
    // Each returns an empty string on success, else the reason.
    QString plainCopy();
    QString extract();
    QString compress();
    QString safeReplace();
    // With the world checked against what it held at the open
    // (setWorldAtOpen) and changed since: `saved` (the verified new copy)
    // goes to a fresh "<world>_VXLunsaved", with the staged parts of
    // `links` in place of its links, and the reason is returned; otherwise
    // an empty string.
    QString keepBesideIfChanged(const QString& world, const QString& saved, LinkedParts* links = nullptr);

    bool m_archive;
    bool m_save;
    QString m_source;
    QString m_destination;
    QStringList m_worldAtOpen;
    bool m_checkWorld = false;
    bool m_takeState = false;
    const WorldLock* m_token = nullptr;
};

// Runs a WorldCopyWorker(source, destination, archive, save) on the save
// thread (SaveThread) behind a modal WaitDialog reading `waitText` (kept hidden when
// `showWaitDialog` is false) and returns once the worker has finished: an
// empty string on success, else the worker's reason. Closing the dialog
// (Escape, the window's close) does not end the wait: the copy is not over
// until finished() arrived. When the system gives no thread (see
// workerthreads.h), the worker runs on the calling thread without the
// dialog. GUI thread only.
// With `worldState`, a safe replace checks the world against it
// (WorldCopyWorker::setWorldAtOpen), and a copy takes it of the source; it
// then holds the world's state for the next save (worldState()). With
// `token`, the destination's lock the caller holds (WorldCopyWorker::setLock).
QString runWorldCopy(const QString& source, const QString& destination, bool archive, bool save,
                     const QString& waitText, bool showWaitDialog = true, QStringList* worldState = nullptr,
                     const WorldLock* token = nullptr);

// What `world` holds now (folderState), listed on a thread of its own as
// runTidy does its work. GUI thread only.
QStringList runFolderState(const QString& world, bool showWaitDialog = true);

// SaveLeftovers::tidyAndTell(world, tellUnfinished) on the save thread
// behind a modal WaitDialog (kept hidden when `showWaitDialog` is false): it
// may compare whole worlds byte by byte. Without a thread to be had, on the
// calling thread, as runWorldCopy. GUI thread only.
SaveLeftovers::Found runTidy(const QString& world, bool showWaitDialog = true, bool tellUnfinished = true);

// Runs `step`, a step of a save (or of the copy an open makes), on the save
// thread behind a modal WaitDialog reading `waitText` (kept hidden when
// `showWaitDialog` is false), and returns what it returned once it has run,
// as runWorldCopy does: the window stays responsive meanwhile. `step` must
// not touch widgets. GUI thread only.
bool runOnSaveThread(const std::function<bool()>& step, const QString& waitText = QStringLiteral("Saving world files"),
                     bool showWaitDialog = true);

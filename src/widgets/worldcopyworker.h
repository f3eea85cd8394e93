#pragma once

#include "save/saveleftovers.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class WorldLock;

// Moves a whole world between the user's place and a workspace, in the mode
// `save` and `archive` choose:
//   plain copy    (neither)  the world folder `source` is copied to `destination`
//   extract       (archive)  the world archive `source` is unpacked to `destination`
//   compress      (both)     the folder `source` is packed over the archive `destination`
//   safe replace  (save)     the working copy `source` saved over the world folder
//                            `destination` (saveThroughCopy)
// Compress and safe replace hold the destination's lock (`token`, held by
// the caller for the whole save, else their own) and first tidy what earlier
// saves left (saverules.h). Built on the GUI thread, run once through
// process() on the save thread. Every path ends with finished(), exactly
// once; a failing one emits failed() with a reason fit for the user just
// before it, and process() returns that reason (else an empty string).
class WorldCopyWorker : public QObject
{
    Q_OBJECT
public:
    WorldCopyWorker(const QString& source, const QString& destination, bool archive, bool save,
                    const WorldLock* token = nullptr)
        : m_archive(archive), m_save(save), m_source(source), m_destination(destination), m_token(token)
    {
    }

    // What the destination held at the open (folderState), for a save to
    // check against: a world gone since is refused; a world or archive
    // changed since stays as it is, with the save kept beside it in a fresh
    // "<name>_VXLunsaved". A copy given a state takes the source's instead.
    void setWorldAtOpen(const QStringList& state) { m_worldAtOpen = state; m_checkWorld = true; }
    // The state for the next save: the source's taken by a copy, the
    // world's as saved by a checked save, else the one given.
    QStringList worldState() const { return m_worldAtOpen; }

public slots:
    QString process();

signals:
    void failed(const QString& reason);
    void finished();

private:
    // Each returns an empty string on success, else the reason.
    QString plainCopy();
    QString extract();
    QString compress();

    bool m_archive;
    bool m_save;
    QString m_source;
    QString m_destination;
    QStringList m_worldAtOpen;
    bool m_checkWorld = false;
    const WorldLock* m_token;
};

// Runs `step` on the save thread of `world` (SaveThread) behind a modal
// WaitDialog (hidden when `showWaitDialog` is false) and returns what it
// returned once it has run, whatever closes the dialog; when the system
// gives no thread (workerthreads.h), on the calling thread without the
// dialog. `step` must not touch widgets. GUI thread only, as the three
// below, which run the same way on the thread of the world they write or
// read.
bool runOnSaveThread(const QString& world, const std::function<bool()>& step,
                     const QString& waitText = QStringLiteral("Saving world files"), bool showWaitDialog = true);
// Runs a WorldCopyWorker; an empty string, or its reason. `worldState`:
// setWorldAtOpen(), and worldState() afterwards.
QString runWorldCopy(const QString& source, const QString& destination, bool archive, bool save,
                     const QString& waitText, bool showWaitDialog = true, QStringList* worldState = nullptr,
                     const WorldLock* token = nullptr);
// SaveLeftovers::tidyAndTell(world, tellUnfinished).
SaveLeftovers::Found runTidy(const QString& world, bool showWaitDialog = true, bool tellUnfinished = true);
// What `world` holds now (folderState).
QStringList runFolderState(const QString& world, bool showWaitDialog = true);

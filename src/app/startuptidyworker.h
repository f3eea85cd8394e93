#pragma once

#include <QObject>
#include <QStringList>

class QThread;

// The tidy at start of what saves cut short by processes that are gone left
// (SaveLeftovers::tidyRecorded, which takes each world's lock), on a thread
// of its own: it may remove whole copies of worlds. What it removed is said
// in a banner and reported by finished().
//
// Threads: built and destroyed on the GUI thread; the constructor makes the
// thread and moves the worker onto it. process() is invoked by name
// (queued, once) and runs on that thread; finished() reaches the GUI thread
// queued. The destructor waits for a tidy that runs, without a time limit
// (one cut short leaves its record for the next start).
class StartupTidyWorker : public QObject
{
    Q_OBJECT
public:
    StartupTidyWorker();
    ~StartupTidyWorker() override;
    StartupTidyWorker(const StartupTidyWorker&) = delete;
    StartupTidyWorker& operator=(const StartupTidyWorker&) = delete;

    // The thread the tidy runs on; owned by the worker.
    QThread* workerThread() const { return m_thread; }

signals:
    void finished(const QStringList& removed);

public slots:
    // REQUIRES: called on the worker's thread (invoke it by name).
    void process();

private:
    QThread* m_thread;
};

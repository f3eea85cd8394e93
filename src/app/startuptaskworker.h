#pragma once

#include <QObject>

class QThread;

// Runs the start-up tasks, one per doTask call, on a thread of its own:
//   0 update check, 2 block database, 3 extension hub, 4 default resource
//   pack. Any other id is no task: nothing runs and nothing is emitted.
// Each task reports with finished(task); a required update reports with
// updateRequired() instead of finished(0).
//
// Threads: built and destroyed on the GUI thread; doTask is invoked by name
// (queued) and runs on the worker's thread, which blocks on the network and
// the disk while a task runs. The signals reach the GUI thread queued.
class StartupTaskWorker : public QObject
{
    Q_OBJECT
public:
    enum Task { UpdateCheck = 0, BlockDatabaseLoad = 2, ExtensionHub = 3, ResourcePack = 4 };

    // Makes the thread, moves the worker onto it and starts it.
    StartupTaskWorker();
    // Stops the thread after the task that runs now, without a time limit;
    // queued tasks that have not started are dropped.
    ~StartupTaskWorker() override;
    StartupTaskWorker(const StartupTaskWorker&) = delete;
    StartupTaskWorker& operator=(const StartupTaskWorker&) = delete;

    // The thread the tasks run on; owned by the worker.
    QThread* workerThread() const { return m_thread; }

signals:
    void finished(int task);
    void updateRequired();
    // How far a task's download is: bytes received and in all (-1 when
    // unknown). Only the resource pack task reports it.
    void progress(int task, qint64 received, qint64 total);

public slots:
    // REQUIRES: called on the worker's thread (invoke it by name).
    void doTask(int task);

private:
    void checkForUpdate();
    void loadBlockDatabase();
    void fetchExtensionHub();
    void installResourcePack();

    QThread* m_thread;
};

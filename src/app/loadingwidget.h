#pragma once

#include <QString>
#include <QWidget>

class DPILabel;
class LoadingAnimation2;
class StartupTaskWorker;

// The loading page: an animation above a status line while the start-up
// tasks run one after another on the page's StartupTaskWorker, then the
// off-screen rendering engine is built and initialised. requestHomeWidget()
// is emitted once all that is done. The engine belongs to the process: the
// first run builds it and leaves it in the block database for the whole
// run; a later run initialises that engine again (it takes the atlas of the
// pack just loaded) instead of building another.
//
// The chain: task 0 (update check) -> 2 (block database) -> 3 (extension
// hub) -> 4 (default resource pack) -> engine. The next task is started only
// when the previous one has reported, so one task runs at a time. Building
// the page starts nothing: its owner starts task 0 with doTask(0).
//
// A required update asks whether to update (unless "config/autoUpdate" is
// set) and then starts the updater beside the program and quits; when there
// is no updater to start, the user is told so and the chain goes on.
//
// GUI thread only. The page owns the worker (and so its thread).
class LoadingWidget : public QWidget
{
    Q_OBJECT
public:
    explicit LoadingWidget(QWidget* parent = nullptr);
    ~LoadingWidget() override;

    StartupTaskWorker* worker() const { return m_worker; }
    DPILabel* statusLabel() const { return m_statusLabel; }
    LoadingAnimation2* animation() const { return m_animation; }

    // The status line shown while `task` runs; empty for an id that is no task.
    static QString statusText(int task);
    // The status line of a task whose download has come `received` bytes
    // of `total` (total -1 or 0: not known): its status text, then the
    // megabytes so far, of the total and the percentage when known.
    static QString progressText(int task, qint64 received, qint64 total);
    // The updater program: "VXL_Updater.exe" in the program's own folder.
    static QString updaterPath();

signals:
    void requestHomeWidget();

public slots:
    // Shows the task's status line and queues the task onto the worker. An
    // id that is no task is ignored.
    void doTask(int task);
    void handleTaskFinished(int task);
    // Shows how far the running task's download is; a report of a task
    // that is no longer running is dropped.
    void handleTaskProgress(int task, qint64 received, qint64 total);
    void handleUpdateRequired();

private:
    // Starts the updater detached and quits the application; when the
    // updater is missing or cannot be started, posts why and goes on with
    // the next task as if no update were required.
    void runUpdater();
    void initRenderingEngine();

    StartupTaskWorker* m_worker;
    DPILabel* m_statusLabel;
    int m_runningTask = -1;
    LoadingAnimation2* m_animation;
};

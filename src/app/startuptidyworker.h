#pragma once

#include <QObject>
#include <QStringList>

#include <memory>

class QSemaphore;

// The tidy at start of what saves cut short by processes that are gone left
// (SaveLeftovers::tidyRecorded, which takes each world's lock), on the save
// thread (SaveThread): it may remove whole copies of worlds, and it never
// runs beside a save of this process. What it removed is said in a banner
// and reported by finished().
//
// Threads: built, started and destroyed on the GUI thread; the tidy runs on
// the save thread, which emits finished() (queued to the GUI thread). The
// destructor waits for a tidy that was handed over, without a time limit
// (one cut short leaves its record for the next start).
class StartupTidyWorker : public QObject
{
    Q_OBJECT
public:
    StartupTidyWorker();
    ~StartupTidyWorker() override;
    StartupTidyWorker(const StartupTidyWorker&) = delete;
    StartupTidyWorker& operator=(const StartupTidyWorker&) = delete;

signals:
    void finished(const QStringList& removed);

public slots:
    // Hands the tidy to the save thread; without one (the system gives no
    // thread), it runs here. REQUIRES: called once.
    void start();

private:
    void process();

    // Released once the tidy handed over has ended.
    std::shared_ptr<QSemaphore> m_done;
};

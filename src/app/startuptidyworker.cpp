#include "app/startuptidyworker.h"

#include "services/notifs.h"
#include "services/saveleftovers.h"

#include <QThread>

StartupTidyWorker::StartupTidyWorker() : m_thread(new QThread())
{
    m_thread->setObjectName(QStringLiteral("StartupTidy"));
    moveToThread(m_thread);
    m_thread->start(QThread::InheritPriority);
}

StartupTidyWorker::~StartupTidyWorker()
{
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void StartupTidyWorker::process()
{
    // Saves cut short whose world nobody may open again (a new name).
    const QStringList removed = SaveLeftovers::tidyRecorded();
    if (!removed.isEmpty())
        Notifs::info(QStringLiteral("What saves cut short left beside their worlds was removed: %1.")
                         .arg(removed.join(QStringLiteral(", "))));
    emit finished(removed);
}

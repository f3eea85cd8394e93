#include "world/readynotifier.h"

#include <QMutexLocker>

void ReadyNotifier::setReady()
{
    m_ready.storeRelease(1);
    emit ready();
}

QString ReadyNotifier::failureMessage() const
{
    QMutexLocker lock(&m_mutex);
    return m_message;
}

void ReadyNotifier::setFailed(const QString& message)
{
    {
        QMutexLocker lock(&m_mutex);
        m_message = message;
    }
    m_failed.storeRelease(1);
    emit failed(message);
}

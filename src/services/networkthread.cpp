#include "services/networkthread.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QThread>

namespace {
NetworkThread* g_instance = nullptr;
}

NetworkThread::NetworkThread()
    : m_manager(new QNetworkAccessManager(this))
    , m_thread(new QThread())
{
    m_thread->setObjectName(QStringLiteral("network"));
    // Redirects are followed, but never from https down to http.
    m_manager->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    moveToThread(m_thread);
    m_thread->start(QThread::InheritPriority);
}

NetworkThread::~NetworkThread()
{
    if (m_thread->isRunning()) {
        m_thread->quit();
        m_thread->wait();
    }
    delete m_manager;
    m_manager = nullptr;
    delete m_thread;
}

NetworkThread* NetworkThread::instance()
{
    // Thread-safe first use: the start-up worker and the GUI may race here.
    static NetworkThread* const created = [] {
        auto* t = new NetworkThread();
        g_instance = t;
        qAddPostRoutine(&NetworkThread::stopInstance);
        return t;
    }();
    return created;
}

void NetworkThread::stopInstance()
{
    // Runs while the application object is destroyed, on the thread that
    // owns it. The manager and clients stay allocated until the process ends.
    if (g_instance && g_instance->m_thread->isRunning()) {
        g_instance->m_thread->quit();
        g_instance->m_thread->wait();
    }
}

#pragma once

#include <QObject>

class QNetworkAccessManager;
class QThread;

// Owner of the program's one QNetworkAccessManager and of the thread on which
// it lives. Requests are made through NetworkClient objects built on it; the
// object itself and its manager live on that thread (QObject::thread()).
//
// Destroy it from another thread than its own: the destructor stops the
// thread and waits for it.
class NetworkThread : public QObject
{
    Q_OBJECT
public:
    // Creates the manager and the thread, moves itself there and starts it.
    NetworkThread();
    ~NetworkThread() override;

    NetworkThread(const NetworkThread&) = delete;
    NetworkThread& operator=(const NetworkThread&) = delete;

    // The process-wide instance, created on first use from any thread. Its
    // thread is stopped when the application object is destroyed; the object
    // itself is never destroyed.
    static NetworkThread* instance();

    // Use only on the network thread.
    QNetworkAccessManager* manager() const { return m_manager; }

private:
    static void stopInstance();

    QNetworkAccessManager* m_manager;
    QThread* m_thread;
};

#pragma once

#include <QAtomicInteger>
#include <QObject>

// Tells that a world's storage is open. The world calls setReady() once, on
// the thread that opened the storage; receivers on other threads get ready()
// queued. Callers either test isReady() or connect to ready().
// (The flag cannot share the signal's name in C++, hence isReady().)
class ReadyNotifier : public QObject
{
    Q_OBJECT
public:
    explicit ReadyNotifier(QObject* parent = nullptr) : QObject(parent) {}

    // May be called from any thread.
    bool isReady() const { return m_ready.loadAcquire() != 0; }

signals:
    void ready();

public slots:
    // Sets the flag, then emits ready().
    void setReady();

private:
    QAtomicInteger<int> m_ready {0};
};

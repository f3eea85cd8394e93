#pragma once

#include <QAtomicInteger>
#include <QMutex>
#include <QObject>
#include <QString>

// Tells that a world's storage is open, or that it could not be opened. The
// world calls setReady() once, on the thread that opened the storage, or
// setFailed() when the storage will not open; receivers on other threads get
// the signals queued. Callers either test isReady() / hasFailed() or connect
// to ready() / failed(), testing again after connecting.
// (The flag cannot share the signal's name in C++, hence isReady().)
class ReadyNotifier : public QObject
{
    Q_OBJECT
public:
    explicit ReadyNotifier(QObject* parent = nullptr) : QObject(parent) {}

    // May be called from any thread.
    bool isReady() const { return m_ready.loadAcquire() != 0; }
    bool hasFailed() const { return m_failed.loadAcquire() != 0; }
    // Why the storage did not open; empty unless hasFailed(). Any thread.
    QString failureMessage() const;

signals:
    void ready();
    void failed(const QString& message);

public slots:
    // Sets the flag, then emits ready().
    void setReady();
    // Sets the failure flag and message, then emits failed(message).
    void setFailed(const QString& message);

private:
    QAtomicInteger<int> m_ready {0};
    QAtomicInteger<int> m_failed {0};
    mutable QMutex m_mutex; // guards m_message
    QString m_message;
};

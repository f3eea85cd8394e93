#pragma once

// Running a ConverterWorker to its end on the calling thread, with a
// deadline: for every test and benchmark that runs a whole conversion.

#include "conversion/converterworker.h"
#include "conversion/errorstatus.h"

#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QtTest>

#include <chrono>
#include <memory>

// What QCOMPARE prints for a status that differs: its code and message.
inline char* toString(const ErrorStatus& status)
{
    return QTest::toString(QStringLiteral("ErrorStatus(%1, \"%2\")").arg(status.code).arg(status.message));
}

// Watches one ConverterWorker from its making on (make it before the worker
// can end): its end, its status, and how far it came.
class ConversionWatch
{
public:
    // A whole real-world conversion takes minutes on a loaded two-core
    // machine; one that takes this long has hung.
    static constexpr std::chrono::seconds defaultTimeout {600};

    explicit ConversionWatch(ConverterWorker& worker) : m_worker(worker), m_seen(std::make_shared<Seen>())
    {
        // The worker's signals come on its own thread. The lambdas hold
        // what they write, which outlives this watch if it goes first.
        const std::shared_ptr<Seen> seen = m_seen;
        QObject::connect(&worker, qOverload<ErrorStatus>(&ConverterWorker::finished), &worker,
                         [seen](const ErrorStatus& status) {
                             QMutexLocker lock(&seen->mutex);
                             seen->status = status;
                         },
                         Qt::DirectConnection);
        QObject::connect(&worker, qOverload<>(&ConverterWorker::finished), &worker,
                         [seen]() {
                             QMutexLocker lock(&seen->mutex);
                             seen->ended = true;
                         },
                         Qt::DirectConnection);
        QObject::connect(&worker, &ConverterWorker::updateProgress, &worker,
                         [seen](const QString& label, qulonglong) {
                             QMutexLocker lock(&seen->mutex);
                             seen->label = label;
                         },
                         Qt::DirectConnection);
        QObject::connect(&worker, &ConverterWorker::progressUpdate, &worker,
                         [seen](ConverterWorker::ProgressStat stat, const QVariant& value) {
                             QMutexLocker lock(&seen->mutex);
                             if (stat == ConverterWorker::Sections)
                                 seen->area = value.toString();
                             else if (stat == ConverterWorker::InvalidChunks)
                                 seen->invalid = value.toInt();
                         },
                         Qt::DirectConnection);
    }
    ConversionWatch(const ConversionWatch&) = delete;
    ConversionWatch& operator=(const ConversionWatch&) = delete;

    // Starts the worker (waitForWorlds: now, or once its worlds are ready)
    // and runs an event loop of this thread until it has finished, for at
    // most `timeout`. A run that has not ended by then is stopped and
    // waited for, and this returns false: status() and failure() then say
    // that it ran out of time and where it was, and inside a test function
    // the test fails with that message.
    bool runToEnd(std::chrono::milliseconds timeout = defaultTimeout)
    {
        m_worker.waitForWorlds();
        if (waitForEnd(timeout))
            return true;
        const QString reached = stage();
        m_worker.abort();
        // A stop ends an area once its running tasks have; that it ends at
        // all is all that matters here.
        const bool stopped = waitForEnd(std::chrono::minutes(2));
        m_failure = QStringLiteral("the conversion did not end within %1 s; it had reached %2%3")
                        .arg(std::chrono::duration_cast<std::chrono::seconds>(timeout).count())
                        .arg(reached, stopped ? QString() : QStringLiteral(", and did not end when stopped"));
        if (QTest::currentTestFunction())
            QTest::qVerify(false, "the conversion's end", qPrintable(m_failure), __FILE__, __LINE__);
        return false;
    }

    bool ended() const
    {
        QMutexLocker lock(&m_seen->mutex);
        return m_seen->ended;
    }
    // The run's closing status; code 0 and failure() when it did not end
    // in time.
    ErrorStatus status() const
    {
        if (!m_failure.isEmpty())
            return ErrorStatus(0, m_failure);
        QMutexLocker lock(&m_seen->mutex);
        return m_seen->status;
    }
    // Why the run did not end in time; empty when it ended.
    QString failure() const { return m_failure; }
    // How far the run came: its last progress label, and its area.
    QString stage() const
    {
        QMutexLocker lock(&m_seen->mutex);
        QString text = m_seen->label.isEmpty() ? QStringLiteral("no progress label")
                                               : QStringLiteral("\"%1\"").arg(m_seen->label);
        if (!m_seen->area.isEmpty())
            text += QStringLiteral(" in area ") + m_seen->area;
        return text + QStringLiteral(" (%1 chunks converted)").arg(m_worker.chunksConverted());
    }
    // The last count of invalid chunks (at an area's end); -1 before any.
    int invalidChunks() const
    {
        QMutexLocker lock(&m_seen->mutex);
        return m_seen->invalid;
    }

private:
    // Runs an event loop until finished() arrives here or `timeout` passed;
    // whether the run has ended.
    bool waitForEnd(std::chrono::milliseconds timeout)
    {
        QEventLoop loop;
        // Queued: a finished() that comes before the loop runs still ends it.
        QObject::connect(&m_worker, qOverload<>(&ConverterWorker::finished), &loop, &QEventLoop::quit,
                         Qt::QueuedConnection);
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        if (!ended()) {
            deadline.start(timeout);
            loop.exec();
        }
        return ended();
    }

    struct Seen
    {
        QMutex mutex;
        bool ended = false;
        ErrorStatus status {0, QStringLiteral("no status")};
        QString label;
        QString area;
        int invalid = -1;
    };

    ConverterWorker& m_worker;
    std::shared_ptr<Seen> m_seen;
    QString m_failure;
};

#pragma once

// Where the steps of a save run: the named steps (kill points) of its writing
// that pass while a SaveStepThreads lives, and those among them that pass on
// the thread that made it (the window's, in a widget test); and hooks that
// run a test's code at a step or make steps fail.

#include "save/killpoint.h"

#include <QByteArray>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QThread>

#include <cerrno>
#include <functional>

namespace vxltest {

class SaveStepThreads
{
public:
    SaveStepThreads() : m_thread(QThread::currentThread())
    {
        setKillPointHookForTesting([this](const char* step, const QString&) {
            // Not a step of the writing: a lock is taken where its holder runs
            // (a save's first check, on the window's thread, among them).
            if (qstrcmp(step, "lock-take") == 0)
                return 0;
            QMutexLocker lock(&m_mutex);
            m_all << QString::fromLatin1(step);
            if (QThread::currentThread() == m_thread)
                m_here << QString::fromLatin1(step);
            return 0;
        });
    }
    ~SaveStepThreads() { setKillPointHookForTesting({}); }
    SaveStepThreads(const SaveStepThreads&) = delete;
    SaveStepThreads& operator=(const SaveStepThreads&) = delete;

    // Every step that passed, in order.
    QStringList all() const
    {
        QMutexLocker lock(&m_mutex);
        return m_all;
    }
    // The steps that passed on the thread that made this object.
    QStringList here() const
    {
        QMutexLocker lock(&m_mutex);
        return m_here;
    }

private:
    QThread* m_thread;
    mutable QMutex m_mutex;
    QStringList m_all;
    QStringList m_here;
};

// A hook for setKillPointHookForTesting that runs `run` at every pass of
// `step`, on the thread that passes, and makes no step fail.
inline KillPointHook atStep(const char* step, const std::function<void()>& run)
{
    return [step, run](const char* passed, const QString&) {
        if (qstrcmp(passed, step) == 0)
            run();
        return 0;
    };
}

// A hook for setKillPointHookForTesting that makes every pass of the steps
// named in `steps` fail with `error`; with `pathEnd`, only those whose path
// ends with it.
inline KillPointHook failAt(const QStringList& steps, int error = EIO, const QString& pathEnd = QString())
{
    return [steps, error, pathEnd](const char* passed, const QString& path) {
        return steps.contains(QLatin1String(passed)) && path.endsWith(pathEnd) ? error : 0;
    };
}

} // namespace vxltest

#pragma once

// The start and the stop of one conversion run.
//
// A run starts once both of its worlds are ready, and at most once; a run
// that has not started can be ended before it does (a world that will not
// open, a stop), and then never starts. A stop may be asked for at any time;
// the scan loops and the areas read it. The end comes once.
//
// Threads: worldReady, endBeforeStart, requestStop and the readers from any
// thread (the start is decided under a mutex); markEnded on the worker's
// thread only.

#include <QMutex>
#include <atomic>

class RunControl
{
public:
    enum class World { Input, Output };

    RunControl() = default;
    RunControl(const RunControl&) = delete;
    RunControl& operator=(const RunControl&) = delete;

    // Notes `world` ready. True for the one call that finds both ready
    // before the run started or was ended: the caller starts the run.
    bool worldReady(World world);
    // Claims a run that has not started for an end before it starts: true
    // when it had not (the caller ends it), false when it had.
    bool endBeforeStart();

    void requestStop() { stop.store(true); }
    bool stopRequested() const { return stop.load(); }
    // The flag itself, for the loops that poll it (WorldScan, HeightSurvey).
    const std::atomic<bool>* stopFlag() const { return &stop; }

    // True for the first call only: the run ends now. Worker's thread.
    bool markEnded();
    bool hasEnded() const { return ended; }

private:
    QMutex mutex; // guards the three flags below
    bool inputReady = false;
    bool outputReady = false;
    bool started = false;
    std::atomic<bool> stop {false};
    bool ended = false;
};

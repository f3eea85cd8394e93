#include "save/savethread.h"

#include "services/workerthreads.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace SaveThread {

namespace {

struct Queue
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> steps;
    bool started = false;
    std::thread::id id;
};

// Never destroyed: the thread waits on it until the process ends.
Queue& g_queue = *new Queue;

void run(void*)
{
    Queue& q = g_queue;
    for (;;) {
        std::function<void()> step;
        {
            std::unique_lock<std::mutex> lock(q.mutex);
            q.id = std::this_thread::get_id();
            q.wake.wait(lock, [&q] { return !q.steps.empty(); });
            step = std::move(q.steps.front());
            q.steps.pop_front();
        }
        step();
    }
}

} // namespace

bool post(std::function<void()> step)
{
    // A test that makes thread starts fail stands for a system without one.
    if (threadStartFailsForTesting())
        return false;
    Queue& q = g_queue;
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.started && !startDetachedThread(&run, nullptr))
        return false;
    q.started = true;
    q.steps.push_back(std::move(step));
    q.wake.notify_one();
    return true;
}

bool isCurrent()
{
    Queue& q = g_queue;
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.id == std::this_thread::get_id();
}

} // namespace SaveThread

#include "save/savethread.h"

#include "platform/workerthreads.h"
#include "save/savejournal.h"

#include <deque>
#include <map>
#include <mutex>

namespace SaveThread {

namespace {

// The steps of each world whose thread runs, by the world's key. An entry
// goes with its thread, and stays where it is while others come and go.
using Queues = std::map<QString, std::deque<std::function<void()>>>;

// Never destroyed: a thread may still be ending when the process does.
std::mutex& mutex = *new std::mutex;
Queues& queues = *new Queues;

thread_local bool onSaveThread = false;

// `arg`: the thread's entry in queues.
void run(void* arg)
{
    Queues::value_type& queue = *static_cast<Queues::value_type*>(arg);
    onSaveThread = true;
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex);
        if (queue.second.empty()) {
            queues.erase(queues.find(queue.first));
            return;
        }
        const std::function<void()> step = std::move(queue.second.front());
        queue.second.pop_front();
        lock.unlock();
        step();
    }
}

} // namespace

bool post(const QString& world, std::function<void()> step)
{
    // A test that makes thread starts fail stands for a system without one.
    if (threadStartFailsForTesting())
        return false;
    const QString key = world.isEmpty() ? world : SaveJournal::cleanPath(world);
    std::lock_guard<std::mutex> lock(mutex);
    const auto [entry, added] = queues.try_emplace(key);
    entry->second.push_back(std::move(step));
    // The new thread takes the step once this call lets go of the mutex.
    if (!added || startDetachedThread(&run, &*entry))
        return true;
    queues.erase(entry);
    return false;
}

bool isCurrent()
{
    return onSaveThread;
}

} // namespace SaveThread

#include "services/workerthreads.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

void runOnWorkerThreads(int count, int threads, const std::function<void(int)>& work)
{
    std::atomic<int> next {0};
    auto loop = [&]() {
        for (int i = next.fetch_add(1); i < count; i = next.fetch_add(1))
            work(i);
    };
    std::vector<std::thread> helpers;
    for (int t = 1; t < std::min(threads, count); ++t) {
        try {
            helpers.emplace_back(loop);
        } catch (const std::system_error&) {
            break; // no thread to be had: those started (or this one) do the rest
        }
    }
    loop();
    for (std::thread& helper : helpers)
        helper.join();
}

bool startDetachedThread(void (*function)(void*), void* arg)
{
    try {
        std::thread(function, arg).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

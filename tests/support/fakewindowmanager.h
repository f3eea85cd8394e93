#pragma once

// The test X servers run no window manager, so a window asked to maximise
// keeps its size there. This stands in for a desktop's window manager as
// far as maximising goes, on the display of the test ($DISPLAY), from a
// connection and a thread of its own:
// - it maps and configures top-level windows as they ask (as a window
//   manager must, once it takes those requests over);
// - asked through _NET_WM_STATE to maximise a window, it gives the window the
//   whole screen, or its least size where that is larger (WM_NORMAL_HINTS),
//   as window managers do, and says so in the window's _NET_WM_STATE;
//   while maximised, the window keeps the screen whatever size it asks
//   for; asked to restore it, it gives back the geometry the window had
//   before, or asked for since.
// Start it before the application connects, so that the application finds
// the maximised states listed as supported.

#include <QRect>

#include <atomic>
#include <memory>
#include <thread>

class FakeWindowManager
{
public:
    FakeWindowManager();
    ~FakeWindowManager();
    FakeWindowManager(const FakeWindowManager&) = delete;
    FakeWindowManager& operator=(const FakeWindowManager&) = delete;

    // False when there is no display or another window manager runs there.
    bool start();

private:
    void run();

    struct Connection;
    std::unique_ptr<Connection> m_x;
    std::thread m_thread;
    std::atomic<bool> m_stop {false};
};

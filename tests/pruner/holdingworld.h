#pragma once

// A Java Edition world whose first removal waits for the test: the worker
// releases `reached` there and goes on once the test releases `go`. So a
// test can act while a prune is surely running.

#include "world/javaworld.h"

#include <QSemaphore>
#include <atomic>

class HoldingJavaWorld : public JavaWorld
{
public:
    using JavaWorld::JavaWorld;
    bool removeFile(const QString& path) override
    {
        if (!released) {
            reached.release();
            go.acquire();
            released = true;
        }
        return JavaWorld::removeFile(path);
    }
    QSemaphore reached;
    QSemaphore go;
    std::atomic<bool> released {false};
};

// Lets a held walk go on when a test leaves early (a failed check), so that
// the workspace's destructor does not wait for a worker that never ends.
struct ReleaseOnExit
{
    HoldingJavaWorld* world;
    ~ReleaseOnExit()
    {
        if (world)
            world->go.release();
    }
};

#pragma once

// The scene a block generator draws its requests through. Requests from
// threads other than the engine's share one kept scene under a lock (the
// caller blocks in EngineRequest::render meanwhile); a request on the
// engine's own thread gets a scene of its own and takes no lock, since a
// caller on another thread may hold the lock while it waits for that thread
// (see render/enginerequest.h).

#include <QImage>
#include <QMutex>
#include <QPointer>

#include <functional>
#include <memory>

class RenderingEngine;
class Scene;

class ReusedScene
{
public:
    // `make` returns a new, empty scene of the generator's kind (owned by
    // the caller of `make`). The first kept scene is made here.
    explicit ReusedScene(std::function<Scene*()> make);
    // Releases the kept scene's GL objects on the engine it last drew on,
    // while that engine lives.
    ~ReusedScene();
    ReusedScene(const ReusedScene&) = delete;
    ReusedScene& operator=(const ReusedScene&) = delete;

    // Lets `fill` add the request's content to an empty scene and draws it
    // at width x height (EngineRequest::render: Format_ARGB32, null when the
    // engine cannot draw). The kept scene is made anew when the engine is
    // not the one it last drew on; the old engine releases it first.
    QImage render(RenderingEngine* engine, int width, int height, const std::function<void(Scene*)>& fill);

private:
    std::function<Scene*()> m_make;
    std::unique_ptr<Scene> m_scene; // guarded by m_mutex
    QMutex m_mutex;
    QPointer<RenderingEngine> m_engine; // the engine m_scene last drew on
};

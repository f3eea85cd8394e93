#include "render/reusedscene.h"

#include "render/enginerequest.h"
#include "render/renderingengine.h"
#include "render/scene.h"

#include <QMutexLocker>

ReusedScene::ReusedScene(std::function<Scene*()> make) : m_make(std::move(make)), m_scene(m_make()) {}

ReusedScene::~ReusedScene()
{
    if (m_engine)
        m_engine->releaseScene(m_scene.get());
}

QImage ReusedScene::render(RenderingEngine* engine, int width, int height, const std::function<void(Scene*)>& fill)
{
    if (EngineRequest::onEngineThread(engine)) {
        std::unique_ptr<Scene> scene(m_make());
        fill(scene.get());
        const QImage image = EngineRequest::render(engine, scene.get(), width, height);
        engine->releaseScene(scene.get());
        return image;
    }
    QMutexLocker lock(&m_mutex);
    if (m_engine != engine) {
        // Another engine than last time: the scene's GL objects belong to
        // the old one (released there while it lives).
        if (m_engine)
            m_engine->releaseScene(m_scene.get());
        m_scene.reset(m_make());
        m_engine = engine;
    }
    m_scene->clear();
    fill(m_scene.get());
    return EngineRequest::render(engine, m_scene.get(), width, height);
}

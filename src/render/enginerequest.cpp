#include "render/enginerequest.h"

#include "render/renderingengine.h"

#include <QThread>

namespace EngineRequest {

bool onEngineThread(const RenderingEngine* engine)
{
    return engine && QThread::currentThread() == engine->thread();
}

QImage render(RenderingEngine* engine, Scene* scene, int width, int height)
{
    if (!engine)
        return QImage();
    QImage result;
    auto request = [engine, scene, width, height, &result] {
        engine->setScene(scene);
        engine->setSize(width, height);
        engine->render();
        result = engine->image();
    };
    if (onEngineThread(engine))
        request();
    else
        QMetaObject::invokeMethod(engine, request, Qt::BlockingQueuedConnection);
    return result;
}

} // namespace EngineRequest

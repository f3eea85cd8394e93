#include "render/blockiconscene.h"
#include "render/renderingengine.h"
#include "render/resourcepackmanager.h"
#include "services/appsettings.h"
#include "testsupport.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <memory>

// No display and no OpenGL: start-up must not hang, and renders must end.
static const bool displayRemoved = (qunsetenv("DISPLAY"), qunsetenv("WAYLAND_DISPLAY"), true);

class TestNoContext : public QObject
{
    Q_OBJECT

private slots:
    void initAndRenderStillFinish()
    {
        QVERIFY(displayRemoved);
        AppSettings::instance()->setValue("paths/workingDir", vxltest::makeTempDir("work"));
        ResourcePackManager::instance()->loadResourcePacks();
        auto engine = std::make_unique<RenderingEngine>(32, 32);
        QSignalSpy inits(engine.get(), &RenderingEngine::initFinished);
        {
            QEventLoop loop;
            connect(engine.get(), &RenderingEngine::initFinished, &loop, &QEventLoop::quit);
            QMetaObject::invokeMethod(engine.get(), "init");
            loop.exec();
        }
        QCOMPARE(inits.count(), 1);
        QVERIFY(!engine->hasContext());

        BlockIconScene scene;
        scene.addModel(BlockModel());
        QSignalSpy renders(engine.get(), &RenderingEngine::renderFinished);
        engine->setScene(&scene);
        for (int i = 0; i < 2; ++i) {
            QEventLoop loop;
            connect(engine.get(), &RenderingEngine::renderFinished, &loop, &QEventLoop::quit);
            QMetaObject::invokeMethod(engine.get(), "render");
            loop.exec();
            QVERIFY(engine->image().isNull());
        }
        QCOMPARE(renders.count(), 2);
        engine->releaseScene(&scene);
    }
};

VXL_TEST_MAIN(TestNoContext)
#include "gl_nocontext.moc"

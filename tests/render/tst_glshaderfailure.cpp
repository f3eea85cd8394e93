#include "render/blocktoprenderscene.h"
#include "render/blockmesh.h"
#include "render/renderingengine.h"
#include "render/resourcepackmanager.h"
#include "services/appsettings.h"
#include "testsupport.h"

#include <QEventLoop>
#include <QSignalSpy>
#include <memory>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_glshaderfailure {

// A block program that does not link: reported once, renders still finish.
// Runs without QT_FATAL_WARNINGS, since Qt warns about the failed link.
class TestShaderFailure : public QObject
{
    Q_OBJECT

private slots:
    void brokenProgramIsReportedOnce()
    {
        AppSettings::instance()->setValue("paths/workingDir", vxltest::makeTempDir("work"));
        ResourcePackManager::instance()->loadResourcePacks();
        // Compiles (no syntax error) but cannot link: there is no main.
        BlockRenderer::setShaderSources(QByteArray(),
                                        "#version 330 core\nout vec4 fragColor;\nvoid other() { fragColor = vec4(1.0); }\n");

        auto engine = std::make_unique<RenderingEngine>(16, 16);
        {
            QEventLoop loop;
            connect(engine.get(), &RenderingEngine::initFinished, &loop, &QEventLoop::quit);
            QMetaObject::invokeMethod(engine.get(), "init");
            loop.exec();
        }
        QVERIFY(engine->hasContext());

        BlockTopRenderScene scene;
        auto* mesh = new BlockMesh();
        BlockMesh::Vertex v[4] = {{{0, 16, 0}, 0, 1}, {{16, 16, 0}, 16 << 16, 1},
                                  {{16, 16, 16}, (16 << 16) + 16, 1}, {{0, 16, 16}, 16, 1}};
        mesh->addFace(v);
        scene.addMesh(QSharedPointer<Mesh>(mesh, &Scene::meshDeleter));

        vxltest::LogCapture log;
        QSignalSpy finished(engine.get(), &RenderingEngine::renderFinished);
        engine->setScene(&scene);
        engine->setSize(16, 16);
        for (int i = 0; i < 2; ++i) {
            QEventLoop loop;
            connect(engine.get(), &RenderingEngine::renderFinished, &loop, &QEventLoop::quit);
            QMetaObject::invokeMethod(engine.get(), "render");
            loop.exec();
            const QImage image = engine->image();
            QCOMPARE(image.size(), QSize(16, 16));
            QCOMPARE(qAlpha(image.pixel(8, 8)), 0); // nothing drawn
        }
        QCOMPARE(finished.count(), 2);
        QCOMPARE(log.count("ERROR-Shader bind error"), 1);

        engine->releaseScene(&scene);
        engine.reset();
        BlockRenderer::setShaderSources(QByteArray(), QByteArray());
    }
};

} // namespace tst_glshaderfailure

VXL_TEST_MAIN(tst_glshaderfailure::TestShaderFailure)
#include "tst_glshaderfailure.moc"

// The off-screen engine's round trips (one-block 16 x 16 top views, the
// size the map renderer asks for) and the whole cost of a top view the map
// has not cached yet: blockstate and model chain, mesh, render. Needs a
// display with OpenGL (xvfb-run); without one the benchmarks are skipped.

#include "chunk/blockstate.h"
#include "render/blockmesh.h"
#include "render/blocktoprenderscene.h"
#include "render/renderingengine.h"
#include "render/resourcepackmanager.h"
#include "services/appsettings.h"

#include <benchmark/benchmark.h>

#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <memory>

namespace {

RenderingEngine* g_engine = nullptr;

void renderOnce(Scene* scene)
{
    g_engine->setScene(scene);
    g_engine->setSize(16, 16);
    QEventLoop loop;
    QObject::connect(g_engine, &RenderingEngine::renderFinished, &loop, &QEventLoop::quit);
    QMetaObject::invokeMethod(g_engine, "render");
    loop.exec();
}

QSharedPointer<Mesh> waterMesh(const BlockState& state)
{
    BlockModel model;
    ResourcePackManager::instance()->loadBlockModel(&state, model);
    return QSharedPointer<Mesh>(ResourcePackManager::buildBlockMesh(model), &Scene::meshDeleter);
}

void BM_EngineRoundTrip(benchmark::State& st)
{
    if (!g_engine->hasContext()) {
        st.SkipWithError("no OpenGL context");
        return;
    }
    const BlockState water = BlockState::fromNameStates("minecraft:water", "level=0");
    BlockTopRenderScene scene;
    scene.addMesh(waterMesh(water));
    for (auto _ : st) {
        renderOnce(&scene);
        benchmark::DoNotOptimize(g_engine->image());
    }
    g_engine->releaseScene(&scene);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_EngineRoundTrip)->Unit(benchmark::kMicrosecond);

void BM_TopViewMiss(benchmark::State& st)
{
    if (!g_engine->hasContext()) {
        st.SkipWithError("no OpenGL context");
        return;
    }
    const BlockState water = BlockState::fromNameStates("minecraft:water", "level=0");
    BlockTopRenderScene scene;
    for (auto _ : st) {
        scene.clear();
        scene.addMesh(waterMesh(water));
        renderOnce(&scene);
        benchmark::DoNotOptimize(g_engine->image());
    }
    g_engine->releaseScene(&scene);
    st.SetItemsProcessed(st.iterations());
}
BENCHMARK(BM_TopViewMiss)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // Settings and the pack folder stay in a throw-away place.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    AppSettings::instance()->setValue("paths/workingDir", home.filePath("work"));
    ResourcePackManager::instance()->loadResourcePacks();

    auto engine = std::make_unique<RenderingEngine>(16, 16);
    g_engine = engine.get();
    {
        QEventLoop loop;
        QObject::connect(g_engine, &RenderingEngine::initFinished, &loop, &QEventLoop::quit);
        QMetaObject::invokeMethod(g_engine, "init");
        loop.exec();
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    engine.reset();
    return 0;
}

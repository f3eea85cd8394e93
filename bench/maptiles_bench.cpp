// Map tiles per second: WorldRenderer2D over a generated Java Edition world
// (data version 3465; 16 distinct chunks of stone columns 4 to 60 blocks
// high, capped with the test pack's red or blue block, some under water,
// repeated over the world), one area of 16 x 16 tiles per run, the tiles
// taken on this thread as the map page takes them.
//
//   colour/1     zoom 1 (Prepare, relief shading, 16 x 16 tiles)
//   colour/0.5   zoom 0.5 (32 x 32 tiles)
//   column/4     zoom 4: one column per tile, every 4th chunk, no Prepare
//   column/16    zoom 16: every 16th chunk
//   texture/cold zoom 1/32 (256 x 256 tiles of block top views) right after
//                the database was loaded: every top view is rendered once
//   texture/warm the same area again, every top view cached
//
// each with 1, 2, 4 and 8 pool threads. Map colours and top views come from
// the off-screen engine and the tests' small resource pack, so the program
// needs an X server with OpenGL: run it under xvfb-run. Reported: tiles/s.

#include "../tests/conversion/areafixture.h"
#include "../tests/render/blockpackfixture.h"

#include "chunk/blockstate.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/versioninfo.h"
#include "conversion/blockdatabase.h"
#include "conversion/chunktaskload.h"
#include "conversion/conversionmetatypes.h"
#include "render/blockrendererfactories.h"
#include "render/chunktaskrender.h"
#include "render/renderingengine.h"
#include "render/worldrenderer2d.h"
#include "world/worldaccess.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kDistinctChunks = 16;
constexpr int kTilesPerSide = 16;

QByteArray makeChunk(QRandomGenerator& rng)
{
    ChunkJavaV2844 chunk(0, 0, 0);
    chunk.versionInfo = versionInfoFromNumber(EDITION_JAVA, 3465);
    chunk.store();
    const BlockState stone = BlockState::fromNameStates("minecraft:stone", "");
    const BlockState red = BlockState::fromNameStates("minecraft:red_block", "");
    const BlockState blue = BlockState::fromNameStates("minecraft:blue_block", "");
    const BlockState water = BlockState::fromNameStates("minecraft:water", "");
    for (int x = 0; x < 16; ++x) {
        for (int z = 0; z < 16; ++z) {
            const int height = 4 + rng.bounded(57);
            for (int y = 0; y < height - 1; ++y)
                chunk.setBlock(x, z, y, stone);
            chunk.setBlock(x, z, height - 1, rng.bounded(2) ? red : blue);
            if (height < 20) {
                for (int y = height; y < 20; ++y)
                    chunk.setBlock(x, z, y, water);
            }
        }
    }
    return areatest::regionRecord(2, areatest::zlibBytes(chunk.serialize()));
}

// Every chunk of the world is one of the generated ones.
class GeneratedWorld : public WorldAccess
{
public:
    GeneratedWorld() : WorldAccess(QString(), 0)
    {
        QRandomGenerator rng(46);
        for (int i = 0; i < kDistinctChunks; ++i)
            chunks.append(makeChunk(rng));
    }
    QByteArray readFile(const QString& path) override { return chunks.at(int(qHash(path) % kDistinctChunks)); }
    bool writeFile(const QString&, const QByteArray&, bool) override { return false; }
    bool removeFile(const QString&) override { return false; }
    void setSuspended(bool) override {}
    QStringList* listFiles() override { return nullptr; }

private:
    QVector<QByteArray> chunks;
};

std::unique_ptr<RenderingEngine> g_engine;
std::unique_ptr<GeneratedWorld> g_world;

// Renders one area of 16 x 16 tiles at `scale`; the number of tiles taken.
int renderOnce(double scale)
{
    const int step = int(std::max(1.0, scale));
    WorldRenderer2D renderer(g_world.get());
    int tiles = 0;
    QEventLoop loop;
    QObject::connect(&renderer, &WorldRenderer2D::chunkRendered, &loop, [&tiles] { ++tiles; },
                     Qt::QueuedConnection);
    QObject::connect(&renderer, &WorldRenderer2D::areaReleased, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    renderer.render(0, kTilesPerSide * step, 0, kTilesPerSide * step, 0, scale, QUuid::createUuid(), QByteArray(),
                    -64, 320);
    loop.exec();
    return tiles;
}

void run(benchmark::State& state, double scale, bool cold)
{
    if (!g_engine) {
        state.SkipWithError("no OpenGL context (run under xvfb-run)");
        return;
    }
    QThreadPool::globalInstance()->setMaxThreadCount(int(state.range(0)));
    qint64 tiles = 0;
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            BlockDatabase::instance()->load(); // forgets every map colour and top view
            state.ResumeTiming();
        }
        tiles += renderOnce(scale);
    }
    state.counters["tiles_per_s"] = benchmark::Counter(double(tiles), benchmark::Counter::kIsRate);
}

void BM_Colour1(benchmark::State& s) { run(s, 1.0, false); }
void BM_Colour05(benchmark::State& s) { run(s, 0.5, false); }
void BM_Column4(benchmark::State& s) { run(s, 4.0, false); }
void BM_Column16(benchmark::State& s) { run(s, 16.0, false); }
void BM_TextureCold(benchmark::State& s) { run(s, 0.03125, true); }
void BM_TextureWarm(benchmark::State& s)
{
    if (g_engine)
        renderOnce(0.03125); // every top view drawn before the timing starts
    run(s, 0.03125, false);
}

#define MAP_BENCH(fn) BENCHMARK(fn)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()
MAP_BENCH(BM_Colour1);
MAP_BENCH(BM_Colour05);
MAP_BENCH(BM_Column4);
MAP_BENCH(BM_Column16);
MAP_BENCH(BM_TextureCold)->Iterations(3);
MAP_BENCH(BM_TextureWarm);

} // namespace

int main(int argc, char** argv)
{
    vxltest::prepareEnvironment(); // a private home: settings and the working directory stay out of the user's
    QGuiApplication app(argc, argv);
    registerConversionEngineMetaTypes();
    registerChunkRenderTask();
    if (!blockpack::install().isEmpty()) {
        g_engine.reset(new RenderingEngine(32, 32));
        QEventLoop loop;
        QObject::connect(g_engine.get(), &RenderingEngine::initFinished, &loop, &QEventLoop::quit);
        QMetaObject::invokeMethod(g_engine.get(), "init");
        loop.exec();
        if (!g_engine->hasContext())
            g_engine.reset();
    }
    if (g_engine) {
        BlockDatabase::instance()->renderingEngine = g_engine.get();
        registerBlockRenderers();
        BlockDatabase::instance()->load();
    }
    g_world.reset(new GeneratedWorld());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The generators release their scenes on the engine before it goes.
    BlockDatabase::setRendererFactories({}, {});
    BlockDatabase::instance()->load();
    BlockDatabase::instance()->renderingEngine = nullptr;
    g_engine.reset();
    return 0;
}

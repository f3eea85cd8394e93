#pragma once

// What the map tests on the off-screen engine share: the engine started as
// the program starts it (with the map's Render stage and the block
// renderers registered and the database loaded over it), a generated chunk
// record, and a colour comparison with room for the engine's rounding.

#include "../conversion/areafixture.h"

#include "chunk/chunkjavav2844.h"
#include "chunk/versioninfo.h"
#include "conversion/blockdatabase.h"
#include "conversion/conversionmetatypes.h"
#include "render/blockrendererfactories.h"
#include "render/chunktaskrender.h"
#include "render/renderingengine.h"

#include <QEventLoop>
#include <memory>

namespace glmap {

// A Java chunk record (data version 3465) whose columns are stone up to
// y 3 and `top` at y 4.
inline QByteArray columnRecord(int cx, int cz, const char* top)
{
    ChunkJavaV2844 chunk(cx, cz, 0);
    chunk.versionInfo = versionInfoFromNumber(EDITION_JAVA, 3465);
    chunk.store();
    const BlockState stone = BlockState::fromNameStates("minecraft:stone", "");
    const BlockState upper = BlockState::fromNameStates(top, "");
    for (int x = 0; x < 16; ++x)
        for (int z = 0; z < 16; ++z) {
            for (int y = 0; y < 4; ++y)
                chunk.setBlock(x, z, y, stone);
            chunk.setBlock(x, z, 4, upper);
        }
    return areatest::regionRecord(2, areatest::zlibBytes(chunk.serialize()));
}

inline bool near(QRgb a, QRgb b, int tolerance = 24)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
           && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Builds and initialises the engine over the loaded pack, hands it to the
// database and loads the database. False when no context could be made.
inline bool startEngine(std::unique_ptr<RenderingEngine>& engine)
{
    engine.reset(new RenderingEngine(32, 32));
    QEventLoop loop;
    QObject::connect(engine.get(), &RenderingEngine::initFinished, &loop, &QEventLoop::quit);
    QMetaObject::invokeMethod(engine.get(), "init");
    loop.exec();
    if (!engine->hasContext())
        return false;
    BlockDatabase* db = BlockDatabase::instance();
    db->renderingEngine = engine.get();
    registerConversionEngineMetaTypes();
    registerChunkRenderTask();
    registerBlockRenderers();
    db->load();
    return true;
}

// Lets the generators release their scenes on the engine, then frees it.
inline void stopEngine(std::unique_ptr<RenderingEngine>& engine)
{
    if (!engine)
        return;
    BlockDatabase::setRendererFactories({}, {});
    BlockDatabase::instance()->load();
    BlockDatabase::instance()->renderingEngine = nullptr;
    engine.reset();
}

} // namespace glmap

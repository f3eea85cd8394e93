#pragma once

#include "chunk/chunkrenderable.h"
#include "conversion/blockrenderers.h"
#include "render/blocktoprenderscene.h"
#include "render/reusedscene.h"

#include <QColor>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QPointer>

#include <memory>

class BlockState;
class RenderingEngine;

// Renders a block seen from straight above into a 16 x 16 image through the
// block database's rendering engine: the map draws these when zoomed in far,
// and the render-only conversion tables average them into map colours.
//
// Threads: any thread may ask (pool threads for many chunks at once). Model
// lookup and mesh building run in parallel; the generator's mutex then holds
// the scene for one request, whose engine part runs as one blocking call on
// the engine's thread (see EngineRequest). A request made on the engine's
// thread draws through a scene of its own instead, without the mutex, so it
// can never wait for a caller that waits for that thread.
class BlockTopRenderGenerator : public QObject, public BlockTopRenderer
{
public:
    static constexpr int size = 16;

    BlockTopRenderGenerator();
    ~BlockTopRenderGenerator() override;

    // The top view of the state and its extra layers, in that order. Each
    // layer's model takes the tints and the layer's own tint kind, unless
    // `tintKind` is 1, which draws every layer with tint kind 1 (no tint).
    // A null pixmap when no layer has a model with elements (the engine is
    // then not asked), or when there is no engine.
    QPixmap generateTopRender(const BlockState* state, quint32 tintKind, const BiomeTints& tints);

    // Each of red, green and blue times the tint's channel / 255 (truncated);
    // alpha kept.
    static QColor multiplyColor(const QColor& color, QRgb tint);
    // Every pixel multiplied as multiplyColor does; the result is
    // Format_ARGB32 (straight alpha).
    static QImage tintImage(const QImage& image, QRgb tint);

    bool available() const override;
    // The map-colour view: the state's top view without any tint (tint kind
    // 1), which the map tints by each block's biome.
    QPixmap renderTop(const BlockState& state, quint32 grass, quint32 foliage, quint32 water) override;

private:
    ReusedScene m_scene; // of BlockTopRenderScene
};

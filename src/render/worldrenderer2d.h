#pragma once

#include "chunk/conversionoptions.h"
#include "conversion/errorstatus.h"

#include <QByteArray>
#include <QMutex>
#include <QObject>
#include <QPixmap>
#include <QUuid>

#include <memory>

class AreaDelegator;
class AreaProcessor;
class ConversionTableSet;
class QThread;
class WorldAccess;

// Turns areas of a world's chunks into map tiles: each render() request runs
// the area pipeline with the stage list Load, Parse, [Prepare below scale 2],
// Render, Clean and the block database's render-only table set of the
// world's edition family, and hands every rendered chunk out as
// chunkRendered(x, z, pixmap, inhabitedTime, uuid), uuid being that of the
// request the tile belongs to.
//
// One area runs at a time (`current`); a newer request waits as `pending`
// (replacing any older pending one) and stops the running area, which ends
// early with its tiles so far; the pending one then starts.
//
// Threads: the renderer lives on a thread of its own, where its slots run
// (queued from the processor). render() and abortAndWait() are called from
// the GUI thread; `mutex` guards the hand-over of current, pending and the
// processor's stop flag and settings. Tiles reach the GUI thread queued.
// The pipeline's metatypes (registerConversionEngineMetaTypes) and the
// Render stage (registerChunkRenderTask) must be registered before use.
class WorldRenderer2D : public QObject
{
    Q_OBJECT
public:
    // `world` is not owned and must outlive the renderer. The block
    // database's render tables are taken now: load it first.
    explicit WorldRenderer2D(WorldAccess* world);
    // Stops and waits (abortAndWait), ends the thread, frees the processor
    // and the areas.
    ~WorldRenderer2D() override;
    WorldRenderer2D(const WorldRenderer2D&) = delete;
    WorldRenderer2D& operator=(const WorldRenderer2D&) = delete;

    // Renders chunks [x1, x2) x [z1, z2) (chunk coordinates) of `dimension`
    // at map zoom `scale` (blocks per pixel), sliced to minY..maxY. Above
    // scale 1 only every int(scale)-th chunk of each axis is drawn. A
    // non-zero `tileMask` byte i * h + j (h = (z2 - z1) / step) marks a tile
    // the caller already has: it is skipped. A mask shorter than the grid
    // leaves the rest to be rendered.
    void render(int x1, int x2, int z1, int z2, int dimension, double scale, QUuid uuid, QByteArray tileMask,
                int minY, int maxY);
    // Drops the pending request, stops the running area and returns once it
    // has ended: no tile is emitted after this returns (until the next
    // render). Runs a local event loop while it waits. GUI thread; never
    // from the renderer's own thread.
    void abortAndWait();

    // The delegator's search orders for a request (their meaning is
    // AreaDelegator's), by the world's platform and the scale.
    static void orderModes(int platform, double scale, int& orderMode, int& secondOrderMode);
    // The index of the render table set (edition family) for a platform.
    static int tableSetIndex(int platform);
    // Appends the map's stage list for `scale` to a new delegator's stages:
    // Load (one at a time), Parse, Prepare below scale 2, then Render and
    // Clean, which below scale 2 wait for their neighbours' intermediate
    // chunks.
    static void addRenderStages(AreaDelegator* delegator, double scale);
    // The processor's settings of a render.
    static ConversionOptions renderOptions(double scale, int minY, int maxY);
    // Delegators of all renderers that exist now (tests, leak checks).
    static int liveDelegators();

    AreaProcessor* areaProcessor() const { return processor; }
    QThread* rendererThread() const { return thread; }

signals:
    void chunkRendered(int x, int z, QPixmap pixmap, qlonglong inhabitedTime, QUuid uuid);
    void renderingFinishedSuccessfully();
    // Emitted on the renderer's thread once an area has ended and `current`
    // is cleared (abortAndWait waits for it). It is emitted with `mutex`
    // held: connect it queued.
    void areaReleased();

public slots:
    void areaFinishedHandler(ErrorStatus status);
    void chunkFinishedHandler(int areaIndex, AreaDelegator* areaDelegator);

private:
    void dispatch();
    static void deleteDelegator(AreaDelegator* delegator);

    WorldAccess* world = nullptr;
    // The block database's render tables of the world's family, kept alive
    // for the processor's pool threads also across a reload of the database.
    std::shared_ptr<ConversionTableSet> tables;
    AreaProcessor* processor = nullptr;  // owned
    AreaDelegator* current = nullptr;    // owned; the area handed to the processor
    AreaDelegator* pending = nullptr;    // owned; waits for current to end
    QMutex mutex;
    QUuid currentUuid; // of `current`'s request: its tiles carry it
    QUuid pendingUuid;
    QThread* thread = nullptr;
};

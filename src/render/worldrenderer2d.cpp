#include "render/worldrenderer2d.h"

#include "conversion/area.h"
#include "conversion/areadelegator.h"
#include "conversion/areaprocessor.h"
#include "conversion/blockdatabase.h"
#include "conversion/conversiontableset.h"
#include "world/worldaccess.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>

namespace {
std::atomic<int> liveAreas {0};
}

WorldRenderer2D::WorldRenderer2D(WorldAccess* world) : QObject(nullptr), world(world)
{
    thread = new QThread();
    moveToThread(thread);
    thread->start(QThread::InheritPriority);

    const int platform = world ? world->platform : 0;
    tables = BlockDatabase::instance()->renderTables(tableSetIndex(platform));
    processor = new AreaProcessor(world, tables.get(), renderOptions(1.0, -64, 320));
    connect(processor, &AreaProcessor::finished, this, &WorldRenderer2D::areaFinishedHandler);
    connect(processor, &AreaProcessor::chunkFinished, this, &WorldRenderer2D::chunkFinishedHandler);
}

WorldRenderer2D::~WorldRenderer2D()
{
    // Nothing may reach this object's slots once its thread is gone: the
    // area in progress ends first.
    abortAndWait();
    if (thread->isRunning()) {
        thread->quit();
        thread->wait();
    }
    delete processor;
    processor = nullptr;
    deleteDelegator(current);
    deleteDelegator(pending);
    current = pending = nullptr;
    delete thread;
}

int WorldRenderer2D::tableSetIndex(int platform)
{
    if (platform == 1)
        return 1;
    if (platform >= 2 && platform <= 4)
        return 2;
    return 0;
}

void WorldRenderer2D::orderModes(int platform, double scale, int& orderMode, int& secondOrderMode)
{
    // Java Edition worlds are read region by region: near zoom keeps the
    // search within a region file at a time.
    if (platform != 0 || scale <= 0.5) {
        orderMode = 1;
        secondOrderMode = 0;
    } else if (scale <= 1.0) {
        orderMode = 1;
        secondOrderMode = 2;
    } else if (scale <= 16.0) {
        orderMode = 2;
        secondOrderMode = 0;
    } else {
        orderMode = 0;
        secondOrderMode = 0;
    }
}

void WorldRenderer2D::addRenderStages(AreaDelegator* delegator, double scale)
{
    const bool near = scale < 2.0;
    delegator->stages.append(StageInfo {STAGE_EXCLUSIVE, 0, STAGE_LOAD});
    delegator->stages.append(StageInfo {STAGE_PLAIN, 0, STAGE_PARSE});
    if (near)
        delegator->stages.append(StageInfo {STAGE_PLAIN, 0, STAGE_PREPARE});
    delegator->stages.append(StageInfo {STAGE_PLAIN, quint8(near ? 1 : 0), STAGE_RENDER});
    delegator->stages.append(StageInfo {STAGE_PLAIN, quint8(near ? 1 : 0), STAGE_CLEAN});
}

ConversionOptions WorldRenderer2D::renderOptions(double scale, int minY, int maxY)
{
    ConversionOptions o;
    o.overworld = true;
    o.nether = true;
    o.theEnd = true;
    o.entities = false;
    o.tileEntities = true;
    o.tileTicks = true;
    o.skipProtoChunks = false;
    o.mixedComp = false;
    o.addBedrock = true;
    o.raise = false;
    o.centerOnSpawn = false;
    o.offsetX = 0;
    o.offsetZ = 0;
    o.gamemode = -1;
    o.difficulty = -1;
    o.scale = scale;
    o.minY = minY;
    o.maxY = maxY;
    return o;
}

int WorldRenderer2D::liveDelegators()
{
    return liveAreas.load();
}

void WorldRenderer2D::deleteDelegator(AreaDelegator* delegator)
{
    if (!delegator)
        return;
    delete delegator;
    liveAreas.fetch_sub(1);
}

void WorldRenderer2D::render(int x1, int x2, int z1, int z2, int dimension, double scale, QUuid requestUuid,
                             QByteArray tileMask, int minY, int maxY)
{
    Area area;
    area.x1 = x1;
    area.x2 = x2;
    area.z1 = z1;
    area.z2 = z2;
    area.dimension = dimension;
    int orderMode = 0;
    int secondOrderMode = 0;
    orderModes(world ? world->platform : 0, scale, orderMode, secondOrderMode);
    auto* next = new AreaDelegator(area, QThreadPool::globalInstance()->maxThreadCount(), scale, orderMode,
                                   secondOrderMode);
    liveAreas.fetch_add(1);
    next->setMinY(minY);
    next->setMaxY(maxY);

    // The mask marks tiles the caller has. Any non-zero byte drops the cell:
    // taking the byte itself as a state could leave a chunk "running" for
    // ever, and the area would never end.
    const int step = next->step;
    const int w = std::max(0, x2 - x1) / step;
    const int h = std::max(0, z2 - z1) / step;
    const qint64 maskSize = tileMask.size();
    for (int i = 0; i < w; ++i) {
        for (int j = 0; j < h; ++j) {
            const qint64 k = qint64(i) * h + j;
            if (k >= maskSize)
                break;
            if (tileMask.at(int(k)) != 0)
                next->setState(next->indexOf(i + 1, j + 1), -1, false);
        }
    }

    addRenderStages(next, scale);

    {
        QMutexLocker lock(&mutex);
        // An area handed over stops, started or not (an unstarted one stops
        // as soon as the processor takes it).
        if (current)
            processor->abort();
        deleteDelegator(pending);
        pending = next;
        pendingUuid = requestUuid;
    }
    dispatch();
}

void WorldRenderer2D::dispatch()
{
    QMutexLocker lock(&mutex);
    if (current || !pending)
        return;
    current = pending;
    currentUuid = pendingUuid;
    pending = nullptr;
    processor->settings = renderOptions(current->scale, current->minY(), current->maxY());
    QMetaObject::invokeMethod(processor, "processArea", Qt::QueuedConnection, Q_ARG(AreaDelegator*, current));
}

void WorldRenderer2D::chunkFinishedHandler(int areaIndex, AreaDelegator* areaDelegator)
{
    bool mine = false;
    QUuid tileUuid;
    {
        QMutexLocker lock(&mutex);
        mine = areaDelegator == current;
        tileUuid = currentUuid;
    }
    if (mine) {
        ChunkEntry* e = areaDelegator->entry(areaIndex);
        if (e) {
            emit chunkRendered(e->x, e->z, e->pixmap, qlonglong(e->inhabitedTime), tileUuid);
            e->pixmap = QPixmap();
        }
    }
    areaDelegator->advanceState(areaIndex);
}

void WorldRenderer2D::areaFinishedHandler(ErrorStatus status)
{
    if (status.code == 1)
        emit renderingFinishedSuccessfully();
    {
        QMutexLocker lock(&mutex);
        processor->clearAbort();
        deleteDelegator(current);
        current = nullptr;
        // Under the lock: once abortAndWait() sees `current` cleared, the
        // release has been posted to its event loop, so the loop it then
        // destroys can no longer be the target of a post from this thread.
        emit areaReleased();
    }
    dispatch();
}

void WorldRenderer2D::abortAndWait()
{
    QEventLoop loop;
    // Queued: a release between the test below and exec() still ends the
    // loop, once exec() runs.
    connect(this, &WorldRenderer2D::areaReleased, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    for (;;) {
        {
            QMutexLocker lock(&mutex);
            deleteDelegator(pending);
            pending = nullptr;
            if (!current)
                return;
            processor->abort();
        }
        loop.exec();
    }
}

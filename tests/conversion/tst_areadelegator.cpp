// The bordered chunk grid and its scheduler, driven by hand: geometry, state
// bookkeeping, a seeded run that checks the scheduling rules after every
// step, and threads taking tasks side by side.

#include "testsupport.h"

#include "chunk/chunkinternal.h"
#include "chunk/relight.h"
#include "conversion/areadelegator.h"
#include "conversion/areaprocessor.h"
#include "conversion/chunktaskclean.h"
#include "conversion/conversionmetatypes.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_areadelegator {

namespace {

// Stage lists: the exclusive Load, Parse, then `rest`.
void addStages(AreaDelegator& d, std::initializer_list<StageInfo> rest)
{
    d.stages.append({STAGE_EXCLUSIVE, 0, STAGE_LOAD});
    d.stages.append({STAGE_PLAIN, 0, STAGE_PARSE});
    for (const StageInfo& info : rest)
        d.stages.append(info);
}

// The converter's full stage list.
void addConverterStages(AreaDelegator& d)
{
    addStages(d, {{STAGE_PLAIN, 0, STAGE_PREPARE},
                  {STAGE_NEIGHBOURS_IDLE, 2, STAGE_LIGHT},
                  {STAGE_PLAIN, 1, STAGE_CONVERT},
                  {STAGE_PLAIN, 1, STAGE_CLEAN}});
}

Area makeArea(int x1, int x2, int z1, int z2, int dimension = 0)
{
    Area a;
    a.x1 = x1;
    a.x2 = x2;
    a.z1 = z1;
    a.z2 = z2;
    a.dimension = dimension;
    return a;
}

struct Running
{
    int index;
    int stage;
};

} // namespace

class TestAreaDelegator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { registerConversionEngineMetaTypes(); }

    void geometry_data()
    {
        QTest::addColumn<int>("x1");
        QTest::addColumn<int>("x2");
        QTest::addColumn<int>("z1");
        QTest::addColumn<int>("z2");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("32 x 32") << -16 << 16 << 32 << 64 << 1.0 << 1 << 34 << 34;
        QTest::newRow("scale 0.5") << 0 << 32 << 0 << 32 << 0.5 << 1 << 34 << 34;
        QTest::newRow("scale 4") << -64 << 64 << 0 << 32 << 4.0 << 4 << 34 << 10;
        QTest::newRow("scale 2.9 truncates") << 0 << 32 << 0 << 16 << 2.9 << 2 << 18 << 10;
        QTest::newRow("12 x 3") << 5 << 17 << -3 << 0 << 1.0 << 1 << 14 << 5;
        QTest::newRow("empty") << 4 << 4 << 4 << 4 << 1.0 << 1 << 2 << 2;
    }
    void geometry()
    {
        QFETCH(int, x1);
        QFETCH(int, x2);
        QFETCH(int, z1);
        QFETCH(int, z2);
        QFETCH(double, scale);
        QFETCH(int, step);
        QFETCH(int, width);
        QFETCH(int, height);
        AreaDelegator d(makeArea(x1, x2, z1, z2, 2), 4, scale, 0, 0);
        QCOMPARE(d.step, step);
        QCOMPARE(d.width, width);
        QCOMPARE(d.height, height);
        QCOMPARE(d.gridBytes(), QByteArray(width * height, '\0'));
        // Column-major cells; chunk x1 + (xi - 1) * step.
        for (int xi : {0, 1, width - 1}) {
            for (int zi : {0, 1, height - 1}) {
                const ChunkEntry* e = d.entry(xi * height + zi);
                QVERIFY(e);
                QCOMPARE(e->x, x1 + (xi - 1) * step);
                QCOMPARE(e->z, z1 + (zi - 1) * step);
                QCOMPARE(e->dimension, 2);
                QCOMPARE(d.isBorder(xi * height + zi), xi == 0 || zi == 0 || xi == width - 1 || zi == height - 1);
            }
        }
        QVERIFY(!d.entry(-1));
        QVERIFY(!d.entry(width * height));
    }

    void madeAndFreedOffTheGuiThread()
    {
        // The converter builds and deletes its areas on its own thread; the
        // entries' pixmaps must not complain there (warnings are fatal here).
        bool ok = false;
        std::unique_ptr<QThread> worker(QThread::create([&ok] {
            auto d = std::make_unique<AreaDelegator>(makeArea(0, 32, 0, 32), 8, 1.0, 0, 0);
            ok = d->entry(34 * 34 - 1) != nullptr && d->entry(0)->pixmap.isNull();
        }));
        worker->start();
        QVERIFY(worker->wait(30000));
        QVERIFY(ok);
    }

    void stateBookkeeping()
    {
        AreaDelegator d(makeArea(0, 2, 0, 2), 8, 1.0, 0, 0);
        addConverterStages(d);
        QCOMPARE(d.finalState(), 12);
        d.setState(5, 1, false); // Load starts
        QCOMPARE(d.runningCount(STAGE_LOAD), 1);
        QCOMPARE(d.inFlight.load(), 1);
        d.advanceState(5); // Load done
        QCOMPARE(d.runningCount(STAGE_LOAD), 0);
        QCOMPARE(d.inFlight.load(), 0);
        QCOMPARE(d.state(5), qint8(2));
        d.setState(5, 3, false); // Parse starts
        d.setState(5, -1, true); // and drops it, counted
        QCOMPARE(d.runningCount(STAGE_PARSE), 0);
        QCOMPARE(d.inFlight.load(), 0);
        QCOMPARE(d.skippedChunks, 1);
        d.advanceState(5); // a dropped chunk stays dropped
        QCOMPARE(d.state(5), qint8(-1));
        d.setState(6, -1, false); // idle chunk dropped: ends nothing
        QCOMPARE(d.inFlight.load(), 0);
        QCOMPARE(d.skippedChunks, 1);
        d.setState(7, 12, false);
        d.advanceState(7); // finished stays finished
        QCOMPARE(d.state(7), qint8(12));
        QCOMPARE(d.gridBytes().at(5), char(-1));
        QCOMPARE(d.gridBytes().at(7), char(12));
    }

    void maskBeforeStagesStartsNothing()
    {
        // The map renderer marks the tiles it already has before the stage
        // list exists: nothing may count as running.
        AreaDelegator d(makeArea(0, 4, 0, 4), 8, 1.0, 1, 0);
        for (int i = 0; i < d.width * d.height; i += 3)
            d.setState(i, -1, false);
        QCOMPARE(d.inFlight.load(), 0);
        for (int s = 0; s < AreaDelegator::kStageSlots; ++s)
            QCOMPARE(d.runningCount(s), 0);
        QCOMPARE(d.skippedChunks, 0);
        addConverterStages(d);
        const AreaDelegator::Task t = d.nextTask();
        QVERIFY(t.isValid());
        QCOMPARE(d.state(t.index), qint8(0));
    }

    void allDroppedFinishesAtOnce()
    {
        AreaDelegator d(makeArea(0, 3, 0, 3), 4, 1.0, 1, 2);
        addConverterStages(d);
        for (int i = 0; i < d.width * d.height; ++i)
            d.setState(i, -1, false);
        QVERIFY(!d.finished.load());
        QVERIFY(!d.nextTask().isValid());
        QVERIFY(d.finished.load());
    }

    // Every chunk reaches the end (or is dropped) in every order mode and
    // area shape, and the rules hold after every step.
    void scheduler_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("second");
        const QList<QPair<int, int>> sizes {{4, 4}, {1, 1}, {12, 3}, {96, 8}};
        const QList<QPair<int, int>> modes {{0, 0}, {1, 0}, {1, 2}, {2, 0}};
        for (const auto& s : sizes)
            for (const auto& m : modes)
                QTest::addRow("%dx%d mode %d,%d", s.first, s.second, m.first, m.second)
                    << s.first << s.second << m.first << m.second;
    }
    void scheduler()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(int, mode);
        QFETCH(int, second);
        for (quint32 seed = 1; seed <= 6; ++seed) {
            QRandomGenerator rng(seed * 7919 + quint32(w * 100 + h * 10 + mode * 3 + second));
            const int maxTasks = 1 + int(seed % 6);
            AreaDelegator d(makeArea(-w / 2, w - w / 2, 3, 3 + h), maxTasks, 1.0, mode, second);
            addConverterStages(d);
            const int cells = d.width * d.height;
            const int final = d.finalState();
            QVector<Running> running;
            int steps = 0;
            const int stepLimit = cells * 40 + 1000;
            bool everRan = false;

            const auto stateAt = [&](int xi, int zi) { return int(d.state(d.indexOf(xi, zi))); };

            while (!d.finished.load()) {
                QVERIFY2(++steps < stepLimit, "the area never finished");
                const bool ask = running.isEmpty() || rng.bounded(3) != 0;
                if (ask) {
                    const AreaDelegator::Task t = d.nextTask();
                    if (!t.isValid()) {
                        if (!d.finished.load() && running.isEmpty())
                            QFAIL("no task, nothing running, but not finished");
                        continue;
                    }
                    const int old = d.state(t.index);
                    QCOMPARE(int(t.newState), old + 1);
                    QVERIFY(old % 2 == 0 && old >= 0 && old < final);
                    const int xi = t.index / d.height;
                    const int zi = t.index % d.height;
                    if (t.stage == STAGE_LOAD)
                        QCOMPARE(d.runningCount(STAGE_LOAD), 0);
                    const int radius = t.stage == STAGE_LIGHT ? 2 : (t.stage == STAGE_CONVERT || t.stage == STAGE_CLEAN) ? 1 : 0;
                    for (int dx = -radius; dx <= radius; ++dx) {
                        for (int dz = -radius; dz <= radius; ++dz) {
                            if (!d.contains(xi + dx, zi + dz))
                                continue;
                            const int ns = stateAt(xi + dx, zi + dz);
                            QVERIFY2(ns >= old || ns == -1, "a neighbour lags behind");
                            if (t.stage == STAGE_LIGHT)
                                QVERIFY2(ns != old + 1, "a neighbour is lighting");
                        }
                    }
                    d.setState(t.index, t.newState, false);
                    running.append({t.index, t.stage});
                    everRan = true;
                } else {
                    const int pick = int(rng.bounded(quint32(running.size())));
                    const Running r = running.takeAt(pick);
                    if (r.stage == STAGE_LOAD && rng.bounded(5) == 0)
                        d.setState(r.index, -1, false); // the chunk is absent
                    else
                        d.advanceState(r.index);
                }
                QVERIFY(d.runningCount(STAGE_LOAD) <= 1);
                QVERIFY(d.inFlight.load() >= 0);
                QVERIFY(d.inFlight.load() <= maxTasks);
                QCOMPARE(d.inFlight.load(), running.size());
            }
            QVERIFY(everRan);
            QVERIFY(running.isEmpty());
            const QByteArray grid = d.gridBytes();
            QCOMPARE(grid.size(), cells);
            for (char c : grid)
                QVERIFY2(int(c) == final || int(c) == -1, "a chunk was left unfinished");
            // Once finished, nothing more comes.
            QVERIFY(!d.nextTask().isValid());
        }
    }

    void finishedOnlyAtTheEnd()
    {
        // One chunk still running Clean keeps the area open.
        AreaDelegator d(makeArea(0, 1, 0, 1), 4, 1.0, 0, 0);
        addConverterStages(d);
        for (int i = 0; i < d.width * d.height; ++i)
            d.setState(i, qint8(i == 4 ? 11 : 12), false);
        QVERIFY(!d.nextTask().isValid());
        QVERIFY(!d.finished.load());
        d.advanceState(4);
        QVERIFY(!d.nextTask().isValid());
        QVERIFY(d.finished.load());
    }

    void linkNeighboursFollowsTheGrid()
    {
        // A 3 x 2 area: grid 5 x 4. The cell (2, 1) and its east neighbour
        // (3, 1) get intermediate chunks; a light at the east chunk's west
        // edge must reach the cell's east edge.
        AreaDelegator d(makeArea(10, 13, 20, 22), 4, 1.0, 0, 0);
        QCOMPARE(d.width, 5);
        QCOMPARE(d.height, 4);
        for (int i = 0; i < d.width * d.height; ++i) {
            ChunkEntry* e = d.entry(i);
            auto* c = new ChunkInternal(e->x, e->z, 0);
            Relight::fillHeights(c, -2000); // no sky light
            e->prepared = c;
        }
        const int cell = d.indexOf(2, 1);
        const int east = d.indexOf(3, 1);
        const int corner = d.indexOf(0, 0);
        AreaProcessor processor(nullptr, nullptr, ConversionOptions());
        {
            ChunkTaskClean task(&processor, &d, corner);
            task.setAutoDelete(false);
            task.linkNeighbours();
            auto* c = static_cast<ChunkInternal*>(d.entry(corner)->prepared);
            QCOMPARE(c->neighbours[4], c);
            QVERIFY(!c->neighbours[0]); // outside the grid
            QVERIFY(!c->neighbours[1]);
            QVERIFY(!c->neighbours[3]);
            QCOMPARE(c->neighbours[7], static_cast<ChunkInternal*>(d.entry(d.indexOf(1, 0))->prepared));
            QCOMPARE(c->neighbours[5], static_cast<ChunkInternal*>(d.entry(d.indexOf(0, 1))->prepared));
            QCOMPARE(c->neighbours[8], static_cast<ChunkInternal*>(d.entry(d.indexOf(1, 1))->prepared));
        }
        auto* eastChunk = static_cast<ChunkInternal*>(d.entry(east)->prepared);
        {
            ChunkTaskClean task(&processor, &d, east);
            task.setAutoDelete(false);
            task.linkNeighbours();
        }
        QCOMPARE(eastChunk->neighbours[1], static_cast<ChunkInternal*>(d.entry(cell)->prepared)); // dx -1
        QCOMPARE(eastChunk->neighbours[3], static_cast<ChunkInternal*>(d.entry(d.indexOf(3, 0))->prepared)); // dz -1

        // A light source (level 15) at the east chunk's local (0, 8, 40).
        ChunkInternal::Section& s = eastChunk->sections[40 >> 4];
        s.lowIndex.reset(new quint8[ChunkInternal::kSectionBlocks]());
        s.palette = {0, (InternalBlock(0x8F) << 48) | 1};
        s.lowIndex[0 * 256 + 8 * 16 + (40 & 15)] = 1;
        Relight::relight(eastChunk);

        auto* centre = static_cast<ChunkInternal*>(d.entry(cell)->prepared);
        QCOMPARE(int(Relight::lightAt(centre, 15, 8, 40, false)), 14); // the cell's east edge
        QCOMPARE(int(Relight::lightAt(centre, 8, 0, 40, false)), 0);   // not its north edge
        auto* north = static_cast<ChunkInternal*>(d.entry(d.indexOf(3, 0))->prepared);
        QCOMPARE(int(Relight::lightAt(north, 0, 15, 40, false)), 6);  // 9 steps from the source
        QCOMPARE(int(Relight::lightAt(north, 15, 0, 40, false)), 0);
    }

    // Threads that take tasks side by side, as the processor's pool threads
    // do, with an owner thread that advances the converted chunks: every
    // stage of every chunk is taken exactly once, one Load at a time, never
    // more than maxTasks in flight, and the area ends with every chunk done
    // or dropped.
    void takeTaskFromThreads()
    {
        constexpr int kThreads = 6;
        AreaDelegator d(makeArea(0, 14, 0, 11), 4, 1.0, 0, 0);
        addConverterStages(d);
        const int cells = d.width * d.height;
        std::unique_ptr<std::atomic<int>[]> taken(new std::atomic<int>[size_t(cells) * 8]);
        for (int i = 0; i < cells * 8; ++i)
            taken[size_t(i)].store(0);
        std::atomic<int> loads {0};
        std::atomic<int> mostLoads {0};
        std::atomic<int> mostInFlight {0};
        std::atomic<bool> failed {false};
        QMutex handedMutex;
        QVector<int> handed; // converted chunks waiting for the owner
        const auto dropped = [](int index) { return index % 7 == 3; };

        std::vector<std::unique_ptr<QThread>> threads;
        for (int n = 0; n < kThreads; ++n) {
            // Each thread is a runner slot and marks the chunks it parses as
            // its own, as the Parse task does.
            threads.emplace_back(QThread::create([&, n]() {
                d.setSearcherThread(true);
                int idle = 0;
                int last = -1;
                while (!d.finished.load() && !failed.load()) {
                    const AreaDelegator::Task t = d.takeTask(nullptr, last, n);
                    last = t.index;
                    if (!t.isValid()) {
                        if (++idle > 200000)
                            failed.store(true); // stalled
                        d.waitForChange(t.generation, 2);
                        continue;
                    }
                    idle = 0;
                    int flight = d.inFlight.load();
                    int seen = mostInFlight.load();
                    while (flight > seen && !mostInFlight.compare_exchange_weak(seen, flight)) {
                    }
                    taken[size_t(t.index) * 8 + size_t(t.stage)].fetch_add(1);
                    if (d.state(t.index) != t.newState)
                        failed.store(true); // taken without being started
                    if (t.stage == STAGE_LOAD) {
                        const int now = loads.fetch_add(1) + 1;
                        int most = mostLoads.load();
                        while (now > most && !mostLoads.compare_exchange_weak(most, now)) {
                        }
                        QThread::yieldCurrentThread();
                        loads.fetch_sub(1);
                        if (dropped(t.index)) {
                            d.setState(t.index, -1, false);
                            continue;
                        }
                    }
                    if (t.stage == STAGE_PARSE)
                        d.entry(t.index)->inputSlot = qint16(n);
                    if (t.stage == STAGE_CONVERT) {
                        QMutexLocker lock(&handedMutex);
                        handed.append(t.index);
                    } else {
                        d.advanceState(t.index);
                    }
                }
                d.setSearcherThread(false);
                d.wakeAllWaiters();
            }));
        }
        for (auto& t : threads)
            t->start();
        // The owner: advances what was handed to it, from a thread that
        // takes no tasks.
        int ownerIdle = 0;
        while (!d.finished.load() && !failed.load()) {
            int index = -1;
            {
                QMutexLocker lock(&handedMutex);
                if (!handed.isEmpty())
                    index = handed.takeFirst();
            }
            if (index < 0) {
                if (++ownerIdle > 50000000)
                    failed.store(true); // the area never finished
                QThread::yieldCurrentThread();
                continue;
            }
            ownerIdle = 0;
            d.advanceState(index);
        }
        for (auto& t : threads)
            QVERIFY(t->wait(60000));
        QVERIFY(!failed.load());
        QVERIFY(d.finished.load());
        QCOMPARE(mostLoads.load(), 1);
        QVERIFY(mostInFlight.load() <= d.maxTasks);
        QCOMPARE(d.inFlight.load(), 0);
        for (int i = 0; i < cells; ++i) {
            for (int stage : {STAGE_LOAD, STAGE_PARSE, STAGE_PREPARE, STAGE_LIGHT, STAGE_CONVERT, STAGE_CLEAN}) {
                const int expected = (stage == STAGE_LOAD || !dropped(i)) ? 1 : 0;
                QVERIFY2(taken[size_t(i) * 8 + size_t(stage)].load() == expected,
                         qPrintable(QStringLiteral("cell %1 stage %2 taken %3 times")
                                        .arg(i).arg(stage).arg(taken[size_t(i) * 8 + size_t(stage)].load())));
            }
            QCOMPARE(int(d.state(i)), dropped(i) ? -1 : d.finalState());
        }
    }

    // Row scan: while the first open chunk cannot finish (its owner holds
    // the converted chunks), new chunks start only within a few columns of
    // it, so a wide area does not load (and hold) everything ahead; once the
    // owner lets go, the whole area ends.
    void rowScanStartsWithinAWindow()
    {
        // No limit on tasks in flight here: only the window holds them back.
        AreaDelegator d(makeArea(0, 30, 0, 6), 1000, 1.0, 0, 0);
        addStages(d, {{STAGE_PLAIN, 1, STAGE_CONVERT}, {STAGE_PLAIN, 1, STAGE_CLEAN}});
        QVector<int> held;
        for (int step = 0; step < 10000; ++step) {
            const AreaDelegator::Task t = d.takeTask(nullptr);
            if (!t.isValid())
                break;
            if (t.stage == STAGE_CONVERT && !d.isBorder(t.index))
                held.append(t.index); // the owner keeps it
            else
                d.advanceState(t.index);
        }
        QVERIFY(!held.isEmpty());
        int furthest = 0;
        for (int i = 0; i < d.width * d.height; ++i) {
            if (d.state(i) != 0)
                furthest = std::max(furthest, i / d.height);
        }
        // Two radii of 1, plus three columns: columns 0 to 4 only.
        QCOMPARE(furthest, 4);
        for (int step = 0; step < 100000 && !d.finished.load(); ++step) {
            for (int index : qAsConst(held))
                d.advanceState(index);
            held.clear();
            const AreaDelegator::Task t = d.takeTask(nullptr);
            if (!t.isValid())
                continue;
            if (t.stage == STAGE_CONVERT && !d.isBorder(t.index))
                held.append(t.index);
            else
                d.advanceState(t.index);
        }
        QVERIFY(d.finished.load());
        QCOMPARE(d.gridBytes(), QByteArray(d.width * d.height, char(d.finalState())));
    }

    // What a pool thread takes next: the next Load whenever none runs, then
    // the next stage of the chunk it has just worked on, then whatever the
    // row scan finds first.
    void takeTaskPrefersLoadThenTheSameChunk()
    {
        AreaDelegator d(makeArea(0, 4, 0, 4), 8, 1.0, 0, 0);
        addConverterStages(d);
        auto take = [&d](int last) { return d.takeTask(nullptr, last); };

        const AreaDelegator::Task first = take(-1);
        QCOMPARE(first.stage, int(STAGE_LOAD));
        QCOMPARE(first.index, 0);
        d.advanceState(first.index);
        const AreaDelegator::Task second = take(first.index);
        QCOMPARE(second.stage, int(STAGE_LOAD)); // before the Parse of cell 0
        QCOMPARE(second.index, 1);
        d.advanceState(second.index);
        const AreaDelegator::Task third = take(second.index);
        QCOMPARE(third.stage, int(STAGE_LOAD));
        QCOMPARE(third.index, 2); // left running

        const AreaDelegator::Task parse1 = take(second.index);
        QCOMPARE(parse1.stage, int(STAGE_PARSE));
        QCOMPARE(parse1.index, 1); // the same chunk, though cell 0 comes first
        const AreaDelegator::Task parse0 = take(-1);
        QCOMPARE(parse0.stage, int(STAGE_PARSE));
        QCOMPARE(parse0.index, 0);
        d.advanceState(parse1.index);
        const AreaDelegator::Task prepare1 = take(parse1.index);
        QCOMPARE(prepare1.stage, int(STAGE_PREPARE));
        QCOMPARE(prepare1.index, 1);
        // Nothing else may start: one Load runs, and the other chunks wait
        // for theirs or for neighbours.
        QVERIFY(!take(parse0.index).isValid());
        QCOMPARE(d.inFlight.load(), 3);
    }

    // With its runner slot, a thread takes the chunks it parsed before
    // others that come first, then a chunk nobody has parsed yet; a chunk
    // whose runner is busy still goes to another thread when nothing else
    // is left.
    void takeTaskKeepsChunksOnTheirRunner()
    {
        AreaDelegator d(makeArea(0, 4, 0, 4), 8, 1.0, 0, 0);
        addStages(d, {{STAGE_PLAIN, 0, STAGE_PREPARE}, {STAGE_PLAIN, 1, STAGE_CONVERT}});
        auto take = [&d](int slot) { return d.takeTask(nullptr, -1, slot); };
        auto parseAs = [&d](const AreaDelegator::Task& t, int slot) {
            QCOMPARE(t.stage, int(STAGE_PARSE));
            d.entry(t.index)->inputSlot = qint16(slot);
            d.advanceState(t.index);
        };

        for (int i = 0; i < 3; ++i) {
            const AreaDelegator::Task load = take(0);
            QCOMPARE(load.stage, int(STAGE_LOAD));
            QCOMPARE(load.index, i);
            d.advanceState(load.index);
        }
        const AreaDelegator::Task runningLoad = take(0); // cell 3, left running
        QCOMPARE(runningLoad.index, 3);

        const AreaDelegator::Task parse0 = take(5);
        QCOMPARE(parse0.index, 0);
        parseAs(parse0, 5);
        // Cell 0 may be prepared, but runner 6 takes a chunk nobody owns.
        const AreaDelegator::Task parse1 = take(6);
        QCOMPARE(parse1.index, 1);
        parseAs(parse1, 6);
        // Its own chunk before runner 5's, which comes first in the row.
        const AreaDelegator::Task prepare1 = take(6);
        QCOMPARE(prepare1.stage, int(STAGE_PREPARE));
        QCOMPARE(prepare1.index, 1);
        // Runner 7 owns nothing: the last unparsed chunk, then runner 5's.
        const AreaDelegator::Task parse2 = take(7);
        QCOMPARE(parse2.stage, int(STAGE_PARSE));
        QCOMPARE(parse2.index, 2);
        const AreaDelegator::Task prepare0 = take(7);
        QCOMPARE(prepare0.stage, int(STAGE_PREPARE));
        QCOMPARE(prepare0.index, 0);
        // Without a slot the search order alone decides, as before.
        d.advanceState(prepare0.index);
        d.advanceState(prepare1.index);
        parseAs(parse2, 7);
        const AreaDelegator::Task anyone = take(-1);
        QCOMPARE(anyone.stage, int(STAGE_PREPARE));
        QCOMPARE(anyone.index, 2);
        QCOMPARE(d.inFlight.load(), 2); // the Load of cell 3 and this Prepare
    }

    // The watch before a sleep: it sees a change made by another thread,
    // gives up after its time when nothing changes, and a finished area
    // ends it at once.
    void spinForChange()
    {
        AreaDelegator d(makeArea(0, 2, 0, 2), 4, 1.0, 0, 0);
        addConverterStages(d);
        const AreaDelegator::Task t = d.takeTask(nullptr);
        QVERIFY(t.isValid());
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!d.spinForChange(t.generation, 20 * 1000 * 1000));
        QVERIFY(timer.elapsed() >= 20);

        std::unique_ptr<QThread> ender(QThread::create([&]() {
            QThread::msleep(5);
            d.advanceState(t.index);
        }));
        timer.restart();
        ender->start();
        QVERIFY(d.spinForChange(t.generation, qint64(10) * 1000 * 1000 * 1000));
        QVERIFY(timer.elapsed() < 5000);
        QVERIFY(ender->wait(30000));

        AreaDelegator done(makeArea(0, 1, 0, 1), 4, 1.0, 0, 0);
        for (int i = 0; i < done.width * done.height; ++i)
            done.setState(i, -1, false);
        QVERIFY(!done.takeTask(nullptr).isValid());
        QVERIFY(done.finished.load());
        timer.restart();
        QVERIFY(done.spinForChange(done.takeTask(nullptr).generation, qint64(10) * 1000 * 1000 * 1000));
        QVERIFY(timer.elapsed() < 5000);
        // A start makes no work for anyone: the threads that watch go on
        // waiting rather than all searching in vain.
        AreaDelegator starts(makeArea(0, 2, 0, 2), 4, 1.0, 0, 0);
        addConverterStages(starts);
        starts.advanceState(starts.takeTask(nullptr).index); // the first Load ends
        const AreaDelegator::Task a = starts.takeTask(nullptr);
        const AreaDelegator::Task b = starts.takeTask(nullptr);
        QVERIFY(a.isValid());
        QVERIFY(b.isValid());
        QVERIFY(a.index != b.index || a.stage != b.stage);
        QCOMPARE(b.generation, a.generation);
        QVERIFY(!starts.spinForChange(a.generation, 20 * 1000 * 1000));
        starts.advanceState(b.index);
        QVERIFY(starts.spinForChange(a.generation, 0));
    }

    // A stop seen by takeTask starts nothing and changes nothing.
    void takeTaskAfterAStop()
    {
        AreaDelegator d(makeArea(0, 2, 0, 2), 4, 1.0, 0, 0);
        addConverterStages(d);
        std::atomic<bool> stop {true};
        const QByteArray before = d.gridBytes();
        QVERIFY(!d.takeTask(&stop).isValid());
        QCOMPARE(d.gridBytes(), before);
        QCOMPARE(d.inFlight.load(), 0);
        QVERIFY(!d.finished.load());
        stop.store(false);
        const AreaDelegator::Task t = d.takeTask(&stop);
        QVERIFY(t.isValid());
        QCOMPARE(t.stage, int(STAGE_LOAD));
        QCOMPARE(d.state(t.index), t.newState);
        QCOMPARE(d.inFlight.load(), 1);
    }

    void processAreaIsInvokableByName()
    {
        AreaProcessor processor(nullptr, nullptr, ConversionOptions());
        AreaDelegator d(makeArea(0, 1, 0, 1), 4, 1.0, 0, 0);
        for (int i = 0; i < d.width * d.height; ++i)
            d.setState(i, -1, false);
        QList<ErrorStatus> ends; // filled on this thread
        connect(&processor, &AreaProcessor::finished, this, [&ends](const ErrorStatus& s) { ends << s; },
                Qt::QueuedConnection);
        AreaDelegator* area = &d;
        QVERIFY(QMetaObject::invokeMethod(&processor, "processArea", Qt::QueuedConnection,
                                          Q_ARG(AreaDelegator*, area)));
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 10000);
        QCOMPARE(ends.at(0), ErrorStatus(1, QString()));
        QCOMPARE(QMetaType::type("AreaDelegator2"), QMetaType::type("AreaDelegator*"));
        QVERIFY(QMetaType::type("AreaDelegator2") != QMetaType::UnknownType);
    }
};

} // namespace tst_areadelegator

VXL_TEST_MAIN(tst_areadelegator::TestAreaDelegator)
#include "tst_areadelegator.moc"

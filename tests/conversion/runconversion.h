#pragma once

// One whole conversion through the real ConverterWorker, waited for on the
// test's thread: its closing status and what it left out.

#include "chunk/conversionoptions.h"
#include "chunk/versioninfo.h"
#include "conversion/converterworker.h"
#include "conversion/errorstatus.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QString>
#include <QtTest>

#include <atomic>

struct RunResult
{
    ErrorStatus status {9, "none"};
    QHash<QString, int> dropped;
    QHash<QString, int> droppedEntities;
    quint64 outsideChunks = 0;
    QString heightCut;
    // The kinds written as stand-ins, and the finished page's words on them.
    QList<ConverterWorker::StandIn> standInKinds;
    QString standIns;
};

inline RunResult convert(WorldAccess* input, WorldAccess* output, const VersionInfo& version,
                         const ConversionOptions& options)
{
    RunResult result;
    ConverterWorker worker(input, output, version, options);
    std::atomic<bool> done {false};
    QMutex mutex;
    QObject::connect(&worker, qOverload<ErrorStatus>(&ConverterWorker::finished), &worker,
                     [&](const ErrorStatus& s) {
                         QMutexLocker lock(&mutex);
                         result.status = s;
                     },
                     Qt::DirectConnection);
    QObject::connect(&worker, qOverload<>(&ConverterWorker::finished), &worker, [&]() { done.store(true); },
                     Qt::DirectConnection);
    worker.waitForWorlds();
    QElapsedTimer t;
    t.start();
    while (!done.load() && t.elapsed() < 900000)
        QTest::qWait(10);
    result.dropped = worker.droppedBlockEntities();
    result.droppedEntities = worker.droppedEntities();
    result.outsideChunks = worker.chunksOutsideArea();
    result.heightCut = worker.heightCutText();
    result.standInKinds = worker.standIns();
    result.standIns = worker.standInsText();
    QMutexLocker lock(&mutex);
    return result;
}

#pragma once

// One whole conversion through the real ConverterWorker, waited for on the
// test's thread (ConversionWatch): its closing status and figures, and what
// it left out.

#include "chunk/conversionoptions.h"
#include "chunk/versioninfo.h"
#include "conversion/converterworker.h"
#include "conversion/errorstatus.h"
#include "conversionwatch.h"

#include <QHash>
#include <QString>

struct RunResult
{
    // Code 0 with the reason when the run did not end in time.
    ErrorStatus status {9, "none"};
    quint64 converted = 0;
    int invalid = 0; // the last area's count of invalid chunks
    // The finished page's words on heights and on stand-ins.
    QString heightCut;
    QString standIns;
    QList<ConverterWorker::StandIn> standInKinds; // the kinds written as stand-ins
    QHash<QString, int> dropped; // block entities (or parts of them) left out, by kind
    QHash<QString, int> droppedEntities; // entities left out, by kind
    quint64 outsideChunks = 0;
};

inline RunResult convert(WorldAccess* input, WorldAccess* output, const VersionInfo& version,
                         const ConversionOptions& options,
                         std::chrono::milliseconds timeout = ConversionWatch::defaultTimeout)
{
    RunResult result;
    ConverterWorker worker(input, output, version, options);
    ConversionWatch watch(worker);
    watch.runToEnd(timeout);
    result.status = watch.status();
    result.converted = worker.chunksConverted();
    result.invalid = qMax(0, watch.invalidChunks());
    result.heightCut = worker.heightCutText();
    result.standIns = worker.standInsText();
    result.standInKinds = worker.standIns();
    result.dropped = worker.droppedBlockEntities();
    result.droppedEntities = worker.droppedEntities();
    result.outsideChunks = worker.chunksOutsideArea();
    return result;
}

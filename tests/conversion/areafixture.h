#pragma once

// Shared pieces of the area pipeline tests: an in-memory world that records
// what is read (and can hold the first read until released), an owner that
// plays the converter's part (takes the outputs of every chunkFinished and
// moves the chunk on), and record builders.

#include "testsupport.h"

#include "conversion/area.h"
#include "conversion/areadelegator.h"
#include "conversion/areaprocessor.h"
#include "conversion/errorstatus.h"
#include "chunk/chunk.h"
#include "nbt/bytehelpers.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "world/worldaccess.h"

#include <QHash>
#include <QMutex>
#include <QSemaphore>
#include <QStringList>
#include <atomic>
#include <functional>
#include <zlib.h>

namespace areatest {

class MemoryWorld : public WorldAccess
{
    Q_OBJECT
public:
    explicit MemoryWorld(int platform) : WorldAccess(QString(), platform) {}

    QByteArray readFile(const QString& path) override
    {
        const int n = reads.fetch_add(1);
        if (holdFirstRead && n == 0) {
            firstReadStarted.release();
            firstReadRelease.acquire();
        }
        if (onRead)
            onRead(n);
        QMutexLocker lock(&pathMutex);
        readPaths << path;
        return files.value(path);
    }
    bool writeFile(const QString&, const QByteArray&, bool) override { return false; }
    bool removeFile(const QString&) override { return false; }
    void setSuspended(bool) override {}
    QStringList* listFiles() override { return nullptr; }

    QStringList pathsRead()
    {
        QMutexLocker lock(&pathMutex);
        return readPaths;
    }

    QHash<QString, QByteArray> files; // filled before the area runs
    bool holdFirstRead = false;
    QSemaphore firstReadStarted;
    QSemaphore firstReadRelease;
    std::function<void(int)> onRead; // called on the reading thread with the read's number
    std::atomic<int> reads {0};

private:
    QMutex pathMutex;
    QStringList readPaths;
};

// Plays the converter: keeps the outputs of each finished chunk (by chunk
// position) and advances it, on its own (the test's) thread.
class Owner : public QObject
{
    Q_OBJECT
public:
    explicit Owner(AreaProcessor* processor)
    {
        connect(processor, &AreaProcessor::chunkFinished, this, &Owner::chunkFinished);
        connect(processor, &AreaProcessor::finished, this, &Owner::areaFinished, Qt::QueuedConnection);
    }
    ~Owner() override
    {
        for (auto& list : outputs)
            qDeleteAll(list);
    }

    Q_INVOKABLE qlonglong nextActorCount() { return ++actors; }

    // Runs the area to its end (or to a stop) and returns the status.
    ErrorStatus run(AreaProcessor* processor, AreaDelegator* delegator, int timeoutMs = 120000)
    {
        // The spy watches this object's own signal, emitted on the test's
        // thread, so the end cannot slip by before the wait starts.
        QSignalSpy spy(this, &Owner::areaEnded);
        QMetaObject::invokeMethod(processor, "processArea", Qt::QueuedConnection,
                                  Q_ARG(AreaDelegator*, delegator));
        if (!spy.wait(timeoutMs))
            return ErrorStatus(0, QStringLiteral("timed out"));
        return spy.at(0).at(0).value<ErrorStatus>();
    }

    QHash<QPair<int, int>, QVector<Chunk*>> outputs;
    int chunksFinished = 0;
    int areasFinished = 0;
    std::function<void(int)> onChunk; // after each chunkFinished, with its count
    qlonglong actors = 0;

public slots:
    void chunkFinished(int index, AreaDelegator* delegator)
    {
        ChunkEntry* e = delegator->entry(index);
        QVector<Chunk*>& kept = outputs[qMakePair(e->x, e->z)];
        for (Chunk*& c : e->outputs) {
            kept.append(c);
            c = nullptr;
        }
        e->outputs.clear();
        ++chunksFinished;
        delegator->advanceState(index);
        if (onChunk)
            onChunk(chunksFinished);
    }
    void areaFinished(const ErrorStatus& status)
    {
        ++areasFinished;
        emit areaEnded(status);
    }

signals:
    // finished() of the processor, relayed on the owner's thread.
    void areaEnded(const ErrorStatus& status);
};

inline Area makeArea(int x1, int x2, int z1, int z2, int dimension = 0)
{
    Area a;
    a.x1 = x1;
    a.x2 = x2;
    a.z1 = z1;
    a.z2 = z2;
    a.dimension = dimension;
    return a;
}

inline void addStages(AreaDelegator& d, const QVector<int>& stageIds)
{
    for (int s : stageIds) {
        StageInfo info;
        info.stage = s;
        if (s == STAGE_LOAD)
            info.kind = STAGE_EXCLUSIVE;
        if (s == STAGE_LIGHT) {
            info.kind = STAGE_NEIGHBOURS_IDLE;
            info.radius = 2;
        }
        if (s == STAGE_CONVERT || s == STAGE_CLEAN)
            info.radius = 1;
        d.stages.append(info);
    }
}

inline QByteArray serializeRoot(TagCompound* root)
{
    QByteArray bytes = NBTParser(false).serialize(root);
    delete root;
    return bytes;
}

// A Java Edition chunk root: DataVersion, and for 1451 ... 2843 a "Level"
// compound (with "Status" when given), from 2844 "Status" at the root.
inline QByteArray javaChunkNbt(int dataVersion, const QByteArray& status = QByteArray(), int entityCount = 0)
{
    auto* root = new TagCompound();
    root->addChild(new TagInt("DataVersion", dataVersion));
    TagCompound* parent = root;
    if (dataVersion < 2844) {
        parent = new TagCompound("Level");
        root->addChild(parent);
    }
    if (!status.isEmpty())
        parent->addChild(new TagString("Status", status));
    if (entityCount > 0) {
        auto* list = new TagList(dataVersion < 2844 ? "Entities" : "entities");
        for (int i = 0; i < entityCount; ++i) {
            auto* e = new TagCompound();
            e->addChild(new TagString("id", "own"));
            e->addChild(new TagInt("n", i));
            list->addChild(e);
        }
        parent->addChild(list);
    }
    return serializeRoot(root);
}

// An entities file's root: "Entities" with compounds numbered n = 0 ...
inline QByteArray entitiesNbt(int count)
{
    auto* root = new TagCompound();
    root->addChild(new TagInt("DataVersion", 2730));
    auto* list = new TagList("Entities");
    for (int i = 0; i < count; ++i) {
        auto* e = new TagCompound();
        e->addChild(new TagString("id", "minecraft:pig"));
        e->addChild(new TagInt("n", i));
        list->addChild(e);
    }
    root->addChild(list);
    root->addChild(new TagIntArray("Position", 2));
    return serializeRoot(root);
}

// A region chunk record: 4-byte big-endian length (payload + 1), type, payload.
inline QByteArray regionRecord(quint8 type, const QByteArray& payload)
{
    QByteArray r = uint32ToBytes(quint32(payload.size() + 1), false);
    r.append(char(type));
    r.append(payload);
    return r;
}

inline QByteArray zlibBytes(const QByteArray& data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(int(size), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.constData()),
             uLong(data.size()));
    out.resize(int(size));
    return out;
}

} // namespace areatest

#pragma once

// Output handlers that record every call an input handler makes, for tests
// that look at what an input walk hands on without a block database: build
// a ChunkConverter, point its `outputSlots` at RecordingSlots::table() and
// run convertInput while a RecordingSlots object lives (one at a time).

#include "chunk/blockstate.h"
#include "chunk/chunkconverter.h"
#include "nbt/tagcompound.h"

#include <QByteArray>
#include <QVector>
#include <memory>
#include <vector>

struct RecordedCall
{
    int slot = -1;
    // setBlock / addScheduledTick: a copy of the block and its address.
    QByteArray name;
    QByteArray data;
    QByteArray nameSpace;
    int blockFormat = -1;
    qint32 cacheKey = 0;
    qint32 version = 0;
    quint8 waterlogged = 0;
    quint8 isAir = 0;
    const BlockState* address = nullptr;
    // clearBlock
    quint32 key = 0;
    // positions (block slots: x, z, y, layer; ticks: x, z, y)
    int x = 0;
    int z = 0;
    int y = 0;
    int layer = 0;
    // setBiomes
    QByteArray biome;
    int inputVersion = 0;
    int widthX = 0;
    int widthZ = 0;
    int height = 0;
    // setInhabitedTime / addScheduledTick
    qint64 time = 0;
};

class RecordingSlots
{
public:
    RecordingSlots() { current() = this; }
    ~RecordingSlots() { current() = nullptr; }
    RecordingSlots(const RecordingSlots&) = delete;
    RecordingSlots& operator=(const RecordingSlots&) = delete;

    // Points the converter's output slots at the recorders, and its slot 1
    // at a recorder that then runs the converter's own slot 1.
    void install(ChunkConverter& converter)
    {
        m_mergeOriginal = converter.inputSlots->mergeTileEntities;
        m_input.convertInput = converter.inputSlots->convertInput;
        m_input.mergeTileEntities = merge;
        converter.inputSlots = &m_input;
        converter.outputSlots = table();
    }

    static const ChunkConverter::OutputHandlers* table()
    {
        static const ChunkConverter::OutputHandlers recorders = {setBlock, clearBlock, setBiomes, setInhabitedTime,
                                                             addTick,  convertEntities, finish,           nullptr,
                                                             nullptr};
        return &recorders;
    }

    QVector<RecordedCall> calls;
    std::vector<std::unique_ptr<TagCompound>> entities; // what convertEntities was given

    int count(int slot) const
    {
        int n = 0;
        for (const RecordedCall& c : calls)
            n += c.slot == slot ? 1 : 0;
        return n;
    }
    QVector<RecordedCall> of(int slot) const
    {
        QVector<RecordedCall> out;
        for (const RecordedCall& c : calls) {
            if (c.slot == slot)
                out.append(c);
        }
        return out;
    }
    // The slots in call order with repeats folded: "2 3 2 4 1 7 8" style.
    QString sequence() const
    {
        QString out;
        int last = -1;
        for (const RecordedCall& c : calls) {
            if (c.slot == last)
                continue;
            last = c.slot;
            out += (out.isEmpty() ? "" : " ") + QString::number(c.slot);
        }
        return out;
    }

private:
    ChunkConverter::InputHandlers m_input = {nullptr, nullptr};
    void (*m_mergeOriginal)(ChunkConverter*) = nullptr;

    static void merge(ChunkConverter* self)
    {
        RecordedCall c;
        c.slot = 1;
        current()->calls.append(c);
        if (current()->m_mergeOriginal)
            current()->m_mergeOriginal(self);
    }
    static RecordingSlots*& current()
    {
        static RecordingSlots* instance = nullptr;
        return instance;
    }
    static RecordedCall blockCall(int slot, const BlockState* b)
    {
        RecordedCall c;
        c.slot = slot;
        c.address = b;
        if (b) {
            c.name = b->name;
            c.data = b->data;
            c.nameSpace = b->nameSpace;
            c.blockFormat = b->blockFormat;
            c.cacheKey = b->cacheKey;
            c.version = b->version;
            c.waterlogged = b->waterlogged;
            c.isAir = b->isAir;
        }
        return c;
    }
    static void setBlock(ChunkConverter*, const BlockState* b, quint8 x, quint8 z, qint16 y, quint8 layer)
    {
        RecordedCall c = blockCall(2, b);
        c.x = x;
        c.z = z;
        c.y = y;
        c.layer = layer;
        current()->calls.append(c);
    }
    static void clearBlock(ChunkConverter*, quint32 key, quint8 x, quint8 z, qint16 y, quint8 layer)
    {
        RecordedCall c;
        c.slot = 3;
        c.key = key;
        c.x = x;
        c.z = z;
        c.y = y;
        c.layer = layer;
        current()->calls.append(c);
    }
    static void setBiomes(ChunkConverter*, const QByteArray& id, int version, quint8 x, quint8 z, qint16 y,
                          quint8 wx, quint8 wz, qint16 h)
    {
        RecordedCall c;
        c.slot = 4;
        c.biome = id;
        c.inputVersion = version;
        c.x = x;
        c.z = z;
        c.y = y;
        c.widthX = wx;
        c.widthZ = wz;
        c.height = h;
        current()->calls.append(c);
    }
    static void setInhabitedTime(ChunkConverter*, qint64 t)
    {
        RecordedCall c;
        c.slot = 5;
        c.time = t;
        current()->calls.append(c);
    }
    static void addTick(ChunkConverter*, const BlockState* b, int x, int z, int y, qint64 t)
    {
        RecordedCall c = blockCall(6, b);
        c.x = x;
        c.z = z;
        c.y = y;
        c.time = t;
        current()->calls.append(c);
    }
    static void convertEntities(ChunkConverter*, TagCompound* e)
    {
        RecordedCall c;
        c.slot = 7;
        current()->calls.append(c);
        current()->entities.emplace_back(e);
    }
    static void finish(ChunkConverter*)
    {
        RecordedCall c;
        c.slot = 8;
        current()->calls.append(c);
    }
};

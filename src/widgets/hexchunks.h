#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QVector>
#include <QObject>

// The byte store behind the hex editor widget.
//
// The document's unedited bytes stay in a read-only QIODevice that is never
// written. Only the 4096-byte device blocks that an edit reaches are copied
// into memory ("chunks"); each chunk carries one change flag per byte (1 for a
// byte that an edit put there, 0 for a byte copied unchanged from the device).
// Reads splice chunk bytes and untouched device bytes together, so the logical
// content may be longer or shorter than the device.
//
// Positions are logical byte offsets (0 .. size). The device is opened
// read-only for each operation that reads it and is closed again before the
// call returns. GUI thread only (the store is a child of its widget).
class HexChunks : public QObject
{
    Q_OBJECT
public:
    explicit HexChunks(QObject* parent = nullptr);

    // Starts a new document over `device` (not owned). On an open failure the
    // store falls back to an internal empty buffer and returns false.
    bool setIODevice(QIODevice& device);

    // Up to maxSize logical bytes from pos (all to the end when negative);
    // empty when pos is outside 0 .. size - 1. changedFlags, when given, is
    // cleared and receives one flag byte per returned byte.
    QByteArray data(qint64 pos, qint64 maxSize = -1, QByteArray* changedFlags = nullptr);

    // The byte at pos, 0 when pos is out of range.
    char at(qint64 pos);

    bool dataChanged(qint64 pos);
    // Ignored unless 0 <= pos < size.
    void setDataChanged(qint64 pos, bool changed);

    // Single-byte edits; false and no change when pos is out of range
    // (insert accepts pos == size, the others need pos < size).
    bool insert(qint64 pos, char byte);
    bool overwrite(qint64 pos, char byte);
    bool removeAt(qint64 pos);

    // Position of the latest edit (0 after setIODevice).
    qint64 pos() const { return m_lastPos; }
    qint64 size() const { return m_size; }

    // Number of chunks in memory (one per device block an edit reached).
    int chunkCount() const { return m_chunks.size(); }

private:
    // One device block copied into memory, as edited.
    struct Chunk
    {
        QByteArray data;
        QByteArray changed; // same length as data
        qint64 start = 0;   // logical position of data[0]
    };

    // Index of the chunk holding absPos, reading its block from the device
    // (and inserting it in order) when no chunk holds it yet; -1 when the
    // device cannot be read.
    int chunkIndexFor(qint64 absPos);

    static constexpr qint64 ChunkSize = 0x1000;
    static constexpr qint64 ChunkMask = ~qint64(0xFFF);

    QIODevice* m_device = nullptr;
    qint64 m_lastPos = 0;
    qint64 m_size = 0;
    QVector<Chunk> m_chunks; // ascending start; contiguous, since every edit walks it
};

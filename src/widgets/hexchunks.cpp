#include "widgets/hexchunks.h"

#include <QBuffer>

#include <limits>

HexChunks::HexChunks(QObject* parent)
    : QObject(parent)
{
    auto* buffer = new QBuffer(this);
    setIODevice(*buffer);
}

bool HexChunks::setIODevice(QIODevice& device)
{
    m_device = &device;
    const bool ok = m_device->open(QIODevice::ReadOnly);
    if (ok) {
        m_size = m_device->size();
        m_device->close();
    } else {
        // An unreadable device gives an empty document over a buffer of our own.
        m_device = new QBuffer(this);
        m_size = 0;
    }
    m_chunks.clear();
    m_lastPos = 0;
    return ok;
}

QByteArray HexChunks::data(qint64 pos, qint64 maxSize, QByteArray* changedFlags)
{
    QByteArray buffer;
    if (changedFlags)
        changedFlags->clear();
    if (pos < 0 || pos >= m_size)
        return buffer;
    if (maxSize < 0 || maxSize > m_size - pos)
        maxSize = m_size - pos;
    if (maxSize == 0)
        return buffer;
    if (!m_device->open(QIODevice::ReadOnly))
        return buffer;
    buffer.reserve(int(qMin<qint64>(maxSize, std::numeric_limits<int>::max())));

    // delta: device position minus logical position for bytes after the
    // chunks walked so far (each chunk stands for exactly one device block).
    qint64 delta = 0;
    int chunkIdx = 0;
    while (maxSize > 0) {
        qint64 nextChunkStart = std::numeric_limits<qint64>::max();
        while (chunkIdx < m_chunks.size()) {
            const Chunk& chunk = m_chunks.at(chunkIdx);
            if (chunk.start > pos) {
                nextChunkStart = chunk.start;
                break;
            }
            ++chunkIdx;
            const qint64 length = chunk.data.size();
            const qint64 offset = pos - chunk.start;
            qint64 count;
            if (maxSize > length - offset) {
                count = length - offset;
                delta += ChunkSize - length;
            } else {
                count = maxSize;
            }
            if (count > 0) {
                buffer.append(chunk.data.constData() + offset, int(count));
                if (changedFlags)
                    changedFlags->append(chunk.changed.constData() + offset, int(count));
                maxSize -= count;
                pos += count;
            }
        }

        if (maxSize > 0 && pos < nextChunkStart) {
            const qint64 n = qMin(nextChunkStart - pos, maxSize);
            maxSize -= n;
            QByteArray read;
            if (m_device->seek(pos + delta))
                read = m_device->read(n);
            buffer.append(read);
            if (changedFlags)
                changedFlags->append(QByteArray(read.size(), char(0)));
            pos += read.size();
            if (read.size() < n)
                break; // short device: the rest is not there
        }
    }
    m_device->close();
    return buffer;
}

char HexChunks::at(qint64 pos)
{
    const QByteArray b = data(pos, 1);
    return b.isEmpty() ? char(0) : b.at(0);
}

bool HexChunks::dataChanged(qint64 pos)
{
    QByteArray flags;
    data(pos, 1, &flags);
    return !flags.isEmpty() && flags.at(0) != 0;
}

void HexChunks::setDataChanged(qint64 pos, bool changed)
{
    if (pos < 0 || pos >= m_size)
        return;
    const int idx = chunkIndexFor(pos);
    if (idx < 0)
        return;
    Chunk& chunk = m_chunks[idx];
    const qint64 at = pos - chunk.start;
    if (at < 0 || at >= chunk.changed.size())
        return;
    chunk.changed[int(at)] = char(changed ? 1 : 0);
}

bool HexChunks::insert(qint64 pos, char byte)
{
    if (pos < 0 || pos > m_size)
        return false;
    // Appending goes into the chunk of the last byte (of an empty document:
    // the chunk of its first block).
    const int idx = chunkIndexFor(pos == m_size && pos > 0 ? pos - 1 : pos);
    if (idx < 0)
        return false;
    Chunk& chunk = m_chunks[idx];
    const qint64 at = pos - chunk.start;
    if (at < 0 || at > chunk.data.size())
        return false;
    chunk.data.insert(int(at), byte);
    chunk.changed.insert(int(at), char(1));
    for (int i = idx + 1; i < m_chunks.size(); ++i)
        m_chunks[i].start += 1;
    m_size += 1;
    m_lastPos = pos;
    return true;
}

bool HexChunks::overwrite(qint64 pos, char byte)
{
    if (pos < 0 || pos >= m_size)
        return false;
    const int idx = chunkIndexFor(pos);
    if (idx < 0)
        return false;
    Chunk& chunk = m_chunks[idx];
    const qint64 at = pos - chunk.start;
    if (at < 0 || at >= chunk.data.size())
        return false;
    chunk.data[int(at)] = byte;
    chunk.changed[int(at)] = char(1);
    m_lastPos = pos;
    return true;
}

bool HexChunks::removeAt(qint64 pos)
{
    if (pos < 0 || pos >= m_size)
        return false;
    const int idx = chunkIndexFor(pos);
    if (idx < 0)
        return false;
    Chunk& chunk = m_chunks[idx];
    const qint64 at = pos - chunk.start;
    if (at < 0 || at >= chunk.data.size())
        return false;
    chunk.data.remove(int(at), 1);
    chunk.changed.remove(int(at), 1);
    for (int i = idx + 1; i < m_chunks.size(); ++i)
        m_chunks[i].start -= 1;
    m_size -= 1;
    m_lastPos = pos;
    return true;
}

int HexChunks::chunkIndexFor(qint64 absPos)
{
    // delta: logical position minus device position for bytes after the
    // chunks walked so far (a chunk grown by n bytes shifts later device
    // bytes n positions up).
    qint64 delta = 0;
    int insertIdx = 0;
    for (int i = 0; i < m_chunks.size(); ++i) {
        const Chunk& chunk = m_chunks.at(i);
        if (absPos < chunk.start) {
            insertIdx = i;
            break;
        }
        if (absPos < chunk.start + chunk.data.size())
            return i;
        delta += chunk.data.size() - ChunkSize;
        insertIdx = i + 1;
    }

    const qint64 devicePos = absPos - delta;
    const qint64 readPos = devicePos & ChunkMask;
    if (readPos < 0 || !m_device->open(QIODevice::ReadOnly))
        return -1;
    Chunk chunk;
    if (m_device->seek(readPos))
        chunk.data = m_device->read(ChunkSize);
    m_device->close();
    chunk.changed = QByteArray(chunk.data.size(), char(0));
    chunk.start = absPos - (devicePos - readPos);
    m_chunks.insert(insertIdx, chunk);
    return insertIdx;
}

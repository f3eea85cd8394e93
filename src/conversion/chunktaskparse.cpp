#include "conversion/chunktaskparse.h"

#include "chunk/chunk.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkformat.h"
#include "conversion/areadelegator.h"
#include "conversion/areaprocessor.h"
#include "conversion/chunktaskload.h"
#include "nbt/bytehelpers.h"
#include "nbt/deflate.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "world/consolecodec.h"
#include "world/virtualworldpath.h"
#include "world/worldaccess.h"

#include <QDebug>
#include <QtEndian>
#include <memory>

namespace {

// No chunk inflates to more than this; a record that claims more is damaged
// (or hostile) and is dropped rather than allowed to exhaust memory.
constexpr qint64 kMaxInflatedSize = 256 * 1024 * 1024;

// Inflates one whole zlib or gzip stream into `out` (emptied first); false,
// leaving `out` empty, unless the stream ends properly within the limit.
bool inflateStream(const char* data, qint64 size, vxldeflate::Wrapper wrapper, QByteArray& out)
{
    out.resize(0);
    if (size <= 0)
        return false;
    if (!vxldeflate::inflate(wrapper, data, size_t(size), out, size_t(kMaxInflatedSize)) || out.isEmpty()) {
        out.resize(0);
        return false;
    }
    return true;
}

// One record as ChunkTaskParse::inflateRecord describes it, into `out`.
bool inflateRecordInto(const char* record, qint64 size, QByteArray& out)
{
    out.resize(0);
    if (!record || size < 5)
        return false;
    const quint32 length = qFromBigEndian<quint32>(record);
    if (length < 1)
        return false;
    const qint64 payloadSize = std::min<qint64>(qint64(length) - 1, size - 5);
    const quint8 type = quint8(record[4]);
    const char* payload = record + 5;
    if (type == 2)
        return inflateStream(payload, payloadSize, vxldeflate::Wrapper::Zlib, out);
    if (type == 1) {
        if (payloadSize < 1 || quint8(payload[0]) != 0x1F)
            return false;
        return inflateStream(payload, payloadSize, vxldeflate::Wrapper::Gzip, out);
    }
    qDebug().noquote() << "WARNING-Invalid chunk compression!";
    return false;
}

// The inflated chunk record a pool thread is parsing. Each thread keeps its
// buffer from one chunk to the next instead of taking and giving back a
// block of a chunk's size every time; a buffer that had to grow past
// kKeptInflatedRoom for a rare large chunk is given back after it, so that
// no thread keeps that much.
constexpr int kKeptInflatedRoom = 1 << 20;
QByteArray& threadInflateBuffer()
{
    static thread_local QByteArray buffer;
    if (buffer.capacity() == 0)
        buffer.reserve(64 << 10); // also keeps the room when the array is emptied
    return buffer;
}
void releaseLargeInflateBuffer(QByteArray& buffer)
{
    if (buffer.capacity() > kKeptInflatedRoom)
        buffer = QByteArray();
    else
        buffer.resize(0);
}

// The record at `offset` of `raw` (after its 4-byte big-endian length), as
// a place in `raw`'s bytes, or none (size -1) when the length runs past the
// end. Moves `offset` past the record.
struct RecordSpan
{
    const char* data = nullptr;
    qint64 size = -1;
};
RecordSpan takeRecord(const QByteArray& raw, qint64& offset)
{
    if (offset + 4 > raw.size())
        return RecordSpan();
    const quint32 length = readUInt32(raw, offset, false);
    if (qint64(length) > raw.size() - offset - 4)
        return RecordSpan();
    const RecordSpan record {raw.constData() + offset + 4, qint64(length)};
    offset += 4 + qint64(length);
    return record;
}

// Java Edition chunk status of a partly generated chunk, which the skip
// option drops.
bool isProtoChunk(Chunk* chunk)
{
    if (chunk->format != JAVA_1451 && chunk->format != JAVA_2844)
        return false;
    return ChunkTaskParse::isPartlyGenerated(chunk->root);
}

// Moves the entities of a separate entities root into the chunk's own list,
// last to first.
void mergeEntities(Chunk* chunk, TagCompound* entitiesRoot)
{
    auto* source = static_cast<TagList*>(Chunk::findTag(entitiesRoot, "Entities", Tag::LIST));
    if (!source)
        return;
    TagCompound* parent = nullptr;
    QByteArray listName;
    if (chunk->format == JAVA_1451) {
        parent = static_cast<TagCompound*>(Chunk::findTag(chunk->root, "Level", Tag::COMPOUND));
        if (!parent) {
            parent = new TagCompound("Level");
            chunk->root->addChild(parent);
        }
        listName = "Entities";
    } else if (chunk->format == JAVA_2844) {
        parent = chunk->root;
        listName = "entities";
    } else {
        return;
    }
    auto* target = static_cast<TagList*>(Chunk::findTag(parent, listName.constData(), Tag::LIST));
    if (!target) {
        target = new TagList(listName);
        parent->addChild(target);
    }
    for (int i = source->childCount - 1; i >= 0; --i) {
        Tag* child = source->child(i);
        // A list holds one type: entities of another type than the list's
        // own are left out rather than mixed in.
        if (target->listType != Tag::UNDEFINED && target->listType != child->type)
            continue;
        target->addChild(child->clone());
    }
}

} // namespace

bool ChunkTaskParse::isPartlyGenerated(const TagCompound* root)
{
    // 1.13 to 1.17 keep the status as "Level"/"Status", 1.18 and later as
    // the root's "Status".
    if (auto* level = static_cast<TagCompound*>(Chunk::findTag(root, "Level", Tag::COMPOUND))) {
        auto* status = static_cast<TagString*>(Chunk::findTag(level, "Status", Tag::STRING));
        if (!status)
            return false;
        return status->value == "structure_starts" || status->value == "empty" || status->value == "base";
    }
    auto* status = static_cast<TagString*>(Chunk::findTag(root, "Status", Tag::STRING));
    if (!status)
        return false; // nothing says it is unfinished: keep it
    QByteArray value = status->value;
    if (value.startsWith("minecraft:"))
        value = value.mid(10);
    return value != "full";
}

QByteArray ChunkTaskParse::inflateRecord(const QByteArray& record)
{
    return inflateRecord(record.constData(), record.size());
}

QByteArray ChunkTaskParse::inflateRecord(const char* record, qint64 size)
{
    QByteArray out;
    inflateRecordInto(record, size, out);
    return out;
}

void ChunkTaskParse::run()
{
    const StageClock clock(this, STAGE_PARSE);
    const int platform = inputWorld->platform;
    const QByteArray raw = entry->raw;
    entry->raw.clear();
    const auto drop = [this](bool counted) { delegator->setState(index, -1, counted); };
    // A chunk whose bytes do not read as one: counted as invalid, by the file
    // that holds it (a Bedrock world's chunks by its database, "db").
    const auto dropUnreadable = [this, platform](bool entities) {
        const QString path = ChunkTaskLoad::recordPath(platform, entry->x, entry->z, entry->dimension, entities);
        const QString file = platform == WorldAccess::BEDROCK ? QStringLiteral("db")
                                                              : VirtualWorldPath::parse(path).file();
        delegator->dropUnreadable(index, file);
    };

    Chunk* chunk = nullptr;
    if (platform == WorldAccess::JAVA) {
        qint64 offset = 0;
        const RecordSpan first = takeRecord(raw, offset);
        // The chunk keeps nothing of these bytes: its tree holds copies.
        QByteArray& data = threadInflateBuffer();
        if (inflateRecordInto(first.data, first.size, data))
            chunk = createChunk(entry->x, entry->z, quint8(entry->dimension), platform, data);
        releaseLargeInflateBuffer(data);
        if (!chunk)
            return dropUnreadable(false);
        if (settings.skipProtoChunks && isProtoChunk(chunk)) {
            delete chunk;
            return drop(false);
        }
        if (offset < raw.size()) {
            const RecordSpan second = takeRecord(raw, offset);
            const QByteArray entities = inflateRecord(second.data, second.size);
            if (entities.isEmpty()) {
                delete chunk;
                return dropUnreadable(true);
            }
            std::unique_ptr<TagCompound> root(NBTParser(false).parse(entities));
            if (root) {
                mergeEntities(chunk, root.get());
            } else {
                qDebug().noquote() << QStringLiteral("WARNING-Entities of chunk %1, %2 could not be read; "
                                                     "the chunk goes on without them")
                                          .arg(entry->x)
                                          .arg(entry->z);
            }
        }
    } else if (platform == WorldAccess::BEDROCK) {
        chunk = createChunk(entry->x, entry->z, quint8(entry->dimension), platform, raw);
        if (!chunk)
            return dropUnreadable(false);
        if (settings.skipProtoChunks && chunk->version() == 0) {
            delete chunk;
            return drop(false);
        }
    } else if (platform >= WorldAccess::X360 && platform <= WorldAccess::WIIU) {
        const ConsoleCodecs codecs = consoleCodecs(platform);
        const QByteArray data = codecs.chunkDecompressor ? codecs.chunkDecompressor(raw) : QByteArray();
        if (data.isEmpty())
            return dropUnreadable(false);
        chunk = createChunk(entry->x, entry->z, quint8(entry->dimension), platform, data);
        if (!chunk)
            return dropUnreadable(false);
    } else {
        return drop(true);
    }

    processor->disposeChunk(entry->input, entry->inputSlot);
    entry->input = chunk;
    entry->inputSlot = qint16(processor->currentSlot());
    delegator->advanceState(index);
}

/*
 * Re-encodes an edited NBT tree into the stored bytes of the record it came from. encode reverses
 * the record's decoding steps so that they read in the order encoding applies them, turns a null
 * root into an error, and dispatches by platform to the Java, Bedrock or console encoder. Each
 * encoder either fills data, sets an error for the user, or marks the record skipped when its path
 * or type names nothing it writes. Chunks are rebuilt through createChunkForSave from a deep copy.
 * Other records are serialised as NBT: big-endian for Java and consoles, little-endian for
 * Bedrock.
 */
#include "editor/editorfileencoder.h"

#include "chunk/chunk.h"
#include "chunk/chunkfactory.h"
#include "conversion/chunkrecordwriter.h"
#include "editor/editorworkspace.h"
#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/tagcompound.h"
#include "world/consoleworld.h"

#include <QtEndian>
#include <memory>

namespace {

// The path segment that marks a Bedrock chunk record; the segment after it holds the coordinates.
const QString kChunkPart = QStringLiteral(":CHUNK");

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, 0);
    // 7 becomes the bytes 07 00 00 00.
    qToLittleEndian(value, reinterpret_cast<uchar*>(bytes.data()));
    return bytes;
}

// Region chunk record: u32 BE (stream length + 1), compression byte, stream.
QByteArray regionRecord(quint8 compression, const QByteArray& stream)
{
    QByteArray record(5, 0);
    // The length counts the compression byte as well, so a 100-byte stream is stored with length
    // 101.
    qToBigEndian(quint32(stream.size() + 1), reinterpret_cast<uchar*>(record.data()));
    record[4] = char(compression);
    return record + stream;
}

// The serialised chunk rebuilt from a deep copy of `root`; empty when the
// tree makes no chunk or the chunk serialises to nothing.
QByteArray chunkBytes(int x, int z, int dimension, int platform, const Tag* root)
{
    if (!root || root->type != Tag::COMPOUND)
        return {};
    // A clone keeps the caller's tree unchanged. The copy is freed here only when no chunk was
    // made, as the delete below shows.
    auto* copy = static_cast<TagCompound*>(root->clone());
    const std::unique_ptr<Chunk> chunk(createChunkForSave(x, z, quint8(dimension), platform, copy));
    if (!chunk) {
        delete copy; // not taken over
        return {};
    }
    return chunk->serialize();
}

// The chunk a region-file record path names, serialised for `platform`
// into `bytes` (empty when it fails to serialise); false when the path
// names no chunk of a region file, and the record is skipped.
bool regionChunk(const QString& path, int platform, const Tag* root, QByteArray* bytes)
{
    int dimension = 0;
    int x = 0;
    int z = 0;
    QString folder;
    if (!EditorWorkspace::regionChunkLocation(path, &dimension, &x, &z, &folder))
        return false;
    *bytes = chunkBytes(x, z, dimension, platform, root);
    return true;
}

QString chunkFailed(const QString& path)
{
    return QStringLiteral("Chunk '") + path + QStringLiteral("' failed to save!");
}

QString fileFailed(const QString& path)
{
    return QStringLiteral("File '") + path + QStringLiteral("' failed to save!");
}

// An unsigned 64-bit decimal number, digits only; false for anything else,
// a larger number included.
bool parseKey(const QByteArray& name, quint64* key)
{
    // An empty name, or a name with any sign, space or other non-digit, fails before conversion.
    // toULongLong then rejects values above 18446744073709551615 through `ok`.
    if (name.isEmpty())
        return false;
    for (const char c : name) {
        if (c < '0' || c > '9')
            return false;
    }
    bool ok = false;
    *key = name.toULongLong(&ok, 10);
    return ok;
}

EditorFileEncoder::Result encodeJava(int type, const QString& path, const QStringList& steps, const Tag* root)
{
    EditorFileEncoder::Result result;
    if (type == EditorFileType::CHUNK) {
        QByteArray nbt;
        if (!regionChunk(path, Workspace::Java, root, &nbt)) {
            result.skipped = true;
            return result;
        }
        if (nbt.isEmpty()) {
            result.error = chunkFailed(path);
            return result;
        }
        // The first reversed step picks the wrapping. "zlib" goes through ChunkRecordWriter,
        // "gzip" gets the region header with compression byte 1, and anything else stores the bare
        // NBT.
        const QString step = steps.value(0);
        if (step == QLatin1String("zlib"))
            result.data = ChunkRecordWriter::javaRecord(nbt);
        else if (step == QLatin1String("gzip"))
            result.data = regionRecord(1, gCompress(nbt));
        else
            result.data = nbt;
        // A gzip record of 5 bytes or fewer holds only the header, which means compression
        // produced nothing.
        if (result.data.isEmpty() || (step == QLatin1String("gzip") && result.data.size() <= 5))
            result.error = chunkFailed(path);
        return result;
    }
    // Other files need "nbt" as their first encoding step; "gzip" as the second compresses the
    // serialised bytes.
    if (!(type & EditorFileType::GENERIC) || steps.value(0) != QLatin1String("nbt")) {
        result.skipped = true;
        return result;
    }
    QByteArray bytes = NBTParser(false).serialize(root);
    if (!bytes.isEmpty() && steps.value(1) == QLatin1String("gzip"))
        bytes = gCompress(bytes);
    if (bytes.isEmpty())
        result.error = fileFailed(path);
    result.data = bytes;
    return result;
}

EditorFileEncoder::Result encodeBedrock(int type, const QString& path, const QStringList& steps, const Tag* root)
{
    EditorFileEncoder::Result result;
    // Little-endian NBT, used by every Bedrock record type below.
    const NBTParser parser(true);
    if (type == EditorFileType::CHUNK) {
        int dimension = 0;
        int x = 0;
        int z = 0;
        // Bedrock chunks skip the step checks: the path alone names the chunk, and the tree is
        // rebuilt into its bytes.
        if (!EditorFileEncoder::bedrockChunkLocation(path, &dimension, &x, &z)) {
            result.skipped = true;
            return result;
        }
        result.data = chunkBytes(x, z, dimension, Workspace::Bedrock, root);
        if (result.data.isEmpty())
            result.error = chunkFailed(path);
        return result;
    }
    const QString first = steps.value(0);
    // The type is tested as flags in this order, so a type carrying several of these bits is
    // encoded by the first branch that matches.
    if (type & EditorFileType::GENERIC) {
        if (first != QLatin1String("nbt")) {
            result.skipped = true;
            return result;
        }
        result.data = parser.serialize(root);
        if (result.data.isEmpty())
            result.error = fileFailed(path);
        return result;
    }
    if (type & EditorFileType::LEVEL) {
        if (first != QLatin1String("nbt")) {
            result.skipped = true;
            return result;
        }
        QByteArray bytes = parser.serialize(root);
        if (bytes.isEmpty()) {
            result.error = fileFailed(path);
            return result;
        }
        // Header, in front of the body: u32 LE version, u32 LE body length.
        if (steps.value(1) == QLatin1String("file_size")) {
            // The length is prepended first and the version in front of it, giving version,
            // length, body. Steps "nbt", "file_size", "level_version_10" give 0A 00 00 00, then
            // the body length, then the body. mid(14) skips the 14-character prefix.
            bytes.prepend(le32(quint32(bytes.size())));
            const QString version = steps.value(2);
            if (version.startsWith(QLatin1String("level_version_")))
                bytes.prepend(le32(version.mid(14).toUInt()));
        }
        result.data = bytes;
        return result;
    }
    if (type & EditorFileType::METADATA_DICT) {
        if (first != QLatin1String("metadata_dict")) {
            result.skipped = true;
            return result;
        }
        QString reason;
        // `reason` names the offending entry and is appended to the user's message.
        result.data = EditorFileEncoder::metadataDictionary(root, &reason);
        if (result.data.isEmpty())
            result.error = QStringLiteral("File '") + path + QStringLiteral("' failed to save! ") + reason;
        return result;
    }
    result.skipped = true;
    return result;
}

EditorFileEncoder::Result encodeConsole(int platform, int type, const QString& path, const QStringList& steps,
                                        const Tag* root, WorldAccess* world)
{
    EditorFileEncoder::Result result;
    if (type == EditorFileType::CHUNK) {
        QByteArray bytes;
        if (!regionChunk(path, platform, root, &bytes)) {
            result.skipped = true;
            return result;
        }
        auto* console = qobject_cast<ConsoleWorld*>(world);
        // A missing console world or compressor is reported as a failure, not a skip.
        if (bytes.isEmpty() || !console || !console->chunkCompressor) {
            result.error = fileFailed(path);
            return result;
        }
        int at = 0;
        // An optional leading "further" step turns on run-length packing. Reversed steps
        // "further", "decompress" compress with runLength true; "decompress" alone compresses with
        // it false; any other step stores the raw chunk bytes.
        const bool runLength = steps.value(at) == QLatin1String("further");
        if (runLength)
            ++at;
        // Console chunk format version 12 starts with the big-endian short 12.
        const bool version12 = bytes.size() >= 2 && bytes.at(0) == 0 && bytes.at(1) == 0x0C;
        if (steps.value(at) == QLatin1String("decompress"))
            result.data = console->chunkCompressor(bytes, runLength, version12);
        else
            result.data = bytes;
        if (result.data.isEmpty())
            result.error = fileFailed(path);
        return result;
    }
    if (!(type & EditorFileType::GENERIC) || steps.value(0) != QLatin1String("nbt")) {
        result.skipped = true;
        return result;
    }
    result.data = NBTParser(false).serialize(root);
    if (result.data.isEmpty())
        result.error = fileFailed(path);
    return result;
}

} // namespace

EditorFileEncoder::Result EditorFileEncoder::encode(int platform, int type, const QString& path,
                                                    const QStringList& steps, const Tag* root, WorldAccess* world)
{
    QStringList reversed;
    // Index 0 becomes the last decoding step, which is the first one to redo.
    for (int i = steps.size() - 1; i >= 0; --i)
        reversed << steps.at(i);
    // A null root is reported as a failure rather than skipped.
    if (!root) {
        Result result;
        result.error = fileFailed(path);
        return result;
    }
    switch (platform) {
    case Workspace::Java:
        return encodeJava(type, path, reversed, root);
    case Workspace::Bedrock:
        return encodeBedrock(type, path, reversed, root);
    case Workspace::X360:
    case Workspace::PS3:
    case Workspace::WiiU:
        return encodeConsole(platform, type, path, reversed, root, world);
    default: {
        Result result;
        result.skipped = true;
        return result;
    }
    }
}

bool EditorFileEncoder::bedrockChunkLocation(const QString& path, int* dimension, int* x, int* z)
{
    // ":DB/:CHUNK/0,-3,5" gives dimension 0, x -3 and z 5. A non-numeric value reads as 0 without
    // failing.
    const QStringList parts = path.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    const int at = parts.indexOf(kChunkPart);
    if (at < 0 || at + 1 >= parts.size())
        return false;
    const QStringList coords = parts.at(at + 1).split(QLatin1Char(','));
    // Values after the third are ignored.
    if (coords.size() < 3)
        return false;
    *dimension = coords.at(0).toInt();
    *x = coords.at(1).toInt();
    *z = coords.at(2).toInt();
    return true;
}

QByteArray EditorFileEncoder::metadataDictionary(const Tag* root, QString* error)
{
    if (!root || root->type != Tag::COMPOUND) {
        *error = QStringLiteral("Its root is not a compound.");
        return {};
    }
    const NBTParser parser(true);
    QByteArray body;
    quint32 count = 0;
    // Children are written in tree order, and `count` counts the entries written. Any failing
    // child drops the whole record.
    for (const QSharedPointer<Tag>& child : root->children) {
        const QString name = QString::fromUtf8(child->getName());
        if (child->type != Tag::COMPOUND) {
            *error = QStringLiteral("The entry '%1' is not a compound.").arg(name);
            return {};
        }
        quint64 key = 0;
        if (!parseKey(child->getName(), &key)) {
            *error = QStringLiteral("The entry name '%1' is not an unsigned 64-bit number.").arg(name);
            return {};
        }
        // Entry: u64 LE key, then the compound with the empty name.
        const std::unique_ptr<Tag> copy(child->clone());
        // The name is cleared on the copy, so the edited tree keeps its own names.
        copy->setName(QByteArray());
        const QByteArray nbt = parser.serialize(copy.get());
        if (nbt.isEmpty()) {
            *error = QStringLiteral("The entry '%1' could not be written.").arg(name);
            return {};
        }
        QByteArray keyBytes(8, 0);
        qToLittleEndian(key, reinterpret_cast<uchar*>(keyBytes.data()));
        body += keyBytes + nbt;
        ++count;
    }
    // Two entries give 02 00 00 00 followed by the two key-and-compound blocks. A root without
    // children gives just four zero bytes.
    return le32(count) + body;
}

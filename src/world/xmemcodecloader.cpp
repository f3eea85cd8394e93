#include "world/xmemcodecloader.h"

#include "world/lzxdecoder.h"
#include "world/lzxencoder.h"
#include "world/lzxformat.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QTextStream>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

struct KnownBuild
{
    const char* version;
    const char* md5;
};

// Builds of the codec library accepted when one is present beside the program.
constexpr KnownBuild kKnownBuilds[] = {
    {"3.0.11010.0", "08dde3aeaa90772e9bf841aa30ad409d"},
    {"3.1.10527.0", "fb193b2a3b5dc72d6f0ff6b86723c1ed"},
    {"4.0.20823.0", "993d6b608c47e867bcf10a064ff2d61a"},
    {"4.0.30901.0", "cbffc669518ee511890f236fefffb4c1"},
};

struct CompressionContext
{
    std::unique_ptr<LzxEncoder> encoder;
    bool failed = false;
};

// An encoder's tables take 768 KiB, filled when it starts. A conversion
// compresses every chunk with a stream of its own: each pool thread keeps
// the last encoder it released and starts the next stream in it, so the
// tables' pages stay in place rather than being given back to the system
// and faulted in again for the next chunk. One encoder at most per thread,
// freed when the thread ends.
std::unique_ptr<LzxEncoder>& threadSpareEncoder()
{
    static thread_local std::unique_ptr<LzxEncoder> spare;
    return spare;
}

std::unique_ptr<LzxEncoder> takeEncoder()
{
    std::unique_ptr<LzxEncoder> encoder = std::move(threadSpareEncoder());
    if (!encoder)
        return std::make_unique<LzxEncoder>();
    encoder->reset();
    return encoder;
}

void releaseEncoder(std::unique_ptr<LzxEncoder> encoder)
{
    std::unique_ptr<LzxEncoder>& spare = threadSpareEncoder();
    if (!spare)
        spare = std::move(encoder);
}

struct DecompressionContext
{
    XMemCodecParameters parameters;
};

bool parametersSupported(qint32 codecType, const XMemCodecParameters* p)
{
    return codecType == XMemCodecLoader::CodecLzx && p
           && (p->windowSize == 0 || p->windowSize == quint32(lzx::kWindowSize));
}

qint32 builtinCreateCompression(qint32 codecType, const XMemCodecParameters* parameters,
                                quint32, XMemContext* context)
{
    if (!context)
        return XMemCodecLoader::ErrorInvalidArgument;
    if (!parametersSupported(codecType, parameters))
        return XMemCodecLoader::ErrorUnsupported;
    *context = new CompressionContext{takeEncoder()};
    return XMemCodecLoader::Ok;
}

qint32 builtinCompress(XMemContext context, void* destination, size_t* destinationSize,
                       const void* source, size_t* sourceSize)
{
    auto* ctx = static_cast<CompressionContext*>(context);
    if (!ctx || !destinationSize || !sourceSize || (*sourceSize > 0 && !source)
        || (*destinationSize > 0 && !destination)) {
        if (destinationSize)
            *destinationSize = 0;
        return XMemCodecLoader::ErrorInvalidArgument;
    }
    const size_t capacity = *destinationSize;
    *destinationSize = 0;
    if (ctx->failed)
        return XMemCodecLoader::ErrorInvalidArgument;
    std::vector<uint8_t> out;
    if (*sourceSize > 0) {
        if (!ctx->encoder->write(static_cast<const uint8_t*>(source), int64_t(*sourceSize), out)) {
            ctx->failed = true;
            return XMemCodecLoader::ErrorUnsupported;
        }
    } else {
        ctx->encoder->finish(out);
    }
    if (out.size() > capacity) {
        // The encoded frames are lost with the output; the stream cannot go on.
        ctx->failed = true;
        return XMemCodecLoader::ErrorBufferTooSmall;
    }
    if (!out.empty())
        std::memcpy(destination, out.data(), out.size());
    *destinationSize = out.size();
    return XMemCodecLoader::Ok;
}

void builtinDestroyCompression(XMemContext context)
{
    auto* ctx = static_cast<CompressionContext*>(context);
    if (ctx)
        releaseEncoder(std::move(ctx->encoder));
    delete ctx;
}

qint32 builtinCreateDecompression(qint32 codecType, const XMemCodecParameters* parameters,
                                  quint32, XMemContext* context)
{
    if (!context)
        return XMemCodecLoader::ErrorInvalidArgument;
    if (!parametersSupported(codecType, parameters))
        return XMemCodecLoader::ErrorUnsupported;
    *context = new DecompressionContext{*parameters};
    return XMemCodecLoader::Ok;
}

qint32 builtinDecompress(XMemContext context, void* destination, size_t* destinationSize,
                         const void* source, size_t* sourceSize)
{
    if (!context || !destinationSize || !sourceSize) {
        if (destinationSize)
            *destinationSize = 0;
        return XMemCodecLoader::ErrorInvalidArgument;
    }
    const int64_t n = LzxDecoder::decode(static_cast<const uint8_t*>(source), int64_t(*sourceSize),
                                         static_cast<uint8_t*>(destination),
                                         int64_t(*destinationSize));
    if (n < 0) {
        *destinationSize = 0;
        return XMemCodecLoader::ErrorDamagedData;
    }
    *destinationSize = size_t(n);
    return XMemCodecLoader::Ok;
}

qint32 builtinDestroyDecompression(XMemContext context)
{
    delete static_cast<DecompressionContext*>(context);
    return XMemCodecLoader::Ok;
}

// The six entry-point slots.
struct CodecSlots
{
    qint32 (*createCompressionContext)(qint32, const XMemCodecParameters*, quint32, XMemContext*);
    qint32 (*compress)(XMemContext, void*, size_t*, const void*, size_t*);
    void (*destroyCompressionContext)(XMemContext);
    qint32 (*createDecompressionContext)(qint32, const XMemCodecParameters*, quint32, XMemContext*);
    qint32 (*decompress)(XMemContext, void*, size_t*, const void*, size_t*);
    qint32 (*destroyDecompressionContext)(XMemContext);
};

constexpr CodecSlots kBuiltinCodec = {
    builtinCreateCompression,   builtinCompress,   builtinDestroyCompression,
    builtinCreateDecompression, builtinDecompress, builtinDestroyDecompression,
};

std::atomic<const CodecSlots*> g_slots{nullptr};

} // namespace

bool XMemCodecLoader::isKnownBuild(const char* md5Hex)
{
    if (!md5Hex)
        return false;
    for (const KnownBuild& b : kKnownBuilds) {
        if (std::strcmp(b.md5, md5Hex) == 0)
            return true;
    }
    return false;
}

qint32 XMemCodecLoader::load(const QString& libraryPath)
{
    unload();
    if (!QFileInfo::exists(libraryPath)) {
        g_slots.store(&kBuiltinCodec);
        return 0;
    }
    char digest[33];
    const qint32 rc = md5HexOfFile(libraryPath, digest);
    if (rc != 0)
        return rc;
    if (!isKnownBuild(digest))
        return ErrorUnknownBuild;
    // A known build: its codec streams are the ones the built-in codec reads
    // and writes, and a Windows library is never loaded here.
    g_slots.store(&kBuiltinCodec);
    return 0;
}

qint32 XMemCodecLoader::ensureLoaded(const QString& libraryPath)
{
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    if (isLoaded())
        return 0;
    return load(libraryPath);
}

void XMemCodecLoader::unload()
{
    g_slots.store(nullptr);
}

bool XMemCodecLoader::isLoaded()
{
    return g_slots.load() != nullptr;
}

qint32 XMemCodecLoader::createCompressionContext(qint32 codecType,
                                                 const XMemCodecParameters* parameters,
                                                 quint32 flags, XMemContext* context)
{
    const CodecSlots* s = g_slots.load();
    return s ? s->createCompressionContext(codecType, parameters, flags, context) : 0;
}

qint32 XMemCodecLoader::compress(XMemContext context, void* destination, size_t* destinationSize,
                                 const void* source, size_t* sourceSize)
{
    const CodecSlots* s = g_slots.load();
    return s ? s->compress(context, destination, destinationSize, source, sourceSize) : 0;
}

void XMemCodecLoader::destroyCompressionContext(XMemContext context)
{
    if (const CodecSlots* s = g_slots.load())
        s->destroyCompressionContext(context);
}

qint32 XMemCodecLoader::createDecompressionContext(qint32 codecType,
                                                   const XMemCodecParameters* parameters,
                                                   quint32 flags, XMemContext* context)
{
    const CodecSlots* s = g_slots.load();
    return s ? s->createDecompressionContext(codecType, parameters, flags, context) : 0;
}

qint32 XMemCodecLoader::decompress(XMemContext context, void* destination,
                                   size_t* destinationSize, const void* source, size_t* sourceSize)
{
    const CodecSlots* s = g_slots.load();
    return s ? s->decompress(context, destination, destinationSize, source, sourceSize) : 0;
}

qint32 XMemCodecLoader::destroyDecompressionContext(XMemContext context)
{
    const CodecSlots* s = g_slots.load();
    return s ? s->destroyDecompressionContext(context) : 0;
}

qint32 md5HexOfFile(const QString& path, char* out)
{
    if (!out)
        return 160;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::printf("Error opening file %s\nError: %d\n", qPrintable(path), int(file.error()));
        std::fflush(stdout);
        return qint32(file.error());
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    char block[1024];
    for (;;) {
        const qint64 n = file.read(block, sizeof block);
        if (n < 0) {
            std::printf("ReadFile failed: %d\n", int(file.error()));
            std::fflush(stdout);
            return file.error() != QFileDevice::NoError ? qint32(file.error())
                                                        : qint32(QFileDevice::ReadError);
        }
        if (n == 0)
            break;
        hash.addData(block, int(n));
    }
    const QByteArray hex = hash.result().toHex();
    std::memcpy(out, hex.constData(), 32);
    out[32] = '\0';
    return 0;
}

quintptr findModuleBase(qint64 processId)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(processId));
    if (!maps.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    // Lines: "start-end perms offset dev inode   path"; the first mapping of a
    // file is its lowest address.
    // The file reports size 0, so it is read to its end in one go.
    const QList<QByteArray> lines = maps.readAll().split('\n');
    for (const QByteArray& raw : lines) {
        const QByteArray line = raw.trimmed();
        const int slash = line.lastIndexOf('/');
        if (slash < 0)
            continue;
        const QByteArray name = line.mid(slash + 1);
        if (name.compare("XnaNative.dll", Qt::CaseInsensitive) != 0)
            continue;
        const int dash = line.indexOf('-');
        bool ok = false;
        const quintptr base = quintptr(line.left(dash).toULongLong(&ok, 16));
        if (ok)
            return base;
    }
    return 0;
}

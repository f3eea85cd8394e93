// Speed of the Java Edition chunk classes over the chunks of one region file
// of a real 1.20.5 world: parsing (NBT and block indices), reading every
// block, and packing every section again before serialising. Reported as
// chunks per second.

#include "chunk/blockstate.h"
#include "chunk/chunk.h"
#include "chunk/chunkfactory.h"
#include "chunk/chunkjavav2844.h"
#include "nbt/bytehelpers.h"
#include "nbt/compression.h"

#include <QFile>
#include <benchmark/benchmark.h>
#include <memory>
#include <zlib.h>

namespace {

QString testDataDir()
{
    const QByteArray env = qgetenv("VXL_TESTDATA");
    return env.isEmpty() ? QStringLiteral(VXL_TESTDATA_DIR) : QString::fromLocal8Bit(env);
}

// Inflates a raw deflate stream of known size.
QByteArray inflateRaw(const QByteArray& packed, quint32 size)
{
    QByteArray out(int(size), Qt::Uninitialized);
    z_stream s{};
    if (inflateInit2(&s, -MAX_WBITS) != Z_OK)
        return QByteArray();
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    s.avail_in = uInt(packed.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    const int rc = inflate(&s, Z_FINISH);
    inflateEnd(&s);
    return rc == Z_STREAM_END ? out : QByteArray();
}

// One member of a zip file, found through the central directory (little-
// endian records: end record "PK\5\6", directory entries "PK\1\2" with
// method, sizes, name and local header offset; local headers "PK\3\4" of
// 30 bytes plus name and extra field).
QByteArray zipMember(const QByteArray& zip, const QByteArray& name)
{
    const int end = zip.lastIndexOf("PK\x05\x06");
    if (end < 0 || end + 22 > zip.size())
        return QByteArray();
    qint64 entry = readUInt32(zip, end + 16, true);
    for (int n = readUInt16(zip, end + 10, true); n > 0 && entry + 46 <= zip.size(); --n) {
        const int nameLength = readUInt16(zip, entry + 28, true);
        const qint64 next = entry + 46 + nameLength + readUInt16(zip, entry + 30, true) + readUInt16(zip, entry + 32, true);
        if (zip.mid(int(entry + 46), nameLength) == name) {
            const qint64 local = readUInt32(zip, entry + 42, true);
            if (local + 30 > zip.size())
                return QByteArray();
            const qint64 start = local + 30 + readUInt16(zip, local + 26, true) + readUInt16(zip, local + 28, true);
            const QByteArray packed = zip.mid(int(start), int(readUInt32(zip, entry + 20, true)));
            return readUInt16(zip, entry + 10, true) == 0 ? packed : inflateRaw(packed, readUInt32(zip, entry + 24, true));
        }
        entry = next;
    }
    return QByteArray();
}

// The uncompressed NBT of every chunk of r.0.0.mca (region records: 4-byte
// length, compression byte, compressed NBT; locations in the first 4 KiB).
const QVector<QByteArray>& realChunks()
{
    static const QVector<QByteArray> chunks = [] {
        QVector<QByteArray> out;
        QFile f(testDataDir() + "/worlds/JAVA_1_20_5.zip");
        if (!f.open(QIODevice::ReadOnly))
            return out;
        const QByteArray region = zipMember(f.readAll(), "region/r.0.0.mca");
        for (int i = 0; i < 1024 && region.size() >= 8192; ++i) {
            const qint64 at = qint64(readUInt32(region, i * 4, false) >> 8) * 4096;
            if (at < 8192 || at + 5 > region.size())
                continue;
            const qint64 length = readUInt32(region, at, false);
            if (length < 1 || at + 4 + length > region.size())
                continue;
            const QByteArray nbt = gUncompress(region.mid(int(at + 5), int(length - 1)));
            if (!nbt.isEmpty())
                out.append(nbt);
        }
        return out;
    }();
    return chunks;
}

bool haveChunks(benchmark::State& state)
{
    if (realChunks().isEmpty()) {
        state.SkipWithError("JAVA_1_20_5.zip not found (set VXL_TESTDATA)");
        return false;
    }
    return true;
}

// NBT parse plus decoding every section's indices.
void BM_ChunkParse(benchmark::State& state)
{
    if (!haveChunks(state))
        return;
    for (auto _ : state) {
        for (const QByteArray& nbt : realChunks()) {
            std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, 0, nbt));
            chunk->parse();
            benchmark::DoNotOptimize(chunk.get());
        }
    }
    state.counters["chunks/s"] =
        benchmark::Counter(double(state.iterations()) * realChunks().size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChunkParse)->Unit(benchmark::kMillisecond);

// Every block of every section through blockAt (one state copy per block, as
// the interface hands the caller its own state).
void BM_ChunkReadEveryBlock(benchmark::State& state)
{
    if (!haveChunks(state))
        return;
    std::vector<std::unique_ptr<Chunk>> chunks;
    for (const QByteArray& nbt : realChunks()) {
        chunks.emplace_back(createChunk(0, 0, 0, 0, nbt));
        chunks.back()->parse();
    }
    for (auto _ : state) {
        qint64 found = 0;
        for (auto& chunk : chunks) {
            for (int y = -64; y < 320; ++y)
                for (int z = 0; z < 16; ++z)
                    for (int x = 0; x < 16; ++x) {
                        std::unique_ptr<BlockState> b(chunk->blockAt(x, z, y));
                        found += b != nullptr;
                    }
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["chunks/s"] =
        benchmark::Counter(double(state.iterations()) * chunks.size(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChunkReadEveryBlock)->Unit(benchmark::kMillisecond);

// Parse, mark every section changed, and serialise: palettes written and
// indices packed again for every section.
void BM_ChunkRepackAndSerialize(benchmark::State& state)
{
    if (!haveChunks(state))
        return;
    qint64 bytes = 0;
    for (auto _ : state) {
        for (const QByteArray& nbt : realChunks()) {
            std::unique_ptr<Chunk> chunk(createChunk(0, 0, 0, 0, nbt));
            chunk->parse();
            if (auto* c = dynamic_cast<ChunkJavaV2844*>(chunk.get())) {
                for (auto& s : c->sections)
                    s.changed = s.section && !s.palette.isEmpty();
            }
            bytes += chunk->serialize().size();
        }
    }
    state.counters["chunks/s"] =
        benchmark::Counter(double(state.iterations()) * realChunks().size(), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ChunkRepackAndSerialize)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

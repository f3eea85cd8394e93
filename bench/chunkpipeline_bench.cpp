// The work one pool thread does for one chunk of a Java Edition (DataVersion
// 3837) to Bedrock 1.20.80 conversion, stage by stage and without the
// scheduler: inflate and parse the stored record, prepare the intermediate
// chunk, convert (with the thread's script host and the test block
// database), serialise the output's records, free everything and let the
// script's collector take its step (as Clean does). The chunks are made like
// those of the converter bench (about 12 KB of NBT, four filled sections of
// 10 to 40 states, a chest in every eighth chunk); 64 different chunks are
// cycled.
//
// BM_ChunkPipeline/0 runs the identity converter script, /1 a script that
// holds a large table and walks every entity list making a few tables per
// chunk, so that the collector has something to do. /2 is /0 with the
// output handlers' section slot taken away, so that every block goes
// through setBlock one by one: its label must match /0's.
//
// Counters: microseconds per chunk of each stage (thread CPU time) and
// chunks per second of the whole. Run with `--benchmark_min_time=3` for
// steadier figures on a busy machine.
//
// Instruction counts, which a busy machine does not disturb:
//   valgrind --tool=callgrind --collect-atstart=no
//     bench_chunkpipeline --benchmark_filter=Fixed/0
// (Fixed/2: block by block)
// collects only the stages (200 chunks); divide the total by 200, and read
// the stages' functions with callgrind_annotate --inclusive=yes.

#include "../tests/chunk/handlerfixture.h"
#include "benchchunks.h"

#include "chunk/chunk.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkfactory.h"
#include "chunk/conversionoptions.h"
#include "conversion/chunkrecordwriter.h"
#include "conversion/chunktaskclean.h"
#include "conversion/chunktaskparse.h"
#include "lua/luaruntime.h"
#include "lua/luascripthost.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "scripting/luascriptingconverters.h"

#include <QCoreApplication>
#include <QRandomGenerator>
#include <QtEndian>
#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define VXL_COLLECT() CALLGRIND_TOGGLE_COLLECT
#else
#define VXL_COLLECT()
#endif
#include <ctime>
#include <memory>
#include <vector>

namespace {

quint32 hashBytes(quint32 h, const QByteArray& bytes)
{
    for (char c : bytes)
        h = (h ^ quint8(c)) * 16777619u;
    return h;
}

qint64 threadNanos()
{
    timespec ts {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

const QByteArray kIdentity = QByteArrayLiteral("function ConvertChunk(compound, context) return compound end\n"
                                               "function ConvertLevel(context, root) return root end\n");

// Holds a lookup table of 100,000 entries (as scripts with mapping tables
// do), looks at every child of every list and makes a few tables per chunk.
const QByteArray kBusy = QByteArrayLiteral("seen = {}\n"
                                           "lookup = {}\n"
                                           "for i = 1, 100000 do lookup['k' .. i] = { i, tostring(i) } end\n"
                                           "function ConvertChunk(compound, context)\n"
                                           "  local names = {}\n"
                                           "  for i = 0, compound.childCount - 1 do\n"
                                           "    local list = compound:child(i)\n"
                                           "    names[#names + 1] = { name = list.name, n = list.childCount }\n"
                                           "    for j = 0, list.childCount - 1 do\n"
                                           "      local e = list:child(j)\n"
                                           "      names[#names + 1] = tostring(e.name) .. j\n"
                                           "    end\n"
                                           "  end\n"
                                           "  seen[1] = names\n"
                                           "  return compound\n"
                                           "end\n"
                                           "function ConvertLevel(context, root) return root end\n");

void BM_ChunkPipeline(benchmark::State& state)
{
    registerScriptingConverters();
    HandlerFixture fx(state.range(0) == 1 ? kBusy : kIdentity);
    const bool blockByBlock = state.range(0) == 2;
    if (!fx.ok()) {
        state.SkipWithError("fixture set-up failed");
        return;
    }
    ConversionTableSet* targets = fx.targets(EDITION_JAVA, EDITION_BEDROCK, 20080000);
    std::unique_ptr<LuaScriptHost> host = fx.host(targets);
    LuaRuntime* runtime = host ? host->luaRuntime() : nullptr;
    if (!runtime) {
        state.SkipWithError("no script runtime");
        return;
    }
    const ConversionOptions options;

    // The stored records: big-endian length, compression type 2, zlib.
    std::vector<QByteArray> records;
    QRandomGenerator rng(7);
    for (int i = 0; i < 64; ++i) {
        std::unique_ptr<TagCompound> c(benchchunks::makeChunk(i % 8, i / 8, rng, benchchunks::Fill::Noise));
        records.push_back(ChunkRecordWriter::javaRecord(NBTParser(false).serialize(c.get())));
    }

    qint64 ns[6] = {};
    qint64 chunks = 0;
    qint64 bytes = 0;
    quint32 hash = 2166136261u;
    size_t next = 0;
    for (auto _ : state) {
        const QByteArray& record = records[next++ % records.size()];
        VXL_COLLECT();
        qint64 t0 = threadNanos();

        const QByteArray data = ChunkTaskParse::inflateRecord(record);
        std::unique_ptr<Chunk> input(createChunk(0, 0, 0, 0, data));
        qint64 t1 = threadNanos();
        ns[0] += t1 - t0;
        if (!input) {
            state.SkipWithError("parse failed");
            return;
        }

        ChunkConverter prepare(input.get(), targets, options, true);
        ChunkConverter::OutputHandlers prepareSlots = *prepare.outputSlots;
        if (blockByBlock) {
            prepareSlots.setSection = nullptr;
            prepare.outputSlots = &prepareSlots;
        }
        std::unique_ptr<Chunk> prepared(prepare.convertInput());
        delete prepare.pendingTileEntities;
        qint64 t2 = threadNanos();
        ns[1] += t2 - t1;

        ChunkConverter convert(input.get(), targets, options, false);
        ChunkConverter::OutputHandlers convertSlots = *convert.outputSlots;
        if (blockByBlock) {
            convertSlots.setSection = nullptr;
            convert.outputSlots = &convertSlots;
        }
        convert.prepared = prepared.get();
        convert.setContext(host.get());
        std::unique_ptr<Chunk> output(convert.output);
        output->store();
        Chunk* result = convert.convertInput();
        if (result != output.get())
            output.reset(result);
        host->bindChunks(nullptr, nullptr);
        delete convert.pendingTileEntities;
        qint64 t3 = threadNanos();
        ns[2] += t3 - t2;

        const QByteArray bundle = output->serialize();
        bytes += bundle.size();
        if (chunks < qint64(records.size()))
            hash = hashBytes(hash, bundle);
        qint64 t4 = threadNanos();
        ns[3] += t4 - t3;

        input.reset();
        prepared.reset();
        output.reset();
        qint64 t5 = threadNanos();
        ns[4] += t5 - t4;

        runtime->collectGarbageStep(ChunkTaskClean::kChunkCollectorCharge);
        ns[5] += threadNanos() - t5;
        VXL_COLLECT();
        ++chunks;
        benchmark::DoNotOptimize(bundle.constData());
    }
    static const char* const names[6] = {"parse_us", "prepare_us", "convert_us", "serialize_us", "free_us",
                                         "gc_us"};
    for (int i = 0; i < 6; ++i)
        state.counters[names[i]] = chunks ? double(ns[i]) / 1000.0 / double(chunks) : 0.0;
    // The label tells whether a change altered what is written (FNV-1a of
    // the first pass's bundles).
    state.SetLabel("bundles " + QByteArray::number(hash, 16).toStdString());
    state.counters["bundle_KiB"] = chunks ? double(bytes) / 1024.0 / double(chunks) : 0.0;
    state.counters["chunks_per_s"] = benchmark::Counter(double(chunks), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChunkPipeline)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChunkPipeline)->Name("BM_ChunkPipelineFixed")->Arg(0)->Arg(2)->Iterations(200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    vxltest::prepareEnvironment();
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

// Lookups per second of the block conversion tables: `convert` runs for
// every block of every converted or rendered chunk.

#include "chunk/blockstate.h"
#include "conversion/blockconversiontable.h"
#include "conversion/conversiontableset.h"
#include "nbt/tagcompound.h"
#include "nbt/tagstring.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

constexpr int blockCount = 1000;
const char* const facings[4] = {"north", "south", "west", "east"};

// A "blocks" category of `blockCount` blocks with four facing states each,
// one version record per state, as a database file holds them.
std::unique_ptr<TagCompound> makeCategory()
{
    auto category = std::make_unique<TagCompound>("blocks");
    for (int b = 0; b < blockCount; ++b) {
        const QByteArray name = "block_" + QByteArray::number(b);
        auto* node = new TagCompound(name);
        for (const char* facing : facings) {
            auto* face = new TagCompound(facing);
            auto* entry = new TagCompound("_entry");
            auto* java = new TagCompound("j");
            auto* record = new TagCompound("1343");
            record->addChild(new TagString("id", "minecraft:" + name));
            record->addChild(new TagString("meta", QByteArray("facing=") + facing + ",half=bottom,waterlogged=false"));
            java->addChild(record);
            entry->addChild(java);
            entry->addChild(new TagString("opaque", "all"));
            face->addChild(entry);
            node->addChild(face);
        }
        category->addChild(node);
    }
    return category;
}

struct Fixture
{
    Fixture()
    {
        category = makeCategory();
        VersionInfo output;
        output.edition = 0;
        output.version = 3000;
        output.blockFormat = BlockState::NAME_STATES;
        table = std::make_unique<BlockConversionTable>(0, output, &set);
        table->load(category.get());
        for (int i = 0; i < 4096; ++i) {
            const int b = (i * 7919) % blockCount;
            inputs.push_back(BlockState::fromNameStates(
                "block_" + QByteArray::number(b),
                QByteArray("half=bottom,waterlogged=false,facing=") + facings[i % 4]));
        }
    }
    std::unique_ptr<TagCompound> category;
    ConversionTableSet set;
    std::unique_ptr<BlockConversionTable> table;
    std::vector<BlockState> inputs;
};

Fixture& fixture()
{
    static Fixture f;
    return f;
}

void BM_ConvertHit(benchmark::State& state)
{
    Fixture& f = fixture();
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f.table->convert(f.inputs[i], 255));
        i = (i + 1) & 4095;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertHit);

// The same block again and again: the cost without cache misses.
void BM_ConvertSameBlock(benchmark::State& state)
{
    Fixture& f = fixture();
    const BlockState& input = f.inputs[3];
    for (auto _ : state)
        benchmark::DoNotOptimize(f.table->convert(input, 255));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertSameBlock);

void BM_ConvertMiss(benchmark::State& state)
{
    Fixture& f = fixture();
    const BlockState unknown = BlockState::fromNameStates("block_7", "facing=up");
    for (auto _ : state)
        benchmark::DoNotOptimize(f.table->convert(unknown, 255));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConvertMiss);

void BM_FindById(benchmark::State& state)
{
    Fixture& f = fixture();
    const QByteArray id("block_42"), meta;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.table->findById(id, meta, 2000, 255));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FindById);

} // namespace

BENCHMARK_MAIN();

// Speed of the Java Edition chunk-format handlers: one made-up chunk of 24
// full sections (uniform sections, and sections of many states) converted
// 2844 -> 2844, 2844 -> 1451 and legacy -> 1451 through a small in-memory
// table, output serialised. Reported as chunks per second.

#include "chunk/blockstate.h"
#include "chunk/chunkconverter.h"
#include "chunk/chunkjavalegacy.h"
#include "chunk/chunkjavav2844.h"
#include "chunk/conversionoptions.h"
#include "chunk/conversiontableinterface.h"
#include "chunk/conversiontargets.h"
#include "nbt/tags.h"

#include <QHash>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>

namespace {

// Maps every input by id() to a named state of the same name.
class NameTable : public ConversionTableInterface
{
public:
    BlockState* convert(const BlockState& input, quint8) const override
    {
        const QByteArray id = input.id();
        auto it = states.find(id);
        if (it == states.end())
            it = states.insert(id, std::make_shared<BlockState>(BlockState::fromNameStates(
                                       input.blockFormat == BlockState::ID_DATA ? "minecraft:b" + id : id,
                                       "facing=north")));
        return it.value().get();
    }
    bool findOutputById(const QByteArray&, const QByteArray&, int, quint8, Output* out) const override
    {
        out->outId = "minecraft:plains";
        return true;
    }
    // Built on first use; the benchmark runs on one thread.
    mutable QHash<QByteArray, std::shared_ptr<BlockState>> states;
};

template <typename T>
T* add(TagContainer* parent, T* tag)
{
    parent->appendNew(QSharedPointer<Tag>(tag));
    return tag;
}

// A 2844 chunk of sections -4..19: even sections one state, odd sections
// `mixed` states spread over the positions.
QByteArray chunk2844(int mixed)
{
    TagCompound root;
    add(&root, new TagInt("DataVersion", 3700));
    auto* sections = add(&root, new TagList("sections"));
    std::vector<quint16> indices(4096);
    for (int i = 0; i < 4096; ++i)
        indices[size_t(i)] = quint16((i * 7) % mixed);
    for (int y = -4; y < 20; ++y) {
        auto* s = add(sections, new TagCompound());
        add(s, new TagByte("Y", qint8(y)));
        auto* states = add(s, new TagCompound("block_states"));
        auto* palette = add(states, new TagList("palette"));
        const int count = (y & 1) ? mixed : 1;
        for (int p = 0; p < count; ++p) {
            auto* e = add(palette, new TagCompound());
            add(e, new TagString("Name", "minecraft:block" + QByteArray::number(p)));
        }
        if (count > 1)
            add(states, new TagLongArray("data"))->data = ChunkJavaV2844::packBlockStates2844(indices.data(), count);
        auto* biomes = add(s, new TagCompound("biomes"));
        add(add(biomes, new TagList("palette")), new TagString(QByteArray(), "minecraft:plains"));
    }
    return NBTParser().serialize(&root);
}

QByteArray chunkLegacy()
{
    TagCompound root;
    add(&root, new TagInt("DataVersion", 1343));
    auto* level = add(&root, new TagCompound("Level"));
    auto* sections = add(level, new TagList("Sections"));
    for (int y = 0; y < 16; ++y) {
        auto* s = add(sections, new TagCompound());
        add(s, new TagByte("Y", qint8(y)));
        QByteArray blocks(4096, char(1));
        if (y & 1)
            for (int i = 0; i < 4096; ++i)
                blocks[i] = char(1 + (i * 7) % 40);
        add(s, new TagByteArray("Blocks"))->data = blocks;
        add(s, new TagByteArray("Data"))->data = QByteArray(2048, 0);
    }
    add(level, new TagByteArray("Biomes"))->data = QByteArray(256, 1);
    return NBTParser().serialize(&root);
}

void convert(benchmark::State& state, const QByteArray& nbt, bool legacy, int outVersion)
{
    NameTable table;
    ConversionTargets targets;
    const VersionInfo out = versionInfoFromNumber(EDITION_JAVA, outVersion);
    targets.versions = {out, out};
    targets.tables = {{{"blocks", &table}, {"biomes", &table}}, {{"blocks", &table}, {"biomes", &table}}};
    ConversionOptions options;
    options.addBedrock = false;
    for (auto _ : state) {
        std::unique_ptr<Chunk> input;
        if (legacy)
            input.reset(new ChunkJavaLegacy(0, 0, 0));
        else
            input.reset(new ChunkJavaV2844(0, 0, 0));
        input->setTag(NBTParser().parse(nbt));
        ChunkConverter conv(input.get(), &targets, options, false);
        std::unique_ptr<Chunk> output(conv.output);
        output->store();
        conv.convertInput();
        delete conv.pendingTileEntities;
        benchmark::DoNotOptimize(output->serialize());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Convert2844To2844(benchmark::State& state)
{
    convert(state, chunk2844(int(state.range(0))), false, 3700);
}
BENCHMARK(BM_Convert2844To2844)->Arg(8)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_Convert2844To1451(benchmark::State& state)
{
    convert(state, chunk2844(int(state.range(0))), false, 2730);
}
BENCHMARK(BM_Convert2844To1451)->Arg(8)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_ConvertLegacyTo1451(benchmark::State& state)
{
    convert(state, chunkLegacy(), true, 2730);
}
BENCHMARK(BM_ConvertLegacyTo1451)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

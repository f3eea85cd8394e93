// Sorting the NBT editor's tree: the editor sorts its proxy after every
// change, so one sort of a large compound is the cost of every edit there.
// A compound of 100,000 children of mixed types and names, and a list of
// 100,000 elements (all names equal: container order decides every pair).

#include "editor/nbtsortproxymodel.h"
#include "editor/tagitems.h"
#include "nbt/tags.h"

#include <QCoreApplication>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Children = 100000;

Tag* mixedChild(int i)
{
    // Names of several shapes: prefixes shared by many, numbers, mixed case.
    const QByteArray name = (i % 3 == 0 ? QByteArray("Item") : i % 3 == 1 ? QByteArray("block_") : QByteArray("tag"))
                            + QByteArray::number((i * 7919) % Children);
    switch (i % 6) {
    case 0: return new TagInt(name, i);
    case 1: return new TagString(name, "value");
    case 2: return new TagCompound(name);
    case 3: return new TagLong(name, i);
    case 4: return new TagByte(name, qint8(i));
    default: return new TagList(name);
    }
}

struct SortedTree
{
    std::unique_ptr<TagContainer> root;
    QStandardItemModel model;
    NBTSortProxyModel proxy;

    explicit SortedTree(TagContainer* tree) : root(tree)
    {
        appendTagItems(model.invisibleRootItem(), root.get(), -1);
        proxy.setSourceModel(&model);
        proxy.sort(0, Qt::AscendingOrder);
        // Map the root's children as a view showing them would.
        proxy.rowCount(proxy.index(0, 0));
    }
};

// One sort of the rows already shown, as after an edit.
void sortRepeatedly(benchmark::State& state, TagContainer* tree)
{
    SortedTree sorted(tree);
    for (auto _ : state) {
        sorted.proxy.sort(0, Qt::AscendingOrder);
        benchmark::DoNotOptimize(sorted.proxy.index(0, 0, sorted.proxy.index(0, 0)));
    }
    state.SetItemsProcessed(state.iterations() * Children);
}

void BM_SortMixedCompound(benchmark::State& state)
{
    auto* compound = new TagCompound("root");
    for (int i = 0; i < Children; ++i)
        compound->addChild(mixedChild(i));
    sortRepeatedly(state, compound);
}
BENCHMARK(BM_SortMixedCompound)->Unit(benchmark::kMillisecond);

void BM_SortLongList(benchmark::State& state)
{
    auto* list = new TagList("root");
    for (int i = 0; i < Children; ++i)
        list->addChild(new TagInt("", i));
    sortRepeatedly(state, list);
}
BENCHMARK(BM_SortLongList)->Unit(benchmark::kMillisecond);

// Building the items of the mixed compound (loading a file, an undo that
// puts a large subtree back).
void BM_AppendTagItems(benchmark::State& state)
{
    std::unique_ptr<TagCompound> compound(new TagCompound("root"));
    for (int i = 0; i < Children; ++i)
        compound->addChild(mixedChild(i));
    for (auto _ : state) {
        QStandardItemModel model;
        appendTagItems(model.invisibleRootItem(), compound.get(), -1);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.SetItemsProcessed(state.iterations() * Children);
}
BENCHMARK(BM_AppendTagItems)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

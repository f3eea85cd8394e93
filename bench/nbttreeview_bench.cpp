// The NBT editor's tree on the largest chunk of a real Java world, fully
// expanded: building the item model, sizing the column to its contents (the
// delegate measures every row) and painting the view once. Reported per
// 10,000 rows; the delegate reuses one row widget, so no widget is made per
// row.
//
// The NBT page's loading (setRootTag: items built, sorted, the chain of only
// children expanded) on the same chunk and on a generated compound of
// 100,000 tags, and one edit with the refresh that follows it (push, sort,
// repaint request) on that compound. The page is a single-file page, so no
// style extension pass runs beside the timing.
//
// The copy of the tree that every style pass runs on (Tag::cloneWithOrigin),
// made on the window's thread at each edit of a page of a world, on the same
// chunk and compound: to be set beside the edit's own refresh.

#include "benchdata.h"
#include "editor/nbteditormodule.h"
#include "editor/nbttreeview.h"
#include "editor/tagitems.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "nbteditortesthost.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

#include <string>

namespace {

// The largest chunk of the region, parsed; null without the test data.
Tag* largestChunk()
{
    const QVector<QByteArray>& chunks = benchdata::realChunks();
    const QByteArray* largest = nullptr;
    for (const QByteArray& chunk : chunks)
        if (!largest || chunk.size() > largest->size())
            largest = &chunk;
    return largest ? NBTParser(false).parse(*largest) : nullptr;
}

// Runs `measure` on the largest chunk of the real world, or skips the
// benchmark where the test data is absent.
void onLargestChunk(benchmark::State& state, void (*measure)(benchmark::State&, Tag*))
{
    Tag* chunk = largestChunk();
    if (!chunk) {
        state.SkipWithError("JAVA_1_20_5.zip not found (set VXL_TESTDATA)");
        return;
    }
    measure(state, chunk);
}

int countTags(const Tag* tag)
{
    int count = 1;
    for (const auto& child : tag->children)
        count += countTags(child.data());
    return count;
}

void perTenThousandRows(benchmark::State& state, int rows)
{
    state.counters["rows"] = rows;
    // An inverted rate is seconds per unit: a unit of a thousandth of
    // 10,000 rows gives milliseconds per 10,000 rows.
    state.counters["ms_per_10k_rows"] = benchmark::Counter(double(state.iterations()) * 10000.0 / rows / 1000.0,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void treeView(benchmark::State& state, Tag* chunk)
{
    const int rows = countTags(chunk);
    NBTEditorTestHost host(nullptr);
    NBTTreeView view(&host);
    view.resize(800, 600);
    QPixmap target(view.size());
    for (auto _ : state) {
        QStandardItemModel model;
        appendTagItems(model.invisibleRootItem(), chunk, -1);
        view.setModel(&model);
        view.expandAll();
        view.resizeColumnToContents(0);
        view.render(&target);
        view.setModel(nullptr);
    }
    perTenThousandRows(state, rows);
    delete chunk;
}

void BM_TreeViewLargestChunk(benchmark::State& state)
{
    onLargestChunk(state, treeView);
}
BENCHMARK(BM_TreeViewLargestChunk)->Unit(benchmark::kMillisecond);

// A compound of `total` tags: the root, then compounds of 9 numbers,
// strings and lists, named so that the sort has work to do.
Tag* generatedCompound(int total)
{
    auto* root = new TagCompound("root");
    int made = 1;
    for (int i = 0; made < total; ++i) {
        auto* group = static_cast<TagCompound*>(root->addChild(new TagCompound(QByteArray::number((i * 7919) % 100003))));
        ++made;
        for (int j = 0; j < 9 && made < total; ++j, ++made) {
            const QByteArray name = "t" + QByteArray::number((j * 31 + i) % 97);
            switch (j % 3) {
            case 0: group->addChild(new TagInt(name, i)); break;
            case 1: group->addChild(new TagString(name, "value")); break;
            default: group->addChild(new TagLong(name, j)); break;
            }
        }
    }
    return root;
}

NBTFileContext singleFile()
{
    NBTFileContext context;
    context.standaloneFile = true;
    return context;
}

void loadPage(benchmark::State& state, Tag* tree)
{
    const int rows = countTags(tree);
    NBTEditorModule module(singleFile(), nullptr);
    module.resize(800, 600);
    for (auto _ : state) {
        state.PauseTiming();
        Tag* copy = tree->clone();
        state.ResumeTiming();
        module.setRootTag(copy); // deletes the previous copy
    }
    perTenThousandRows(state, rows);
    delete tree;
}

// One committed row edit and its refresh on the 100,000-tag page.
void BM_PageEditGenerated100k(benchmark::State& state)
{
    Tag* root = generatedCompound(100000);
    NBTEditorModule module(singleFile(), root);
    module.resize(800, 600);
    // Shown and laid out, so that the proxy has mapped the rows on display.
    module.show();
    QCoreApplication::processEvents();
    auto* group = static_cast<TagCompound*>(root->children.at(500).data());
    Tag* number = group->children.at(0).data();
    int value = 0;
    for (auto _ : state) {
        module.nbtTreeView_tagEdited(number, new TagInt(number->name, ++value));
        QCoreApplication::processEvents(); // the repaint it asked for
    }
}
BENCHMARK(BM_PageEditGenerated100k)->Unit(benchmark::kMillisecond);

void styleCopy(benchmark::State& state, Tag* tree)
{
    const int rows = countTags(tree);
    for (auto _ : state) {
        Tag* copy = tree->cloneWithOrigin();
        benchmark::DoNotOptimize(copy);
        state.PauseTiming();
        delete copy; // freed on the worker's thread in the program
        state.ResumeTiming();
    }
    perTenThousandRows(state, rows);
    delete tree;
}

// Registers `measure` on both trees: "BM_<name>LargestChunk" on the real
// chunk and "BM_<name>Generated100k" on the generated 100,000-tag compound.
void registerOnBothTrees(const std::string& name, void (*measure)(benchmark::State&, Tag*))
{
    benchmark::RegisterBenchmark(("BM_" + name + "LargestChunk").c_str(),
                                 [measure](benchmark::State& state) { onLargestChunk(state, measure); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_" + name + "Generated100k").c_str(),
                                 [measure](benchmark::State& state) { measure(state, generatedCompound(100000)); })
        ->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    registerOnBothTrees("PageLoad", loadPage);
    registerOnBothTrees("StyleCopy", styleCopy);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

// The NBT editor's tree on the largest chunk of a real Java world, fully
// expanded: building the item model, sizing the column to its contents (the
// delegate measures every row) and painting the view once. Reported per
// 10,000 rows; the delegate reuses one row widget, so no widget is made per
// row.

#include "benchdata.h"
#include "editor/nbttreeview.h"
#include "editor/tagitems.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "nbteditortesthost.h"

#include <QApplication>
#include <QPixmap>

#include <benchmark/benchmark.h>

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

void BM_TreeViewLargestChunk(benchmark::State& state)
{
    Tag* chunk = largestChunk();
    if (!chunk) {
        state.SkipWithError("JAVA_1_20_5.zip not found (set VXL_TESTDATA)");
        return;
    }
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
BENCHMARK(BM_TreeViewLargestChunk)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

// The world file sidebar's listing of a world on the GUI thread: a server
// world keeps one file per player in one folder, so the cost per file must
// not grow with the files already listed. 100,000 player files in
// "playerdata", then the sort of ALL FILES, as a finished scan does.

#include "editor/worldfileselectionmodule.h"
#include "world/worldaccess.h"

#include <QApplication>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int Players = 100000;

QStringList playerPaths(int count)
{
    QStringList paths {QStringLiteral("level.dat")};
    for (int i = 0; i < count; ++i)
        paths << QStringLiteral("playerdata/%1-0000-4000-8000-000000000000.dat").arg(i, 8, 16, QLatin1Char('0'));
    return paths;
}

void BM_ListPlayerFolder(benchmark::State& state)
{
    const QStringList paths = playerPaths(int(state.range(0)));
    for (auto _ : state) {
        WorldFileSelectionModule module;
        module.listPaths(paths);
        module.filesProxy()->sort(0, Qt::AscendingOrder);
        benchmark::DoNotOptimize(module.playersModel()->rowCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Two sizes: a linear listing takes about ten times as long for ten times
// the files.
BENCHMARK(BM_ListPlayerFolder)->Arg(Players / 10)->Arg(Players)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

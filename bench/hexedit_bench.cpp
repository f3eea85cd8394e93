// Hex editor on a large document: a 64 MiB device with 10,000 edits spread
// over it. Measures what one screen costs to read (the widget fetches
// (rows + 1) × bytes per line bytes per screen, whatever the size), what one
// byte inserted near the end costs (the chunk walk is linear in the edited
// blocks), and a scroll step of the widget itself.

#include "widgets/hexchunks.h"
#include "widgets/qhexedit.h"

#include <QApplication>
#include <QBuffer>
#include <QScrollBar>

#include <benchmark/benchmark.h>

namespace {

constexpr qint64 DocumentSize = 64 * 1024 * 1024;
constexpr int EditCount = 10000;
constexpr int BytesPerLine = 16;
constexpr int RowsShown = 40;
constexpr qint64 ScreenBytes = (RowsShown + 1) * BytesPerLine + 1;

QByteArray makeDocument()
{
    QByteArray doc(int(DocumentSize), Qt::Uninitialized);
    for (qint64 i = 0; i < DocumentSize; ++i)
        doc[int(i)] = char(i * 131 + (i >> 12));
    return doc;
}

const QByteArray& document()
{
    static const QByteArray doc = makeDocument();
    return doc;
}

// Spreads edits evenly: inserts, overwrites and removals in turn.
void spreadEdits(HexChunks& store)
{
    const qint64 step = DocumentSize / EditCount;
    for (int i = 0; i < EditCount; ++i) {
        const qint64 pos = i * step + (i % 97);
        switch (i % 3) {
        case 0: store.insert(pos, char(i)); break;
        case 1: store.overwrite(pos, char(i)); break;
        default: store.removeAt(pos); break;
        }
    }
}

struct EditedStore
{
    QBuffer device;
    HexChunks store;
    EditedStore()
    {
        device.setData(document());
        store.setIODevice(device);
        spreadEdits(store);
    }
};

void BM_ReadScreen(benchmark::State& state)
{
    EditedStore doc;
    // Near the start, the middle and the end: the walk grows with the chunks before.
    const qint64 at = qint64(state.range(0)) * (doc.store.size() - ScreenBytes) / 100;
    QByteArray flags;
    for (auto _ : state) {
        QByteArray bytes = doc.store.data(at, ScreenBytes, &flags);
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.SetBytesProcessed(state.iterations() * ScreenBytes);
}
BENCHMARK(BM_ReadScreen)->Arg(0)->Arg(50)->Arg(100);

void BM_InsertNearEnd(benchmark::State& state)
{
    EditedStore doc;
    for (auto _ : state) {
        const qint64 pos = doc.store.size() - 100;
        doc.store.insert(pos, 'x');
        doc.store.removeAt(pos);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_InsertNearEnd);

void BM_InsertNearStart(benchmark::State& state)
{
    EditedStore doc;
    for (auto _ : state) {
        doc.store.insert(100, 'x');
        doc.store.removeAt(100);
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_InsertNearStart);

// The widget's own path: a scroll step re-lays out and reads one screen.
void BM_WidgetScrollStep(benchmark::State& state)
{
    QHexEdit edit;
    edit.setDynamicBytesPerLine(false);
    edit.setBytesPerLine(BytesPerLine);
    edit.resize(800, 700);
    edit.setData(document());
    const qint64 step = DocumentSize / EditCount;
    for (int i = 0; i < EditCount; ++i)
        edit.replace(i * step, char(i));
    QScrollBar* bar = edit.verticalScrollBar();
    int value = bar->maximum() / 2;
    for (auto _ : state) {
        bar->setValue(value);
        value = value == bar->maximum() / 2 ? value + 1 : bar->maximum() / 2;
    }
}
BENCHMARK(BM_WidgetScrollStep);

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

/*
 * Tests a LevelDB key browser in two layers: a search worker that matches raw keys against a byte
 * pattern in one of four modes and hands them over in batches, and a module widget that runs
 * workers, fills a model, and sends open, delete and close requests. Helpers build a temporary
 * Bedrock world holding given keys, run one worker batch to completion on the test thread, and
 * read keys back from the model by KeyRole. Batch tests chain runs by passing the last key of one
 * batch as the start key of the next. Module tests poll idle() with QTRY_VERIFY, because the
 * module's workers end on another thread. Several tests check lifetimes: abort before or during a
 * batch, stopSearches followed by closing the store, and destroying the module while it searches.
 */
#include "damagedtable.h"
#include "testsupport.h"
#include "testzip.h"

#include "editor/leveldbbrowsermodule.h"
#include "editor/leveldbsearchworker.h"
#include "widgets/custombutton.h"
#include "widgets/customcombobox.h"
#include "widgets/loadinganimation4.h"
#include "widgets/namedswitcher.h"
#include "widgets/uiscale.h"
#include "world/bedrockworld.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QThread>
#include <leveldb/write_batch.h>

#include <memory>

using Items = QList<QStandardItem*>;

namespace {

// The explicit length keeps embedded zero bytes of binary keys; the slice only points into the
// array, so the array must outlive it.
leveldb::Slice slice(const QByteArray& b)
{
    return leveldb::Slice(b.constData(), size_t(b.size()));
}

// A Bedrock world made by our store, holding the given keys (values "v").
struct TestWorld
{
    // A default of no keys gives an empty store, which the widget tests fill through addRows
    // instead of a search.
    explicit TestWorld(const QList<QByteArray>& keys = {})
        : folder(vxltest::makeTempDir(QStringLiteral("ldb")))
        , world(new BedrockWorld(folder, true))
    {
        put(keys);
    }

    // All keys go in one batch write, each with the value "v"; a failed write records a test
    // failure and returns from this helper only.
    void put(const QList<QByteArray>& keys)
    {
        leveldb::WriteBatch batch;
        for (const QByteArray& key : keys)
            batch.Put(slice(key), "v");
        QVERIFY(world->database.db->Write(world->database.writeOptions, &batch).ok());
    }

    // Deletes one key straight from the store, to make a key vanish between two worker batches.
    void remove(const QByteArray& key)
    {
        QVERIFY(world->database.db->Delete(world->database.writeOptions, slice(key)).ok());
    }

    // Declared before world because members are built in declaration order and world's initializer
    // reads folder.
    QString folder;
    std::unique_ptr<BedrockWorld> world;
};

// Zero-padding to six digits makes the store's byte order match numeric order; numbered("k", 2, 2)
// gives k000002 and k000003.
QList<QByteArray> numbered(const char* prefix, int count, int from = 0)
{
    QList<QByteArray> keys;
    for (int i = from; i < from + count; ++i)
        keys << QByteArray(prefix) + QByteArray::number(i).rightJustified(6, '0');
    return keys;
}

// What one worker run reported; finishedCount lets tests check that finished came exactly once.
struct Batch
{
    QList<QByteArray> keys;
    bool eof = false;
    int finishedCount = 0;
};

// Runs one batch on the calling thread and collects what finished hands over.
Batch runBatch(BedrockWorld* world, const QByteArray& pattern, int mode, const QByteArray& startKey = {},
               int limit = 1000)
{
    // process() is called directly below, so finished is emitted on this thread and the lambda
    // runs before process() returns.
    LevelDBSearchWorker worker(world, limit, startKey, pattern, mode);
    Batch out;
    // The lambda owns the handed-over list: it copies each item's raw key, then frees the list and
    // its items with freeResults.
    QObject::connect(&worker, &LevelDBSearchWorker::finished, [&out](Items* list, bool eof) {
        ++out.finishedCount;
        out.eof = eof;
        for (QStandardItem* item : *list)
            out.keys << item->data(LevelDBSearchWorker::KeyRole).toByteArray();
        LevelDBSearchWorker::freeResults(list);
    });
    worker.process();
    return out;
}

// Reads KeyRole rather than the display text, since display may be the hex form of the key.
QList<QByteArray> modelKeys(const QStandardItemModel* model)
{
    QList<QByteArray> keys;
    for (int row = 0; row < model->rowCount(); ++row)
        keys << model->item(row)->data(LevelDBSearchWorker::KeyRole).toByteArray();
    return keys;
}

// A module with no current worker has no batch running; module tests poll this with QTRY_VERIFY.
bool idle(const LevelDBBrowserModule& module)
{
    return module.currentWorker == nullptr;
}

// Builds rows exactly as a worker would and passes them to processResults, so widget tests get
// rows without running a search; the list is not freed here.
void addRows(LevelDBBrowserModule& module, const QList<QByteArray>& keys)
{
    auto* list = new Items;
    for (const QByteArray& key : keys)
        list->append(LevelDBSearchWorker::createResultItem(key));
    module.processResults(list);
}

} // namespace

class TestLevelDBBrowser : public QObject
{
    Q_OBJECT
private slots:
    // A fixed scale keeps the pixel checks below, a 200-wide field and 18-high rows, stable.
    void initTestCase()
    {
        setUiScaleFactors(1.0f, 1.0f);
    }

    // These rows set the matching rules: an empty pattern matches every key, even an empty one, in
    // Contains, StartsWith and EndsWith; Equals with an empty pattern matches only the empty key;
    // comparison is byte by byte and case-sensitive, with no wildcards.
    void keyTest_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<bool>("expected");
        using W = LevelDBSearchWorker;
        for (int mode : {W::Contains, W::StartsWith, W::EndsWith}) {
            QTest::addRow("empty pattern, mode %d, key", mode) << mode << QByteArray() << QByteArray("abc") << true;
            QTest::addRow("empty pattern, mode %d, empty key", mode) << mode << QByteArray() << QByteArray() << true;
        }
        QTest::newRow("equals empty, key") << int(W::Equals) << QByteArray() << QByteArray("a") << false;
        QTest::newRow("equals empty, empty key") << int(W::Equals) << QByteArray() << QByteArray() << true;
        QTest::newRow("contains middle") << int(W::Contains) << QByteArray("la") << QByteArray("player_1") << true;
        QTest::newRow("contains case") << int(W::Contains) << QByteArray("LA") << QByteArray("player_1") << false;
        QTest::newRow("contains binary")
            << int(W::Contains) << QByteArray("\x00\x2f", 2) << QByteArray("\x01\x00\x2f\x03", 4) << true;
        QTest::newRow("contains longer than key") << int(W::Contains) << QByteArray("abcd") << QByteArray("abc") << false;
        QTest::newRow("equals same") << int(W::Equals) << QByteArray("map_1") << QByteArray("map_1") << true;
        QTest::newRow("equals prefix only") << int(W::Equals) << QByteArray("map_1") << QByteArray("map_12") << false;
        QTest::newRow("starts with") << int(W::StartsWith) << QByteArray("map_") << QByteArray("map_-42") << true;
        QTest::newRow("starts with, at end") << int(W::StartsWith) << QByteArray("42") << QByteArray("map_-42") << false;
        QTest::newRow("ends with") << int(W::EndsWith) << QByteArray("42") << QByteArray("map_-42") << true;
        QTest::newRow("ends with, at start") << int(W::EndsWith) << QByteArray("map") << QByteArray("map_-42") << false;
        QTest::newRow("wildcards are bytes") << int(W::Contains) << QByteArray(".*") << QByteArray("abc") << false;
        QTest::newRow("percent is a byte") << int(W::Contains) << QByteArray("%") << QByteArray("a%b") << true;
        // One past the last of the four modes: nothing matches, not even with an empty pattern.
        QTest::newRow("mode 4") << 4 << QByteArray() << QByteArray("abc") << false;
        QTest::newRow("mode -1") << -1 << QByteArray("a") << QByteArray("a") << false;
    }

    void keyTest()
    {
        QFETCH(int, mode);
        QFETCH(QByteArray, pattern);
        QFETCH(QByteArray, key);
        QFETCH(bool, expected);
        // A null world is enough here because only matches is called, never process.
        const LevelDBSearchWorker worker(nullptr, 1000, {}, pattern, mode);
        QCOMPARE(worker.matches(key), expected);
    }

    // In these rows a key holding any byte below space or above '~', or a '%', is shown as
    // upper-case hex after "0x" and flagged in HexRole; other keys show as they are.
    void resultItems_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<bool>("hex");
        QTest::newRow("binary") << QByteArray("\x01\x02", 2) << QByteArray("0x0102") << true;
        QTest::newRow("upper-case digits") << QByteArray("\xab\xff", 2) << QByteArray("0xABFF") << true;
        // '%' is printable yet still forces hex display.
        QTest::newRow("percent") << QByteArray("a%b") << QByteArray("0x612562") << true;
        QTest::newRow("delete byte") << QByteArray("a\x7f") << QByteArray("0x617F") << true;
        QTest::newRow("printable range") << QByteArray(" azAZ09~!_-{}") << QByteArray(" azAZ09~!_-{}") << false;
        QTest::newRow("empty") << QByteArray() << QByteArray() << false;
    }

    // Whatever the display, KeyRole gives back the original bytes.
    void resultItems()
    {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, display);
        QFETCH(bool, hex);
        std::unique_ptr<QStandardItem> item(LevelDBSearchWorker::createResultItem(key));
        QCOMPARE(item->data(Qt::DisplayRole).toByteArray(), display);
        QCOMPARE(item->data(LevelDBSearchWorker::KeyRole).toByteArray(), key);
        QCOMPARE(item->data(LevelDBSearchWorker::HexRole).toBool(), hex);
    }

    // 2500 matches walk as 1000, 1000, 500; no key is listed twice.
    void batchesOfALargeMatch()
    {
        // The "other" keys sort after every "key" key, so the last batch has to walk past them to
        // reach the end of the store.
        TestWorld w(numbered("key", 2500) + numbered("other", 10));
        const Batch first = runBatch(w.world.get(), "key", LevelDBSearchWorker::StartsWith);
        QCOMPARE(first.finishedCount, 1);
        QCOMPARE(first.keys.size(), 1000);
        QCOMPARE(first.keys.first(), QByteArray("key000000"));
        QVERIFY(!first.eof);
        // Continuing from the last key listed: the next batch begins at key001000, so the start
        // key itself is not listed again.
        const Batch second = runBatch(w.world.get(), "key", LevelDBSearchWorker::StartsWith, first.keys.last());
        QCOMPARE(second.keys.size(), 1000);
        QCOMPARE(second.keys.first(), QByteArray("key001000"));
        QVERIFY(!second.eof);
        const Batch third = runBatch(w.world.get(), "key", LevelDBSearchWorker::StartsWith, second.keys.last());
        QCOMPARE(third.keys.size(), 500);
        QCOMPARE(third.keys.last(), QByteArray("key002499"));
        QVERIFY(third.eof); // short of the limit: walked to the end
        // Joined, the three batches equal the full set: no gap and no repeat at the batch borders.
        QCOMPARE(first.keys + second.keys + third.keys, numbered("key", 2500));
    }

    // A search that walks over table blocks zeroed in the game's world
    // (unchecked, they would read as empty blocks, their keys missing
    // unseen) keeps the store's error as the world's damage, so that a save
    // asks first; the same search over the intact world meets none.
    void searchOverZeroedBlocksKeepsTheDamage_data()
    {
        QTest::addColumn<bool>("zeroed");
        QTest::newRow("intact") << false;
        QTest::newRow("zeroed") << true;
    }

    void searchOverZeroedBlocksKeepsTheDamage()
    {
        QFETCH(bool, zeroed);
        VXL_REQUIRE_TESTDATA(data);
        QString why;
        const QString dir = vxltest::unzipWorld(data + QStringLiteral("/worlds/BEDROCK_R18_30.zip"), &why);
        QVERIFY2(!dir.isEmpty(), qPrintable(why));
        // The damage helper's result must equal a fixed value, otherwise the test stops here
        // before searching.
        if (zeroed)
            QCOMPARE(vxltest::damageBedrockTable(dir, QStringLiteral("000102.ldb"), vxltest::TableDamage::Zeroed),
                     QStringLiteral("57fb808b247547db"));
        BedrockWorld world(dir, false);
        QVERIFY(world.readyNotifier->isReady());
        // A key no world holds: the batch walks every key.
        const Batch batch = runBatch(&world, "no such key", LevelDBSearchWorker::Equals, {}, 10);
        QCOMPARE(batch.finishedCount, 1);
        QVERIFY(batch.eof);
        // Only the zeroed world reports exactly one kind of damage; the intact world reports none.
        QCOMPARE(world.readDamage().kinds, zeroed ? QStringList {"records of unknown kind"} : QStringList());
    }

    void batchEnds_data()
    {
        QTest::addColumn<QList<QByteArray>>("keys");
        QTest::addColumn<QByteArray>("startKey");
        QTest::addColumn<int>("expectedCount");
        QTest::addColumn<bool>("eof");
        // The 1000th match ends the batch; eof is true here because no key follows it.
        QTest::newRow("1000th match is the last key") << numbered("a", 1000) << QByteArray() << 1000 << true;
        // Here the batch stops at the limit without reading the "zz" keys, so eof is false even
        // though none of them would match.
        QTest::newRow("1000th match before non-matching keys")
            << numbered("a", 1000) + numbered("zz", 3) << QByteArray() << 1000 << false;
        // Continuing after a000999 finds only the three "zz" keys, so nothing is listed and the
        // walk reaches the end.
        QTest::newRow("continuing over non-matching keys only")
            << numbered("a", 1000) + numbered("zz", 3) << QByteArray("a000999") << 0 << true;
        QTest::newRow("one matching key") << QList<QByteArray> {"a1"} << QByteArray() << 1 << true;
        QTest::newRow("empty database") << QList<QByteArray>() << QByteArray() << 0 << true;
        QTest::newRow("start key past the last key") << numbered("a", 5) << QByteArray("b") << 0 << true;
        // Starting from the last key lists nothing, since the start key is skipped and no key
        // follows.
        QTest::newRow("start key is the last key") << numbered("a", 5) << QByteArray("a000004") << 0 << true;
    }

    void batchEnds()
    {
        QFETCH(QList<QByteArray>, keys);
        QFETCH(QByteArray, startKey);
        QFETCH(int, expectedCount);
        QFETCH(bool, eof);
        TestWorld w(keys);
        const Batch batch = runBatch(w.world.get(), "a", LevelDBSearchWorker::StartsWith, startKey);
        QCOMPARE(batch.finishedCount, 1);
        QCOMPARE(batch.keys.size(), expectedCount);
        QCOMPARE(batch.eof, eof);
    }

    // The start key was deleted between two batches: the key the seek lands
    // on is still listed.
    void continuationAfterTheStartKeyWasDeleted()
    {
        TestWorld w(numbered("k", 5));
        // A limit of 2 ends the first batch after k000000 and k000001.
        const Batch first = runBatch(w.world.get(), "k", LevelDBSearchWorker::Contains, {}, 2);
        QCOMPARE(first.keys, numbered("k", 2));
        w.remove(first.keys.last());
        const Batch next = runBatch(w.world.get(), "k", LevelDBSearchWorker::Contains, first.keys.last(), 2);
        // The seek lands on k000002, the first key after the deleted one, and it is listed because
        // it is not the start key.
        QCOMPARE(next.keys, numbered("k", 2, 2));
    }

    // timedResults emits intermediaryResults with null when no keys are pending; here the worker
    // never flushes between process and finished, so finished carries all three keys.
    void flushes()
    {
        TestWorld w(numbered("a", 3));
        LevelDBSearchWorker worker(w.world.get(), 1000, {}, "a", LevelDBSearchWorker::Contains);
        QList<Items*> flushed;
        QList<Items*> ended;
        connect(&worker, &LevelDBSearchWorker::intermediaryResults, [&](Items* list) { flushed << list; });
        connect(&worker, &LevelDBSearchWorker::finished, [&](Items* list, bool) { ended << list; });

        worker.timedResults(); // before process: nothing to hand over
        QCOMPARE(flushed.size(), 1);
        QVERIFY(flushed.first() == nullptr);

        worker.process();
        QCOMPARE(ended.size(), 1);
        QVERIFY(ended.first() != nullptr);
        QCOMPARE(ended.first()->size(), 3);
        QVERIFY(worker.hasFinished());

        worker.timedResults(); // after finished: never the list finished carried
        QCOMPARE(flushed.size(), 2);
        QVERIFY(flushed.last() == nullptr);
        // The list finished carried belongs to the test, which must free it.
        LevelDBSearchWorker::freeResults(ended.first());
    }

    // Aborted while it walks: no finished, nothing handed over after the abort,
    // and the list it held is freed (the sanitizer build checks the freeing).
    void abortDuringABatch()
    {
        // A limit of 1000000 over 100000 keys means the batch can't end at the limit, so it runs
        // long enough to be aborted midway.
        TestWorld w(numbered("a", 100000));
        auto* worker = new LevelDBSearchWorker(w.world.get(), 1000000, {}, "a", LevelDBSearchWorker::Contains);
        QThread thread;
        worker->moveToThread(&thread);
        // process runs on the worker thread as soon as that thread starts.
        connect(&thread, &QThread::started, worker, &LevelDBSearchWorker::process);
        int finishedCount = 0;
        // finished is emitted on the worker thread; the direct connection runs this lambda there,
        // with no event loop needed on the test thread.
        connect(worker, &LevelDBSearchWorker::finished, this, [&](Items* list, bool) {
            ++finishedCount;
            LevelDBSearchWorker::freeResults(list);
        }, Qt::DirectConnection);
        int delivered = 0;
        // A non-null marker, so the later check proves a flush after the abort handed over null
        // rather than that no flush happened.
        Items* lastFlush = reinterpret_cast<Items*>(1);
        // timedResults is called from the test thread, so this lambda runs there, synchronously
        // inside each timedResults call.
        connect(worker, &LevelDBSearchWorker::intermediaryResults, this, [&](Items* list) {
            lastFlush = list;
            if (!list)
                return;
            delivered += list->size();
            LevelDBSearchWorker::freeResults(list);
        }, Qt::DirectConnection);

        thread.start();
        // Flushes every 200 µs until the first keys arrive, so the abort lands while the walk is
        // still running.
        while (delivered == 0 && !worker->hasFinished()) {
            QThread::usleep(200);
            worker->timedResults();
        }
        worker->abortAndWait();
        // If the whole batch ended before the abort reached it, the abort case can't be checked.
        if (worker->hasFinished())
            QSKIP("the batch ended before the abort could reach it");
        const int before = delivered;
        // Some keys, but not all 100000, must have arrived before the abort.
        QVERIFY(before > 0 && before < 100000);
        worker->timedResults();
        QVERIFY(lastFlush == nullptr);
        QCOMPARE(delivered, before);
        QCOMPARE(finishedCount, 0);

        // The worker lives on thread, so deleteLater is carried out by that thread's event loop;
        // its destroyed signal then quits the thread, and wait allows 30 s.
        connect(worker, &QObject::destroyed, &thread, &QThread::quit, Qt::DirectConnection);
        worker->deleteLater();
        QVERIFY(thread.wait(30000));
    }

    // Once aborted, process must return without emitting finished or reading from the store.
    void abortBeforeProcessNeverTouchesTheStore()
    {
        TestWorld w(numbered("a", 3));
        LevelDBSearchWorker worker(w.world.get(), 1000, {}, "a", LevelDBSearchWorker::Contains);
        QSignalSpy finished(&worker, &LevelDBSearchWorker::finished);
        worker.abortAndWait();
        w.world.reset(); // the store is gone; the batch must not reach for it
        worker.process();
        QCOMPARE(finished.count(), 0);
    }

    // Narrowed to its minimum (a widened sidebar), the bar keeps its close
    // button whole inside the module; at its usual width the field is 200.
    void closeButtonStaysWholeWhenNarrow()
    {
        TestWorld w;
        LevelDBBrowserModule module(w.world.get());
        module.resize(900, 400);
        module.show();
        QVERIFY(QTest::qWaitForWindowExposed(&module));
        QCOMPARE(module.searchField->width(), 200);
        // The minimum width must stay under 500 pixels; at that width the close button must still
        // lie inside the module and not overlap the search button.
        const int narrow = module.minimumSizeHint().width();
        QVERIFY2(narrow < 500, qPrintable(QString::number(narrow)));
        module.resize(narrow, 400);
        // Lets the resize be laid out before the button positions are read.
        QCoreApplication::processEvents();
        const QRect close(module.closeButton->mapTo(&module, QPoint(0, 0)), module.closeButton->size());
        QVERIFY2(module.rect().contains(close), qPrintable(QStringLiteral("%1 in %2").arg(close.right()).arg(module.width())));
        QVERIFY(!close.intersects(QRect(module.searchButton->mapTo(&module, QPoint(0, 0)), module.searchButton->size())));
    }

    void hexField()
    {
        TestWorld w;
        LevelDBBrowserModule module(w.world.get());
        module.show();
        QLineEdit* field = module.searchField;
        // Index 1 of the switcher is the hex format.
        module.formatSwitcher->setCurrentIndex(1);

        QTest::keyClicks(field, QStringLiteral("abc"));
        // Hex digits are grouped in pairs separated by a space, and the cursor stays after the
        // last digit typed.
        QCOMPARE(field->text(), QStringLiteral("ab c"));
        QCOMPARE(field->cursorPosition(), 4);
        // Shown in capitals, kept as typed.
        QCOMPARE(field->font().capitalization(), QFont::AllUppercase);
        // A trailing lone digit becomes the high half of a byte: "ab c" gives the bytes ab and c0.
        QCOMPARE(module.searchPattern(), QByteArray("\xab\xc0"));

        field->clear();
        QTest::keyClicks(field, QStringLiteral("ab "));
        // A typed space after a full pair is dropped, and 'g', not a hex digit, is refused.
        QCOMPARE(field->text(), QStringLiteral("ab"));
        QTest::keyClicks(field, QStringLiteral("g"));
        QCOMPARE(field->text(), QStringLiteral("ab"));

        field->clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("abcdef"));
        field->paste();
        // Pasting ungrouped digits is refused and the field stays empty, unlike typing the same
        // digits.
        QCOMPARE(field->text(), QString());

        QTest::keyClicks(field, QStringLiteral("abcdef"));
        QCOMPARE(field->text(), QStringLiteral("ab cd ef"));
        field->setCursorPosition(4);
        QTest::keyClick(field, Qt::Key_Backspace); // would leave "ab d ef"
        QCOMPARE(field->text(), QStringLiteral("ab cd ef"));
        field->setCursorPosition(1);
        QTest::keyClick(field, Qt::Key_Delete); // would leave "a cd ef"
        QCOMPARE(field->text(), QStringLiteral("ab cd ef"));
        // From the end, deletions that keep every pair whole succeed: removing "f" then "e" also
        // drops the space before them, leaving "ab cd"; removing "d" leaves "ab c", then "c"
        // leaves "ab".
        field->end(false);
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral("ab cd"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral("ab c"));
        QTest::keyClick(field, Qt::Key_Backspace);
        QCOMPARE(field->text(), QStringLiteral("ab"));

        // Switching clears; text mode searches the text's UTF-8 bytes.
        QTest::keyClicks(field, QStringLiteral("c"));
        // Switching format clears the field and drops the hex validator and the capitals display.
        module.formatSwitcher->setCurrentIndex(0);
        QCOMPARE(field->text(), QString());
        QVERIFY(field->validator() == nullptr);
        QCOMPARE(field->font().capitalization(), QFont::MixedCase);
        QTest::keyClicks(field, QStringLiteral("ab c"));
        // The pattern is the text's UTF-8 bytes, so "ä" adds the two bytes c3 a4.
        field->insert(QString::fromUtf8("\xc3\xa4"));
        QCOMPARE(module.searchPattern(), QByteArray("ab c\xc3\xa4"));
        // Switching back to hex clears the field again, so the pattern becomes empty.
        module.formatSwitcher->setCurrentIndex(1);
        QCOMPARE(field->text(), QString());
        QCOMPARE(module.searchPattern(), QByteArray());
    }

    void submitSearchesTheTypedBytes()
    {
        // Two binary keys differing only in their last byte, plus a text key whose characters
        // match the hex digits typed below.
        TestWorld w({QByteArray("\xab\xc0", 2), QByteArray("\xab\xc1", 2), QByteArray("ab c")});
        LevelDBBrowserModule module(w.world.get());
        // Before the first search the empty list says what to do.
        QVERIFY(module.hintLabel->isVisibleTo(&module));
        QVERIFY(module.hintLabel->text().contains(QLatin1String("press Search")));
        // The mode list's index is the worker's mode value.
        module.modeList->setCurrentIndex(LevelDBSearchWorker::Equals);
        module.formatSwitcher->setCurrentIndex(1);
        QTest::keyClicks(module.searchField, QStringLiteral("abc"));
        // Return in the field submits just as the button does; the loading bar shows while the
        // batch runs and hides once it ends.
        QTest::keyClick(module.searchField, Qt::Key_Return);
        QVERIFY(!module.hintLabel->isVisibleTo(&module));
        QVERIFY(module.loadingBar->isVisibleTo(&module));
        QTRY_VERIFY(idle(module));
        QVERIFY(!module.loadingBar->isVisibleTo(&module));
        // Equals on the bytes ab c0 lists only that key, not ab c1 and not the text key "ab c".
        QCOMPARE(modelKeys(module.model), QList<QByteArray> {QByteArray("\xab\xc0", 2)});

        module.formatSwitcher->setCurrentIndex(0);
        QTest::keyClicks(module.searchField, QStringLiteral("ab c"));
        QTest::mouseClick(module.searchButton, Qt::LeftButton);
        QTRY_VERIFY(idle(module));
        QCOMPARE(modelKeys(module.model), QList<QByteArray> {"ab c"});
    }

    void activation_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QString>("hex");
        QTest::addColumn<int>("type");
        // In these rows openEntryRequested carries ":DB/" plus the key's lower-case hex, the hex
        // alone, and a number that depends on the key; "~local_player2" gets the same 6 as a
        // binary key, not 22.
        QTest::newRow("player") << QByteArray("player_5") << "706c617965725f35" << 22;
        QTest::newRow("local player") << QByteArray("~local_player") << "7e6c6f63616c5f706c61796572" << 22;
        QTest::newRow("map") << QByteArray("map_-42") << "6d61705f2d3432" << 38;
        QTest::newRow("metadata dictionary")
            << QByteArray("LevelChunkMetaDataDictionary") << QString::fromLatin1(QByteArray("LevelChunkMetaDataDictionary").toHex())
            << 258;
        QTest::newRow("local player 2") << QByteArray("~local_player2") << "7e6c6f63616c5f706c6179657232" << 6;
        QTest::newRow("binary") << QByteArray("\x01\xAB", 2) << "01ab" << 6;
    }

    void activation()
    {
        QFETCH(QByteArray, key);
        QFETCH(QString, hex);
        QFETCH(int, type);
        TestWorld w;
        LevelDBBrowserModule module(w.world.get());
        // "other" fills row 0, so the activated key is on row 1 and the row index, not the first
        // row, decides what opens.
        addRows(module, {QByteArray("other"), key});
        QSignalSpy open(&module, &LevelDBBrowserModule::openEntryRequested);
        module.show();
        QVERIFY(QTest::qWaitForWindowExposed(&module));
        module.listView->setCurrentIndex(module.model->index(1, 0));
        QTest::keyClick(module.listView, Qt::Key_Return);
        QCOMPARE(open.count(), 1);
        QCOMPARE(open.first().at(0).toString(), QStringLiteral(":DB/") + hex);
        QCOMPARE(open.first().at(1).toString(), hex);
        QCOMPARE(open.first().at(2).toInt(), type);

        // An invalid index sends no request.
        module.listViewActivated(QModelIndex());
        QCOMPARE(open.count(), 1);
    }

    void deleteFromTheMenu_data()
    {
        QTest::addColumn<QList<int>>("selectionOrder");
        // Both selection orders must give delete requests for row 5 first, then row 2.
        QTest::newRow("2 then 5") << QList<int> {2, 5};
        QTest::newRow("5 then 2") << QList<int> {5, 2};
    }

    void deleteFromTheMenu()
    {
        QFETCH(QList<int>, selectionOrder);
        TestWorld w;
        LevelDBBrowserModule module(w.world.get());
        const QList<QByteArray> keys = numbered("k", 8);
        addRows(module, keys);
        module.resize(500, 400);
        module.show();
        QVERIFY(QTest::qWaitForWindowExposed(&module));
        for (int row : selectionOrder)
            module.listView->selectionModel()->select(module.model->index(row, 0), QItemSelectionModel::Select);
        QSignalSpy deleted(&module, &LevelDBBrowserModule::deleteEntryRequested);

        // Choose "Delete" in the menu once it is up.
        bool menuSeen = false;
        // The menu's own event loop fires this timer; it checks the menu holds just one "Delete"
        // action, then picks it with Down and Return.
        QTimer::singleShot(0, this, [&menuSeen] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            menuSeen = menu->actions().size() == 1 && menu->actions().first()->text() == QLatin1String("Delete");
            QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        const QPoint onRow = module.listView->visualRect(module.model->index(5, 0)).center();
        // Returns only once the menu has closed, so menuSeen is already settled when checked
        // below.
        module.listViewRightClicked(onRow);
        QVERIFY(menuSeen);

        QCOMPARE(deleted.count(), 2);
        QCOMPARE(deleted.at(0).at(0).toString(), QStringLiteral(":DB/") + QString::fromLatin1(keys.at(5).toHex()));
        QCOMPARE(deleted.at(1).at(0).toString(), QStringLiteral(":DB/") + QString::fromLatin1(keys.at(2).toHex()));
        // Nobody deleted the records: every row stays until one is gone.
        QCOMPARE(modelKeys(module.model), keys);
        // Feeding each request's path back through entryDeleted removes only those rows.
        for (const QList<QVariant>& request : qAsConst(deleted))
            module.entryDeleted(request.at(0).toString());
        QList<QByteArray> left = keys;
        left.removeAt(5);
        left.removeAt(2);
        QCOMPARE(modelKeys(module.model), left);
    }

    void rightClickOutsideRowsShowsNoMenu()
    {
        TestWorld w;
        LevelDBBrowserModule module(w.world.get());
        addRows(module, {"a"});
        module.resize(500, 400);
        module.show();
        QVERIFY(QTest::qWaitForWindowExposed(&module));
        bool menuSeen = false;
        QTimer::singleShot(0, this, [&menuSeen] {
            if (auto* popup = QApplication::activePopupWidget()) {
                menuSeen = true;
                popup->close();
            }
        });
        // The point lies below the only row, so no popup may open; the timer closes any popup so
        // the test can't hang.
        module.listViewRightClicked(QPoint(5, 300));
        QTest::qWait(10);
        QVERIFY(!menuSeen);
    }

    void scrollingFetchesTheNextBatch()
    {
        TestWorld w(numbered("a", 2500));
        LevelDBBrowserModule module(w.world.get());
        module.resize(500, 300);
        module.show();
        QVERIFY(QTest::qWaitForWindowExposed(&module));
        QScrollBar* bar = module.listView->verticalScrollBar();

        // With an empty field every key matches.
        module.searchSubmitButtonClicked();
        LevelDBSearchWorker* running = module.currentWorker;
        QVERIFY(running);
        // While the first batch runs, moreAvailable stays false, so reaching the bottom then
        // starts nothing.
        QVERIFY(!module.moreAvailable);
        bar->setValue(bar->maximum()); // while a batch runs: nothing new
        QCOMPARE(module.currentWorker, running);
        QTRY_VERIFY(idle(module));
        QVERIFY(module.moreAvailable);
        QCOMPARE(module.model->rowCount(), 1000);

        // Waits for the layout to give the scroll bar a range before scrolling to its end.
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        // Reaching the bottom starts the next batch at once, from the last listed key.
        QVERIFY(module.currentWorker);
        QTRY_VERIFY(idle(module));
        QCOMPARE(module.model->rowCount(), 2000);

        bar->setValue(bar->maximum());
        QTRY_VERIFY(idle(module));
        QCOMPARE(modelKeys(module.model), numbered("a", 2500));
        QVERIFY(!module.moreAvailable);

        // After the end of the store, reaching the bottom again starts no batch.
        bar->setValue(0);
        bar->setValue(bar->maximum()); // after eof: nothing new
        QVERIFY(idle(module));
        QCOMPARE(module.model->rowCount(), 2500);
    }

    void newSubmitShowsOnlyTheNewKeys()
    {
        // 50000 "a" keys keep the first search busy long enough to be replaced mid-walk.
        TestWorld w(numbered("a", 50000) + numbered("b", 1500));
        LevelDBBrowserModule module(w.world.get());
        module.modeList->setCurrentIndex(LevelDBSearchWorker::StartsWith);
        QTest::keyClicks(module.searchField, QStringLiteral("a"));
        module.searchSubmitButtonClicked();
        QTest::qWait(5); // let it flush some "a" keys
        module.searchField->setText(QStringLiteral("b"));
        module.searchSubmitButtonClicked();
        QTRY_VERIFY(idle(module));
        // No "a" key flushed before the second submit is left, and only the first 1000 of 1500 "b"
        // keys are listed, so more are available.
        QCOMPARE(modelKeys(module.model), numbered("b", 1000));
        QVERIFY(module.moreAvailable);
    }

    // A batch that ended while its finished was still queued, then abandoned:
    // its keys never reach the list, and its list is freed.
    void lateFinishedOfAnAbandonedBatch()
    {
        TestWorld w(numbered("a", 10) + numbered("b", 10));
        LevelDBBrowserModule module(w.world.get());
        QTest::keyClicks(module.searchField, QStringLiteral("a"));
        module.searchSubmitButtonClicked();
        LevelDBSearchWorker* first = module.currentWorker;
        QVERIFY(first);
        QElapsedTimer clock;
        clock.start();
        // With no event loop running here, the worker's finished signal waits in the queue.
        while (!first->hasFinished() && clock.elapsed() < 30000)
            QThread::msleep(1); // no event loop: the finished stays queued
        QVERIFY(first->hasFinished());

        module.searchField->setText(QStringLiteral("b"));
        // The new submit abandons the first worker; its queued finished must add none of its "a"
        // keys.
        module.searchSubmitButtonClicked();
        QTRY_VERIFY(idle(module));
        QCOMPARE(modelKeys(module.model), numbered("b", 10));

        // The same with a plain stop and no new batch.
        module.searchField->setText(QStringLiteral("a"));
        module.searchSubmitButtonClicked();
        LevelDBSearchWorker* third = module.currentWorker;
        clock.restart();
        while (!third->hasFinished() && clock.elapsed() < 30000)
            QThread::msleep(1);
        QVERIFY(third->hasFinished());
        module.stopSearches();
        QTest::qWait(20);
        // Neither the old "b" rows nor the late "a" keys remain after the queued signals are
        // delivered.
        QCOMPARE(module.model->rowCount(), 0);
        QVERIFY(!module.moreAvailable);
    }

    // The workspace closes the store as soon as stopSearches returns.
    void stopThenCloseTheWorld()
    {
        TestWorld w(numbered("a", 100000));
        auto module = std::make_unique<LevelDBBrowserModule>(w.world.get());
        module->searchSubmitButtonClicked();
        QThread::msleep(1);
        // stopSearches must leave the module idle by the time it returns, since the store is
        // closed right after.
        module->stopSearches();
        w.world.reset();
        QVERIFY(idle(*module));
        // Delivers any signals still queued from the stopped worker after the store is gone.
        QTest::qWait(20);
        module.reset();
    }

    void destroyedWhileSearching()
    {
        TestWorld w(numbered("a", 100000));
        auto module = std::make_unique<LevelDBBrowserModule>(w.world.get());
        module->searchSubmitButtonClicked();
        // Destroying the module mid-search must end its worker before the store is closed on the
        // next line.
        module.reset();
        w.world.reset();
    }

    void closeButtonAndRowHeight()
    {
        TestWorld w;
        LevelDBBrowserModule module(w.world.get());
        addRows(module, {"a", QByteArray("\x01\x02", 2)});
        module.resize(500, 300);
        module.show();
        QVERIFY(QTest::qWaitForWindowExposed(&module));
        QSignalSpy change(&module, &LevelDBBrowserModule::moduleChangeRequested);
        QTest::mouseClick(module.closeButton, Qt::LeftButton);
        QCOMPARE(change.count(), 1);
        // The close button asks for module 0.
        QCOMPARE(change.first().at(0).toInt(), 0);

        // At scale 1 text rows and hex rows are both 18 pixels high.
        QCOMPARE(module.listView->visualRect(module.model->index(0, 0)).height(), 18);
        QCOMPARE(module.listView->visualRect(module.model->index(1, 0)).height(), 18);
        QCOMPARE(module.modeList->count(), 4);
        // The list holds four modes, and index 2 reads "Starts With", matching the StartsWith
        // value used with setCurrentIndex above.
        QCOMPARE(module.modeList->itemText(2), QStringLiteral("Starts With"));
        // A new module starts in text format.
        QCOMPARE(module.formatSwitcher->currentIndex(), 0);
    }
};

// The moc output is included here because the Q_OBJECT test class is declared in this .cpp file.
VXL_TEST_MAIN(TestLevelDBBrowser)
#include "tst_leveldbbrowser.moc"

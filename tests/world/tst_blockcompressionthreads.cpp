// The store's block-compression pool on a system that gives it no thread:
// the table's own thread compresses every block, and everything written
// reads back. Its own program: the pool is made once per process, and no
// other test may have started its workers first.

#include "world/bedrockdatabase.h"

#include "testsupport.h"

#include <leveldb/db.h>

#include <QTest>

#include <atomic>

namespace {

std::atomic<int> refusedStarts {0};

bool refuseThread(void (*)(void*), void*)
{
    ++refusedStarts;
    return false;
}

std::string valueOf(int i)
{
    // Compressible, and large enough that the store builds several tables.
    return std::string(4000, char('a' + i % 26)) + std::to_string(i);
}

} // namespace

class TestBlockCompressionThreads : public QObject
{
    Q_OBJECT

private slots:
    void noThreadToBeHad()
    {
        const QString dir = vxltest::makeTempDir("db");
        {
            BedrockDatabase store(true);
            store.options.block_compression_threads = 4;
            store.options.start_thread = &refuseThread;
            store.options.write_buffer_size = 256 * 1024;
            store.writeOptions.sync = false;
            QVERIFY(store.open(dir));
            for (int i = 0; i < 2000; ++i) {
                const std::string key = "key" + std::to_string(i);
                QVERIFY(store.db->Put(store.writeOptions, key, valueOf(i)).ok());
            }
            QVERIFY(store.flush());
            store.db->CompactRange(nullptr, nullptr);
        }
        QVERIFY(refusedStarts.load() > 0);
        BedrockDatabase store(false);
        QVERIFY(store.open(dir));
        for (int i = 0; i < 2000; ++i) {
            std::string value;
            QVERIFY(store.db->Get(store.readOptions, "key" + std::to_string(i), &value).ok());
            QVERIFY(value == valueOf(i));
        }
    }
};

VXL_TEST_MAIN(TestBlockCompressionThreads)
#include "tst_blockcompressionthreads.moc"

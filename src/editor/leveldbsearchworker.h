#pragma once

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QWaitCondition>
#include <leveldb/options.h>

#include <atomic>

class BedrockWorld;
class QStandardItem;

// One batch of the key search over a Bedrock world's store: walks the keys
// in order from just after `startKey`, collects the keys that match
// `pattern` as list items until `limit` of them matched or the keys ran out,
// and hands the items over in portions. Values are never read, nothing is
// written. The batch reads through a snapshot, read options and an iterator
// of its own; the world's shared iterator and read options belong to chunk
// reads and are never touched.
//
// Result items: Qt::DisplayRole the key (QByteArray) when it is printable,
// else "0x" and its bytes in upper-case hexadecimal; role 257 the raw key;
// role 258 whether the display text is the hexadecimal form.
//
// Threads: process() runs once, on the worker's own thread; the flush
// (timedResults) may run on any thread. `mutex` guards `results`. A list
// handed out by intermediaryResults or finished belongs to the receiver with
// its items; every list is handed out at most once, and after finished no
// flush hands out anything but a null list. Whoever closes the world's store
// first calls abortAndWait(): afterwards the batch never touches the store.
class LevelDBSearchWorker : public QObject
{
    Q_OBJECT
public:
    enum Mode { Contains = 0, Equals = 1, StartsWith = 2, EndsWith = 3 };

    static constexpr int KeyRole = Qt::UserRole + 1;
    static constexpr int HexRole = Qt::UserRole + 2;

    LevelDBSearchWorker(BedrockWorld* world, int limit, QByteArray startKey, QByteArray pattern, int mode);
    ~LevelDBSearchWorker() override;
    LevelDBSearchWorker(const LevelDBSearchWorker&) = delete;
    LevelDBSearchWorker& operator=(const LevelDBSearchWorker&) = delete;

    // The key test of the worker's mode: bytes compared exactly.
    bool matches(const QByteArray& key) const;
    // A new item for a key; the caller owns it.
    static QStandardItem* createResultItem(const QByteArray& key);
    // Deletes a handed-out list with its items; null is ignored.
    static void freeResults(QList<QStandardItem*>* list);

    // Sets `aborted`, then waits until process() is out of the store (or
    // never entered it). Returns at once when no batch is inside it. Any
    // thread but the worker's own. REQUIRES: the caller does not hold the
    // world's mutex (the batch takes it to release its iterator).
    void abortAndWait();
    // Whether process() has emitted finished (for callers that wait on the
    // batch without an event loop).
    bool hasFinished() const { return m_finished.load(); }

    BedrockWorld* world;
    int limit;
    QByteArray startKey;
    QByteArray pattern;
    int mode;
    QList<QStandardItem*>* results = nullptr;
    QMutex* mutex;
    leveldb::ReadOptions readOptions;
    // Read once per key by the batch; written from any thread.
    std::atomic<bool> aborted {false};

public slots:
    void process();
    // Hands the items found so far to intermediaryResults (a null list
    // before process() started and after finished).
    void timedResults();
    void abort();

signals:
    void intermediaryResults(QList<QStandardItem*>* results);
    void finished(QList<QStandardItem*>* results, bool eof);

private:
    // Whether the batch may use the store; false once aborted. Marks the
    // batch as inside the store.
    bool enterDatabase();
    void leaveDatabase();

    QMutex m_gate;
    QWaitCondition m_left;
    bool m_inDatabase = false;
    std::atomic<bool> m_finished {false};
};

Q_DECLARE_METATYPE(QList<QStandardItem*>*)

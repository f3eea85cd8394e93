#include "editor/leveldbsearchworker.h"

#include "world/bedrockworld.h"

#include <QMutexLocker>
#include <QStandardItem>
#include <leveldb/db.h>
#include <leveldb/iterator.h>

#include <memory>

namespace {

QByteArray keyBytes(const leveldb::Slice& s)
{
    return QByteArray(s.data(), int(s.size()));
}

leveldb::Slice slice(const QByteArray& bytes)
{
    return leveldb::Slice(bytes.constData(), size_t(bytes.size()));
}

// Printable: empty, or only bytes 0x20..0x7E without '%'.
bool printable(const QByteArray& key)
{
    for (const char c : key) {
        const auto b = quint8(c);
        if (b < 0x20 || b > 0x7E || b == '%')
            return false;
    }
    return true;
}

} // namespace

LevelDBSearchWorker::LevelDBSearchWorker(BedrockWorld* world, int limit, QByteArray startKey, QByteArray pattern,
                                         int mode)
    : world(world)
    , limit(limit)
    , startKey(std::move(startKey))
    , pattern(std::move(pattern))
    , mode(mode)
    , mutex(new QMutex)
{
    // Blocks are checked as every read of the world checks them (process()
    // takes the world's read options): a damaged block is the store's
    // error, kept as the world's damage, never keys missing unseen.
    readOptions.verify_checksums = true;
    readOptions.fill_cache = true;
    readOptions.snapshot = nullptr;
    // The lists cross from the worker's thread in queued signals.
    static const int listType = qRegisterMetaType<QList<QStandardItem*>*>();
    Q_UNUSED(listType)
}

LevelDBSearchWorker::~LevelDBSearchWorker()
{
    // Only a list that was never handed out is still ours.
    freeResults(results);
    delete mutex;
}

bool LevelDBSearchWorker::matches(const QByteArray& key) const
{
    switch (mode) {
    case Contains:
        return key.indexOf(pattern, 0) >= 0;
    case Equals:
        return key == pattern;
    case StartsWith:
        return key.startsWith(pattern);
    case EndsWith:
        return key.endsWith(pattern);
    default:
        return false;
    }
}

QStandardItem* LevelDBSearchWorker::createResultItem(const QByteArray& key)
{
    auto* item = new QStandardItem;
    const bool hex = !printable(key);
    item->setData(hex ? QByteArrayLiteral("0x") + key.toHex().toUpper() : key, Qt::DisplayRole);
    item->setData(key, KeyRole);
    item->setData(hex, HexRole);
    return item;
}

void LevelDBSearchWorker::freeResults(QList<QStandardItem*>* list)
{
    if (!list)
        return;
    qDeleteAll(*list);
    delete list;
}

void LevelDBSearchWorker::abort()
{
    aborted = true;
}

void LevelDBSearchWorker::abortAndWait()
{
    QMutexLocker lock(&m_gate);
    aborted = true;
    while (m_inDatabase)
        m_left.wait(&m_gate);
}

bool LevelDBSearchWorker::enterDatabase()
{
    QMutexLocker lock(&m_gate);
    if (aborted)
        return false;
    m_inDatabase = true;
    return true;
}

void LevelDBSearchWorker::leaveDatabase()
{
    QMutexLocker lock(&m_gate);
    m_inDatabase = false;
    m_left.wakeAll();
}

void LevelDBSearchWorker::timedResults()
{
    QList<QStandardItem*>* out;
    {
        QMutexLocker lock(mutex);
        out = results;
        if (out)
            results = new QList<QStandardItem*>;
    }
    emit intermediaryResults(out);
}

void LevelDBSearchWorker::process()
{
    if (!enterDatabase())
        return;

    // Open and close under the world's lock, so that the store is not
    // opened or closed by another thread in between.
    leveldb::DB* db = nullptr;
    std::unique_ptr<leveldb::Iterator> it;
    {
        QMutexLocker worldLock(&world->mutex);
        db = world->database.db;
        if (db) {
            readOptions = world->database.snapshotReadOptions(db->GetSnapshot());
            it.reset(db->NewIterator(readOptions));
        }
    }
    {
        QMutexLocker lock(mutex);
        results = new QList<QStandardItem*>;
    }

    if (it) {
        if (startKey.isEmpty()) {
            it->SeekToFirst();
        } else {
            // The seek lands on the start key, listed by the previous batch,
            // or, when that key is gone meanwhile, on the first key after it,
            // which is still to be examined.
            it->Seek(slice(startKey));
            if (it->Valid() && it->key() == slice(startKey))
                it->Next();
        }
        int count = 0;
        while (it->Valid() && count < limit) {
            if (aborted)
                break;
            // Tested in place; only a matching key is copied out.
            const leveldb::Slice current = it->key();
            if (matches(QByteArray::fromRawData(current.data(), int(current.size())))) {
                QStandardItem* item = createResultItem(keyBytes(current));
                QMutexLocker lock(mutex);
                results->append(item);
                ++count;
            }
            it->Next();
        }
        // A damaged table block is passed over: the world keeps the damage,
        // so that a save asks first.
        if (!it->status().ok())
            world->noteReadDamage(it->status(), BedrockWorld::RecordKind::Unknown);
    }

    if (aborted) {
        QMutexLocker lock(mutex);
        freeResults(results);
        results = nullptr;
    } else {
        const bool eof = !it || !it->Valid();
        QMutexLocker lock(mutex);
        QList<QStandardItem*>* out = results;
        results = nullptr;
        m_finished = true;
        emit finished(out, eof);
    }

    {
        QMutexLocker worldLock(&world->mutex);
        it.reset();
        if (readOptions.snapshot) {
            db->ReleaseSnapshot(readOptions.snapshot);
            readOptions.snapshot = nullptr;
        }
    }
    leaveDatabase();
}

#pragma once

#include "world/zlibcompressor.h"

#include <leveldb/db.h>
#include <leveldb/filter_policy.h>
#include <leveldb/options.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

// The key-value store of one Bedrock world's "db" folder, opened with the
// options the game writes its worlds with: 8 MiB write buffer, 160 KiB
// blocks, 2 MiB tables, a Bloom filter of 10 bits per key, and the block
// compressors raw deflate (id 4, entry 0: compresses what we write) and zlib
// (id 2). The blocks of a table file being written are deflated on up to
// kMaxCompressionThreads threads at once (one per core). The store's
// information log is discarded.
//
// Ownership: `db` and `iterator` are owned (the iterator is deleted first);
// the compressors, filter policy and logger that `options` points at live as
// long as this object. Not thread-safe: BedrockWorld serialises every use
// with its mutex. Other code that uses `db` directly (the pruner, the key
// search) does so while no world operation runs, or only reads.
class BedrockDatabase
{
public:
    static constexpr int kMaxCompressionThreads = 8;

    explicit BedrockDatabase(bool createIfMissing);
    ~BedrockDatabase();
    BedrockDatabase(const BedrockDatabase&) = delete;
    BedrockDatabase& operator=(const BedrockDatabase&) = delete;

    // Opens the store at `path` and makes `iterator` (at the first key).
    // Then background compaction is suspended, or resumed when the setting
    // "config/doBedrockCompaction" is true (or resumeCompaction() was called
    // on the store open before). On failure the store's status text goes to
    // the debug log, lastStatus() keeps it and false is returned; nothing
    // stays open.
    //
    // `readOnly` opens the store as it is and changes no file of it (the
    // logs are read into memory, not into new files; writes fail), with
    // strict checks: a log record that is damaged, or a log that ends inside
    // a record, fails the open as a corruption instead of being dropped.
    // `strict` false drops them (to read what is left of a store found
    // damaged). A writable open is strict too: a damaged log record fails it
    // rather than being dropped. Strict checks also verify the checksums of
    // every table's index and filter blocks, and of every block a compaction
    // reads, so that a compaction that meets a damaged block fails and
    // keeps what it would have rewritten (see compactionStatus()).
    bool open(const QString& path, bool readOnly = false, bool strict = true);
    bool isReadOnly() const { return db != nullptr && options.read_only; }
    // The status of the last open(); ok after a successful one.
    const leveldb::Status& lastStatus() const { return m_lastStatus; }
    // What a failed open's status says is damaged, in the user's words ("the
    // log file 000005.log is cut short"), or empty when it is no damage (an
    // I/O error, a lock held by another program).
    static QString damageOf(const leveldb::Status& status);
    // Deletes `iterator`, then `db`; both become null. Releases the folder.
    void close();
    bool isOpen() const { return db != nullptr; }

    // Deletes `iterator` and sets it to null.
    void deleteIterator();
    // Replaces `iterator` by a new one over the whole store, at the first key.
    void resetIterator();
    // The same, left unpositioned for a caller that seeks at once (saves
    // reading the first block of every table).
    void renewIterator();

    void suspendCompaction();
    void resumeCompaction();

    // Whether blocks written from the next open() on are deflated at the
    // fastest level instead of zlib's default: for a store being built in
    // bulk (a conversion's output), whose single background thread would
    // otherwise hold the writers back. The blocks read the same either way.
    void setFastCompression(bool fast);

    // Makes every write made so far durable, also those made without
    // `writeOptions.sync`, as a synchronous write would have: the current
    // log is synced, and so is every older log whose records the store has
    // not yet moved into a (synced) table file. Returns false, with the
    // store's status in the debug log, when that failed. True at once when
    // nothing is open or the store is open read-only.
    bool flush();

    // `readOptions` with `snapshot`: for a walk over the store's keys under
    // a snapshot, which checks its blocks as every read does.
    leveldb::ReadOptions snapshotReadOptions(const leveldb::Snapshot* snapshot) const;

    // The error that stopped the store's background work (a compaction that
    // met a damaged block: the corruption), or ok. It is found by a write
    // without a batch, which also starts a new log. Ok when nothing is open
    // or the store is open read-only.
    leveldb::Status compactionStatus();

    // The table files of the open store whose footer or index cannot be
    // read (cut short, overwritten): their records are lost to every read.
    // Reads only the end of each table. Empty when nothing is open.
    QStringList damagedTables() const;

private:
    // Declared first, so they are destroyed after the store that uses them.
    leveldb::ZlibCompressorRaw m_rawDeflate;
    leveldb::ZlibCompressorRaw m_rawDeflateFast {1};
    leveldb::ZlibCompressor m_zlib;
    std::unique_ptr<const leveldb::FilterPolicy> m_bloom;
    std::unique_ptr<leveldb::Logger> m_log;
    std::string m_path; // of the open store, in the file system's encoding
    leveldb::Status m_lastStatus;
    bool m_compactionResumed = false; // by resumeCompaction(), kept over a reopen

public:
    leveldb::Options options;
    leveldb::ReadOptions readOptions;   // every block's checksum verified; blocks read are cached
    leveldb::WriteOptions writeOptions; // synchronous unless the owner says otherwise
    leveldb::Iterator* iterator = nullptr;
    leveldb::DB* db = nullptr;
};

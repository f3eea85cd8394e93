#include "world/bedrockdatabase.h"

#include "services/appsettings.h"

#include <leveldb/env.h>

#include <QDebug>
#include <QFile>

namespace {

// The store's information log: every line is dropped.
class NullLogger : public leveldb::Logger
{
public:
    void Logv(const char*, va_list) override {}
};

} // namespace

BedrockDatabase::BedrockDatabase(bool createIfMissing)
    : m_bloom(leveldb::NewBloomFilterPolicy(10))
    , m_log(new NullLogger)
{
    options.create_if_missing = createIfMissing;
    options.info_log = m_log.get();
    options.write_buffer_size = 8 * 1024 * 1024;
    options.block_size = 160 * 1024;
    options.max_file_size = 2 * 1024 * 1024;
    options.filter_policy = m_bloom.get();
    options.compressors[0] = &m_rawDeflate;
    options.compressors[1] = &m_zlib;

    readOptions.verify_checksums = false;
    readOptions.fill_cache = false;
    writeOptions.sync = true;
}

BedrockDatabase::~BedrockDatabase()
{
    close();
}

bool BedrockDatabase::open(const QString& path)
{
    close();
    leveldb::DB* opened = nullptr;
    const leveldb::Status status = leveldb::DB::Open(options, QFile::encodeName(path).toStdString(), &opened);
    if (!status.ok()) {
        delete opened;
        qDebug().noquote() << QStringLiteral("ERROR-") + QString::fromStdString(status.ToString());
        return false;
    }
    db = opened;
    resetIterator();
    if (AppSettings::instance()->value(QStringLiteral("config/doBedrockCompaction")).toBool())
        db->ResumeCompaction();
    else
        db->SuspendCompaction();
    return true;
}

void BedrockDatabase::close()
{
    deleteIterator();
    delete db;
    db = nullptr;
}

void BedrockDatabase::deleteIterator()
{
    delete iterator;
    iterator = nullptr;
}

void BedrockDatabase::resetIterator()
{
    renewIterator();
    if (iterator)
        iterator->SeekToFirst();
}

void BedrockDatabase::renewIterator()
{
    deleteIterator();
    if (db)
        iterator = db->NewIterator(readOptions);
}

void BedrockDatabase::suspendCompaction()
{
    if (db)
        db->SuspendCompaction();
}

void BedrockDatabase::resumeCompaction()
{
    if (db)
        db->ResumeCompaction();
}

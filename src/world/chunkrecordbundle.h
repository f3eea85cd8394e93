#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// All stored records of one Bedrock chunk in one byte string: what a
// ":DB/:CHUNK/dim,x,z" path reads and writes. Records follow each other with
// no header, count or trailer:
//
//   width  field
//   2      key length n, unsigned, big-endian
//   n      key bytes
//   4      value length m, unsigned, big-endian
//   m      value bytes
//
// A plain value helper: no state, any thread.
class ChunkRecordBundle
{
public:
    struct Record
    {
        QByteArray key;
        QByteArray value;
    };

    // The pseudo record that a world puts right behind a chunk's metadata
    // hash record: its 4-byte big-endian value is the game version the hash
    // stands for. It is never stored.
    static const QByteArray resolvedVersionKey; // "VXL_METADATA_KEY_RESOLVED"

    static constexpr int kMaxKeyLength = 0xFFFF;

    // Appends one record. False (and `bundle` unchanged) for a key longer
    // than kMaxKeyLength bytes.
    static bool append(QByteArray& bundle, const char* key, int keyLength, const char* value, qint64 valueLength);
    static bool append(QByteArray& bundle, const QByteArray& key, const QByteArray& value);

    // Splits a whole bundle. False, with a reason in `error`, when a record's
    // lengths reach past the end of the bytes; `records` then holds nothing.
    static bool split(const QByteArray& bundle, QVector<Record>& records, QString* error = nullptr);
};

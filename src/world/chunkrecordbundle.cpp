#include "world/chunkrecordbundle.h"

#include "nbt/bytehelpers.h"

const QByteArray ChunkRecordBundle::resolvedVersionKey = QByteArrayLiteral("VXL_METADATA_KEY_RESOLVED");

bool ChunkRecordBundle::append(QByteArray& bundle, const char* key, int keyLength, const char* value,
                               qint64 valueLength)
{
    if (keyLength < 0 || keyLength > kMaxKeyLength || valueLength < 0 || valueLength > 0x7FFFFFFF - 64)
        return false;
    vxlbytes::append<quint16>(bundle, quint16(keyLength), false);
    bundle.append(key, keyLength);
    vxlbytes::append<quint32>(bundle, quint32(valueLength), false);
    bundle.append(value, int(valueLength));
    return true;
}

bool ChunkRecordBundle::append(QByteArray& bundle, const QByteArray& key, const QByteArray& value)
{
    return append(bundle, key.constData(), key.size(), value.constData(), value.size());
}

bool ChunkRecordBundle::split(const QByteArray& bundle, QVector<Record>& records, QString* error)
{
    records.clear();
    const qint64 size = bundle.size();
    qint64 pos = 0;
    while (pos < size) {
        if (size - pos < 2) {
            if (error)
                *error = QStringLiteral("key length cut off at byte %1").arg(pos);
            records.clear();
            return false;
        }
        const qint64 keyLength = readUInt16(bundle, pos, false);
        pos += 2;
        if (size - pos < keyLength + 4) {
            if (error)
                *error = QStringLiteral("key or value length cut off at byte %1").arg(pos);
            records.clear();
            return false;
        }
        Record record;
        record.key = bundle.mid(int(pos), int(keyLength));
        pos += keyLength;
        const qint64 valueLength = readUInt32(bundle, pos, false);
        pos += 4;
        if (size - pos < valueLength) {
            if (error)
                *error = QStringLiteral("value of %1 bytes reaches past the end at byte %2").arg(valueLength).arg(pos);
            records.clear();
            return false;
        }
        record.value = bundle.mid(int(pos), int(valueLength));
        pos += valueLength;
        records.append(record);
    }
    return true;
}

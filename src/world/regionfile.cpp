#include "world/regionfile.h"

#include "nbt/bytehelpers.h"

#include <QtEndian>

namespace {

// Largest region file we are willing to build in memory (QByteArray's limit
// is just below 2 GiB; a full region is about 1 GiB).
constexpr qint64 kMaxFileBytes = 0x7FF00000;

void writeBE32(QByteArray& data, int offset, quint32 value)
{
    qToBigEndian<quint32>(value, reinterpret_cast<uchar*>(data.data()) + offset);
}

// The sectors `bytes` fill, or an error when an entry cannot count them.
bool fitsEntry(qint64 bytes, QString* error)
{
    const qint64 sectors = (bytes + RegionFile::kSectorBytes - 1) / RegionFile::kSectorBytes;
    if (sectors <= RegionFile::kMaxRecordSectors)
        return true;
    *error = QStringLiteral("chunk record of %1 sectors exceeds the limit of %2")
                 .arg(sectors)
                 .arg(RegionFile::kMaxRecordSectors);
    return false;
}

bool overlaps(const RegionFile::Location& a, const RegionFile::Location& b)
{
    return a.firstSector < b.firstSector + b.sectorCount && b.firstSector < a.firstSector + a.sectorCount;
}

} // namespace

RegionFile::Location RegionFile::location(const QByteArray& header, int index)
{
    const quint32 entry = readUInt32(header, index * 4, false);
    return Location {entry >> 8, entry & 0xFF};
}

quint32 RegionFile::timeStamp(const QByteArray& header, int index)
{
    return readUInt32(header, kSectorBytes + index * 4, false);
}

bool RegionFile::isReadable(const Location& location, qint64 fileSize)
{
    if (location.sectorCount == 0 || location.firstSector < kHeaderBytes / kSectorBytes)
        return false;
    return (qint64(location.firstSector) + location.sectorCount) * kSectorBytes <= fileSize;
}

void RegionFile::setLocation(QByteArray& file, int index, const Location& location)
{
    writeBE32(file, index * 4, (location.firstSector << 8) | (location.sectorCount & 0xFF));
}

void RegionFile::setTimeStamp(QByteArray& file, int index, quint32 value)
{
    writeBE32(file, kSectorBytes + index * 4, value);
}

bool RegionFile::checkRecord(const QByteArray& record, QString* error)
{
    if (record.size() < 5) {
        *error = QStringLiteral("chunk record of %1 bytes is too short").arg(record.size());
        return false;
    }
    const quint32 length = readUInt32(record, 0, false);
    if (length == 0 || qint64(length) + 4 > record.size()) {
        *error = QStringLiteral("chunk record length %1 does not fit its %2 bytes").arg(length).arg(record.size());
        return false;
    }
    return fitsEntry(record.size(), error);
}

RegionFile::Result RegionFile::replaceSectors(QByteArray& file, int index, const Location& old,
                                              const QByteArray& padded, QString* error)
{
    const quint32 newCount = quint32(padded.size() / kSectorBytes);
    const qint64 delta = qint64(newCount) - qint64(old.sectorCount);

    // Plan first, change nothing until every check has passed.
    quint32 lastFirst = 0;
    for (int i = 0; i < kChunkCount; ++i) {
        if (i == index)
            continue;
        const Location other = location(file, i);
        if (other.sectorCount == 0 || other.firstSector < kHeaderBytes / kSectorBytes)
            continue;
        if (overlaps(other, old)) {
            *error = QStringLiteral("chunk %1 shares sectors with chunk %2").arg(index).arg(i);
            return Result::Refused;
        }
        if (other.firstSector > old.firstSector)
            lastFirst = qMax(lastFirst, other.firstSector);
    }
    if (delta > 0 && qint64(lastFirst) + delta > kMaxFirstSector) {
        *error = QStringLiteral("region file would outgrow its sector numbers");
        return Result::Refused;
    }
    if (qint64(file.size()) + delta * kSectorBytes > kMaxFileBytes) {
        *error = QStringLiteral("region file would grow too large");
        return Result::Refused;
    }

    file.replace(int(old.firstSector) * kSectorBytes, int(old.sectorCount) * kSectorBytes, padded);
    if (delta != 0) {
        for (int i = 0; i < kChunkCount; ++i) {
            if (i == index)
                continue;
            Location other = location(file, i);
            if (other.sectorCount == 0 || other.firstSector <= old.firstSector)
                continue;
            other.firstSector = quint32(qint64(other.firstSector) + delta);
            setLocation(file, i, other);
        }
    }
    return Result::Done;
}

RegionFile::Result RegionFile::placeSectors(QByteArray& file, int index, const QByteArray& payload, bool create,
                                            quint32 stamp, QString* error)
{
    if (index < 0 || index >= kChunkCount) {
        *error = QStringLiteral("chunk index %1 out of range").arg(index);
        return Result::Refused;
    }
    if (payload.isEmpty()) {
        *error = QStringLiteral("chunk payload is empty");
        return Result::Refused;
    }
    if (!fitsEntry(payload.size(), error))
        return Result::Refused;

    QByteArray padded = payload;
    const int remainder = padded.size() % kSectorBytes;
    if (remainder != 0)
        padded.append(QByteArray(kSectorBytes - remainder, '\0'));
    const quint32 count = quint32(padded.size() / kSectorBytes);

    if (file.size() < kHeaderBytes) {
        if (!create)
            return Result::Skipped;
        file = QByteArray(kHeaderBytes, '\0');
    }

    const Location old = location(file, index);
    if (isReadable(old, file.size())) {
        const Result result = replaceSectors(file, index, old, padded, error);
        if (result == Result::Done) {
            setLocation(file, index, Location {old.firstSector, count});
            setTimeStamp(file, index, stamp);
        }
        return result;
    }

    // Absent, or an entry that names nothing usable: the record goes behind
    // the last sector, which is aligned first so that the entry can name it.
    if (!create)
        return Result::Skipped;
    const qint64 aligned = (qint64(file.size()) + kSectorBytes - 1) / kSectorBytes * kSectorBytes;
    const qint64 first = aligned / kSectorBytes;
    if (first > kMaxFirstSector || aligned + padded.size() > kMaxFileBytes) {
        *error = QStringLiteral("region file would grow too large");
        return Result::Refused;
    }
    // An entry that ran past the old end would now name part of the new
    // record: it named nothing readable before, so it is cleared rather than
    // left to revive as a chunk that shares our sectors.
    const Location added {quint32(first), count};
    for (int i = 0; i < kChunkCount; ++i) {
        const Location dead = location(file, i);
        if (i != index && dead.sectorCount != 0 && dead.firstSector >= kHeaderBytes / kSectorBytes
            && !isReadable(dead, file.size()) && overlaps(dead, added)) {
            setLocation(file, i, Location {});
            setTimeStamp(file, i, 0);
        }
    }
    file.append(QByteArray(int(aligned - file.size()), '\0'));
    file.append(padded);
    setLocation(file, index, added);
    setTimeStamp(file, index, stamp);
    return Result::Done;
}

RegionFile::Result RegionFile::removeChunk(QByteArray& file, int index, QString* error)
{
    if (index < 0 || index >= kChunkCount) {
        *error = QStringLiteral("chunk index %1 out of range").arg(index);
        return Result::Refused;
    }
    if (file.size() < kHeaderBytes)
        return Result::Skipped;
    const Location old = location(file, index);
    if (!isReadable(old, file.size()))
        return Result::Skipped;
    const Result result = replaceSectors(file, index, old, QByteArray(), error);
    if (result == Result::Done) {
        setLocation(file, index, Location {});
        setTimeStamp(file, index, 0);
    }
    return result;
}

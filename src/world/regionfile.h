#pragma once

#include <QByteArray>
#include <QString>

// The game's region file, edited in memory. One file holds the 32 x 32 chunks
// of one region. Layout (all numbers big-endian):
//
//   offset  width     content
//   0       4096      1024 location entries of 4 bytes, index = lx + 32 * lz:
//                     first sector (upper 3 bytes, counted from the file start
//                     in 4096-byte sectors) and sector count (low byte);
//                     an entry of 0 means the chunk is absent
//   4096    4096      1024 time stamps (seconds since the epoch), same order
//   8192    n * 4096  sectors holding the chunk records, each padded to
//                     whole sectors (zeros when we write it; the game may
//                     leave old bytes in the padding)
//
// A chunk record: length L (4 bytes, counts the compression byte), the
// compression type (1 byte: 1 gzip, 2 zlib), then L - 1 bytes of compressed
// NBT.
//
// The editing functions keep the sectors packed the way they found them: a
// record that grows or shrinks moves every later sector, and the entries
// that point behind it, by the difference. Files written by the game may
// hold free sectors and store chunks out of index order; both survive.
//
// Damaged files: a file shorter than 8192 bytes has no chunks; an entry that
// points into the header (first sector 0 or 1), or whose sectors run past the
// end of the file, reads as absent and is never used to move or overwrite
// bytes; a chunk whose sectors overlap another chunk's is left alone. Every
// function here is pure: it changes only the array it is given, and leaves it
// untouched when it refuses.
class RegionFile
{
public:
    static constexpr int kSectorBytes = 4096;
    static constexpr int kHeaderBytes = 2 * kSectorBytes;
    static constexpr int kChunkCount = 1024;
    static constexpr int kMaxRecordSectors = 255;   // the entry's count byte
    static constexpr quint32 kMaxFirstSector = 0xFFFFFF;

    struct Location
    {
        quint32 firstSector = 0;
        quint32 sectorCount = 0;
    };

    enum class Result {
        Done,     // stored, or removed
        Skipped,  // nothing to do: absent chunk (remove) or absent target without create (write)
        Refused,  // bad record, damaged entry, or a file that would outgrow the format; `error` says why
    };

    // The entry at `index` (0 to 1023). REQUIRES: header.size() >= 4096.
    static Location location(const QByteArray& header, int index);
    static quint32 timeStamp(const QByteArray& header, int index);

    // True when the entry names sectors behind the header and inside a file of
    // `fileSize` bytes.
    static bool isReadable(const Location& location, qint64 fileSize);

    // Checks that `record` is one chunk record that fits an entry: at least
    // five bytes, its length field inside the record, at most 255 sectors.
    static bool checkRecord(const QByteArray& record, QString* error);

    // Stores `payload` as the sectors of the chunk at `index`, zero-padded to
    // whole sectors; what the payload holds is the caller's business (a Java
    // Edition caller passes a record that checkRecord accepted). Refused when
    // the payload is empty or needs more than 255 sectors. A file shorter
    // than the header becomes an empty region first (only with `create`); an
    // absent chunk is appended (only with `create`); a present chunk is
    // replaced in place. Entries that ran past the end of the file and would
    // name the appended sectors are cleared.
    // The chunk's time stamp becomes `timeStamp`.
    static Result placeSectors(QByteArray& file, int index, const QByteArray& payload, bool create,
                               quint32 timeStamp, QString* error);

    // Cuts the chunk at `index` out of the file and clears its entry and time
    // stamp. Skipped when the chunk is absent or its entry unreadable.
    static Result removeChunk(QByteArray& file, int index, QString* error);

private:
    static void setLocation(QByteArray& file, int index, const Location& location);
    static void setTimeStamp(QByteArray& file, int index, quint32 value);
    static Result replaceSectors(QByteArray& file, int index, const Location& old, const QByteArray& padded,
                                 QString* error);
};

// libFuzzer target for a Java Edition world held in memory: the same input
// as fuzz_javaworld (whose corpus it shares), taken through the readers and
// editors a JavaWorld uses, without a world folder per input. The folder
// target exercises the file plumbing at a few hundred inputs a second; this
// one reaches the byte-level code a hundred times more often.
//
// Input: [u8 path length n][n bytes: a virtual path, UTF-8]
//        [u16 big-endian level.dat length m][m bytes: level.dat]
//        [the rest: a region file]
//
// - level.dat: the world summary (gzip or raw NBT), read from a file in
//   memory-backed storage written once per input.
// - the virtual path: parsed; a plain file or region file it names must stay
//   inside the world folder.
// - the region: every chunk the header names is located the way a world
//   read does, a named record is unpacked and parsed, then records are
//   replaced (grown), added and removed, and the path's own chunk edited.
//   After each edit every chunk that could be read before reads the same
//   bytes, the edited one reads what was stored (or nothing after a
//   removal), and an edit that is refused leaves the file as it was.

#include "fuzzsupport.h"

#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/tagcompound.h"
#include "world/javaworld.h"
#include "world/regionfile.h"
#include "world/virtualworldpath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <memory>

namespace {

QString worldFolder;
QString levelPath;

constexpr quint32 kStamp = 0x5F5E1000;

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A well-formed record: length 13, zlib, the zlib stream of an empty root
// compound; `extra` zero bytes behind it make it span more sectors.
QByteArray record(int extra)
{
    QByteArray r = QByteArray::fromHex("0000000d02789ce36260600000002c000b");
    r.append(QByteArray(extra, '\0'));
    return r;
}

// Where a world read finds the chunk: its whole sectors, or an empty span
// when the entry names none inside the file. Points into `file`.
struct Span
{
    const char* data = nullptr;
    int size = 0;
};

Span sectorsOf(const QByteArray& file, int index)
{
    if (file.size() < RegionFile::kHeaderBytes)
        return {};
    const RegionFile::Location at = RegionFile::location(file, index);
    if (!RegionFile::isReadable(at, file.size()))
        return {};
    return {file.constData() + qint64(at.firstSector) * RegionFile::kSectorBytes,
            int(at.sectorCount) * RegionFile::kSectorBytes};
}

// Same bytes: whole, or (cheaper, for the many chunks of a crafted header
// that all name the same large sectors) the same length and ends.
bool sameBytes(Span a, Span b, bool whole)
{
    if (a.size != b.size)
        return false;
    if (whole || a.size <= 64)
        return std::memcmp(a.data, b.data, size_t(a.size)) == 0;
    return std::memcmp(a.data, b.data, 32) == 0 && std::memcmp(a.data + a.size - 32, b.data + b.size - 32, 32) == 0;
}

struct Snapshot
{
    QByteArray file; // shares the caller's bytes until the caller edits them
    QVector<int> readable;
};

Snapshot snapshot(const QByteArray& file)
{
    Snapshot s;
    s.file = file;
    if (file.size() < RegionFile::kHeaderBytes)
        return s;
    for (int i = 0; i < RegionFile::kChunkCount; ++i)
        if (RegionFile::isReadable(RegionFile::location(file, i), file.size()))
            s.readable.append(i);
    return s;
}

// After an edit of chunk `index`: every other chunk readable before reads
// the same bytes (the first four compared whole, the rest by their ends).
void checkOthersKept(const Snapshot& before, const QByteArray& after, int index)
{
    int compared = 0;
    for (const int i : before.readable) {
        if (i == index)
            continue;
        const bool whole = compared++ < 4;
        check(sameBytes(sectorsOf(after, i), sectorsOf(before.file, i), whole));
    }
}

QByteArray padded(const QByteArray& payload)
{
    QByteArray p = payload;
    const int remainder = p.size() % RegionFile::kSectorBytes;
    if (remainder)
        p.append(QByteArray(RegionFile::kSectorBytes - remainder, '\0'));
    return p;
}

void place(QByteArray& file, int index, const QByteArray& payload, bool create)
{
    const Snapshot before = snapshot(file);
    QString error;
    const RegionFile::Result result = RegionFile::placeSectors(file, index, payload, create, kStamp, &error);
    if (result != RegionFile::Result::Done) {
        check(file == before.file);
        check(result == RegionFile::Result::Skipped || !error.isEmpty());
        return;
    }
    const QByteArray expected = padded(payload);
    check(sameBytes(sectorsOf(file, index), Span {expected.constData(), expected.size()}, true));
    check(RegionFile::timeStamp(file, index) == kStamp);
    checkOthersKept(before, file, index);
}

void remove(QByteArray& file, int index)
{
    const Snapshot before = snapshot(file);
    QString error;
    const RegionFile::Result result = RegionFile::removeChunk(file, index, &error);
    if (result != RegionFile::Result::Done) {
        check(file == before.file);
        return;
    }
    check(RegionFile::location(file, index).sectorCount == 0 && RegionFile::location(file, index).firstSector == 0);
    check(file.size() < before.file.size());
    checkOthersKept(before, file, index);
}

// A world never reaches outside its folder through a path it was given: the
// parsed file, joined to the folder the way the world joins it, stays below
// the folder. (The parsed name itself may begin with a backslash: "./\x" is
// cleaned to "\x", an ordinary name inside the folder on this system.)
void checkConfined(const QString& relative)
{
    check(!relative.isEmpty() && !relative.startsWith(QLatin1Char('/')));
    const QString joined = QDir::cleanPath(worldFolder + QLatin1Char('/') + relative);
    check(joined.startsWith(worldFolder + QLatin1Char('/')));
}

// The first readable record the header names, unpacked and parsed as a world
// read would.
void readOneRecord(const QByteArray& region, const Snapshot& snap)
{
    for (const int i : snap.readable) {
        const Span span = sectorsOf(region, i);
        const QByteArray sectors = QByteArray::fromRawData(span.data, span.size);
        QString error;
        if (!RegionFile::checkRecord(sectors, &error))
            continue;
        const quint32 length = quint32(quint8(sectors[0])) << 24 | quint32(quint8(sectors[1])) << 16
                             | quint32(quint8(sectors[2])) << 8 | quint8(sectors[3]);
        const quint8 compression = quint8(sectors[4]);
        if (compression != 1 && compression != 2)
            continue;
        const QByteArray nbt = gUncompress(sectors.mid(5, int(length) - 1));
        if (!nbt.isEmpty())
            std::unique_ptr<TagCompound>(NBTParser(false).parse(nbt, 0));
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vxlfuzz::init(argc, argv);
    static QTemporaryDir folder;
    if (!folder.isValid())
        std::abort();
    worldFolder = folder.path() + QStringLiteral("/world");
    levelPath = worldFolder + QStringLiteral("/level.dat");
    if (!QDir().mkpath(worldFolder))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const vxlfuzz::JavaWorldInput in = vxlfuzz::splitJavaWorldInput(data, size);
    const QString& fuzzedPath = in.path;
    const QByteArray& level = in.level;
    QByteArray region = in.region;

    // The summary, when there is a level.dat.
    if (!level.isEmpty()) {
        QFile f(levelPath);
        check(f.open(QIODevice::WriteOnly) && f.write(level) == level.size());
        f.close();
        JavaWorld::readSummary(worldFolder);
    }

    // The path.
    const VirtualWorldPath path = VirtualWorldPath::parse(fuzzedPath);
    int pathIndex = -1;
    if (path.kind() == VirtualWorldPath::Kind::PlainFile || path.kind() == VirtualWorldPath::Kind::RegionChunk)
        checkConfined(path.file());
    if (path.kind() == VirtualWorldPath::Kind::RegionChunk) {
        check(path.localX() >= 0 && path.localX() < 32 && path.localZ() >= 0 && path.localZ() < 32);
        pathIndex = path.regionIndex();
    }

    // The region: read, then edited.
    const Snapshot original = snapshot(region);
    readOneRecord(region, original);
    const int a = size ? data[size - 1] % 1024 : 0;
    const int b = size > 1 ? (data[size - 2] * 7) % 1024 : 5;
    const QByteArray grown = record(5000);
    const QByteArray small = record(0);
    QString error;
    check(RegionFile::checkRecord(grown, &error) && RegionFile::checkRecord(small, &error));
    place(region, a, grown, false);
    place(region, b, small, true);
    remove(region, (a + 1) % 1024);
    if (pathIndex >= 0) {
        if (size % 2)
            remove(region, pathIndex);
        else
            place(region, pathIndex, small, true);
    }
    return 0;
}

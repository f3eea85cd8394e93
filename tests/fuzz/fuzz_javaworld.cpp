// libFuzzer target for a Java Edition world whose region file, level.dat and
// one caller path come from outside (JavaWorld over RegionFile).
//
// Input: [u8 path length n][n bytes: a virtual path, UTF-8]
//        [u16 big-endian level.dat length m][m bytes: level.dat]
//        [the rest: region/r.0.0.mca]
// Short inputs simply leave the later parts empty.
//
// The world folder sits in a fence folder beside a canary file. The world is
// opened (summary from level.dat), listed, the first chunks the region header
// names read, chunks written, replaced and removed, and the fuzzed path read,
// written and removed. Afterwards the fence must hold nothing but the world folder and
// the unchanged canary, and no read may have returned the canary's bytes:
// a damaged world never reaches a path outside its own folder.

#include "fuzzsupport.h"

#include "world/javaworld.h"
#include "world/virtualworldpath.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace {

constexpr int kNamedReads = 32;

const QByteArray kCanary = QByteArrayLiteral("canary: never read or written through a world\n");

QTemporaryDir* fence = nullptr;

bool put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray get(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A well-formed record: length 13, zlib, the zlib stream of an empty root compound.
QByteArray smallRecord()
{
    return QByteArray::fromHex("0000000d02789ce36260600000002c000b");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vxlfuzz::init(argc, argv);
    fence = new QTemporaryDir;
    if (!fence->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const vxlfuzz::JavaWorldInput in = vxlfuzz::splitJavaWorldInput(data, size);
    const QString& fuzzedPath = in.path;
    const QByteArray& level = in.level;
    const QByteArray &region = in.region;

    const QString root = fence->path();
    const QString folder = root + QStringLiteral("/world");
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(folder + QStringLiteral("/region")) || !put(root + QStringLiteral("/canary"), kCanary)
        || !put(folder + QStringLiteral("/level.dat"), level)
        || !put(folder + QStringLiteral("/region/r.0.0.mca"), region))
        std::abort();

    // Reads inside the world return the canary's bytes legitimately when the
    // world's own files hold them; the fence's listing and the canary file
    // are still checked then.
    const bool canaryInside = level == kCanary || region == kCanary;
    bool leaked = false;
    {
        JavaWorld world(folder, false);
        world.listFiles();
        const QString regionFile = QStringLiteral("region/r.0.0.mca");
        // The first chunks the header names, and the first and last entries.
        // Every named chunk's bytes are taken apart by the in-memory target
        // (fuzz_javaworldmem); here a few reads per input show the file
        // plumbing, which a thousand reads of one file would only repeat.
        int reads = 0;
        for (int i = 0; i < 1024; ++i) {
            const bool named = region.size() >= 4 * (i + 1) && (region[4 * i] || region[4 * i + 1]
                                                               || region[4 * i + 2] || region[4 * i + 3]);
            if (!((named && reads < kNamedReads) || i == 0 || i == 1023))
                continue;
            ++reads;
            if (world.readFile(VirtualWorldPath::regionChunk(regionFile, i % 32, i / 32)) == kCanary)
                leaked = true;
        }
        const int a = size ? data[size - 1] % 1024 : 0;
        const int b = size > 1 ? (data[size - 2] * 7) % 1024 : 5;
        QByteArray grown = smallRecord();
        grown.append(QByteArray(5000, '\0'));
        world.writeFile(VirtualWorldPath::regionChunk(regionFile, a % 32, a / 32), grown, false);
        world.writeFile(VirtualWorldPath::regionChunk(regionFile, b % 32, b / 32), smallRecord(), true);
        world.removeFile(VirtualWorldPath::regionChunk(regionFile, (a + 1) % 32, (a + 1) / 32 % 32));
        world.flush();
        world.readFile(VirtualWorldPath::regionChunk(regionFile, b % 32, b / 32));

        if (world.readFile(fuzzedPath) == kCanary)
            leaked = true;
        world.writeFile(fuzzedPath, smallRecord(), false);
        world.writeFile(fuzzedPath, smallRecord(), true);
        if (world.readFile(fuzzedPath) == kCanary)
            leaked = true;
        world.removeFile(fuzzedPath);
        world.setSuspended(true);
    }

    const QStringList inFence =
        QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if ((leaked && !canaryInside) || inFence != QStringList({QStringLiteral("canary"), QStringLiteral("world")})
        || get(root + QStringLiteral("/canary")) != kCanary)
        std::abort();
    return 0;
}

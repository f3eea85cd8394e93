// libFuzzer target for the zip extractor (ZipUtils::extract).
//
// The extractor is called directly on the fuzzed bytes: a caller's hash check
// would stop every input long before the extractor saw it. Every input is
// unpacked below a fresh work folder inside a fixed fence folder; after each
// run the fence must hold nothing but the work folder (no entry escaped, no
// temporary or set-aside folder was left behind), and an extraction that
// failed must leave the work folder without its destination.
//
// Build (clang, from the repository root; QuaZip and Qt Core from the system):
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -fPIC \
//     -Isrc $(pkg-config --cflags Qt5Core quazip1-qt5) \
//     tests/services/fuzz_ziputils.cpp src/services/ziputils.cpp \
//     $(pkg-config --libs Qt5Core quazip1-qt5) -o fuzz_ziputils
//   ./fuzz_ziputils -max_total_time=20 -timeout=1 corpus/
// Seeds: any small zip files (the archives tst_ziputils writes are a start).

#include "services/ziputils.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

QStringList listAll(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        out.append(QDir(folder).relativeFilePath(it.next()));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir fence;
    if (!fence.isValid())
        std::abort();
    // The fence is also the current folder, so a path that lost its folder
    // and landed relative to it shows up in the check below.
    static const bool inFence = QDir::setCurrent(fence.path());
    if (!inFence)
        std::abort();
    const QString work = fence.path() + QStringLiteral("/work");
    const QString dest = work + QStringLiteral("/out");
    QDir(work).removeRecursively();
    QDir().mkpath(work);

    QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    ZipUtils::Limits limits;
    limits.maxTotalBytes = 8 * 1024 * 1024;
    limits.maxEntries = 4096;
    const ZipUtils::Result result = ZipUtils::extract(&buffer, dest, {}, limits);

    // Nothing beside the work folder, ever.
    if (QDir(fence.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
        != QStringList{QStringLiteral("work")})
        std::abort();
    const QStringList inWork = QDir(work).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    if (result.ok) {
        if (inWork != QStringList{QStringLiteral("out")})
            std::abort();
        // Everything written is one of the archive's entries.
        for (const QString& path : listAll(dest)) {
            if (!result.entries.contains(path) && !result.entries.contains(path + QLatin1Char('/'))) {
                bool parentOfEntry = false;
                for (const QString& e : result.entries)
                    parentOfEntry = parentOfEntry || e.startsWith(path + QLatin1Char('/'));
                if (!parentOfEntry)
                    std::abort();
            }
        }
    } else if (!inWork.isEmpty() || result.error.isEmpty()) {
        std::abort();
    }
    return 0;
}

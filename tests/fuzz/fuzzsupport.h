#pragma once

// Shared set-up of the fuzz targets: a private home (settings and caches of
// the process never touch the user's), a core application for the Qt parts
// that want one, and silence for the readers' log lines, which would
// otherwise dominate the run time.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdint>
#include <cstdlib>

namespace vxlfuzz {

inline void quietHandler(QtMsgType type, const QMessageLogContext&, const QString&)
{
    if (type == QtFatalMsg)
        std::abort();
}

// Call once from LLVMFuzzerInitialize.
inline void init(int* argc, char*** argv)
{
    static QTemporaryDir home;
    if (!home.isValid())
        std::abort();
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("VXL_FUZZ_VERBOSE"))
        qInstallMessageHandler(quietHandler);
    static int appArgc = 1;
    static char* appArgv[] = {(*argv)[0], nullptr};
    static QCoreApplication app(appArgc, appArgv);
    Q_UNUSED(argc);
}

// Seed mode: with VXL_FUZZ_WRITE_SEEDS=<folder> in the environment, a
// target that makes its own seeds (from our writers or test fixtures)
// writes them there and exits. Returns the folder, or empty when not asked.
inline QString seedFolder()
{
    return qEnvironmentVariable("VXL_FUZZ_WRITE_SEEDS");
}

inline void writeSeed(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(folder);
    QFile f(folder + QLatin1Char('/') + name);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        std::abort();
}

// The input as a byte array sharing the fuzzer's buffer (no copy). Readers
// that keep the array must copy it.
inline QByteArray bytes(const uint8_t* data, size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
}

// The Java world targets' input: [u8 path length n][n bytes: a virtual path,
// UTF-8][u16 big-endian level.dat length m][m bytes: level.dat][the rest: a
// region file]. Short inputs leave the later parts empty; every part is a copy.
struct JavaWorldInput
{
    QString path;
    QByteArray level;
    QByteArray region;
};

inline JavaWorldInput splitJavaWorldInput(const uint8_t* data, size_t size)
{
    JavaWorldInput in;
    size_t at = 0;
    const size_t pathLength = size > 0 ? data[at++] : 0;
    const size_t pathTake = qMin(pathLength, size - at);
    in.path = QString::fromUtf8(reinterpret_cast<const char*>(data + at), int(pathTake));
    at += pathTake;
    size_t levelLength = 0;
    if (size - at >= 2) {
        levelLength = size_t(data[at]) << 8 | data[at + 1];
        at += 2;
    }
    const size_t levelTake = qMin(levelLength, size - at);
    in.level = QByteArray(reinterpret_cast<const char*>(data + at), int(levelTake));
    at += levelTake;
    in.region = QByteArray(reinterpret_cast<const char*>(data + at), int(size - at));
    return in;
}

} // namespace vxlfuzz

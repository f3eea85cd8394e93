// libFuzzer target for the PS3 save's PARAM.SFO readers (the import dialog's
// full reader and the save title check). The input is the file.

#include "fuzzsupport.h"

#include "world/ps3savedata.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

QString sfoPath;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vxlfuzz::init(argc, argv);
    static QTemporaryDir folder;
    if (!folder.isValid())
        std::abort();
    sfoPath = folder.path() + QStringLiteral("/PARAM.SFO");
    const QString seeds = vxlfuzz::seedFolder();
    if (!seeds.isEmpty()) {
        vxlfuzz::writeSeed(seeds, QStringLiteral("written"),
                           PS3SaveData::buildParamSfo(QByteArrayLiteral("0123456789abcdef"), QByteArray(16, '\x5a'),
                                                      7, QByteArrayLiteral("My World"),
                                                      QStringLiteral("NPEB01899--0000000001")));
        std::exit(0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile f(sfoPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    PS3SaveData::readParamSfo(sfoPath);
    PS3SaveData::readSaveTitle(sfoPath);
    return 0;
}

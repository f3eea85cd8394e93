// libFuzzer target for the console save container (ConsoleSaveArchive).
// A container read without fault must write back to a container that reads
// to the same files.

#include "fuzzsupport.h"

#include "world/consolesavearchive.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vxlfuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    bool intact = false;
    const ConsoleSaveArchive archive = ConsoleSaveArchive::parse(vxlfuzz::bytes(data, size), &intact);
    for (const ConsoleSaveFile& file : archive.files)
        archive.indexOf(file.name);
    const QByteArray written = archive.serialize();
    if (intact && !written.isEmpty()) {
        bool again = false;
        const ConsoleSaveArchive reread = ConsoleSaveArchive::parse(written, &again);
        if (!again || reread.files.size() != archive.files.size())
            std::abort();
        for (int i = 0; i < archive.files.size(); ++i) {
            if (reread.files[i].name != archive.files[i].name || reread.files[i].data != archive.files[i].data)
                std::abort();
        }
    }
    return 0;
}

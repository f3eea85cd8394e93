// libFuzzer target for the binary NBT reader in both byte orders
// (NBTParser::parse).
//
// Every input is read big-endian and little-endian. A tree that reads must
// write again, and what it writes must read back to the same bytes: a reader
// and writer that disagree on a tree the reader accepted would lose data on
// the next save.

#include "fuzzsupport.h"

#include "nbt/nbtparser.h"
#include "nbt/tagcompound.h"

#include <memory>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vxlfuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = vxlfuzz::bytes(data, size);
    for (const bool littleEndian : {false, true}) {
        const NBTParser parser(littleEndian);
        const std::unique_ptr<TagCompound> root(parser.parse(input, 0));
        if (!root)
            continue;
        const QByteArray written = parser.serialize(root.get());
        if (written.isEmpty())
            std::abort();
        const std::unique_ptr<TagCompound> again(parser.parse(written, 0));
        if (!again || parser.serialize(again.get()) != written)
            std::abort();
    }
    return 0;
}

// libFuzzer target for the zlib/gzip inflater (gUncompress).
//
// The inflater must never hand back part of a damaged stream; what it does
// hand back must survive a gzip round trip unchanged.

#include "fuzzsupport.h"

#include "nbt/compression.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vxlfuzz::init(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray out = gUncompress(vxlfuzz::bytes(data, size));
    if (!out.isEmpty() && gUncompress(gCompress(out)) != out)
        std::abort();
    return 0;
}

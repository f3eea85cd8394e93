// libFuzzer target for the console run-length step. The decoder takes any
// bytes; the encoder's output of any bytes must decode to them again.

#include "fuzzsupport.h"

#include "world/consolecodec.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vxlfuzz::init(argc, argv);
    initConsoleRle();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = vxlfuzz::bytes(data, size);
    const QByteArray decoded = rleDecode(input);
    if (rleDecode(rleEncode(input)) != input)
        std::abort();
    if (rleDecode(rleEncode(decoded)) != decoded)
        std::abort();
    return 0;
}

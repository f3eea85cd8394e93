#pragma once

#include <QString>
#include <QtGlobal>
#include <cstddef>

// Parameter block handed to both context-creating operations: three 32-bit
// values (flags, window size in bytes, partition size in bytes). The Xbox 360
// codecs pass flags 1, window 0x20000 and partition 0x80000.
struct XMemCodecParameters
{
    quint32 flags = 1;
    quint32 windowSize = 0x20000;
    quint32 compressionPartitionSize = 0x80000;
};

using XMemContext = void*;

// The LZX codec bridge: a process-wide set of six entry-point slots with a
// load and an unload step and six forwarding operations.
//
// On this system the slots are filled with the program's own LZX codec
// (LzxEncoder / LzxDecoder); no outside library is ever loaded. load() keeps
// the known-build check for a library file that is present: a file whose MD5
// is not one of the known builds is refused and the slots stay empty.
//
// Threads: load() and unload() run on the main thread while no codec runs;
// the forwarding operations may then run on several threads at once, each
// caller with its own context. While a slot is empty its operation does
// nothing (leaving the caller's variables as they were) and returns 0.
class XMemCodecLoader
{
public:
    // Results of the forwarding operations (0 is success).
    enum Result : qint32 {
        Ok = 0,
        ErrorInvalidArgument = -1,
        ErrorUnsupported = -2,  // other codec type or window size, E8 translation
        ErrorBufferTooSmall = -3,
        ErrorDamagedData = -4,
    };
    // load() result for a present library file that is not a known build.
    static constexpr qint32 ErrorUnknownBuild = 193;
    static constexpr qint32 CodecLzx = 1;

    // Fills the six slots. A missing file gets the built-in codec; a present
    // file is hashed first: a known build also gets the built-in codec, any
    // other file returns ErrorUnknownBuild (or the hashing error) and leaves
    // the slots empty. Returns 0 on success. Starts from the unloaded state.
    static qint32 load(const QString& libraryPath);
    // load() unless the slots are already filled: for whatever starts work
    // that reads or writes Xbox 360 saves, from any thread. Safe beside
    // codec operations already running (a filled set is never replaced).
    // Returns 0 when the slots are filled.
    static qint32 ensureLoaded(const QString& libraryPath = QStringLiteral("XnaNative.dll"));
    // Clears the six slots. Does nothing when nothing is loaded.
    static void unload();
    static bool isLoaded();

    // True when the lower-case hexadecimal MD5 names a known build.
    static bool isKnownBuild(const char* md5Hex);

    // Creates a context for codec type 1 (LZX) with the given parameters
    // (window size 0x20000, or 0 for that default). The context belongs to the
    // caller, who destroys it with the matching destroy operation.
    static qint32 createCompressionContext(qint32 codecType, const XMemCodecParameters* parameters,
                                           quint32 flags, XMemContext* context);
    // Streams input through the context: a call with data encodes it, a call
    // with an empty source flushes the rest; the stream is the concatenation
    // of all outputs. *destinationSize: in the capacity, out the bytes written
    // (0 on failure). A context that failed once fails every later call.
    static qint32 compress(XMemContext context, void* destination, size_t* destinationSize,
                           const void* source, size_t* sourceSize);
    static void destroyCompressionContext(XMemContext context);

    static qint32 createDecompressionContext(qint32 codecType,
                                             const XMemCodecParameters* parameters, quint32 flags,
                                             XMemContext* context);
    // Decodes one whole stream. *destinationSize: in the capacity, out the
    // bytes written (0 on failure). Never writes past the capacity.
    static qint32 decompress(XMemContext context, void* destination, size_t* destinationSize,
                             const void* source, size_t* sourceSize);
    static qint32 destroyDecompressionContext(XMemContext context);
};

// Writes the 32 lower-case hexadecimal digits of the MD5 of the whole file and
// a terminating zero into `out` (room for 33 characters). Returns 0, or 160
// when `out` is null, or the file error number when the file cannot be opened
// or read (with a diagnostic on standard output).
qint32 md5HexOfFile(const QString& path, char* out);

// Base address of the first module named "XnaNative.dll" (case ignored)
// mapped into the process, or 0. Reads the process's memory map.
quintptr findModuleBase(qint64 processId);

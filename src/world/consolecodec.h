#pragma once

#include <QByteArray>
#include <QString>

// Console save and chunk codecs: the run-length step shared by every console
// edition, and the Xbox 360 save and chunk layouts over LZX.
//
// Free functions on byte arrays; all header fields are big-endian. They keep
// no state besides the run-length escape prepared once, so they may run on
// several threads at once. Failures give an empty result; the caller logs.
//
// Xbox 360 save:  u32 (LZX stream size + 8), u64 uncompressed size, stream.
// Xbox 360 chunk: flags byte + u24 LZX stream size, u32 size before the
//                 run-length step, stream.
// Chunk flags byte: 0x80 run-length step applied, 0x40 the caller's second
// flag (only stored); readers take the payload as run-length encoded exactly
// when the byte is 0x80 or 0xC0.

// Prepares the run-length escape (0xFF) and its search. Called once from main
// before any codec runs; the run-length functions prepare it themselves on
// first use as well.
void initConsoleRle();

// Run-length step, escape 0xFF. A run of n equal bytes b (n <= 256; longer
// runs are cut into runs of 256) becomes FF (n-1) b when n >= 4, FF (n-1) when
// b is 0xFF and n <= 3, and stays as it is otherwise. Empty input gives empty
// output.
QByteArray rleEncode(const QByteArray& data);
// Inverse of rleEncode. An escape cut off by the end of the input ends the
// output there (nothing past the input is read).
QByteArray rleDecode(const QByteArray& data);

// Compresses `sourceSize` bytes into `destination`, whose size is the
// capacity (LzxEncoder::worstCaseSize of the source size always suffices):
// the data in one call through the codec bridge, then a call with an empty
// source that flushes. Returns the stream size, or -1 when the codec is not
// loaded, fails, or does not return one whole stream of the input.
qint64 lzxCompress(QByteArray& destination, const char* source, qint64 sourceSize);

// The Xbox 360 codecs need the LZX codec loaded (XMemCodecLoader::load);
// without it they return empty. The decompressors return empty unless the
// stream decodes whole to exactly the size its header gives; a chunk's stream
// may decode to up to twice its size before the run-length step is undone.
// The compressors return empty when the codec fails, never a header around a
// partial stream.
QByteArray decompressChunkXbox360(const QByteArray& payload, bool& runLength);
QByteArray chunkDecompressorXbox360(const QByteArray& payload);
QByteArray compressChunkXbox360(const QByteArray& chunk, bool runLength, bool secondFlag);
QByteArray decompressSaveXbox360(const QByteArray& save);
QByteArray compressSaveXbox360(const QByteArray& container);
QByteArray loadSaveXbox360(const QString& path);

// PlayStation 3 (zlib level 6; the stored streams lack their 2-byte zlib
// header, which the readers put back before inflating; the Adler-32 trailer
// stays):
//   save:  00 00 00 00, u32 container size, u32 container size, stream.
//          A save whose first four bytes are not zero is a container stored
//          uncompressed and passes through decompressSavePs3 unchanged.
//   chunk: flags byte + u24 (stream size + 4), u32 size before the
//          run-length step, u32 size after it (the deflate input), stream.
// Wii U (zlib at the default level, streams with their 78 9C header):
//   save:  u64 container size, stream.
//   chunk: flags byte + u24 size of everything after byte 3, u32 size before
//          the run-length step, stream.
//
// The decompressors return empty unless the stream inflates whole (its end
// and checksum reached) to exactly the size its header declares; a size
// field never makes them reserve more than the stream produces. A chunk must
// come out at its size before the run-length step (after undoing the step
// when its flags say so). The compressors return empty when a size does not
// fit its field.
QByteArray decompressChunkPs3(const QByteArray& payload, bool& runLength);
QByteArray chunkDecompressorPs3(const QByteArray& payload);
QByteArray compressChunkPs3(const QByteArray& chunk, bool runLength, bool secondFlag);
QByteArray decompressSavePs3(const QByteArray& save);
QByteArray compressSavePs3(const QByteArray& container);
// `path` is the save folder's "GAMEDATA" file.
QByteArray loadSavePs3(const QString& path);

QByteArray decompressChunkWiiU(const QByteArray& payload, bool& runLength);
QByteArray chunkDecompressorWiiU(const QByteArray& payload);
QByteArray compressChunkWiiU(const QByteArray& chunk, bool runLength, bool secondFlag);
// A damaged save also logs "Input data is corrupted".
QByteArray decompressSaveWiiU(const QByteArray& save);
QByteArray compressSaveWiiU(const QByteArray& container);
QByteArray loadSaveWiiU(const QString& path);

// The four codecs a console world holds, chosen by the platform id
// (2 Xbox 360, 3 PlayStation 3, 4 Wii U). Any other id gives null pointers.
struct ConsoleCodecs
{
    QByteArray (*loadSave)(const QString& path) = nullptr;
    QByteArray (*chunkDecompressor)(const QByteArray& payload) = nullptr;
    QByteArray (*saveCompressor)(const QByteArray& container) = nullptr;
    QByteArray (*chunkCompressor)(const QByteArray& chunk, bool runLength, bool secondFlag) = nullptr;

    bool isValid() const { return loadSave && chunkDecompressor && saveCompressor && chunkCompressor; }
};
ConsoleCodecs consoleCodecs(int platform);

#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

// What the full PARAM.SFO reader gives; every field empty or 0 when nothing
// was read.
struct ParamSfoInfo
{
    QByteArray subTitle;
    QByteArray title;
    QByteArray saveDataDirectory;
    QByteArray accountId;
    QByteArray psid;
    quint32 userId = 0;
};

// A PlayStation 3 save folder as a container: "GAMEDATA" (the console save
// archive, written by the export), "ICON0.png", "THUMB", and the two files
// this class writes and reads, "METADATA" and "PARAM.SFO".
//
// PARAM.SFO (integers little-endian):
//
//   0    4          magic 00 50 53 46
//   4    4          version 01 01 00 00
//   8    4          key table start (from the file start)
//   12   4          data table start (from the file start)
//   16   4          entry count
//   20   16 * n     index: u16 key offset (in the key table), u16 format
//                   (0x0004 raw bytes, 0x0204 UTF-8 text with its zero,
//                   0x0404 32-bit integer), u32 data length (bytes used),
//                   u32 maxLength (size of the data area), u32 data offset
//                   (in the data table)
//   key table       the keys, each with one zero byte, in index order,
//                   padded with zeros to a multiple of 4
//   data table      each entry's data area: the value, then zeros up to
//                   maxLength
//
// METADATA (256 bytes, integers big-endian): u32 3, u32 size of GAMEDATA,
// u32 size of THUMB, CRC-32 of GAMEDATA, CRC-32 of THUMB, 236 zero bytes.
//
// PARAM.SFO files are read from drives: the readers check every offset,
// count and length against the file and give an empty result for a file
// that is short, crafted or larger than kMaxParamSfoBytes.
class PS3SaveData
{
public:
    static constexpr qint64 kMaxParamSfoBytes = 1 << 20; // a real one is under 3 KB

    explicit PS3SaveData(const QDir& folder);

    // Builds "METADATA" from the "GAMEDATA" and "THUMB" in the folder (a
    // missing file counts as empty). Returns whether it was written.
    bool writeMetadata();

    // Builds "PARAM.SFO" with the eleven entries of the save format. Values
    // longer than their data area are cut to fit it (text at a character
    // boundary, keeping its zero byte); shorter byte values are padded with
    // zeros. Returns whether the file was written (atomically).
    bool writeParamSfo(const QByteArray& accountId, const QByteArray& psid, quint32 userId,
                       const QByteArray& subTitle, const QString& saveDataDirectory);

    // The full reader of the import dialog: "SUB_TITLE", "TITLE",
    // "SAVEDATA_DIRECTORY", "ACCOUNT_ID", and from "PARAMS" the user id (u32
    // at 24) and PSID (16 bytes at 28).
    static ParamSfoInfo readParamSfo(const QString& path);

    // The world's name when the file (a PARAM.SFO) belongs to a save of the
    // game: its "TITLE" holds "Minecraft" and "PlayStation"; then the
    // "SUB_TITLE" without its zero byte. Only text entries with a data area
    // of 128 bytes are looked at. Empty otherwise.
    static QByteArray readSaveTitle(const QString& path);

    // CRC-32 (reflected polynomial 0xEDB88320, initial value and final
    // complement all ones: the one of zlib); 0 for no bytes.
    static quint32 crc32(const QByteArray& data);

    // The PARAM.SFO bytes that writeParamSfo writes.
    static QByteArray buildParamSfo(const QByteArray& accountId, const QByteArray& psid, quint32 userId,
                                    const QByteArray& subTitle, const QString& saveDataDirectory);
    // The METADATA bytes for the given file contents.
    static QByteArray buildMetadata(const QByteArray& gameData, const QByteArray& thumb);

private:
    QDir m_folder;
};

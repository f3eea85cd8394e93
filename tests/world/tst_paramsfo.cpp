/*
 * Checks PS3SaveData's PARAM.SFO and METADATA writers and its two readers, the full readParamSfo
 * and the quick readSaveTitle, against a Python script that parses the written files by the
 * format's layout and prints JSON. craft builds hand-made SFO files from Item lists, so the quick
 * reader can be fed titles, formats and area sizes it must reject; store writes bytes to a fresh
 * temporary folder and returns the path. The later tests truncate and patch a built file, and
 * require both readers to return empty fields.
 */
#include "world/ps3savedata.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Its own namespace: it is compiled in one unit with other test files.
namespace tst_paramsfo {

// Reads a PARAM.SFO by the format's rules and prints it as JSON; also the
// zlib CRC-32 and the METADATA fields of a save folder.
static const char kOracle[] = R"PY(
import json, struct, sys, zlib
folder = sys.argv[1]
data = open(folder + '/PARAM.SFO', 'rb').read()
magic, version, key_start, data_start, count = struct.unpack('<4s4sIII', data[:20])
entries = []
for i in range(count):
    key_off, fmt, length, max_len, data_off = struct.unpack('<HHIII', data[20 + 16 * i:36 + 16 * i])
    key = data[key_start + key_off:data.index(b'\0', key_start + key_off)].decode()
    area = data[data_start + data_off:data_start + data_off + max_len]
    entries.append({'key': key, 'format': fmt, 'length': length, 'max': max_len, 'offset': data_off,
                    'keyOffset': key_off, 'value': area[:length].hex(), 'rest': area[length:].strip(b'\0').hex()})
meta = open(folder + '/METADATA', 'rb').read()
game = open(folder + '/GAMEDATA', 'rb').read()
thumb = open(folder + '/THUMB', 'rb').read()
print(json.dumps({'magic': magic.hex(), 'version': version.hex(), 'keyStart': key_start, 'dataStart': data_start,
                  'size': len(data), 'entries': entries,
                  'metadataOk': len(meta) == 256 and meta == struct.pack('>IIIII', 3, len(game), len(thumb),
                      zlib.crc32(game), zlib.crc32(thumb)) + b'\0' * 236}))
)PY";

namespace {

// The TITLE text the writer stores and the quick reader accepts, kept as raw bytes.
const QByteArray kTitle = QByteArray::fromHex("4D696E6563726166743A20506C617953746174696F6EC2AE332045646974696F6E");

// Little-endian 32-bit field, the byte order of the SFO header and index.
QByteArray le32(quint32 v)
{
    QByteArray out(4, '\0');
    qToLittleEndian<quint32>(v, out.data());
    return out;
}

QByteArray le16(quint16 v)
{
    QByteArray out(2, '\0');
    qToLittleEndian<quint16>(v, out.data());
    return out;
}

// One index entry for craft: its key, its format code, its stored value and the size of its data
// area.
struct Item
{
    QByteArray key;
    quint16 format;
    QByteArray value; // as stored, text with its zero
    // Size of the entry's data area; the value is padded with zeros up to it, so it must be at
    // least value.size().
    quint32 maxLength;
};

// A PARAM.SFO of our own making for the readers.
QByteArray craft(const QList<Item>& items)
{
    // Builds the 16-byte index records, the zero-terminated key table and the data areas side by
    // side, each offset taken from the current size of its table.
    QByteArray index, keys, data;
    for (const Item& item : items) {
        // Index record layout: 16-bit key offset, 16-bit format, 32-bit value length, 32-bit area
        // size, 32-bit data offset.
        index += le16(quint16(keys.size())) + le16(item.format) + le32(quint32(item.value.size()))
            + le32(item.maxLength) + le32(quint32(data.size()));
        keys += item.key + '\0';
        QByteArray area = item.value;
        area.append(QByteArray(int(item.maxLength) - area.size(), '\0'));
        data += area;
    }
    // Header: magic and version bytes, then the key table start (20 + index), the data table start
    // (right after the keys, with no padding) and the entry count.
    return QByteArray::fromHex("0050534601010000") + le32(quint32(20 + index.size()))
        + le32(quint32(20 + index.size() + keys.size())) + le32(quint32(items.size())) + index + keys + data;
}

// Each call makes a new temporary folder, so files stored in one test never overwrite each other;
// the result of writeFile is not checked.
QString store(const QByteArray& bytes)
{
    const QString path = vxltest::makeTempDir() + QStringLiteral("/PARAM.SFO");
    vxltest::writeFile(path, bytes);
    return path;
}

// Fixed 16-byte account and PSID values, distinct so a swapped field would show.
const QByteArray kAccount = QByteArray::fromHex("00112233445566778899aabbccddeeff");
const QByteArray kPsid = QByteArray::fromHex("0f0e0d0c0b0a09080706050403020100");

} // namespace

class TestParamSfo : public QObject
{
    Q_OBJECT
private slots:
    void writtenLayoutMatchesAnIndependentReader()
    {
        const QString dir = vxltest::makeTempDir();
        QVERIFY(vxltest::writeFile(dir + QStringLiteral("/GAMEDATA"), QByteArray("game data bytes").repeated(300)));
        QVERIFY(vxltest::writeFile(dir + QStringLiteral("/THUMB"), QByteArray("\x89PNG thumb", 10)));
        // GAMEDATA and THUMB are written first so writeMetadata records their real sizes and CRCs,
        // which the script checks against its own zlib values.
        PS3SaveData save {QDir(dir)};
        QVERIFY(save.writeMetadata());
        QVERIFY(save.writeParamSfo(kAccount, kPsid, 0x01020304u, QByteArray("My W\xc3\xb6rld"),
                                   QStringLiteral("NPEB01899--0001")));

        QProcess python;
        // The folder is the script's only argument; it reads PARAM.SFO, METADATA, GAMEDATA and
        // THUMB from it.
        python.start(vxltest::python3(), {QStringLiteral("-c"), QString::fromUtf8(kOracle), dir});
        QVERIFY2(python.waitForFinished(60000), "python3 did not finish");
        // The script has no error handling of its own, so on a parse failure its stderr becomes
        // the failure message.
        QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
        const QJsonObject sfo = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        QCOMPARE(sfo.value(QStringLiteral("magic")).toString(), QStringLiteral("00505346"));
        QCOMPARE(sfo.value(QStringLiteral("version")).toString(), QStringLiteral("01010000"));
        // The key table starts after the 20-byte header and the 11 index records: 20 + 11 × 16 =
        // 196.
        QCOMPARE(sfo.value(QStringLiteral("keyStart")).toInt(), 196);
        QCOMPARE(sfo.value(QStringLiteral("dataStart")).toInt(), 320); // keys padded from 122 to 124 bytes
        // The data table starts at 320, and the 11 areas total 2416 bytes
        // (16+4+4+1024+1024+12+4+64+8+128+128), giving 2736.
        QCOMPARE(sfo.value(QStringLiteral("size")).toInt(), 2736);
        QVERIFY(sfo.value(QStringLiteral("metadataOk")).toBool());

        // The expected start of the PARAMS value: 8 fixed bytes, four 32-bit words, then the user
        // id, the PSID, the user id again and the account id, 64 bytes in all, zero-padded to its
        // 1024-byte area.
        QByteArray params = QByteArray::fromHex("0105010303000000") + le32(0) + le32(0) + le32(0) + le32(1)
            + le32(0x01020304u) + kPsid + le32(0x01020304u) + kAccount;
        // key, format, data length, maxLength, value as stored
        const QList<std::tuple<QString, int, int, int, QByteArray>> expected = {
            {QStringLiteral("ACCOUNT_ID"), 0x0004, 16, 16, kAccount},
            {QStringLiteral("ATTRIBUTE"), 0x0404, 4, 4, le32(0)},
            {QStringLiteral("CATEGORY"), 0x0204, 3, 4, QByteArray("SD", 3)},
            {QStringLiteral("DETAIL"), 0x0204, 2, 1024, QByteArray(" ", 2)},
            {QStringLiteral("PARAMS"), 0x0004, 1024, 1024, params + QByteArray(1024 - params.size(), '\0')},
            {QStringLiteral("PARAMS2"), 0x0004, 12, 12, QByteArray(12, '\0')},
            {QStringLiteral("PARENTAL_LEVEL"), 0x0404, 4, 4, le32(0)},
            {QStringLiteral("SAVEDATA_DIRECTORY"), 0x0204, 16, 64, QByteArray("NPEB01899--0001", 16)},
            {QStringLiteral("SAVEDATA_LIST_PARAM"), 0x0204, 2, 8, QByteArray("4", 2)},
            {QStringLiteral("SUB_TITLE"), 0x0204, 10, 128, QByteArray("My W\xc3\xb6rld", 10)},
            {QStringLiteral("TITLE"), 0x0204, kTitle.size() + 1, 128, kTitle + QByteArray(1, '\0')},
        };
        const QJsonArray entries = sfo.value(QStringLiteral("entries")).toArray();
        QCOMPARE(entries.size(), expected.size());
        // Entries sit back to back: each data offset is the sum of the earlier area sizes and each
        // key offset the sum of the earlier key lengths plus their zeros, so any gap or reordering
        // fails.
        int dataOffset = 0;
        int keyOffset = 0;
        for (int i = 0; i < entries.size(); ++i) {
            const QJsonObject e = entries.at(i).toObject();
            const auto& [key, format, length, maxLength, value] = expected.at(i);
            QCOMPARE(e.value(QStringLiteral("key")).toString(), key);
            QCOMPARE(e.value(QStringLiteral("format")).toInt(), format);
            QCOMPARE(e.value(QStringLiteral("length")).toInt(), length);
            QCOMPARE(e.value(QStringLiteral("max")).toInt(), maxLength);
            QCOMPARE(e.value(QStringLiteral("offset")).toInt(), dataOffset);
            QCOMPARE(e.value(QStringLiteral("keyOffset")).toInt(), keyOffset);
            QCOMPARE(e.value(QStringLiteral("value")).toString().toLatin1(), value.toHex());
            QCOMPARE(e.value(QStringLiteral("rest")).toString(), QString()); // zeros after the value
            dataOffset += maxLength;
            keyOffset += key.size() + 1;
        }

        // The full reader must return what was written; the title checked here is the raw stored
        // text without its zero.
        const ParamSfoInfo info = PS3SaveData::readParamSfo(dir + QStringLiteral("/PARAM.SFO"));
        QCOMPARE(info.subTitle, QByteArray("My W\xc3\xb6rld"));
        QCOMPARE(info.title, kTitle);
        QCOMPARE(info.saveDataDirectory, QByteArray("NPEB01899--0001"));
        QCOMPARE(info.accountId, kAccount);
        QCOMPARE(info.psid, kPsid);
        QCOMPARE(info.userId, 0x01020304u);
        QCOMPARE(PS3SaveData::readSaveTitle(dir + QStringLiteral("/PARAM.SFO")), QByteArray("My W\xc3\xb6rld"));
    }

    void metadataRecord()
    {
        const QString dir = vxltest::makeTempDir();
        PS3SaveData save {QDir(dir)};
        // Neither file yet: sizes 0 and the CRC-32 of no bytes.
        QVERIFY(save.writeMetadata());
        QFile meta(dir + QStringLiteral("/METADATA"));
        QVERIFY(meta.open(QIODevice::ReadOnly));
        QCOMPARE(meta.readAll().toHex(), (QByteArray::fromHex("00000003") + QByteArray(252, '\0')).toHex());

        // Big-endian fields: 3, the two sizes (9 and 1), then the two CRCs, in 256 bytes.
        const QByteArray record = PS3SaveData::buildMetadata(QByteArray("123456789"), QByteArray("a"));
        QCOMPARE(record.size(), 256);
        // The standard check value of this CRC over "123456789", and the CRC
        // of "a", computed elsewhere.
        QCOMPARE(record.left(20).toHex(), QByteArray("000000030000000900000001cbf43926e8b7be43"));
        QCOMPARE(PS3SaveData::crc32(QByteArray()), 0u);
    }

    void valuesAreFittedToTheirAreas()
    {
        const QByteArray longName = QByteArray("\xc3\xa9").repeated(100); // 200 bytes of two-byte characters
        // Each value is too long or too short for its area: a 20-byte account, a 3-byte PSID, 200
        // bytes of subtitle and an 80-character directory.
        const QByteArray sfo = PS3SaveData::buildParamSfo(QByteArray(20, 'A'), QByteArray(3, 'P'), 7, longName,
                                                          QString(80, QLatin1Char('D')));
        // Overflowing values do not change the layout; the file stays 2736 bytes.
        QCOMPARE(sfo.size(), 2736);
        const ParamSfoInfo info = PS3SaveData::readParamSfo(store(sfo));
        QCOMPARE(info.accountId, QByteArray(16, 'A'));
        // The short PSID is padded with zeros to its 16-byte area rather than stored short.
        QCOMPARE(info.psid, QByteArray("PPP") + QByteArray(13, '\0'));
        // The 64-byte directory area keeps one byte for the zero, so 63 characters remain.
        QCOMPARE(info.saveDataDirectory, QByteArray(63, 'D'));
        // 127 bytes of room: 63 whole characters, none cut in half.
        QCOMPARE(info.subTitle, QByteArray("\xc3\xa9").repeated(63));
        QCOMPARE(PS3SaveData::readSaveTitle(store(sfo)), QByteArray("\xc3\xa9").repeated(63));
    }

    void quickReaderNamesOnlySavesOfTheGame_data()
    {
        QTest::addColumn<QByteArray>("sfo");
        QTest::addColumn<QByteArray>("name");
        // The stored value includes the text's zero, so its length is 6.
        const Item sub {"SUB_TITLE", 0x0204, QByteArray("World", 6), 128};
        QTest::newRow("game title") << craft({sub, {"TITLE", 0x0204, kTitle + '\0', 128}}) << QByteArray("World");
        // The quick reader has to find TITLE and SUB_TITLE wherever they sit in the index.
        QTest::newRow("title first") << craft({{"TITLE", 0x0204, kTitle + '\0', 128}, sub}) << QByteArray("World");
        // Rows whose title lacks one of the two words the quick reader looks for in kTitle, each
        // giving an empty name.
        QTest::newRow("no PlayStation") << craft({sub, {"TITLE", 0x0204, QByteArray("Minecraft: Edition", 19), 128}})
                                        << QByteArray();
        QTest::newRow("no Minecraft") << craft({sub, {"TITLE", 0x0204, QByteArray("PlayStation game", 17), 128}})
                                      << QByteArray();
        // The title must be text (0x0204) in an area of exactly 128 bytes; the row below keeps the
        // area size and changes only the format.
        QTest::newRow("title area not 128") << craft({sub, {"TITLE", 0x0204, kTitle + '\0', 256}}) << QByteArray();
        QTest::newRow("title not text") << craft({sub, {"TITLE", 0x0004, kTitle + '\0', 128}}) << QByteArray();
        QTest::newRow("no sub-title") << craft({{"TITLE", 0x0204, kTitle + '\0', 128}}) << QByteArray();
        QByteArray magic = craft({sub, {"TITLE", 0x0204, kTitle + '\0', 128}});
        // Changes the second magic byte, so the header is rejected before any entry is read.
        magic[1] = 'Q';
        QTest::newRow("wrong magic") << magic << QByteArray();
    }
    void quickReaderNamesOnlySavesOfTheGame()
    {
        QFETCH(QByteArray, sfo);
        QFETCH(QByteArray, name);
        QCOMPARE(PS3SaveData::readSaveTitle(store(sfo)), name);
    }

    void damagedFilesGiveEmptyResults_data()
    {
        QTest::addColumn<QByteArray>("sfo");
        QTest::addColumn<bool>("fullReaderReads"); // it takes keys from the table, not by offset
        // A valid file from the real writer; each row is a prefix of it or a copy with one field
        // overwritten in place.
        const QByteArray good = PS3SaveData::buildParamSfo(kAccount, kPsid, 5, "World", QStringLiteral("DIR"));
        auto patched = [&good](int at, const QByteArray& bytes) {
            QByteArray out = good;
            out.replace(at, bytes.size(), bytes);
            return out;
        };
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("magic only") << good.left(4) << false;
        QTest::newRow("header only") << good.left(20) << false;
        QTest::newRow("cut in the index") << good.left(100) << false;
        QTest::newRow("cut in the keys") << good.left(250) << false;
        QTest::newRow("cut in the title") << good.left(2620) << false;
        // An entry count, table start or title field near 2^32, chosen so that offset arithmetic
        // overflows or points far past the file.
        QTest::newRow("count 2^32-1") << patched(16, le32(0xFFFFFFFF)) << false;
        QTest::newRow("data table far away") << patched(12, le32(0xFFFFFFF0)) << false;
        QTest::newRow("key table far away") << patched(8, le32(0xFFFFFF00)) << false;
        // TITLE is entry 10: its data offset and length are at 20 + 160 + 12 and + 4.
        QTest::newRow("title offset wraps") << patched(20 + 160 + 12, le32(0xFFFFFFFF)) << false;
        QTest::newRow("title length huge") << patched(20 + 160 + 4, le32(0x7FFFFFFF)) << false;
        // SUB_TITLE (entry 9) key offset pointing at the last byte: the key has
        // no zero byte before the end of the file.
        QByteArray unterminated = patched(20 + 144, le16(quint16(good.size() - 196 - 1)));
        unterminated[unterminated.size() - 1] = 'X'; // padding of the last data area
        QTest::newRow("key runs to the end") << unterminated << true;
    }
    void damagedFilesGiveEmptyResults()
    {
        QFETCH(QByteArray, sfo);
        QFETCH(bool, fullReaderReads);
        const QString path = store(sfo);
        QVERIFY(PS3SaveData::readSaveTitle(path).isEmpty());
        const ParamSfoInfo info = PS3SaveData::readParamSfo(path);
        // The full reader still gets both titles in the key-runs-to-the-end row, since it does not
        // depend on that key's offset.
        QCOMPARE(info.subTitle, fullReaderReads ? QByteArray("World") : QByteArray());
        QCOMPARE(info.title, fullReaderReads ? kTitle : QByteArray());
    }

    void everyPrefixIsReadSafely()
    {
        const QByteArray good = PS3SaveData::buildParamSfo(kAccount, kPsid, 5, "World", QStringLiteral("DIR"));
        const QString path = vxltest::makeTempDir() + QStringLiteral("/PARAM.SFO");
        // The last value (TITLE) ends at 320 + 2288 + 34; every shorter file
        // lacks part of a value.
        for (int n = 0; n < 2642; n += (n < 400 ? 1 : 37)) {
            QVERIFY(vxltest::writeFile(path, good.left(n)));
            QVERIFY2(PS3SaveData::readSaveTitle(path).isEmpty(), qPrintable(QString::number(n)));
            const ParamSfoInfo info = PS3SaveData::readParamSfo(path);
            QVERIFY(info.subTitle.isEmpty() && info.title.isEmpty() && info.psid.isEmpty());
        }
        // The untruncated file must read correctly, so the empty results above come from
        // truncation alone.
        QVERIFY(vxltest::writeFile(path, good));
        QCOMPARE(PS3SaveData::readSaveTitle(path), QByteArray("World"));
        // A missing file gives empty results from both readers.
        QVERIFY(PS3SaveData::readSaveTitle(path + QStringLiteral(".missing")).isEmpty());
        QVERIFY(PS3SaveData::readParamSfo(path + QStringLiteral(".missing")).title.isEmpty());
    }
};

} // namespace tst_paramsfo

VXL_TEST_MAIN(tst_paramsfo::TestParamSfo)
#include "tst_paramsfo.moc"

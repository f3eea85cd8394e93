// libFuzzer target for the block database file: the input is installed as
// "<working dir>/APP/database/database.nbt" and loaded (tree, lookup tables,
// render tables), then conversion tables are built from it for each edition
// family and a few lookups made.

#include "fuzzsupport.h"

#include "chunk/versioninfo.h"
#include "conversion/blockdatabase.h"
#include "conversion/conversiontableset.h"
#include "services/appsettings.h"

#include "../conversion/dbfixture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString databaseFile;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    vxlfuzz::init(argc, argv);
    const QString seeds = vxlfuzz::seedFolder();
    if (!seeds.isEmpty()) {
        // The test fixture's database, and its "data" alone.
        vxlfuzz::writeSeed(seeds, QStringLiteral("fixture"), nbtbuild::encode(dbfixture::database()));
        vxlfuzz::writeSeed(seeds, QStringLiteral("blocks"),
                           nbtbuild::encode(nbtbuild::C("", {nbtbuild::C("data", {dbfixture::blocks()})})));
        std::exit(0);
    }
    static QTemporaryDir work;
    if (!work.isValid() || !QDir().mkpath(work.path() + QStringLiteral("/APP/database")))
        std::abort();
    AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), work.path());
    databaseFile = BlockDatabase::databasePath();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        QFile f(databaseFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    BlockDatabase* db = BlockDatabase::instance();
    db->load();

    ConversionTableSet set;
    set.addVersion(EDITION_JAVA, versionInfoFromNumber(EDITION_JAVA, 3700));
    set.addVersion(EDITION_BEDROCK, versionInfoFromNumber(EDITION_JAVA, 1343));
    set.addVersion(EDITION_X360, versionInfoFromNumber(EDITION_BEDROCK, 0));
    for (int edition = 0; edition < 5; ++edition) {
        db->iconIndex(edition, QStringLiteral("blocks"), QStringLiteral("stone"), QString(), -1, 255);
        db->iconIndex(edition, QStringLiteral("blocks"), QStringLiteral("1"), QStringLiteral("0"), 1343, 0);
        db->iconIndex(edition, QStringLiteral("items"), QStringLiteral("diamond"), QStringLiteral("a=b"), 100, 1);
    }
    return 0;
}

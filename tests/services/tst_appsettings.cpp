#include "services/appsettings.h"
#include "services/webaddress.h"
#include "quietnetwork.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

// Every test builds AppSettings over a store the test controls: the test
// process has a private HOME and XDG folders (see testsupport.h).
class TestAppSettings : public QObject
{
    Q_OBJECT

    static void wipeStore()
    {
        QSettings s;
        s.clear();
        s.sync();
    }

private slots:
    void init()
    {
        QSettings::setDefaultFormat(QSettings::NativeFormat);
        wipeStore();
    }

    // The file dialogs start in the desktop folder only when it exists;
    // otherwise in the home folder, never at a name of a missing folder.
    void desktopDefaultOnlyWhenItExists()
    {
        const QString desktop = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0);
        QVERIFY(!desktop.isEmpty());
        const bool existed = QFileInfo(desktop).isDir();
        QDir(desktop).removeRecursively();
        QCOMPARE(AppSettings::firstDesktopFolder(), QDir::homePath());
        QVERIFY(QDir().mkpath(desktop));
        QCOMPARE(AppSettings::firstDesktopFolder(), desktop);
        if (!existed)
            QDir(desktop).removeRecursively();
    }

    void seedsExactlyTheKnownKeysWithDefaults_data()
    {
        const QString home = vxltest::homeDir();
        const QString desktop = QFileInfo(home + "/Desktop").isDir() ? home + "/Desktop" : home;
        const QString bedrock = home + "/.local/share/Packages/Microsoft.MinecraftUWP_8wekyb3d8bbwe/LocalState/games/com.mojang/minecraftWorlds";
        const QString javaSaves = home + "/.minecraft/saves";

        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        auto row = [](const char* key, const QVariant& v) { QTest::newRow(key) << QString::fromLatin1(key) << v; };
        row("config/autoUpdate", true);
        row("config/rememberGeometry", true);
        row("config/defaultTab", 0);
        row("config/scaleFactor", 0);
        row("config/showDebugLog", false);
        row("config/rememberPaths", true);
        row("config/debugLogPosition", 0);
        row("config/doBedrockCompaction", false);
        row("paths/javaWorldsDefault", javaSaves);
        row("paths/javaWorldBrowse", javaSaves);
        row("paths/bedrockWorldsDefault", bedrock);
        row("paths/wiiUWorldsDefault", QString(""));
        row("paths/bedrockWorldBrowseFolder", bedrock);
        row("paths/bedrockWorldBrowseFile", desktop);
        row("paths/x360WorldBrowseFile", desktop);
        row("paths/x360WorldSaveFile", desktop);
        row("paths/ps3WorldBrowseFile", desktop);
        row("paths/ps3WorldSaveFile", desktop);
        row("paths/wiiuWorldBrowseFile", desktop);
        row("paths/wiiuWorldSaveFile", desktop);
        row("paths/editorBrowseFile", desktop);
        row("paths/workingDir", home + "/.local/share/Voxelry/Voxelry");
        row("editor/general/copyBedrock", true);
        row("editor/general/copyJava", false);
        row("editor/general/doublePrecision", false);
        row("converter/general/copyBedrock", true);
        row("converter/general/copyJava", false);
        row("converter/general/rememberOptions", true);
        row("pruner/general/copyBedrock", true);
        row("pruner/general/copyJava", true);
        row("converter/general/options/overworld", true);
        row("converter/general/options/nether", true);
        row("converter/general/options/theEnd", true);
        row("converter/general/options/entities", true);
        row("converter/general/options/tileEntities", true);
        row("converter/general/options/tileTicks", true);
        row("converter/general/options/skipProtoChunks", true);
        row("converter/general/options/mixedComp", true);
        row("converter/general/options/addBedrock", true);
        row("converter/general/options/raise", false);
        row("converter/general/options/gamemode", 0);
        row("converter/general/options/difficulty", 0);
        row("converter/general/options/offsetIndex", 0);
        row("metadata/x360/profile_id", QString("0000000000000000"));
        row("metadata/x360/console_id", QString("0000000000"));
        row("metadata/x360/device_id", QString(40, '0'));
        row("metadata/x360/dashboard", QString("0"));
        row("metadata/ps3/region", QString("0"));
        row("metadata/ps3/account_id", QString(16, '0'));
        row("metadata/ps3/PSID", QString(32, '0'));
        row("metadata/ps3/user_id", QString("0"));
    }

    void seedsExactlyTheKnownKeysWithDefaults()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        AppSettings settings;
        QCOMPARE(settings.allKeys().size(), 51);
        QVERIFY(settings.contains(key));
        // Values come back from the INI store as text; compare through the
        // type the readers use.
        const QVariant stored = settings.value(key);
        if (value.type() == QVariant::Bool)
            QCOMPARE(stored.toBool(), value.toBool());
        else if (value.type() == QVariant::Int)
            QCOMPARE(stored.toInt(), value.toInt());
        else
            QCOMPARE(stored.toString(), value.toString());
    }

    void tableOrderMatchesSeededKeys()
    {
        AppSettings settings;
        const QStringList keys = AppSettings::seededKeys();
        QCOMPARE(keys.size(), 51);
        QCOMPARE(QSet<QString>(keys.begin(), keys.end()).size(), 51);
        QStringList stored = settings.allKeys();
        QStringList expected = keys;
        stored.sort();
        expected.sort();
        QCOMPARE(stored, expected);
    }

    void typesSurviveAReloadFromDisk()
    {
        { AppSettings first; first.sync(); }
        QSettings reread;
        // Bool and int values written by QSettings read back as the readers expect.
        QCOMPARE(reread.value("config/autoUpdate").toBool(), true);
        QCOMPARE(reread.value("config/showDebugLog").toBool(), false);
        QCOMPARE(reread.value("config/defaultTab").toInt(), 0);
        QCOMPARE(reread.value("metadata/x360/profile_id").toString(), QString(16, '0'));
    }

    void keepsStoredValuesAndRecomputesMissingOnes()
    {
        {
            AppSettings first;
            first.setValue("config/scaleFactor", 3);
            first.setValue("paths/javaWorldsDefault", "/somewhere/else");
            first.remove("paths/workingDir");
            first.sync();
        }
        AppSettings second;
        QCOMPARE(second.value("config/scaleFactor").toInt(), 3);
        QCOMPARE(second.value("paths/javaWorldsDefault").toString(), QString("/somewhere/else"));
        QCOMPARE(second.value("paths/workingDir").toString(), vxltest::homeDir() + "/.local/share/Voxelry/Voxelry");
    }

    void neverSeedsWindowGeometry()
    {
        AppSettings settings;
        QVERIFY(!settings.contains("config/windowGeometry"));
        QVERIFY(!settings.childGroups().contains("app"));
    }

    void instanceIsOneObject()
    {
        QCOMPARE(AppSettings::instance(), AppSettings::instance());
        QVERIFY(AppSettings::instance()->contains("config/autoUpdate"));
    }

    // A fresh store resolves the public services to their real hosts, and
    // only the vendor's own service stays off; a stored value wins, and a
    // stored "" turns a service off. Nothing of this is written to the store.
    void webAddressesOfAFreshStore_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("fallback");
        QTest::newRow("web api") << "network/webApiUrl" << "";
        QTest::newRow("object store") << "network/objectStoreUrl" << "https://piston-data.mojang.com";
        QTest::newRow("profile service") << "network/profileServiceUrl" << "https://sessionserver.mojang.com";
        QTest::newRow("repository pages") << "network/extensionPageUrl" << "https://github.com";
        QTest::newRow("archive prefix") << "network/extensionArchiveUrl" << "https://codeload.";
        QTest::newRow("raw files") << "network/extensionRawUrl" << "https://raw.githubusercontent.com";
    }

    void webAddressesOfAFreshStore()
    {
        QFETCH(QString, key);
        QFETCH(QString, fallback);
        AppSettings settings;
        QVERIFY(WebAddress::keys().contains(key));
        QVERIFY(!AppSettings::seededKeys().contains(key));
        QVERIFY(!settings.contains(key));
        QCOMPARE(WebAddress::builtIn(key), fallback);
        QCOMPARE(WebAddress::value(key), fallback);
        QVERIFY(!AppSettings::instance()->contains(key));

        AppSettings::instance()->setValue(key, QString());
        QCOMPARE(WebAddress::value(key), QString());
        AppSettings::instance()->setValue(key, QStringLiteral(" http://127.0.0.1:9/base "));
        QCOMPARE(WebAddress::value(key), QStringLiteral("http://127.0.0.1:9/base"));
        AppSettings::instance()->setValue(key, QString());
    }

    // Every test process starts with each web address stored empty, so that
    // no test reaches a real host through a default.
    void testsStartWithTheServicesOff()
    {
        const QString path = vxltest::makeTempDir(QStringLiteral("conf"));
        vxltest::writeQuietNetworkSettings(path);
        QSettings store(path + QStringLiteral("/Voxelry/Voxelry.conf"), QSettings::IniFormat);
        for (const QString& key : WebAddress::keys()) {
            QVERIFY2(store.contains(key), qPrintable(key));
            QCOMPARE(store.value(key).toString(), QString());
        }
    }
};

VXL_TEST_MAIN(TestAppSettings)
#include "tst_appsettings.moc"

#include "testsupport.h"
#include "testzip.h"
#include "javalevelfixture.h"

#include "converter/conversionoptionswidget.h"
#include "converter/step2widget.h"
#include "converter/step3widget.h"
#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/tags.h"
#include "services/appsettings.h"
#include "widgets/correctingspinbox.h"
#include "widgets/custombutton.h"
#include "widgets/customspinbox.h"
#include "widgets/dpilabel.h"
#include "widgets/namedswitcher.h"
#include "widgets/smalldialog.h"
#include "widgets/switcher.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>

namespace {

const QString kPrefix = QStringLiteral("converter/general/options/");
const QString kRemember = QStringLiteral("converter/general/rememberOptions");

QSettings* store()
{
    return AppSettings::instance();
}

// Empties the store and seeds it again, as a first start of the program does.
void freshStore()
{
    store()->clear();
    AppSettings seeder;
}

QString dump(const ConversionOptions& o)
{
    return QStringLiteral("overworld=%1 nether=%2 theEnd=%3 entities=%4 tileEntities=%5 tileTicks=%6 "
                          "skipProtoChunks=%7 mixedComp=%8 addBedrock=%9 raise=%10 centerOnSpawn=%11 "
                          "offset=%12,%13 gamemode=%14 difficulty=%15 scale=%16 y=%17..%18")
        .arg(o.overworld)
        .arg(o.nether)
        .arg(o.theEnd)
        .arg(o.entities)
        .arg(o.tileEntities)
        .arg(o.tileTicks)
        .arg(o.skipProtoChunks)
        .arg(o.mixedComp)
        .arg(o.addBedrock)
        .arg(o.raise)
        .arg(o.centerOnSpawn)
        .arg(o.offsetX)
        .arg(o.offsetZ)
        .arg(o.gamemode)
        .arg(o.difficulty)
        .arg(o.scale)
        .arg(o.minY)
        .arg(o.maxY);
}

// The eight toggles in the order of the record's fields.
QList<Switcher*> toggles(ConversionOptionsWidget& page)
{
    return {page.overworldSwitcher,  page.netherSwitcher,    page.theEndSwitcher,
            page.entitiesSwitcher,   page.tileEntitiesSwitcher, page.tileTicksSwitcher,
            page.skipProtoChunksSwitcher, page.mixedCompSwitcher};
}

// What the controls show, for comparing a page before and after something.
QString controls(ConversionOptionsWidget& page)
{
    QString text;
    for (Switcher* sw : toggles(page))
        text += sw->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
    for (NamedSwitcher* sw : {page.gamemodeSwitcher, page.difficultySwitcher, page.worldClipSwitcher,
                              page.offsetSwitcher})
        text += QStringLiteral(" %1").arg(sw->currentIndex());
    text += QStringLiteral(" %1,%2").arg(page.offsetXSpinBox->spinBox->value()).arg(page.offsetZSpinBox->spinBox->value());
    return text;
}

NamedSwitcher* switcherNamed(ConversionOptionsWidget& page, const QString& name)
{
    if (name == QLatin1String("gamemode"))
        return page.gamemodeSwitcher;
    if (name == QLatin1String("difficulty"))
        return page.difficultySwitcher;
    if (name == QLatin1String("worldClip"))
        return page.worldClipSwitcher;
    return page.offsetSwitcher;
}

void clickOption(NamedSwitcher* sw, int index)
{
    QTest::mouseClick(sw->options().at(index), Qt::LeftButton);
}

// Types a number into a spin box and finishes the edit with Enter.
void typeInto(CustomSpinBox* box, int value)
{
    box->spinBox->setFocus();
    box->spinBox->selectAll();
    QTest::keyClicks(box->spinBox, QString::number(value));
    QTest::keyClick(box->spinBox, Qt::Key_Return);
}

QString storedText(const QString& name)
{
    return store()->value(kPrefix + name).toString();
}

QMap<QString, QString> snapshot()
{
    QMap<QString, QString> all;
    for (const QString& key : store()->allKeys())
        all.insert(key, store()->value(key).toString());
    return all;
}

} // namespace

class TestOptionsStep : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        freshStore();
    }

    void freshPage()
    {
        Step3Widget step;
        ConversionOptionsWidget& page = *step.optionsWidget;
        QCOMPARE(page.findChildren<Switcher*>().size(), 8);
        QCOMPARE(page.findChildren<NamedSwitcher*>().size(), 4);
        QCOMPARE(page.findChildren<CustomSpinBox*>().size(), 2);
        for (Switcher* sw : toggles(page))
            QVERIFY(sw->isChecked());
        const QString shown = QStringLiteral("11111111 0 0 0 0 0,0");
        QCOMPARE(controls(page), shown);
        QCOMPARE(dump(page.options), dump(ConversionOptions()));
        QVERIFY(page.offsetXSpinBox->isEnabled());

        // The page is the same whatever editions the request names.
        step.setConversion(1, QStringLiteral("/worlds/a"), 3, QStringLiteral("1.20.5 (Latest)"));
        QCOMPARE(controls(page), shown);
        QCOMPARE(dump(page.options), dump(ConversionOptions()));
        QCOMPARE(page.findChildren<Switcher*>().size(), 8);
    }

    void switcherToRecordAndKey_data()
    {
        QTest::addColumn<QString>("switcher");
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QString>("record");  // dump of the expected record
        QTest::addColumn<QVariantMap>("keys");

        auto with = [](std::function<void(ConversionOptions&)> change) {
            ConversionOptions o;
            change(o);
            return dump(o);
        };
        QTest::newRow("game mode Adventure")
            << "gamemode" << QList<int>{3} << with([](ConversionOptions& o) { o.gamemode = 2; })
            << QVariantMap{{"gamemode", "3"}};
        QTest::newRow("game mode back to No Change")
            << "gamemode" << QList<int>{3, 0} << with([](ConversionOptions& o) { o.gamemode = -1; })
            << QVariantMap{{"gamemode", "0"}};
        QTest::newRow("difficulty Hard")
            << "difficulty" << QList<int>{4} << with([](ConversionOptions& o) { o.difficulty = 3; })
            << QVariantMap{{"difficulty", "4"}};
        QTest::newRow("depth fixer Clip")
            << "worldClip" << QList<int>{1} << with([](ConversionOptions& o) { o.addBedrock = false; })
            << QVariantMap{{"addBedrock", "false"}, {"raise", "false"}};
        QTest::newRow("depth fixer Raise") << "worldClip" << QList<int>{2} << with([](ConversionOptions& o) {
            o.addBedrock = false;
            o.raise = true;
        }) << QVariantMap{{"addBedrock", "false"}, {"raise", "true"}};
        QTest::newRow("depth fixer back to Clip + Bedrock")
            << "worldClip" << QList<int>{2, 0} << dump(ConversionOptions())
            << QVariantMap{{"addBedrock", "true"}, {"raise", "false"}};
    }

    void switcherToRecordAndKey()
    {
        QFETCH(QString, switcher);
        QFETCH(QList<int>, clicks);
        QFETCH(QString, record);
        QFETCH(QVariantMap, keys);
        ConversionOptionsWidget page;
        page.show();
        // Start from values the clicks must overwrite.
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            store()->setValue(kPrefix + it.key(), QStringLiteral("untouched"));
        for (int index : clicks)
            clickOption(switcherNamed(page, switcher), index);
        QCOMPARE(dump(page.options), record);
        for (auto it = keys.cbegin(); it != keys.cend(); ++it)
            QCOMPARE(storedText(it.key()), it.value().toString());
    }

    void newWorldCenter()
    {
        ConversionOptionsWidget page;
        page.show();
        typeInto(page.offsetXSpinBox, 7);
        typeInto(page.offsetZSpinBox, -3);
        QCOMPARE(page.options.offsetX, 7);
        QCOMPARE(page.options.offsetZ, -3);

        clickOption(page.offsetSwitcher, 1);  // "Spawn Point"
        QVERIFY(!page.offsetXSpinBox->spinBox->isEnabled());
        QVERIFY(!page.offsetZSpinBox->spinBox->isEnabled());
        QCOMPARE(page.options.offsetX, 0);
        QCOMPARE(page.options.offsetZ, 0);
        QVERIFY(page.options.centerOnSpawn);
        QCOMPARE(page.offsetXSpinBox->spinBox->value(), 7);
        QCOMPARE(page.offsetZSpinBox->spinBox->value(), -3);
        QCOMPARE(storedText(QStringLiteral("offsetIndex")), QStringLiteral("1"));

        clickOption(page.offsetSwitcher, 0);  // "Coords"
        QVERIFY(page.offsetXSpinBox->spinBox->isEnabled());
        QCOMPARE(page.options.offsetX, 7);
        QCOMPARE(page.options.offsetZ, -3);
        QVERIFY(!page.options.centerOnSpawn);
        QCOMPARE(storedText(QStringLiteral("offsetIndex")), QStringLiteral("0"));
    }

    void typedCoordinateIsNeverStored()
    {
        ConversionOptionsWidget page;
        page.show();
        // A value the edit must overwrite, so that the write is seen.
        store()->setValue(kPrefix + QStringLiteral("offsetIndex"), 9);
        QMap<QString, QString> before = snapshot();
        typeInto(page.offsetXSpinBox, 5);
        QCOMPARE(page.options.offsetX, 5);
        before.insert(kPrefix + QStringLiteral("offsetIndex"), QStringLiteral("0"));
        QCOMPARE(snapshot(), before);

        page.loadOptions();
        QCOMPARE(page.offsetXSpinBox->spinBox->value(), 0);
        QCOMPARE(page.options.offsetX, 0);
    }

    void rememberingOff()
    {
        store()->setValue(kRemember, false);
        Step3Widget step;
        step.setConversion(0, QStringLiteral("/worlds/java"), 1, QStringLiteral("1.21.0"));
        ConversionOptionsWidget& page = *step.optionsWidget;
        step.show();
        const QMap<QString, QString> before = snapshot();

        QTest::mouseClick(page.netherSwitcher, Qt::LeftButton);
        clickOption(page.gamemodeSwitcher, 2);
        QVERIFY(!page.options.nether);
        QCOMPARE(page.options.gamemode, 1);
        QCOMPARE(snapshot(), before);

        step.reset();
        QVERIFY(page.netherSwitcher->isChecked());
        QCOMPARE(dump(page.options), dump(ConversionOptions()));
        QCOMPARE(controls(page), QStringLiteral("11111111 0 0 0 0 0,0"));
        QCOMPARE(step.inputPlatform, 0);
        QCOMPARE(step.inputPath, QStringLiteral("/worlds/java"));
        QCOMPARE(step.outputPlatform, 1);
        QCOMPARE(step.outputVersion, QStringLiteral("1.21.0"));
    }

    void addBedrockSlot_data()
    {
        QTest::addColumn<QVariant>("remember");  // invalid: key missing
        QTest::addColumn<bool>("written");
        QTest::newRow("remembering") << QVariant(true) << true;
        QTest::newRow("not remembering") << QVariant(false) << false;
        QTest::newRow("remember key missing") << QVariant() << true;
    }

    void addBedrockSlot()
    {
        QFETCH(QVariant, remember);
        QFETCH(bool, written);
        ConversionOptionsWidget page;
        if (remember.isValid())
            store()->setValue(kRemember, remember);
        else
            store()->remove(kRemember);
        QVERIFY(QMetaObject::invokeMethod(&page, "addBedrockSwitcher_toggled", Q_ARG(bool, false)));
        QVERIFY(!page.options.addBedrock);
        QCOMPARE(storedText(QStringLiteral("addBedrock")), written ? QStringLiteral("false") : QStringLiteral("true"));
    }

    void loadStoredOptions_data()
    {
        QTest::addColumn<QVariantMap>("stored");  // an invalid value removes the key
        QTest::addColumn<QString>("record");

        auto with = [](std::function<void(ConversionOptions&)> change) {
            ConversionOptions o;
            change(o);
            return dump(o);
        };
        auto raised = [](ConversionOptions& o) {
            o.addBedrock = false;
            o.raise = true;
        };
        QTest::newRow("raise with bedrock") << QVariantMap{{"addBedrock", true}, {"raise", true}} << with(raised);
        QTest::newRow("raise without bedrock") << QVariantMap{{"addBedrock", false}, {"raise", true}} << with(raised);
        QTest::newRow("clip") << QVariantMap{{"addBedrock", false}, {"raise", false}}
                              << with([](ConversionOptions& o) { o.addBedrock = false; });
        QTest::newRow("clip + bedrock") << QVariantMap{{"addBedrock", true}, {"raise", false}}
                                        << dump(ConversionOptions());
        QTest::newRow("raise key missing") << QVariantMap{{"raise", QVariant()}} << with(raised);
        QTest::newRow("toggles, modes and spawn centre")
            << QVariantMap{{"nether", false}, {"tileTicks", false}, {"mixedComp", false},
                           {"gamemode", 3}, {"difficulty", 2}, {"offsetIndex", 1}}
            << with([](ConversionOptions& o) {
                   o.nether = false;
                   o.tileTicks = false;
                   o.mixedComp = false;
                   o.gamemode = 2;
                   o.difficulty = 1;
                   o.centerOnSpawn = true;
               });
        // A damaged settings file: indexes the switchers do not have read as 0.
        QTest::newRow("game mode 8") << QVariantMap{{"gamemode", 8}} << dump(ConversionOptions());
        QTest::newRow("game mode -6") << QVariantMap{{"gamemode", -6}} << dump(ConversionOptions());
        QTest::newRow("difficulty 5") << QVariantMap{{"difficulty", 5}} << dump(ConversionOptions());
        QTest::newRow("offset index 2") << QVariantMap{{"offsetIndex", 2}} << dump(ConversionOptions());
        QTest::newRow("index not a number") << QVariantMap{{"gamemode", "creative"}, {"difficulty", "x"}}
                                            << dump(ConversionOptions());
    }

    void loadStoredOptions()
    {
        QFETCH(QVariantMap, stored);
        QFETCH(QString, record);
        auto storeAll = [&] {
            for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
                if (it.value().isValid())
                    store()->setValue(kPrefix + it.key(), it.value());
                else
                    store()->remove(kPrefix + it.key());
            }
        };

        // Through loadOptions, over a page whose record and controls differ
        // from what is stored.
        ConversionOptionsWidget page;
        page.show();
        typeInto(page.offsetXSpinBox, 12);
        clickOption(page.difficultySwitcher, 4);
        page.options.scale = 4.0;
        page.options.minY = 0;
        freshStore();  // the clicks above wrote their keys
        storeAll();
        page.loadOptions();
        QCOMPARE(dump(page.options), record);
        const ConversionOptions& o = page.options;
        QCOMPARE(page.gamemodeSwitcher->currentIndex(), o.gamemode + 1);
        QCOMPARE(page.difficultySwitcher->currentIndex(), o.difficulty + 1);
        QCOMPARE(page.worldClipSwitcher->currentIndex(), o.raise ? 2 : o.addBedrock ? 0 : 1);
        QCOMPARE(page.offsetSwitcher->currentIndex(), o.centerOnSpawn ? 1 : 0);
        QCOMPARE(page.offsetXSpinBox->spinBox->value(), 0);

        // A page built over the same store starts the same way.
        storeAll();
        ConversionOptionsWidget built;
        QCOMPARE(dump(built.options), record);
        QCOMPARE(controls(built), controls(page));
        // Loading wrote back what the page shows: a damaged index is repaired.
        QCOMPARE(storedText(QStringLiteral("gamemode")), QString::number(o.gamemode + 1));
        QCOMPARE(storedText(QStringLiteral("difficulty")), QString::number(o.difficulty + 1));
    }

    void depthFixerTooltipOnClick()
    {
        ConversionOptionsWidget page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QString tip = QStringLiteral(
            "What should happen if blocks are too deep for the output version?\n\n"
            "Clip + Bedrock: Remove the blocks and add a layer of bedrock\n"
            "Clip: Remove the blocks\n"
            "Raise: Move the world up by 64 blocks");
        CustomButton* info = nullptr;
        for (CustomButton* b : page.findChildren<CustomButton*>())
            if (b->toolTip() == tip)
                info = b;
        QVERIFY(info);
        QToolTip::hideText();
        QTest::mouseClick(info, Qt::LeftButton);
        QVERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), tip);
        QToolTip::hideText();
    }

    void sameEditionNotice_data()
    {
        QTest::addColumn<int>("outputPlatform");
        QTest::addColumn<bool>("notice");
        QTest::newRow("same edition") << 0 << true;
        QTest::newRow("other edition") << 1 << false;
    }

    void sameEditionNotice()
    {
        QFETCH(int, outputPlatform);
        QFETCH(bool, notice);
        Step3Widget step;
        QStringList seen;
        QTimer::singleShot(0, qApp, [&] {
            auto* dialog = qobject_cast<SmallDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            QStringList buttons;
            for (QPushButton* b : {dialog->button1, dialog->button2, dialog->button3})
                if (b->isVisibleTo(dialog))
                    buttons << b->text();
            seen << dialog->titleLabel->text() << dialog->messageLabel->text() << buttons.join(QLatin1Char('|'));
            dialog->button1->click();
        });
        step.setConversion(0, QStringLiteral("/worlds/java"), outputPlatform, QStringLiteral("1.20.5 (Latest)"));
        QCoreApplication::processEvents();
        QCOMPARE(step.outputPlatform, outputPlatform);
        QCOMPARE(step.outputVersion, QStringLiteral("1.20.5 (Latest)"));
        if (!notice) {
            QVERIFY(seen.isEmpty());
            return;
        }
        QCOMPARE(seen, QStringList({QStringLiteral("Experimental Feature"),
                                    QStringLiteral("Converting to the same edition is experimental and is still in "
                                                   "development. Even more data will be convertible in future "
                                                   "updates."),
                                    QStringLiteral("Ok")}));
    }

    // Under "Depth Fixer" the page says what will happen for the world and
    // output chosen on the earlier steps, and follows the choice: a Java
    // 1.20.5 world (its level.dat read) to Java 1.16.5 may be raised even
    // with "Clip + Bedrock" chosen, and the line says so.
    void depthFixerSaysWhatWillHappen()
    {
        const QString world = vxltest::makeTempDir("java");
        TagCompound root("");
        auto* data = new TagCompound("Data");
        data->addChild(new TagInt("DataVersion", 3837));
        root.addChild(data);
        QVERIFY(vxltest::writeFile(world + "/level.dat", gCompress(NBTParser(false).serialize(&root))));
        Step3Widget step;
        ConversionOptionsWidget& page = *step.optionsWidget;
        QVERIFY(page.depthPreviewLabel->isHidden());
        clickOption(page.worldClipSwitcher, 0);
        // Java to Java: the same-edition notice comes first.
        QTimer::singleShot(0, qApp, [] {
            if (auto* dialog = qobject_cast<SmallDialog*>(QApplication::activeModalWidget()))
                dialog->button1->click();
        });
        step.setConversion(0, world, 0, QStringLiteral("1.16.5"));
        QVERIFY(!page.depthPreviewLabel->isHidden());
        QCOMPARE(page.depthPreviewLabel->text(),
                 QStringLiteral("Java 1.16.5 holds y 0 to 255. A world whose blocks reach below y 0 will be raised by "
                                "64 blocks when that keeps all of it; otherwise its blocks below y 0 are removed and a "
                                "layer of bedrock laid at y 0."));
        clickOption(page.worldClipSwitcher, 2);
        QCOMPARE(page.depthPreviewLabel->text(),
                 QStringLiteral("Java 1.16.5 holds y 0 to 255: the world will be raised by 64 blocks (blocks above y "
                                "191 are cut)."));
        // To an output of the new heights nothing moves, whatever is chosen.
        step.setConversion(0, world, 1, QStringLiteral("1.20.80 (Latest)"));
        QCOMPARE(page.depthPreviewLabel->text(),
                 QStringLiteral("Bedrock 1.20.80 holds y -64 to 319: the world keeps its heights and the depth fixer "
                                "is not used."));
    }

    // A centre that moves the world says by how much under "New World
    // Center", for any output; "Spawn Point" read from the stored options
    // is marked as remembered until a centre is chosen on the page. Rows:
    // a world whose spawn lies far from (0, 0), a real one whose spawn a
    // python3 reader of its level.dat finds, and a console save, whose
    // spawn is known only once the save has been read.
    void centreThatMovesTheWorldIsSaid_data()
    {
        QTest::addColumn<QString>("world");
        QTest::addColumn<int>("input");
        QTest::addColumn<int>("output");
        QTest::newRow("java spawn -1288, 0 to bedrock") << "fixture" << 0 << 1;
        QTest::newRow("java spawn -1288, 0 to java") << "fixture" << 0 << 0;
        QTest::newRow("JAVA_1_12_2 to bedrock") << "JAVA_1_12_2" << 0 << 1;
        QTest::newRow("ps3 save to bedrock") << "console" << 3 << 1;
    }

    void centreThatMovesTheWorldIsSaid()
    {
        QFETCH(QString, world);
        QFETCH(int, input);
        QFETCH(int, output);
        QString path;
        int spawnX = -1288;
        int spawnZ = 0;
        if (world == QLatin1String("fixture")) {
            path = vxltest::makeTempDir("farspawn");
            QVERIFY(vxltest::writeFile(path + "/level.dat", vxltest::javaLevelWithSpawn(spawnX, spawnZ)));
        } else if (world == QLatin1String("console")) {
            path = vxltest::makeTempDir("NPUB31419--261217024400");
        } else {
            const QString data = vxltest::testDataDir();
            if (data.isEmpty())
                QSKIP("shared test data folder is absent");
            QString why;
            path = vxltest::unzipWorld(data + "/worlds/" + world + ".zip", &why);
            QVERIFY2(!path.isEmpty(), qPrintable(why));
            // The spawn as a reader that is not ours finds it.
            QProcess python;
            python.start(QStringLiteral("python3"),
                         {QStringLiteral("-c"),
                          QStringLiteral("import gzip,struct,sys\n"
                                         "d=gzip.open(sys.argv[1]).read()\n"
                                         "f=lambda n:struct.unpack('>i',d[d.index(b'\\x03'+struct.pack('>H',len(n))+n)"
                                         "+3+len(n):][:4])[0]\n"
                                         "print(f(b'SpawnX'),f(b'SpawnZ'))"),
                          path + QStringLiteral("/level.dat")});
            QVERIFY(python.waitForFinished(60000));
            const QStringList found = QString::fromLatin1(python.readAllStandardOutput()).split(QLatin1Char(' '));
            QCOMPARE(found.size(), 2);
            spawnX = found.at(0).toInt();
            spawnZ = found.at(1).trimmed().toInt();
            QCOMPARE(QPoint(spawnX, spawnZ), QPoint(-1288, 0));
        }

        // "Spawn Point", remembered from an earlier conversion.
        store()->setValue(kPrefix + "offsetIndex", 1);
        Step3Widget step;
        ConversionOptionsWidget& page = *step.optionsWidget;
        QVERIFY(page.centreRemembered());
        QVERIFY(page.centreNoteLabel->isHidden());
        QTimer::singleShot(0, qApp, [] {
            if (auto* dialog = qobject_cast<SmallDialog*>(QApplication::activeModalWidget()))
                dialog->button1->click();
        });
        step.setConversion(input, path, output, Step2Widget::versionEntries(output).first());
        QVERIFY(!page.centreNoteLabel->isHidden());
        const QString note = page.centreNoteLabel->text();
        QVERIFY2(note.startsWith(QStringLiteral("\"Spawn Point\" is remembered from an earlier conversion. ")),
                 qPrintable(note));
        if (world == QLatin1String("console")) {
            QVERIFY2(note.contains(QStringLiteral("the chunk that holds the spawn becomes chunk (0, 0)")),
                     qPrintable(note));
        } else {
            // Chunk -81 holds x -1288: the world moves 1,296 blocks east,
            // its Nether 10 chunks.
            QCOMPARE(note, QStringLiteral("\"Spawn Point\" is remembered from an earlier conversion. Centring on the "
                                          "spawn point (chunk -81, 0) moves the whole world by 1,296 blocks along X: "
                                          "a block at (x, z) of the Overworld will be at (x + 1,296, z), one of the "
                                          "Nether at (x + 160, z). Builds will lie at other coordinates than in the "
                                          "original world."));
        }

        // Chosen on the page, a centre is no longer marked; (0, 0) moves nothing.
        clickOption(page.offsetSwitcher, 0);
        QVERIFY(!page.centreRemembered());
        QVERIFY(page.centreNoteLabel->isHidden());
        typeInto(page.offsetXSpinBox, 5);
        QCOMPARE(page.centreNoteLabel->text(),
                 QStringLiteral("The New World Center (chunk 5, 0) moves the whole world by 80 blocks along X: a "
                                "block at (x, z) of the Overworld will be at (x - 80, z), one of the Nether at (x - 16, "
                                "z). Builds will lie at other coordinates than in the original world."));
        clickOption(page.offsetSwitcher, 1);
        QVERIFY(!page.centreRemembered());
        QVERIFY(!page.centreNoteLabel->text().contains(QStringLiteral("remembered")));
        QVERIFY(!page.centreNoteLabel->isHidden());

        // A wizard reset reads the stored choice again: remembered once more.
        step.reset();
        QVERIFY(page.centreRemembered());
        QVERIFY(page.centreNoteLabel->text().contains(QStringLiteral("remembered")));
    }

    void nextAlwaysCompletes()
    {
        Step3Widget step;
        QSignalSpy completed(&step, &Step3Widget::completed);
        QTest::mouseClick(step.nextButton, Qt::LeftButton);
        QTest::mouseClick(step.optionsWidget->netherSwitcher, Qt::LeftButton);
        QTest::mouseClick(step.nextButton, Qt::LeftButton);
        QCOMPARE(completed.count(), 2);
    }
};

VXL_TEST_MAIN(TestOptionsStep)
#include "tst_optionsstep.moc"

// Item data that both editions hold (banner and shield patterns, firework
// rockets and stars, goat horns, suspicious stews, tipped arrows, a
// player's status effects) through the program's own converter scripts and
// database: chests written in each edition's own form by an outside writer
// and read back by it (itemdataoracle.py, python3), the data values Bedrock
// gives some kinds otherwise than Java, and what a conversion names as lost.

#include "../chunk/handlerfixture.h"
#include "../world/pyoracle.h"
#include "builtindbscope.h"

#include "chunk/chunkmetatypes.h"
#include "chunk/versioninfo.h"
#include "conversion/conversionmetatypes.h"
#include "conversion/conversionreport.h"
#include "conversion/conversiontableset.h"
#include "lua/conversioncontext.h"
#include "lua/luaruntime.h"
#include "nbt/nbtparser.h"
#include "nbt/tagbyte.h"
#include "nbt/tagcompound.h"
#include "nbt/tagint.h"
#include "nbt/taglist.h"
#include "nbt/tagshort.h"
#include "nbt/tagstring.h"
#include "scripting/converterscriptsinstaller.h"
#include "scripting/luascriptingconverters.h"
#include "testsupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <memory>

class TestItemData : public QObject
{
    Q_OBJECT

private:
    // The scripts' edition numbers.
    static constexpr int kJava = 0;
    static constexpr int kBedrock = 1;
    static constexpr int kConsole = 2;

    static TagCompound* compound(std::initializer_list<Tag*> children, const char* name = "")
    {
        auto* c = new TagCompound(name);
        for (Tag* t : children)
            c->addChild(t);
        return c;
    }

    static TagList* list(const char* name, std::initializer_list<Tag*> children)
    {
        auto* l = new TagList(name);
        for (Tag* t : children)
            l->addChild(t);
        return l;
    }

    static Tag* child(const TagCompound* c, const char* name)
    {
        if (!c)
            return nullptr;
        for (int i = 0; i < c->childCount; ++i) {
            if (c->child(i)->name == name)
                return c->child(i);
        }
        return nullptr;
    }

    static QByteArray text(const TagCompound* c, const char* name)
    {
        Tag* t = child(c, name);
        return t && t->type == Tag::STRING ? static_cast<TagString*>(t)->value : QByteArray();
    }

    static qint64 number(const TagCompound* c, const char* name)
    {
        Tag* t = child(c, name);
        if (!t)
            return -999;
        switch (t->type) {
        case Tag::BYTE: return static_cast<TagByte*>(t)->value;
        case Tag::SHORT: return static_cast<TagShort*>(t)->value;
        case Tag::INT: return static_cast<TagInt*>(t)->value;
        default: return -999;
        }
    }

    static QList<TagCompound*> compoundsOf(const TagCompound* c, const char* name)
    {
        QList<TagCompound*> out;
        Tag* l = child(c, name);
        if (!l || l->type != Tag::LIST)
            return out;
        auto* tl = static_cast<TagList*>(l);
        for (int i = 0; i < tl->childCount; ++i) {
            if (tl->child(i)->type == Tag::COMPOUND)
                out << static_cast<TagCompound*>(tl->child(i));
        }
        return out;
    }

    static ConversionContext contextOf(int editionIn, int versionIn, int editionOut, int versionOut)
    {
        ConversionContext cc;
        cc.editionIn = editionIn;
        cc.versionIn = versionIn;
        cc.editionOut = editionOut;
        cc.versionOut = versionOut;
        return cc;
    }

    // The platform of the scripts' edition numbers (a console: the Xbox 360).
    static int platformOf(int edition)
    {
        return edition == kBedrock ? EDITION_BEDROCK : edition == kConsole ? EDITION_X360 : EDITION_JAVA;
    }

    // How the oracle names an edition's layout: a console keeps Java 1.12's.
    static QString oracleEdition(int edition)
    {
        return edition == kBedrock ? QStringLiteral("bedrock") : QStringLiteral("java");
    }

    static int oracleVersion(int edition, int version)
    {
        return edition == kConsole ? 1343 : version;
    }

    // A chest of one stack, as a chunk's block entity list of `edition`
    // holds it.
    static TagCompound* chestOf(TagCompound* item, int edition)
    {
        return compound({list("TileEntities",
                              {compound({new TagString("id", edition == kBedrock ? "Chest" : "minecraft:chest"),
                                         new TagInt("x", 1), new TagInt("y", 64), new TagInt("z", 2),
                                         list("Items", {item})})})});
    }

    static TagCompound* firstItem(const TagCompound* chunk)
    {
        const QList<TagCompound*> chests = compoundsOf(chunk, "TileEntities");
        return chests.isEmpty() ? nullptr : compoundsOf(chests.first(), "Items").value(0);
    }

    static TagCompound* javaItem(const char* id, std::initializer_list<Tag*> components = {})
    {
        auto* it = compound({new TagString("id", QByteArray("minecraft:") + id), new TagInt("count", 1),
                             new TagByte("Slot", 0)});
        if (components.size() > 0)
            it->addChild(compound(components, "components"));
        return it;
    }

    static TagCompound* bedrockItem(const char* name, int data)
    {
        return compound({new TagString("Name", QByteArray("minecraft:") + name), new TagByte("Count", 1),
                         new TagShort("Damage", qint16(data)), new TagByte("Slot", 0), new TagByte("WasPickedUp", 0)});
    }

    std::unique_ptr<HandlerFixture> fx;
    std::unique_ptr<BuiltInDatabaseScope> builtIn;

    bool installScripts()
    {
        QDir(fx->scriptsDir).removeRecursively();
        return ConverterScriptsInstaller::install(fx->scriptsDir) == ConverterScriptsInstaller::Installed;
    }

    // Runs "ConvertChunk" (or, with `player`, "ConvertPlayer") of the
    // installed scripts on `input` (taken over) between the editions of
    // `cc`; a copy of the result, or null.
    std::unique_ptr<TagCompound> run(TagCompound* input, const ConversionContext& cc, bool player = false)
    {
        ConversionTableSet* tables = fx->targets(platformOf(cc.editionIn), platformOf(cc.editionOut), cc.versionOut);
        std::unique_ptr<LuaScriptHost> host = tables ? fx->host(tables) : nullptr;
        if (!host || !host->luaRuntime()) {
            delete input;
            return nullptr;
        }
        QSharedPointer<LuaObject> keep = LuaObject::sharedOf<LuaObject>(input);
        Tag* result = nullptr;
        if (player) {
            auto* level = new TagCompound("");
            QSharedPointer<LuaObject> keepLevel = LuaObject::sharedOf<LuaObject>(level);
            host->luaRuntime()->callFunction("ConvertPlayer", Q_RETURN_ARG(Tag*, result), Q_ARG(ConversionContext, cc),
                                             Q_ARG(Tag*, input), Q_ARG(Tag*, level));
        } else {
            host->luaRuntime()->callFunction("ConvertChunk", Q_RETURN_ARG(Tag*, result), Q_ARG(Tag*, input),
                                             Q_ARG(ConversionContext, cc));
        }
        if (!result || result->type != Tag::COMPOUND)
            return nullptr;
        return std::unique_ptr<TagCompound>(static_cast<TagCompound*>(result->clone()));
    }

    // itemdataoracle.py's chest: written in the form of an edition and
    // version (parsed here), or read from a chunk compound we wrote.
    QString oracle() const { return QFINDTESTDATA("itemdataoracle.py"); }

    TagCompound* oracleChest(int edition, int version)
    {
        const QString file = QDir(fx->scriptsDir).filePath(QStringLiteral("../item-data-in.nbt"));
        const auto r = pyoracle::runFile(oracle(), {QStringLiteral("write"), oracleEdition(edition),
                                                    QString::number(oracleVersion(edition, version)), file});
        if (!r.ok) {
            qWarning() << r.err;
            return nullptr;
        }
        return NBTParser(edition == kBedrock).parseFile(file);
    }

    QJsonObject oracleRead(const TagCompound* chunk, int edition, int version)
    {
        const QString file = QDir(fx->scriptsDir).filePath(QStringLiteral("../item-data-out.nbt"));
        if (!vxltest::writeFile(file, NBTParser(edition == kBedrock).serialize(chunk)))
            return QJsonObject();
        const auto r = pyoracle::runFile(oracle(), {QStringLiteral("read"), oracleEdition(edition),
                                                    QString::number(oracleVersion(edition, version)), file});
        if (!r.ok)
            qWarning() << r.err;
        return QJsonDocument::fromJson(r.out).object();
    }

    static QByteArray json(const QJsonValue& v)
    {
        return v.isObject() ? QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact) : QByteArray("<none>");
    }

private slots:
    void initTestCase()
    {
        registerConversionMetaTypes();
        registerScriptingConverters();
        fx.reset(new HandlerFixture());
        QVERIFY(fx->ok());
        builtIn.reset(new BuiltInDatabaseScope());
        QVERIFY(builtIn->ok());
        QVERIFY2(!pyoracle::python3().isEmpty(), "python3 is needed as the oracle");
    }

    void cleanupTestCase()
    {
        builtIn.reset();
        fx.reset();
    }

    // A chest of such items in the input's own form, converted to the
    // other edition (or Java's other layout) and back. The stacks the output version has hold what
    // that version's own chest of them holds, slot by slot, and come back
    // as they were; where both sides have every kind, nothing is reported
    // lost or written as another kind.
    void roundTrip_data()
    {
        QTest::addColumn<int>("editionIn");
        QTest::addColumn<int>("versionIn");
        QTest::addColumn<int>("editionOut");
        QTest::addColumn<int>("versionOut");
        QTest::addColumn<bool>("quiet");
        QTest::newRow("Java 1.20.5 to Bedrock 1.20.80") << kJava << 3837 << kBedrock << 20080000 << true;
        QTest::newRow("Java 1.19.2 to Bedrock 1.20.80") << kJava << 3120 << kBedrock << 20080000 << true;
        QTest::newRow("Java 1.12.2 to Bedrock 1.19.20") << kJava << 1343 << kBedrock << 19020000 << true;
        QTest::newRow("Bedrock 1.20.80 to Java 1.20.5") << kBedrock << 20080000 << kJava << 3837 << true;
        QTest::newRow("Bedrock 1.20.80 to Java 1.19.2") << kBedrock << 20080000 << kJava << 3120 << true;
        // Bedrock 1.12 names the fireworks otherwise and lacks goat horns
        // and stews (stand-ins, named).
        QTest::newRow("Java 1.20.5 to Bedrock 1.12") << kJava << 3837 << kBedrock << 12001001 << false;
        // Java's components and its older "tag" hold the same.
        QTest::newRow("Java 1.20.5 to Java 1.19.2") << kJava << 3837 << kJava << 3120 << true;
        // Banner and shield colours are numbered from black before 1.13 and
        // from white after, both ways; the rest of the "tag" stays as it is.
        QTest::newRow("Java 1.12.2 to Java 1.13.2") << kJava << 1343 << kJava << 1631 << true;
        // The console lacks goat horns and stews (stand-ins, named).
        QTest::newRow("Java 1.20.5 to Xbox 360") << kJava << 3837 << kConsole << 12 << false;
    }

    void roundTrip()
    {
        QFETCH(int, editionIn);
        QFETCH(int, versionIn);
        QFETCH(int, editionOut);
        QFETCH(int, versionOut);
        QFETCH(bool, quiet);
        QVERIFY(installScripts());
        TagCompound* in = oracleChest(editionIn, versionIn);
        QVERIFY(in);
        const QJsonObject read = oracleRead(in, editionIn, versionIn);
        QVERIFY(!read.isEmpty());
        // What the output version's own chest of such items holds: the
        // stacks compared there.
        std::unique_ptr<TagCompound> native(oracleChest(editionOut, versionOut));
        QVERIFY(native);
        const QJsonObject want = oracleRead(native.get(), editionOut, versionOut);

        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> out = run(in, contextOf(editionIn, versionIn, editionOut, versionOut));
        QVERIFY(out);
        const QJsonObject there = oracleRead(out.get(), editionOut, versionOut);
        std::unique_ptr<TagCompound> back =
            run(static_cast<TagCompound*>(out->clone()), contextOf(editionOut, versionOut, editionIn, versionIn));
        QVERIFY(back);
        const QJsonObject again = oracleRead(back.get(), editionIn, versionIn);
        int compared = 0;
        for (const QString& slot : want.keys()) {
            if (!read.contains(slot))
                continue;
            ++compared;
            const QByteArray where = "slot " + slot.toUtf8() + ": ";
            QVERIFY2(there.value(slot) == want.value(slot),
                     (where + json(there.value(slot)) + " written, not " + json(want.value(slot))).constData());
            QVERIFY2(again.value(slot) == read.value(slot),
                     (where + json(again.value(slot)) + " back, not " + json(read.value(slot))).constData());
        }
        QVERIFY(compared >= 20);
        if (!quiet) {
            // The kinds the output lacks are the finished page's stand-ins.
            const ConversionReport report(fx->targets(platformOf(editionIn), platformOf(editionOut), versionOut));
            QStringList named;
            for (const ConversionReport::StandIn& standIn : report.standIns())
                named << standIn.kind;
            QVERIFY2(named.contains("goat_horn") && named.contains("suspicious_stew"), qPrintable(named.join(' ')));
        }
        if (quiet) {
            QVERIFY2(!log.contains("The detail"), qPrintable(log.lines().join('\n')));
            QVERIFY2(!log.contains("Items of the kind"), qPrintable(log.lines().join('\n')));
            // Nor do the tables' own stand-ins, which the finished page
            // names, take in any of these kinds either way.
            const QStringList kinds {"white_banner", "shield",          "firework_rocket", "firework_star",
                                     "goat_horn",    "suspicious_stew", "tipped_arrow"};
            for (const auto& way : {std::make_pair(editionIn, editionOut), std::make_pair(editionOut, editionIn)}) {
                const int version = way.second == editionOut ? versionOut : versionIn;
                const ConversionReport report(fx->targets(platformOf(way.first), platformOf(way.second), version));
                for (const ConversionReport::StandIn& standIn : report.standIns())
                    QVERIFY2(standIn.category != "items" || !kinds.contains(standIn.kind), qPrintable(standIn.kind));
            }
        }
    }

    // Bedrock orders the data values of some kinds otherwise than Java: its
    // fern is tall grass 2 (3 is its snowy variant), its prismarine 1 dark
    // and 2 bricks, its mushroom stem item the brown block's all-sides
    // stem (15). Every offered Bedrock version, from Java's names
    // and from a console's data values.
    void bedrockDataValues_data()
    {
        QTest::addColumn<int>("editionIn");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("data");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("aux");
        QTest::newRow("fern") << kJava << "fern" << 0 << "tallgrass" << 2;
        QTest::newRow("prismarine bricks") << kJava << "prismarine_bricks" << 0 << "prismarine" << 2;
        QTest::newRow("dark prismarine") << kJava << "dark_prismarine" << 0 << "prismarine" << 1;
        QTest::newRow("mushroom stem") << kJava << "mushroom_stem" << 0 << "brown_mushroom_block" << 15;
        QTest::newRow("console fern") << kConsole << "tallgrass" << 2 << "tallgrass" << 2;
        QTest::newRow("console prismarine bricks") << kConsole << "prismarine" << 1 << "prismarine" << 2;
        QTest::newRow("console dark prismarine") << kConsole << "prismarine" << 2 << "prismarine" << 1;
    }

    void bedrockDataValues()
    {
        QFETCH(int, editionIn);
        QFETCH(QString, id);
        QFETCH(int, data);
        QFETCH(QString, name);
        QFETCH(int, aux);
        QVERIFY(installScripts());
        const int versionIn = editionIn == kJava ? 3837 : 12;
        for (int version : {7001000, 8000024, 9000015, 11000023, 12001001, 14060005, 16221001, 17041001, 18000002,
                            19020000, 20080000}) {
            TagCompound* item = compound({new TagString("id", "minecraft:" + id.toUtf8()), new TagByte("Slot", 0)});
            if (editionIn == kJava) {
                item->addChild(new TagInt("count", 1));
            } else {
                item->addChild(new TagByte("Count", 1));
                item->addChild(new TagShort("Damage", qint16(data)));
            }
            std::unique_ptr<TagCompound> out =
                run(chestOf(item, editionIn), contextOf(editionIn, versionIn, kBedrock, version));
            QVERIFY(out);
            const TagCompound* b = firstItem(out.get());
            const QByteArray where = QByteArray::number(version);
            QVERIFY2(b, where.constData());
            QCOMPARE(text(b, "Name"), "minecraft:" + name.toUtf8());
            QVERIFY2(number(b, "Damage") == aux, (where + ": " + QByteArray::number(number(b, "Damage"))).constData());
        }
    }

    // What the output has no form for is named (a stand-in: the kind and
    // what it was written as; item data: the kind lost); what arrives is
    // not.
    void lossesNamed_data()
    {
        QTest::addColumn<int>("editionIn");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("named");
        QTest::newRow("luck potion") << kJava << "potion luck"
                                     << "Items of the kind \"potion of luck\" were written as \"potion of mundane\"";
        QTest::newRow("luck arrow") << kJava << "tipped_arrow luck"
                                    << "\"tipped_arrow of luck\" were written as \"tipped_arrow of mundane\"";
        QTest::newRow("Bedrock's long mundane potion")
            << kBedrock << "potion 2" << "\"potion of long_mundane\" were written as \"potion of mundane\"";
        QTest::newRow("Bedrock's wither potion")
            << kBedrock << "splash_potion 36"
            << "\"splash_potion of wither\" were written as \"splash_potion of mundane\"";
        // (The tables' own stand-in, which the finished page names.)
        QTest::newRow("spectral arrow") << kJava << "spectral_arrow" << "spectral_arrow as arrow";
        QTest::newRow("Java map") << kJava << "filled_map" << "The detail \"map contents\" cannot be converted";
        QTest::newRow("Bedrock map") << kBedrock << "filled_map 0" << "The detail \"map contents\" cannot be converted";
        QTest::newRow("a stew of two effects")
            << kJava << "suspicious_stew" << "The detail \"stew effect speed\" cannot be converted";
        QTest::newRow("a potion both have") << kJava << "potion strong_healing" << "";
        QTest::newRow("an arrow both have") << kBedrock << "arrow 26" << "";
    }

    void lossesNamed()
    {
        QFETCH(int, editionIn);
        QFETCH(QString, item);
        QFETCH(QString, named);
        QVERIFY(installScripts());
        const QStringList words = item.split(' ');
        const QByteArray id = words.value(0).toUtf8();
        TagCompound* it = nullptr;
        if (editionIn == kBedrock) {
            it = bedrockItem(id.constData(), words.value(1).toInt());
        } else if (words.size() > 1) {
            it = javaItem(id.constData(), {compound({new TagString("potion", "minecraft:" + words.value(1).toUtf8())},
                                                    "minecraft:potion_contents")});
        } else if (id == "filled_map") {
            it = javaItem(id.constData(), {new TagInt("minecraft:map_id", 3)});
        } else if (id == "suspicious_stew") {
            // Bedrock's stew is one flower's: the second effect has none.
            it = javaItem(id.constData(),
                          {list("minecraft:suspicious_stew_effects",
                                {compound({new TagString("id", "minecraft:weakness"), new TagInt("duration", 140)}),
                                 compound({new TagString("id", "minecraft:speed"), new TagInt("duration", 60)})})});
        } else {
            it = javaItem(id.constData());
        }
        const int editionOut = editionIn == kBedrock ? kJava : kBedrock;
        const int versionIn = editionIn == kBedrock ? 20080000 : 3837;
        const int versionOut = editionIn == kBedrock ? 3837 : 20080000;
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> out =
            run(chestOf(it, editionIn), contextOf(editionIn, versionIn, editionOut, versionOut));
        QVERIFY(out);
        QVERIFY(firstItem(out.get()));
        // The log's lines, then the finished page's words on the tables'
        // stand-ins.
        const ConversionReport report(fx->targets(platformOf(editionIn), platformOf(editionOut), versionOut));
        const QString lines = log.lines().join('\n') + '\n' + ConversionReport::standInsText(report.standIns(), "it");
        if (named.isEmpty()) {
            QVERIFY2(!log.contains("The detail") && !log.contains("Items of the kind"), qPrintable(lines));
        } else {
            QVERIFY2(lines.contains(named), qPrintable(lines));
        }
    }

    // A banner's or a shield's patterns that the output version does not
    // draw (globe before Java 1.14 and Bedrock 1.18.10, snout before 1.16,
    // flow and guster before 1.21) are left out of the item and named, the
    // others kept in order with their colours: whether the item is rebuilt
    // (another edition), retagged (Java's "tag" across versions) or copied
    // whole (one layout); nothing is named where every pattern is drawn.
    void newerPatternsLeftOut_data()
    {
        QTest::addColumn<int>("editionIn");
        QTest::addColumn<int>("versionIn");
        QTest::addColumn<int>("editionOut");
        QTest::addColumn<int>("versionOut");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("patterns"); // "code:dye ..."
        QTest::addColumn<QString>("want");
        QTest::addColumn<QStringList>("lost");
        QTest::newRow("Bedrock 1.21 to Java 1.20.5") << kBedrock << 21000000 << kJava << 3837 << "banner"
                                                     << "glb:red flw:black bri:white" << "glb:red bri:white"
                                                     << QStringList({"flow"});
        QTest::newRow("Bedrock 1.21 to Java 1.13.2") << kBedrock << 21000000 << kJava << 1631 << "shield"
                                                     << "pig:cyan bri:white" << "bri:white" << QStringList({"piglin"});
        QTest::newRow("Java 1.21 to Bedrock 1.17.41") << kJava << 3953 << kBedrock << 17041001 << "banner"
                                                      << "glb:red pig:cyan gus:lime" << "pig:cyan"
                                                      << QStringList({"globe", "guster"});
        QTest::newRow("Java 1.21 to Java 1.20.5") << kJava << 3953 << kJava << 3837 << "banner"
                                                  << "flw:black bri:white" << "bri:white" << QStringList({"flow"});
        QTest::newRow("Java 1.16.5 to Java 1.14.4") << kJava << 2586 << kJava << 1976 << "shield"
                                                    << "glb:red pig:cyan" << "glb:red" << QStringList({"piglin"});
        QTest::newRow("Bedrock 1.21 to Bedrock 1.20.80") << kBedrock << 21000000 << kBedrock << 20080000 << "banner"
                                                         << "glb:red flw:black" << "glb:red" << QStringList({"flow"});
        QTest::newRow("Java 1.20.5 to Xbox 360") << kJava << 3837 << kConsole << 12 << "banner"
                                                 << "glb:red bri:white" << "bri:white" << QStringList({"globe"});
        QTest::newRow("every one drawn") << kBedrock << 20080000 << kJava << 3837 << "banner" << "glb:red pig:cyan"
                                         << "glb:red pig:cyan" << QStringList();
    }

    void newerPatternsLeftOut()
    {
        QFETCH(int, editionIn);
        QFETCH(int, versionIn);
        QFETCH(int, editionOut);
        QFETCH(int, versionOut);
        QFETCH(QString, kind);
        QFETCH(QString, patterns);
        QFETCH(QString, want);
        QFETCH(QStringList, lost);
        QVERIFY(installScripts());
        static const QStringList dyes {"white", "orange", "magenta", "light_blue", "yellow", "lime", "pink", "gray",
                                       "light_gray", "cyan", "purple", "blue", "brown", "green", "red", "black"};
        static const QHash<QByteArray, QByteArray> names {
            {"bri", "bricks"}, {"glb", "globe"}, {"pig", "piglin"}, {"flw", "flow"}, {"gus", "guster"}};
        // Java's components name patterns and colours; its "tag" numbers
        // colours from white from 1.13, Bedrock and older Java (and the
        // consoles) from black.
        const auto components = [](int edition, int version) { return edition == kJava && version >= 3819; };
        const auto fromBlack = [](int edition, int version) { return edition != kJava || version < 1451; };
        const QByteArray id = kind == "banner" && (editionIn == kBedrock || versionIn < 1451) ? "banner"
                              : kind == "banner"                                             ? "white_banner"
                                                                                             : "shield";
        TagCompound* item = nullptr;
        auto* list = new TagList(components(editionIn, versionIn) ? "minecraft:banner_patterns" : "Patterns");
        for (const QString& p : patterns.split(' ')) {
            const QByteArray code = p.section(':', 0, 0).toUtf8();
            const int dye = int(dyes.indexOf(p.section(':', 1)));
            if (components(editionIn, versionIn))
                list->addChild(compound({new TagString("pattern", "minecraft:" + names.value(code)),
                                         new TagString("color", p.section(':', 1).toUtf8())}));
            else
                list->addChild(compound({new TagString("Pattern", code),
                                         new TagInt("Color", fromBlack(editionIn, versionIn) ? 15 - dye : dye)}));
        }
        if (components(editionIn, versionIn)) {
            item = javaItem(id.constData(), {list});
        } else if (editionIn == kBedrock) {
            item = bedrockItem(id.constData(), id == "banner" ? 15 : 0);
            item->addChild(compound({list}, "tag"));
        } else {
            item = compound({new TagString("id", "minecraft:" + id), new TagByte("Count", 1), new TagByte("Slot", 0),
                             new TagShort("Damage", 0), compound({compound({list}, "BlockEntityTag")}, "tag")});
        }
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> out =
            run(chestOf(item, editionIn), contextOf(editionIn, versionIn, editionOut, versionOut));
        QVERIFY(out);
        const TagCompound* got = firstItem(out.get());
        QVERIFY(got);
        const bool named = components(editionOut, versionOut);
        const TagCompound* holder = named                    ? static_cast<TagCompound*>(child(got, "components"))
                                    : editionOut == kBedrock ? static_cast<TagCompound*>(child(got, "tag"))
                                                             : static_cast<TagCompound*>(child(
                                                                   static_cast<TagCompound*>(child(got, "tag")),
                                                                   "BlockEntityTag"));
        QStringList read;
        for (const TagCompound* p : compoundsOf(holder, named ? "minecraft:banner_patterns" : "Patterns")) {
            if (named) {
                const QByteArray name = text(p, "pattern").mid(int(qstrlen("minecraft:")));
                read << QString::fromUtf8(names.key(name, name)) + ':' + QString::fromUtf8(text(p, "color"));
            } else {
                const qint64 n = number(p, "Color");
                read << QString::fromUtf8(text(p, "Pattern")) + ':'
                            + dyes.value(int(fromBlack(editionOut, versionOut) ? 15 - n : n), QStringLiteral("?"));
            }
        }
        QCOMPARE(read.join(' '), want);
        for (const QString& name : {"globe", "piglin", "flow", "guster"}) {
            const QString line = QStringLiteral("The detail \"banner pattern %1\" cannot be converted").arg(name);
            QVERIFY2(log.count(line) == (lost.contains(name) ? 1 : 0), qPrintable(log.lines().join('\n')));
        }
    }

    // A player's status effects: Bedrock numbers them, Java names them from
    // 1.20.2 and numbers them (by its own numbers) before; Bedrock's fatal
    // poison is Java's poison; an effect Bedrock lacks (luck) is named.
    void statusEffects()
    {
        QVERIFY(installScripts());
        auto bedrockEffect = [](int id, int amplifier, int duration) {
            return compound({new TagByte("Id", qint8(id)), new TagByte("Amplifier", qint8(amplifier)),
                             new TagInt("Duration", duration), new TagInt("DurationEasy", duration),
                             new TagInt("DurationNormal", duration), new TagInt("DurationHard", duration),
                             new TagByte("Ambient", 0), new TagByte("ShowParticles", 1)});
        };
        // Speed II, fatal poison, levitation.
        auto bedrockPlayer = [&]() {
            return compound({new TagString("identifier", "minecraft:player"),
                             list("ActiveEffects", {bedrockEffect(1, 1, 600), bedrockEffect(25, 0, 200),
                                                    bedrockEffect(24, 0, 100)})});
        };
        std::unique_ptr<TagCompound> named = run(bedrockPlayer(), contextOf(kBedrock, 20080000, kJava, 3837), true);
        QVERIFY(named);
        QStringList got;
        for (const TagCompound* e : compoundsOf(named.get(), "active_effects"))
            got << QStringLiteral("%1 %2 %3").arg(QString::fromUtf8(text(e, "id"))).arg(number(e, "amplifier"))
                       .arg(number(e, "duration"));
        QCOMPARE(got, QStringList({"minecraft:speed 1 600", "minecraft:poison 0 200", "minecraft:levitation 0 100"}));

        std::unique_ptr<TagCompound> numbered = run(bedrockPlayer(), contextOf(kBedrock, 20080000, kJava, 3120), true);
        QVERIFY(numbered);
        got.clear();
        for (const TagCompound* e : compoundsOf(numbered.get(), "ActiveEffects"))
            got << QStringLiteral("%1 %2").arg(number(e, "Id")).arg(number(e, "Duration"));
        QCOMPARE(got, QStringList({"1 600", "19 200", "25 100"}));
        QVERIFY(!child(numbered.get(), "active_effects"));

        // Java's luck has no Bedrock effect; its speed and levitation do.
        auto javaEffect = [](const char* id, int duration) {
            return compound({new TagString("id", QByteArray("minecraft:") + id), new TagByte("amplifier", 0),
                             new TagInt("duration", duration)});
        };
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> bedrock = run(
            compound({new TagInt("DataVersion", 3837), list("active_effects", {javaEffect("speed", 300),
                                                                                javaEffect("luck", 400),
                                                                                javaEffect("levitation", 50)})}),
            contextOf(kJava, 3837, kBedrock, 20080000), true);
        QVERIFY(bedrock);
        got.clear();
        for (const TagCompound* e : compoundsOf(bedrock.get(), "ActiveEffects"))
            got << QStringLiteral("%1 %2 %3").arg(number(e, "Id")).arg(number(e, "Duration"))
                       .arg(number(e, "DurationHard"));
        QCOMPARE(got, QStringList({"1 300 300", "24 50 50"}));
        QVERIFY2(log.contains("The detail \"status effect luck\""), qPrintable(log.lines().join('\n')));
    }
};

VXL_TEST_MAIN(TestItemData)
#include "tst_itemdata.moc"

// The world's player through the program's own converter scripts and the
// real ConverterWorker: a hand-built player to each other edition and back,
// a player file of an old Java version, and the players of real worlds,
// each read back by playeroracle.py (python3, not our reader).

#include "../chunk/handlerfixture.h"
#include "../world/pyoracle.h"
#include "builtindbscope.h"
#include "runconversion.h"

#include "chunk/chunk.h"
#include "chunk/chunkmetatypes.h"
#include "lua/conversioncontext.h"
#include "chunk/conversionoptions.h"
#include "chunk/versioninfo.h"
#include "conversion/conversionmetatypes.h"
#include "conversion/conversiontable.h"
#include "conversion/conversiontableset.h"
#include "conversion/converterworker.h"
#include "conversion/leveldatio.h"
#include "conversion/playerdataio.h"
#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/tagbyte.h"
#include "nbt/tagcompound.h"
#include "nbt/tagdouble.h"
#include "nbt/tagfloat.h"
#include "nbt/tagint.h"
#include "nbt/tagintarray.h"
#include "nbt/taglist.h"
#include "nbt/tagshort.h"
#include "nbt/tagstring.h"
#include "lua/luaruntime.h"
#include "scripting/luascriptingconverters.h"
#include "scripting/converterscriptsinstaller.h"
#include "testsupport.h"
#include "testzip.h"
#include "world/bedrockworld.h"
#include "world/consoleworld.h"
#include "world/javaworld.h"
#include "world/virtualworldpath.h"

#include <leveldb/db.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QtEndian>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

// Wraps `children`, in the order given, in a new compound named `name`, unnamed by default as a
// list's elements and a file's root are; the caller holds the raw pointer and decides who frees
// it, most trees here going on to convertPlayer or a unique_ptr.
TagCompound* compound(std::initializer_list<Tag*> children, const char* name = "")
{
    auto* c = new TagCompound(name);
    for (Tag* t : children)
        c->addChild(t);
    return c;
}

// The same for a list; its elements keep the names the callers give them, always "" here, so Pos
// and Rotation read as plain number lists.
TagList* list(const char* name, std::initializer_list<Tag*> children)
{
    auto* l = new TagList(name);
    for (Tag* t : children)
        l->addChild(t);
    return l;
}

// One item of a Java player in the layout of `version`: 1.20.5's
// components, or the "tag" compound before (enchantments by name).
struct Item
{
    // Slot as the Java player numbers it: 0 to 35 for the inventory, 100 to 103 for the armour and
    // -106 for the off hand, as kInventory uses them.
    int slot;
    // Item id without the "minecraft:" prefix, which javaItem adds. Only the pointer is kept, so a
    // caller building an Item from a QByteArray keeps that array alive until javaItem has run.
    const char* id;
    int count;
    // Enchantment names without the prefix, each with its level; an empty list for a plain item.
    QList<QPair<const char*, int>> enchants;
    // Custom name as plain text, or null for none; javaItem wraps it as JSON text for 1.13 and
    // later.
    const char* name = nullptr;
    // Writes the enchantments in the stored form, whichever layout is chosen.
    bool stored = false; // an enchanted book's
};

// Three layouts chosen by data version: from 3819 an int "count" and a "components" compound,
// below it a byte "Count" and a "tag" compound, and below 1451 numbered enchantments under "ench"
// and a plain name. The sword of kInventory at 1343 gets ench [{id 16, lvl 5}, {id 34, lvl 3}] and
// display.Name "Blade"; at 3120 it gets "minecraft:sharpness" and "minecraft:unbreaking" under
// "Enchantments" and Name {"text":"Blade"}.
TagCompound* javaItem(const Item& it, int version)
{
    auto* c = compound({new TagByte("Slot", qint8(it.slot)),
                        new TagString("id", QByteArray("minecraft:") + it.id)});
    // JSON text built by concatenation, for example {"text":"Blade"}; the layout before 1451 uses
    // it.name unwrapped instead.
    const QByteArray name = it.name ? QByteArray("{\"text\":\"") + it.name + "\"}" : QByteArray();
    if (version >= 3819) {
        c->addChild(new TagInt("count", it.count));
        auto* comps = new TagCompound("components");
        // The levels sit in a "levels" compound, each an int keyed by the prefixed enchantment
        // name.
        if (!it.enchants.isEmpty()) {
            auto* levels = new TagCompound("levels");
            for (const auto& e : it.enchants)
                levels->addChild(new TagInt(QByteArray("minecraft:") + e.first, e.second));
            comps->addChild(compound({levels}, it.stored ? "minecraft:stored_enchantments" : "minecraft:enchantments"));
        }
        if (it.name)
            comps->addChild(new TagString("minecraft:custom_name", name));
        // An empty components compound was never handed to the item, so it is deleted here; an
        // item without enchantments or a name then carries only Slot, id and count.
        if (comps->childCount > 0)
            c->addChild(comps);
        else
            delete comps;
        return c;
    }
    // The byte cast holds counts up to 127; every count used here is 64 or less.
    c->addChild(new TagByte("Count", qint8(it.count)));
    auto* tag = new TagCompound("tag");
    // Before 1.13: numbered enchantments in "ench", plain names.
    const bool old = version < 1451;
    // Java's numbers before 1.13 for the enchantments these tests use; a name missing from this
    // table is written as -1.
    const QHash<QByteArray, int> numbers {{"sharpness", 16}, {"unbreaking", 34}, {"feather_falling", 2},
                                          {"protection", 0}, {"mending", 70}};
    if (!it.enchants.isEmpty()) {
        // Stored enchantments go under "StoredEnchantments" in both older layouts; only a worn
        // item's list changes its name at 1451.
        auto* l = new TagList(it.stored ? "StoredEnchantments" : old ? "ench" : "Enchantments");
        for (const auto& e : it.enchants) {
            // The cast gives both branches of the conditional the common type Tag*.
            Tag* id = old ? static_cast<Tag*>(new TagShort("id", qint16(numbers.value(e.first, -1))))
                          : new TagString("id", QByteArray("minecraft:") + e.first);
            l->addChild(compound({id, new TagShort("lvl", e.second)}));
        }
        tag->addChild(l);
    }
    if (it.name)
        tag->addChild(compound({new TagString("Name", old ? QByteArray(it.name) : name)}, "display"));
    if (tag->childCount > 0)
        c->addChild(tag);
    else
        delete tag;
    return c;
}

// One item for each kind of slot: the hotbar (0, 8), the main inventory (20, 35), the four armour
// slots 100 to 103 and the off hand -106. Two items carry a name and three carry enchantments, so
// each layout path of javaItem is taken; handBuiltBothWays expects all nine back in the same
// slots.
const QList<Item> kInventory {
    {0, "diamond_sword", 1, {{"sharpness", 5}, {"unbreaking", 3}}, "Blade"},
    {8, "golden_apple", 7, {}},
    {20, "ender_pearl", 16, {}},
    {35, "torch", 64, {}},
    {100, "diamond_boots", 1, {{"feather_falling", 4}}},
    {101, "iron_leggings", 1, {}},
    {102, "elytra", 1, {}},
    {103, "diamond_helmet", 1, {{"protection", 2}}, "Lid"},
    {-106, "shield", 1, {}},
};
// Ender chest slots run from 0 to 26; the book in the last slot has its enchantment in the stored
// form.
const QList<Item> kEnder {
    {0, "diamond", 64, {}},
    {26, "enchanted_book", 1, {{"mending", 1}}, nullptr, true},
};

// A Java player of `version`: the items above, in the Nether.
TagCompound* javaPlayer(int version)
{
    // Both item lists are built in the layout of `version`, so one call gives a player whose items
    // are written as that version's game writes them.
    auto* inv = new TagList("Inventory");
    for (const Item& it : kInventory)
        inv->addChild(javaItem(it, version));
    auto* ender = new TagList("EnderItems");
    for (const Item& it : kEnder)
        ender->addChild(javaItem(it, version));
    // The player stands at -20.5, 70, 33.25 in the Nether, in game mode 2 with mayBuild and mayfly
    // set to 0, so the adventure checks of handBuiltBothWays compare against values that are
    // present rather than defaults.
    auto* p = compound({new TagInt("DataVersion", version), inv, ender,
                        list("Pos", {new TagDouble("", -20.5), new TagDouble("", 70.0), new TagDouble("", 33.25)}),
                        list("Rotation", {new TagFloat("", 90.0f), new TagFloat("", 10.0f)}),
                        new TagString("Dimension", "minecraft:the_nether"), new TagFloat("Health", 13.5f),
                        new TagInt("foodLevel", 15), new TagInt("XpLevel", 30), new TagFloat("XpP", 0.5f),
                        new TagInt("XpTotal", 1448), new TagInt("playerGameType", 2),
                        new TagInt("SelectedItemSlot", 4),
                        compound({new TagByte("invulnerable", 0), new TagByte("mayfly", 0), new TagByte("instabuild", 0),
                                  new TagByte("flying", 0), new TagByte("mayBuild", 0),
                                  new TagFloat("walkSpeed", 0.1f), new TagFloat("flySpeed", 0.05f)},
                                 "abilities")});
    // Before data version 2566 the dimension is the number -1 rather than a name. The loop runs
    // from the last child down, so a removal never shifts a child that is still to be checked, and
    // the number is added only after the string is gone.
    if (version < 2566) {
        for (int i = p->childCount - 1; i >= 0; --i)
            if (p->child(i)->name == "Dimension")
                p->removeChild(i);
        p->addChild(new TagInt("Dimension", -1));
    }
    return p;
}

// A Bedrock item as the game writes it; `states`: those of the block of a
// block item (its "Block" compound), `ench` Bedrock's numbers.
TagCompound* bedrockItem(const char* name, int count, int slot = -1,
                         QList<QPair<int, int>> ench = {}, const char* custom = nullptr,
                         TagCompound* states = nullptr)
{
    // Name is "" when `name` is null or empty, which is how these tests write an empty slot (count
    // 0). Damage and WasPickedUp always start at 0; itemsAnOutputVersionKnows overwrites Damage
    // afterwards to set an item's data value.
    auto* c = compound({new TagString("Name", name && *name ? QByteArray("minecraft:") + name : QByteArray()),
                        new TagByte("Count", qint8(count)), new TagShort("Damage", 0), new TagByte("WasPickedUp", 0)});
    // Armour and off-hand entries are built without a slot (the default -1); their place in their
    // own list stands for it, as handBuiltBedrockPlayer uses them.
    if (slot >= 0)
        c->addChild(new TagByte("Slot", qint8(slot)));
    // The states compound is taken over and renamed "states", then goes into "Block" beside the
    // prefixed block name and a fixed version int. A caller passing states must also pass a
    // non-empty `name`, because the Block name is built from it.
    if (states) {
        states->name = "states";
        c->addChild(compound({new TagString("name", QByteArray("minecraft:") + name), states,
                              new TagInt("version", 18108419)},
                             "Block"));
    }
    // Enchantments are short id/lvl pairs under "ench" in Bedrock's own numbering; the custom name
    // is stored as plain text under display.Name.
    auto* tag = new TagCompound("tag");
    if (!ench.isEmpty()) {
        auto* l = new TagList("ench");
        for (const auto& e : ench)
            l->addChild(compound({new TagShort("id", qint16(e.first)), new TagShort("lvl", qint16(e.second))}));
        tag->addChild(l);
    }
    if (custom)
        tag->addChild(compound({new TagString("Name", custom)}, "display"));
    if (tag->childCount > 0)
        c->addChild(tag);
    else
        delete tag;
    return c;
}

// One entry of a Bedrock "Attributes" list: `max` serves as both Base and Max and Min is 0, so
// health 7 of 20 gives Base 20, Current 7 and Max 20.
TagCompound* bedrockAttribute(const char* name, float current, float max)
{
    return compound({new TagFloat("Base", max), new TagFloat("Current", current), new TagFloat("Max", max),
                     new TagFloat("Min", 0.0f), new TagString("Name", QByteArray("minecraft:") + name)});
}

// playeroracle.py's reading of a player compound (`edition` 1: Bedrock's
// little-endian NBT; otherwise big-endian) or of a file's bytes.
QJsonObject oracleOfBytes(const QByteArray& bytes, bool bedrock)
{
    // Each call writes the bytes into a fresh temporary folder and passes the path to the script
    // together with "bedrock" or "java".
    const QString dir = vxltest::makeTempDir("player-oracle");
    const QString file = dir + "/player.nbt";
    if (!vxltest::writeFile(file, bytes))
        return {};
    const QString script = QFINDTESTDATA("playeroracle.py");
    QProcess py;
    py.start(pyoracle::python3(), {script, bedrock ? "bedrock" : "java", file});
    // A failure to start, a wait of more than 60 s or a nonzero exit code logs the script's stderr
    // and yields an empty object, so the callers' comparisons of its values fail instead of the
    // test stopping here.
    if (!py.waitForFinished(60000) || py.exitCode() != 0) {
        qWarning().noquote() << "playeroracle.py failed:" << py.readAllStandardError();
        return {};
    }
    // Output that does not parse as a JSON object also yields an empty object.
    return QJsonDocument::fromJson(py.readAllStandardOutput()).object();
}

QJsonObject oracleOf(const TagCompound* player, bool bedrock)
{
    // Serializes with the same flag the oracle is given: true for the little-endian layout of
    // Bedrock's records, false for the big-endian one of Java and the consoles.
    return oracleOfBytes(NBTParser(bedrock).serialize(player), bedrock);
}

// The record of `key` in a Bedrock world folder, read by the store library.
QByteArray bedrockRecord(const QString& dir, const QByteArray& key)
{
    // The folder is opened with false as the second argument. An empty result means the store did
    // not open or the key is absent, which olderScriptsLeaveThePlayerOut reads as no player
    // written. Callers close any other BedrockWorld on the same folder first, because LevelDB
    // locks an open store.
    BedrockWorld world(dir, false);
    if (!world.database.isOpen())
        return {};
    std::string value;
    if (!world.database.db->Get(world.database.readOptions, leveldb::Slice(key.constData(), size_t(key.size())), &value)
             .ok())
        return {};
    return QByteArray(value.data(), int(value.size()));
}

// Builds the expected place from the input's; for example, [-20.5, 70, 33.25] moved by -32, 0, 16
// gives [-52.5, 70, 49.25].
QJsonArray moved(const QJsonArray& pos, double dx, double dy, double dz)
{
    return {pos.at(0).toDouble() + dx, pos.at(1).toDouble() + dy, pos.at(2).toDouble() + dz};
}

// Two places match when both have exactly three numbers and each pair differs by at most 0.01,
// which absorbs the float rounding of Bedrock's stored positions such as 71.62.
bool samePos(const QJsonArray& a, const QJsonArray& b)
{
    if (a.size() != 3 || b.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i)
        if (std::fabs(a.at(i).toDouble() - b.at(i).toDouble()) > 0.01)
            return false;
    return true;
}

// Compact JSON of a position, used only in failure messages.
QString posText(const QJsonArray& a)
{
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

// Objects are compared by their compact text, and because QJsonObject keeps its keys sorted, the
// text does not depend on the order in which the oracle or the test inserted them. A value that is
// not an object becomes "{}", so a missing "items" compares equal to an empty one.
QString jsonText(const QJsonValue& v)
{
    return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
}

} // namespace

// QtTest runs each private slot in declaration order, and every slot ending in _data supplies the
// rows of the slot of the same name. The fixture, the built-in database scope and the data path
// are set once in initTestCase and shared by all of them.
class TestPlayerConversion : public QObject
{
    Q_OBJECT

private:
    // Gives the scripts folder, the conversion tables for an edition pair and the Lua hosts that
    // convertPlayer runs the scripts in.
    std::unique_ptr<HandlerFixture> fx;
    // Held for the whole run and freed before fx, in reverse order of creation.
    std::unique_ptr<BuiltInDatabaseScope> builtIn;
    // Shared test data folder; it is empty when absent, and the tests that need real files then
    // skip.
    QString data;

    // The folder is emptied before each install, so every test starts from freshly installed
    // scripts whatever an earlier test did to main.lua, as olderScriptsLeaveThePlayerOut does. The
    // result is false unless the installer reports Installed.
    bool installScripts()
    {
        QDir(fx->scriptsDir).removeRecursively();
        return ConverterScriptsInstaller::install(fx->scriptsDir) == ConverterScriptsInstaller::Installed;
    }

    // "ConvertPlayer" of the installed scripts; `player` and `level` are
    // taken over. A copy of the result, or null.
    std::unique_ptr<TagCompound> convertPlayer(TagCompound* player, TagCompound* level, const ConversionContext& cc)
    {
        // Script editions are 0 for Java, 1 for Bedrock and 2 for a console; the console takes the
        // Xbox 360 tables, and any other number falls back to Java.
        auto edition = [](int scriptEdition) {
            return scriptEdition == 1 ? EDITION_BEDROCK : scriptEdition == 2 ? EDITION_X360 : EDITION_JAVA;
        };
        // The tables of the input and output editions at the output version; the host is built on
        // this set.
        ConversionTableSet* tables = fx->targets(edition(cc.editionIn), edition(cc.editionOut), cc.versionOut);
        std::unique_ptr<LuaScriptHost> host = fx->host(tables);
        if (!host || !host->luaRuntime())
            return nullptr;
        // The shared pointers hold the player and the level only while this method runs, and the
        // caller receives a clone of the result, a tree separate from them.
        QSharedPointer<LuaObject> keepPlayer = LuaObject::sharedOf<LuaObject>(player);
        QSharedPointer<LuaObject> keepLevel = LuaObject::sharedOf<LuaObject>(level);
        Tag* result = nullptr;
        // Calls the global Lua function by name with the context and both trees; a missing
        // function leaves `result` null.
        host->luaRuntime()->callFunction("ConvertPlayer", Q_RETURN_ARG(Tag*, result), Q_ARG(ConversionContext, cc),
                                         Q_ARG(Tag*, player), Q_ARG(Tag*, level));
        // A null result or any tag other than a compound gives nullptr, which the tests'
        // QVERIFY(out) reports.
        if (!result || result->type != Tag::COMPOUND)
            return nullptr;
        return std::unique_ptr<TagCompound>(static_cast<TagCompound*>(result->clone()));
    }

private slots:
    void initTestCase()
    {
        // Registration comes first, so the types passed through Q_ARG in convertPlayer are known
        // before any host exists.
        registerConversionMetaTypes();
        registerScriptingConverters();
        fx.reset(new HandlerFixture());
        QVERIFY(fx->ok());
        builtIn.reset(new BuiltInDatabaseScope());
        QVERIFY(builtIn->ok());
        data = vxltest::testDataDir();
        // Every test reads its results through the Python oracle, so without python3 the whole
        // case stops here.
        QVERIFY2(!pyoracle::python3().isEmpty(), "python3 is needed as the oracle");
    }

    void cleanupTestCase()
    {
        // Freed in the reverse order of creation.
        builtIn.reset();
        fx.reset();
    }

    // Where each edition keeps the player: Java's level.dat "Player" before
    // its newest playerdata file, Bedrock's "~local_player" before a
    // server's record (a record that only points at another is passed
    // over), a console's level.dat before its first player file.
    void playerSources_data()
    {
        // Each row names an edition and whether the level holds a player; `want` is the mark of
        // the player expected back and `wantFile` is the file the reader reports, which only the
        // console's player file sets.
        QTest::addColumn<int>("edition");
        QTest::addColumn<bool>("inLevel");
        QTest::addColumn<QString>("want");
        QTest::addColumn<QString>("wantFile");
        QTest::newRow("Java: level.dat") << int(EDITION_JAVA) << true << "level" << "";
        QTest::newRow("Java: newest playerdata") << int(EDITION_JAVA) << false << "newer" << "";
        QTest::newRow("Bedrock: local player") << int(EDITION_BEDROCK) << true << "local" << "";
        QTest::newRow("Bedrock: server's record") << int(EDITION_BEDROCK) << false << "server" << "";
        QTest::newRow("Wii U: level.dat") << int(EDITION_WIIU) << true << "level" << "";
        QTest::newRow("Wii U: player file") << int(EDITION_WIIU) << false << "file" << "players/2533274.dat";
    }

    void playerSources()
    {
        QFETCH(int, edition);
        QFETCH(bool, inLevel);
        QFETCH(QString, want);
        QFETCH(QString, wantFile);
        // Each stored player carries a "mark" naming its source; Pos is left out only for the
        // Bedrock record "player_a", which the reader is expected to pass over.
        auto player = [](const char* mark, bool withPos = true) {
            auto* p = compound({new TagString("mark", mark)});
            if (withPos)
                p->addChild(list("Pos", {new TagDouble("", 1.0), new TagDouble("", 2.0), new TagDouble("", 3.0)}));
            return p;
        };
        const QString dir = vxltest::makeTempDir("player-source");
        std::unique_ptr<WorldAccess> world;
        std::unique_ptr<TagCompound> level(compound({compound({new TagString("LevelName", "w")}, "Data")}));
        // Bedrock keeps no player in level.dat, so only the other editions put one in Data.Player,
        // and only when inLevel is set.
        if (inLevel && edition != EDITION_BEDROCK) {
            TagCompound* inData = player("level");
            inData->name = "Player";
            static_cast<TagCompound*>(level->child(0))->addChild(inData);
        }
        const NBTParser be(false);
        if (edition == EDITION_JAVA) {
            QVERIFY(QDir().mkpath(dir + "/playerdata"));
            // b.dat is written first and then dated back a day, so a.dat is the newer by
            // modification time even when both writes fall in the same second; the row expects the
            // reader to choose by that time. The file is opened because setFileTime works on an
            // open file.
            std::unique_ptr<TagCompound> older(player("older")), newer(player("newer"));
            QVERIFY(vxltest::writeFile(dir + "/playerdata/b.dat", gCompress(be.serialize(older.get()))));
            QVERIFY(vxltest::writeFile(dir + "/playerdata/a.dat", gCompress(be.serialize(newer.get()))));
            QFile old(dir + "/playerdata/b.dat");
            QVERIFY(old.open(QIODevice::ReadWrite));
            QVERIFY(old.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
            world.reset(new JavaWorld(dir, false));
        } else if (edition == EDITION_BEDROCK) {
            // Records are written through the world; "~local_player" is written only when inLevel
            // is set, so one row finds the local record and the other must fall back to
            // "player_server_b".
            world.reset(new BedrockWorld(dir, true));
            const NBTParser le(true);
            std::unique_ptr<TagCompound> local(player("local")), pointer(player("pointer", false)),
                server(player("server"));
            if (inLevel)
                QVERIFY(world->writeFile(VirtualWorldPath::databaseRecord("~local_player"), le.serialize(local.get()), true));
            QVERIFY(world->writeFile(VirtualWorldPath::databaseRecord("player_a"), le.serialize(pointer.get()), true));
            QVERIFY(world->writeFile(VirtualWorldPath::databaseRecord("player_server_b"), le.serialize(server.get()), true));
        } else {
            // For a console the player file goes under players/, beside a serialized level at
            // data/map_0.dat; in the level row the tree handed to read also holds Data.Player.
            world.reset(new ConsoleWorld(dir, edition, true));
            std::unique_ptr<TagCompound> file(player("file"));
            QVERIFY(world->writeFile("players/2533274.dat", be.serialize(file.get()), true));
            QVERIFY(world->writeFile("data/map_0.dat", be.serialize(level.get()), true));
        }
        QString file;
        // read takes the world and the level tree already read, and reports the source through
        // `file`.
        std::unique_ptr<TagCompound> got(PlayerDataIO::read(world.get(), level.get(), &file));
        QVERIFY(got);
        QCOMPARE(static_cast<TagString*>(Chunk::findTag(got.get(), "mark", Tag::STRING))->value, want.toUtf8());
        QCOMPARE(file, wantFile);
    }

    // Where the player goes: Java's level root and its playerdata file named
    // by the UUID (the real world's player and its file name), Bedrock's
    // "~local_player" in little-endian NBT, a console's level root and the
    // player file it came from.
    void playerTargets()
    {
        // The four ints are packed big-endian, 16 bytes in all, as the UUID int array's data;
        // javaUuid is expected to print them as hex groups, the first int 535057949 giving
        // 1fe4561d.
        const int uuid[4] = {535057949, -1866250864, -1471760341, -786627709};
        QByteArray bytes;
        for (int v : uuid) {
            char b[4];
            qToBigEndian<qint32>(v, b);
            bytes.append(b, 4);
        }
        auto* ints = new TagIntArray("UUID");
        ints->data = bytes;
        std::unique_ptr<TagCompound> player(compound({ints, new TagInt("XpLevel", 3)}));
        QCOMPARE(PlayerDataIO::javaUuid(player.get()), QString("1fe4561d-90c3-4590-a846-b82bd11d0383"));

        const QString javaDir = vxltest::makeTempDir("player-java");
        {
            // The Java world exists only within this block, so the playerdata file is read after
            // the world is destroyed. The oracle finding xpLevel 3 in the serialized level root
            // shows that write also put the player into it.
            JavaWorld java(javaDir, true);
            std::unique_ptr<TagCompound> level(compound({compound({new TagString("LevelName", "w")}, "Data")}));
            QVERIFY(PlayerDataIO::write(&java, level.get(), player.get()));
            const QJsonObject inLevel = oracleOfBytes(NBTParser(false).serialize(level.get()), false);
            QCOMPARE(inLevel.value("xpLevel").toInt(), 3);
        }
        QCOMPARE(oracleOfBytes(readWholeFile(javaDir + "/playerdata/1fe4561d-90c3-4590-a846-b82bd11d0383.dat"), false)
                     .value("xpLevel").toInt(),
                 3);

        const QString bedrockDir = vxltest::makeTempDir("player-bedrock");
        {
            // No level is passed for Bedrock; the world closes at the block's end, before
            // bedrockRecord opens the same store.
            BedrockWorld bedrock(bedrockDir, true);
            std::unique_ptr<TagCompound> p(compound({new TagInt("PlayerLevel", 4)}));
            QVERIFY(PlayerDataIO::write(&bedrock, nullptr, p.get()));
        }
        QCOMPARE(oracleOfBytes(bedrockRecord(bedrockDir, "~local_player"), true).value("xpLevel").toInt(), 4);

        const QString consoleDir = vxltest::makeTempDir("player-console");
        ConsoleWorld console(consoleDir, EDITION_WIIU, true);
        std::unique_ptr<TagCompound> level(compound({compound({new TagString("LevelName", "w")}, "Data")}));
        // With a file name, write stores the player both in the level root and under that name,
        // and both are checked below.
        QVERIFY(PlayerDataIO::write(&console, level.get(), player.get(), "players/2533274.dat"));
        QCOMPARE(oracleOfBytes(NBTParser(false).serialize(level.get()), false).value("xpLevel").toInt(), 3);
        QCOMPARE(oracleOfBytes(console.readFile("players/2533274.dat"), false).value("xpLevel").toInt(), 3);
        // A level root without "Data" takes no player.
        std::unique_ptr<TagCompound> bare(new TagCompound(""));
        QVERIFY(!PlayerDataIO::write(&console, bare.get(), player.get()));
    }

    // A console save's player file by each name the saves give it: in
    // "players/", or an early Xbox 360 save's "players_<number>.dat" beside
    // level.dat, which goes to "players/<number>.dat" of the save written;
    // a file that does not parse is logged and the next one read.
    void consolePlayerFileNames_data()
    {
        QTest::addColumn<QStringList>("files"); // stored in this order; "!" before a name: damaged bytes
        QTest::addColumn<QString>("wantFile");
        QTest::addColumn<QString>("writtenAs");
        QTest::addColumn<QString>("logged");
        QTest::newRow("players folder") << QStringList{"players/2533274.dat"} << "players/2533274.dat"
                                        << "players/2533274.dat" << "";
        QTest::newRow("early Xbox 360 name") << QStringList{"players_2533274.dat"} << "players_2533274.dat"
                                             << "players/2533274.dat" << "";
        // The damaged file is stored first, so the row checks that read logs it, goes on to
        // players_2.dat and has that written as players/2.dat.
        QTest::newRow("damaged one passed over")
            << QStringList{"!players_1.dat", "players_2.dat"} << "players_2.dat" << "players/2.dat"
            << "WARNING-The player file players_1.dat of the save could not be read";
        // A name with no number after the underscore is not taken as a player file: no file is
        // reported and read returns null.
        QTest::newRow("no player file by that name") << QStringList{"players_x.dat"} << "" << "" << "";
    }

    void consolePlayerFileNames()
    {
        QFETCH(QStringList, files);
        QFETCH(QString, wantFile);
        QFETCH(QString, writtenAs);
        QFETCH(QString, logged);
        // A new save for each row, so no file of an earlier row can be found.
        ConsoleWorld save(vxltest::makeTempDir("early-x360") + "/world.dat", EDITION_X360, true);
        std::unique_ptr<TagCompound> stored(compound({new TagInt("XpLevel", 7)}));
        for (const QString& f : files) {
            const bool damaged = f.startsWith('!');
            // A name marked "!" is stored without the mark and with four fixed bytes that the
            // reader is expected to reject; every other file gets the serialized player with
            // XpLevel 7.
            QVERIFY(save.writeFile(damaged ? f.mid(1) : f,
                                   damaged ? QByteArray("\x0a\x00\x00\x03", 4) : NBTParser(false).serialize(stored.get()),
                                   true));
        }
        std::unique_ptr<TagCompound> level(compound({compound({new TagString("LevelName", "w")}, "Data")}));
        // The capture starts before read so that its warnings are collected; the text is checked
        // only when the row gives one.
        vxltest::LogCapture log;
        QString file;
        std::unique_ptr<TagCompound> player(PlayerDataIO::read(&save, level.get(), &file));
        QCOMPARE(file, wantFile);
        if (!logged.isEmpty())
            QVERIFY2(log.contains(logged), qPrintable(log.lines().join('\n')));
        if (wantFile.isEmpty()) {
            QVERIFY(!player);
            return;
        }
        QVERIFY(player);
        // The player read is written to a new Wii U save under the name read gave; the oracle must
        // find XpLevel 7 under writtenAs, and when the name changed, nothing may be stored under
        // the old one.
        ConsoleWorld out(vxltest::makeTempDir("wiiu") , EDITION_WIIU, true);
        QVERIFY(PlayerDataIO::write(&out, level.get(), player.get(), file));
        QCOMPARE(oracleOfBytes(out.readFile(writtenAs), false).value("xpLevel").toInt(), 7);
        if (writtenAs != file)
            QVERIFY(out.readFile(file).isEmpty());
    }

    // A hand-built Java player to Bedrock 1.20.80 or a console save (moved
    // by an offset of 16, -8 chunks: 2, -1 in the Nether, a third of it on
    // a console) and back to the Java version it came from: every slot with
    // its item, count, enchantments and name, the ender chest, the place,
    // dimension, health, food, level, game mode and selected slot arrive;
    // the Bedrock player stands as the game keeps it (eyes 1.62 above the
    // feet, every slot listed).
    void handBuiltBothWays_data()
    {
        QTest::addColumn<int>("javaVersion");
        QTest::addColumn<int>("mid");
        // The data versions 3837, 3120 and 1343 take javaItem's components, "tag" and numbered
        // layouts, so each layout is read by the scripts and written back again in the same form.
        QTest::newRow("Java 1.20.5 to Bedrock and back") << 3837 << 1;
        QTest::newRow("Java 1.19.2 to Bedrock and back") << 3120 << 1;
        QTest::newRow("Java 1.20.5 to console and back") << 3837 << 2;
        QTest::newRow("Java 1.12.2 to Bedrock and back") << 1343 << 1;
    }

    void handBuiltBothWays()
    {
        QFETCH(int, javaVersion);
        QFETCH(int, mid);
        QVERIFY(installScripts());
        // Built as a raw pointer because convertPlayer takes it over; for that reason the oracle
        // reads it before the conversion.
        TagCompound* java = javaPlayer(javaVersion);
        const QJsonObject in = oracleOf(java, false);
        // Nine items and two ender items must reach the oracle before conversion, so a mismatch
        // here points at the input, not the scripts.
        QCOMPARE(in.value("items").toObject().size(), kInventory.size());
        QCOMPARE(in.value("ender").toObject().size(), kEnder.size());

        ConversionContext there;
        there.editionIn = 0;
        there.editionOut = mid;
        there.versionIn = javaVersion;
        // 20080000 for Bedrock 1.20.80; 12 is the console version that every console test in this
        // file gives the scripts.
        there.versionOut = mid == 1 ? 20080000 : 12;
        there.xOffset = 16;
        there.zOffset = -8;
        std::unique_ptr<TagCompound> out(convertPlayer(java, new TagCompound(""), there));
        QVERIFY(out);
        const bool bedrock = mid == 1;
        // Bedrock lists every slot, empty ones included: 36, 4 and 27 entries whatever the nine
        // and two filled items are.
        if (bedrock) {
            // Every slot, as the game lists them.
            auto* inv = static_cast<TagList*>(Chunk::findTag(out.get(), "Inventory", Tag::LIST));
            auto* armor = static_cast<TagList*>(Chunk::findTag(out.get(), "Armor", Tag::LIST));
            auto* ender = static_cast<TagList*>(Chunk::findTag(out.get(), "EnderChestInventory", Tag::LIST));
            QVERIFY(inv && armor && ender);
            QCOMPARE(inv->childCount, 36);
            QCOMPARE(armor->childCount, 4);
            QCOMPARE(ender->childCount, 27);
        }
        const QJsonObject o = oracleOf(out.get(), bedrock);
        QCOMPARE(jsonText(o.value("items")), jsonText(in.value("items")));
        QCOMPARE(jsonText(o.value("ender")), jsonText(in.value("ender")));
        // The Nether moves by an eighth of the offset (a third on a console).
        const double dx = bedrock ? -16 * 2 : -16 * 5, dz = bedrock ? 16 * 1 : 16 * 3;
        const QJsonArray want = moved(in.value("pos").toArray(), dx, 0, dz);
        QVERIFY2(samePos(o.value("pos").toArray(), want), qPrintable(posText(o.value("pos").toArray())));
        // The oracle numbers the Nether 1 and the End 2, whichever edition it reads.
        QCOMPARE(o.value("dim").toInt(), 1);
        QCOMPARE(o.value("health").toDouble(), 13.5);
        QCOMPARE(o.value("food").toInt(), 15);
        QCOMPARE(o.value("xpLevel").toInt(), 30);
        QCOMPARE(o.value("gameType").toInt(), 2);
        QCOMPARE(o.value("selected").toInt(), 4);
        // An adventurer neither builds nor flies.
        QCOMPARE(o.value("build").toInt(-1), 0);
        QCOMPARE(o.value("mayfly").toInt(-1), 0);

        ConversionContext back;
        back.editionIn = mid;
        back.editionOut = 0;
        back.versionIn = there.versionOut;
        back.versionOut = javaVersion;
        // A clone is passed because convertPlayer takes over its argument while `out` still owns
        // its own tree.
        std::unique_ptr<TagCompound> again(convertPlayer(static_cast<TagCompound*>(out->clone()), new TagCompound(""), back));
        QVERIFY(again);
        const QJsonObject b = oracleOf(again.get(), false);
        QCOMPARE(jsonText(b.value("items")), jsonText(in.value("items")));
        QCOMPARE(jsonText(b.value("ender")), jsonText(in.value("ender")));
        QVERIFY2(samePos(b.value("pos").toArray(), want), qPrintable(posText(b.value("pos").toArray())));
        QCOMPARE(b.value("dim").toInt(), 1);
        QCOMPARE(b.value("health").toDouble(), 13.5);
        QCOMPARE(b.value("xpLevel").toInt(), 30);
        QCOMPARE(b.value("gameType").toInt(), 2);
        QCOMPARE(b.value("build").toInt(-1), 0);
        // The game's own layout of the version: the dimension's name from
        // 1.16 on, its number before; the data version.
        QVERIFY(Chunk::findTag(again.get(), "Dimension", javaVersion >= 2566 ? Tag::STRING : Tag::INT));
        // The way back writes the row's own data version, not the latest one.
        QCOMPARE(static_cast<TagInt*>(Chunk::findTag(again.get(), "DataVersion", Tag::INT))->value, javaVersion);
    }

    // A console world is a square (the Nether a third of it): a player
    // beyond it stands at its edge, one below a world that starts at y 0
    // above it, each with a warning.
    void consoleKeepsThePlayerInside_data()
    {
        QTest::addColumn<QString>("dimension");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("y");
        QTest::addColumn<double>("z");
        QTest::addColumn<double>("wantX");
        QTest::addColumn<double>("wantY");
        QTest::addColumn<double>("wantZ");
        // The expected x of 431.5 is half a block inside 432, and the Nether's -143.5 is half a
        // block inside -144, a third of 432; coordinates that are already inside stay as they are.
        QTest::newRow("overworld, far east") << "minecraft:overworld" << 5000.0 << 70.0 << -20.0
                                             << 431.5 << 70.0 << -20.0;
        QTest::newRow("nether, far north") << "minecraft:the_nether" << 10.0 << 40.0 << -900.0
                                           << 10.0 << 40.0 << -143.5;
        // A y of -50 lies below a floor at 0 and is expected to come out at 1.
        QTest::newRow("below the old floor") << "minecraft:overworld" << 1.0 << -50.0 << 2.0 << 1.0 << 1.0 << 2.0;
    }

    void consoleKeepsThePlayerInside()
    {
        QFETCH(QString, dimension);
        QFETCH(double, x);
        QFETCH(double, y);
        QFETCH(double, z);
        QFETCH(double, wantX);
        QFETCH(double, wantY);
        QFETCH(double, wantZ);
        QVERIFY(installScripts());
        // A player with only Pos, Dimension and DataVersion must still convert.
        auto* player = compound({list("Pos", {new TagDouble("", x), new TagDouble("", y), new TagDouble("", z)}),
                                 new TagString("Dimension", dimension.toUtf8()), new TagInt("DataVersion", 3837)});
        ConversionContext cc;
        cc.editionIn = 0;
        // From Java 1.20.5 to a console with no offset, so only the clamping can move the player.
        cc.editionOut = 2;
        cc.versionIn = 3837;
        cc.versionOut = 12;
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> out(convertPlayer(player, new TagCompound(""), cc));
        QVERIFY(out);
        const QJsonObject o = oracleOf(out.get(), false);
        QVERIFY2(samePos(o.value("pos").toArray(), {wantX, wantY, wantZ}), qPrintable(posText(o.value("pos").toArray())));
        // Exactly one warning for each row, one clamped coordinate in each.
        QCOMPARE(log.count("WARNING-The player stood outside the output world's area"), 1);
    }

    // A player whose fields have types the game never writes (a damaged or
    // foreign file) still arrives, those fields at their defaults.
    void damagedFieldsTakeDefaults()
    {
        QVERIFY(installScripts());
        // Every field has a type the game never writes: Pos holds strings; Health, Inventory and
        // XpLevel are strings, so "7" does not count as 7; abilities is an int. SelectedItemSlot
        // is an int out of range, and the dimension name is unknown.
        auto* player = compound({list("Pos", {new TagString("", "a"), new TagString("", "b"), new TagString("", "c")}),
                                 new TagString("Health", "lots"), new TagString("Inventory", "none"),
                                 new TagString("XpLevel", "7"), new TagInt("SelectedItemSlot", 99),
                                 new TagString("Dimension", "minecraft:somewhere"), new TagInt("abilities", 1)});
        ConversionContext cc;
        cc.editionIn = 0;
        cc.editionOut = 1;
        cc.versionIn = 3837;
        cc.versionOut = 20080000;
        vxltest::LogCapture log;
        std::unique_ptr<TagCompound> out(convertPlayer(player, new TagCompound(""), cc));
        QVERIFY(out);
        // No error is logged: the scripts treat these fields as absent and do not fail.
        QCOMPARE(log.count("ERROR-"), 0);
        const QJsonObject o = oracleOf(out.get(), true);
        // The expected defaults are the place 0, 64, 0, health 20, level 0 and the overworld; slot
        // 99 comes out as 8, the last hotbar slot.
        QVERIFY2(samePos(o.value("pos").toArray(), {0.0, 64.0, 0.0}), qPrintable(posText(o.value("pos").toArray())));
        QCOMPARE(o.value("health").toDouble(), 20.0);
        QCOMPARE(o.value("xpLevel").toInt(), 0);
        QCOMPARE(o.value("dim").toInt(), 0);
        QCOMPARE(o.value("selected").toInt(), 8);
        QCOMPARE(o.value("items").toObject().size(), 0);
    }

    // Within one edition the player is kept whole (fields the scripts do
    // not know stay), its items are written for the output version and its
    // place moves with the world.
    void sameEditionKeepsThePlayer_data()
    {
        QTest::addColumn<int>("edition");
        QTest::addColumn<int>("versionIn");
        QTest::addColumn<int>("versionOut");
        // 3700 to 3837 crosses the components change at 3819, so the items must be rewritten; the
        // other rows keep their version.
        QTest::newRow("Java 1.20.4 to 1.20.5") << 0 << 3700 << 3837;
        QTest::newRow("Java 1.20.5 to 1.20.5") << 0 << 3837 << 3837;
        QTest::newRow("Bedrock 1.20.80 to 1.20.80") << 1 << 20080000 << 20080000;
    }

    void sameEditionKeepsThePlayer()
    {
        QFETCH(int, edition);
        QFETCH(int, versionIn);
        QFETCH(int, versionOut);
        QVERIFY(installScripts());
        TagCompound* player;
        if (edition == 0) {
            player = javaPlayer(versionIn);
        } else {
            // The Bedrock player stands in the overworld (DimensionId 0), its eyes at 71.62, and
            // its sword has one enchantment by Bedrock's number.
            player = compound({list("Inventory", {bedrockItem("diamond_sword", 1, 0, {{9, 5}}, "Blade"),
                                                  bedrockItem("torch", 64, 1)}),
                               list("Pos", {new TagFloat("", 10.5f), new TagFloat("", 71.62f), new TagFloat("", 20.5f)}),
                               new TagInt("DimensionId", 0), new TagInt("PlayerLevel", 5)});
        }
        // A compound that no script knows, added to either player; the output must still hold it
        // with its "kept" string.
        player->addChild(compound({new TagString("kept", "yes")}, "someOwnField"));
        const bool bedrock = edition == 1;
        const QJsonObject in = oracleOf(player, bedrock);
        ConversionContext cc;
        cc.editionIn = cc.editionOut = edition;
        cc.versionIn = versionIn;
        cc.versionOut = versionOut;
        // An offset of one chunk: the Bedrock player in the overworld is expected to move -16 and
        // +16 blocks, against the offset's sign.
        cc.xOffset = 1;
        cc.zOffset = -1;
        std::unique_ptr<TagCompound> out(convertPlayer(player, new TagCompound(""), cc));
        QVERIFY(out);
        const QJsonObject o = oracleOf(out.get(), bedrock);
        QCOMPARE(jsonText(o.value("items")), jsonText(in.value("items")));
        QCOMPARE(jsonText(o.value("ender")), jsonText(in.value("ender")));
        // The Nether (the Java player's) moves by an eighth, rounded half up.
        const double shift = bedrock ? 16 : 0;
        QVERIFY2(samePos(o.value("pos").toArray(), moved(in.value("pos").toArray(), -shift, 0, shift)),
                 qPrintable(posText(o.value("pos").toArray())));
        QCOMPARE(o.value("xpLevel").toInt(), in.value("xpLevel").toInt());
        QVERIFY(Chunk::findTag(static_cast<TagCompound*>(Chunk::findTag(out.get(), "someOwnField", Tag::COMPOUND)),
                               "kept", Tag::STRING));
        if (!bedrock) {
            // DataVersion is rewritten to versionOut even when only that number changes.
            QCOMPARE(static_cast<TagInt*>(Chunk::findTag(out.get(), "DataVersion", Tag::INT))->value, versionOut);
            // 1.20.5 keeps an item's count as "count" in its components' layout.
            const auto* inv = static_cast<TagList*>(Chunk::findTag(out.get(), "Inventory", Tag::LIST));
            QVERIFY(inv && inv->childCount > 0);
            // The first Inventory entry is the sword of slot 0, which the row 3700 wrote with a
            // byte "Count".
            QVERIFY(Chunk::findTag(static_cast<TagCompound*>(inv->child(0)), "count", Tag::INT));
        }
    }

    // A hand-built Bedrock player (block items told apart by their
    // block's states, armour and off hand in lists of their own, eyes 1.62
    // above the feet) to Java 1.20.5, in the End, which no offset moves.
    void handBuiltBedrockPlayer()
    {
        QVERIFY(installScripts());
        auto* inv = new TagList("Inventory");
        // One entry for each of the 36 slots, as the game writes them, with four filled: a named,
        // enchanted pickaxe and three block items told apart only by their Block states (a syringa
        // double plant, an andesite wall, a redstone torch).
        for (int i = 0; i < 36; ++i) {
            if (i == 0)
                inv->addChild(bedrockItem("diamond_pickaxe", 1, i, {{15, 5}, {26, 1}}, "Digger"));
            else if (i == 2)
                inv->addChild(bedrockItem("double_plant", 3, i, {}, nullptr,
                                          compound({new TagString("double_plant_type", "syringa"),
                                                    new TagByte("upper_block_bit", 0)})));
            else if (i == 5)
                inv->addChild(bedrockItem("cobblestone_wall", 12, i, {}, nullptr,
                                          compound({new TagString("wall_block_type", "andesite"),
                                                    new TagString("wall_connection_type_east", "none"),
                                                    new TagString("wall_connection_type_north", "none"),
                                                    new TagString("wall_connection_type_south", "none"),
                                                    new TagString("wall_connection_type_west", "none"),
                                                    new TagByte("wall_post_bit", 0)})));
            else if (i == 7)
                inv->addChild(bedrockItem("redstone_torch", 5, i, {}, nullptr,
                                          compound({new TagString("torch_facing_direction", "unknown")})));
            else
                inv->addChild(bedrockItem("", 0, i));
        }
        // All 27 ender slots are listed, and only slot 3 is filled.
        auto* ender = new TagList("EnderChestInventory");
        for (int i = 0; i < 27; ++i)
            ender->addChild(i == 3 ? bedrockItem("golden_carrot", 32, i) : bedrockItem("", 0, i));
        // The armour is listed head first: the turtle helmet is the first of four entries and the
        // boots the last, which the expected Java slots 103 and 100 show; the off hand's single
        // entry becomes slot -106.
        auto* player = compound(
            {inv, ender,
             list("Armor", {bedrockItem("turtle_helmet", 1, -1, {{5, 3}}), bedrockItem("", 0), bedrockItem("", 0),
                            bedrockItem("netherite_boots", 1)}),
             list("Offhand", {bedrockItem("totem_of_undying", 1)}),
             list("Pos", {new TagFloat("", 100.5f), new TagFloat("", 65.62f), new TagFloat("", -200.25f)}),
             list("Rotation", {new TagFloat("", 45.0f), new TagFloat("", -5.0f)}), new TagInt("DimensionId", 2),
             new TagInt("PlayerLevel", 12), new TagFloat("PlayerLevelProgress", 0.25f),
             new TagInt("PlayerGameMode", 1), new TagInt("SelectedInventorySlot", 2),
             list("Attributes", {bedrockAttribute("health", 7.0f, 20.0f), bedrockAttribute("player.hunger", 9.0f, 20.0f),
                                 bedrockAttribute("player.saturation", 2.5f, 20.0f)})});
        // Seven items: four in the inventory, two pieces of armour and the off-hand totem; empty
        // entries are not counted.
        const QJsonObject in = oracleOf(player, true);
        QCOMPARE(in.value("items").toObject().size(), 7);
        ConversionContext cc;
        cc.editionIn = 1;
        cc.editionOut = 0;
        cc.versionIn = 20080000;
        cc.versionOut = 3837;
        // An offset of 16 chunks on both axes, but the player is in the End, so x stays 100.5 and
        // z stays -200.25.
        cc.xOffset = 16;
        cc.zOffset = 16;
        std::unique_ptr<TagCompound> java(convertPlayer(player, new TagCompound(""), cc));
        QVERIFY(java);
        const QJsonObject o = oracleOf(java.get(), false);
        const QJsonObject items = o.value("items").toObject();
        // The enchantment numbers arrive as names, the double plant with state syringa becomes
        // Java's lilac, and the andesite wall type gives andesite_wall.
        const QJsonObject want = QJsonDocument::fromJson(R"({
            "0": {"id": "diamond_pickaxe", "count": 1, "ench": {"efficiency": 5, "mending": 1}, "name": "Digger"},
            "2": {"id": "lilac", "count": 3, "ench": {}},
            "5": {"id": "andesite_wall", "count": 12, "ench": {}},
            "7": {"id": "redstone_torch", "count": 5, "ench": {}},
            "100": {"id": "netherite_boots", "count": 1, "ench": {}},
            "103": {"id": "turtle_helmet", "count": 1, "ench": {"thorns": 3}},
            "-106": {"id": "totem_of_undying", "count": 1, "ench": {}}})").object();
        // Every wanted slot is compared, and then the count, so no extra item may appear either.
        for (auto it = want.constBegin(); it != want.constEnd(); ++it)
            QCOMPARE(jsonText(items.value(it.key())), jsonText(it.value()));
        QCOMPARE(items.size(), want.size());
        QCOMPARE(jsonText(o.value("ender")),
                 jsonText(QJsonObject {{"3", QJsonObject {{"id", "golden_carrot"}, {"count", 32}, {"ench", QJsonObject()}}}}));
        QVERIFY2(samePos(o.value("pos").toArray(), {100.5, 64.0, -200.25}), qPrintable(posText(o.value("pos").toArray())));
        QCOMPARE(o.value("dim").toInt(), 2);
        // Health 7 and food 9 come from the Current of the health and hunger attributes, not from
        // their Max.
        QCOMPARE(o.value("health").toDouble(), 7.0);
        QCOMPARE(o.value("food").toInt(), 9);
        QCOMPARE(o.value("xpLevel").toInt(), 12);
        QCOMPARE(o.value("gameType").toInt(), 1);
        QCOMPARE(o.value("selected").toInt(), 2);
        // A creative player without abilities of its own gets the mode's.
        QCOMPARE(o.value("mayfly").toInt(-1), 1);
        QCOMPARE(o.value("build").toInt(-1), 1);
        // Java's form: the End by name, the points of level 12 and a quarter
        // of the 31 to the next.
        QCOMPARE(static_cast<TagString*>(Chunk::findTag(java.get(), "Dimension", Tag::STRING))->value,
                 QByteArray("minecraft:the_end"));
        // Level 12 is worth 12*12 + 6*12 = 216 points; a quarter of the 31 to the next level is
        // 7.75, expected here as 8, giving 224.
        QCOMPARE(static_cast<TagInt*>(Chunk::findTag(java.get(), "XpTotal", Tag::INT))->value, 12 * 12 + 6 * 12 + 8);
    }

    // A player file of an old Java version (numbered enchantments in "ench",
    // plain names, data values) to Bedrock and on to Java 1.20.5. Bedrock
    // gave granite, planks and stone bricks names of their own in later
    // versions: each target writes the names its own item list has.
    void oldJavaPlayerFile_data()
    {
        QTest::addColumn<int>("bedrockVersion");
        QTest::addColumn<QString>("onBedrock"); // slot:Java 1.12 id -> the item's Bedrock name and data
        // The keys are the slot and the Java 1.12 id of the file's items; `named` gives each stone
        // variant and the planks a name of their own, while `numbered` gives them as stone or
        // planks with a data value.
        const QString named = R"({"6:stone": {"id": "diorite"}, "7:stone": {"id": "andesite"},
            "12:stone": {"id": "granite"}, "10:planks": {"id": "oak_planks"}, "16:stonebrick": {"id": "stonebrick"}})";
        const QString numbered = R"({"6:stone": {"id": "stone", "data": 3}, "7:stone": {"id": "stone", "data": 5},
            "12:stone": {"id": "stone", "data": 1}, "10:planks": {"id": "planks"}, "16:stonebrick": {"id": "stonebrick"}})";
        // Before 1.19 Bedrock's item lists spell the sea lantern as its
        // legacy block.
        QString before119 = numbered;
        // Adds the sea lantern of slot 3 as "sealantern"; in rows without this key, slot 3 is
        // expected just as the input has it.
        before119.replace(QLatin1String("\"16:stonebrick\""),
                          QLatin1String("\"3:sea_lantern\": {\"id\": \"sealantern\"}, \"16:stonebrick\""));
        QTest::newRow("Bedrock 1.20.80") << 20080000 << named;
        QTest::newRow("Bedrock 1.19.20") << 19020000 << numbered;
        QTest::newRow("Bedrock 1.16.221") << 16221001 << before119;
        QTest::newRow("Bedrock 1.12") << 12001001 << before119;
    }
    void oldJavaPlayerFile()
    {
        if (data.isEmpty())
            QSKIP("shared test data folder is absent (set VXL_TESTDATA to run these)");
        QVERIFY(installScripts());
        const QByteArray file = readWholeFile(data + "/nbt/complex_player.dat");
        QVERIFY(!file.isEmpty());
        const QJsonObject in = oracleOfBytes(file, false);
        const QJsonObject inItems = in.value("items").toObject();
        // The oracle finds 25 items in the file, and both conversions must keep all 25.
        QCOMPARE(inItems.size(), 25);
        // The oracle was handed the raw file, but the parser reads only after gUncompress.
        std::unique_ptr<TagCompound> player(NBTParser(false).parse(gUncompress(file)));
        QVERIFY(player);

        ConversionContext there;
        there.editionIn = 0;
        there.editionOut = 1;
        there.versionIn = 1343;
        QFETCH(int, bedrockVersion);
        QFETCH(QString, onBedrock);
        there.versionOut = bedrockVersion;
        // release hands the parsed player over to convertPlayer.
        std::unique_ptr<TagCompound> out(convertPlayer(player.release(), new TagCompound(""), there));
        QVERIFY(out);
        const QJsonObject o = oracleOf(out.get(), true);
        ConversionContext back;
        back.editionIn = 1;
        back.editionOut = 0;
        back.versionIn = bedrockVersion;
        back.versionOut = 3837;
        // A clone again, since `out` keeps its own tree.
        std::unique_ptr<TagCompound> again(convertPlayer(static_cast<TagCompound*>(out->clone()), new TagCompound(""), back));
        QVERIFY(again);
        const QJsonObject b = oracleOf(again.get(), false);
        // The items as each side names them: Java 1.20.5 by the data
        // values' own names, Bedrock as the row gives.
        const QJsonObject bedrockForms = QJsonDocument::fromJson(onBedrock.toUtf8()).object();
        QVERIFY(!bedrockForms.isEmpty());
        const QHash<QString, QString> javaNames {{"6:stone", "diorite"}, {"7:stone", "andesite"}, {"12:stone", "granite"},
                                                 {"10:planks", "oak_planks"}, {"16:stonebrick", "stone_bricks"}};
        // Each side is compared item by item with the input's reading. The Bedrock side lays the
        // row's form (id and data) over the input item; the Java side renames the five keyed items
        // to their 1.13 names and keeps every other id. For example, slot 12 is expected on
        // Bedrock 1.19.20 as stone with data 1, and on Java as granite.
        for (const bool bedrockSide : {true, false}) {
            const QJsonObject& side = bedrockSide ? o : b;
            const QJsonObject items = side.value("items").toObject();
            QCOMPARE(items.size(), inItems.size());
            for (auto it = inItems.constBegin(); it != inItems.constEnd(); ++it) {
                QJsonObject want = it.value().toObject();
                // A key such as "12:stone": the slot, then the input's id.
                const QString key = it.key() + ":" + want.value("id").toString();
                if (bedrockSide) {
                    const QJsonObject form = bedrockForms.value(key).toObject();
                    for (auto f = form.constBegin(); f != form.constEnd(); ++f)
                        want.insert(f.key(), f.value());
                } else {
                    want.insert("id", javaNames.value(key, want.value("id").toString()));
                }
                QCOMPARE(jsonText(items.value(it.key())), jsonText(want));
            }
            // No offset is set, so the place, the dimension and the stats must be unchanged on
            // both sides.
            QVERIFY2(samePos(side.value("pos").toArray(), in.value("pos").toArray()),
                     qPrintable(posText(side.value("pos").toArray())));
            QCOMPARE(side.value("dim").toInt(), 0);
            QCOMPARE(side.value("health").toDouble(), 20.0);
            QCOMPARE(side.value("food").toInt(), 17);
            QCOMPARE(side.value("xpLevel").toInt(), 51);
            QCOMPARE(side.value("gameType").toInt(), 0);
        }
        // The sword keeps its four enchantments and its name.
        const QJsonObject sword = b.value("items").toObject().value("0").toObject();
        // The name and the four enchantments survive both conversions, starting from the numbered
        // layout.
        QCOMPARE(sword.value("name").toString(), QString("Shinzuki"));
        QCOMPARE(sword.value("ench").toObject().size(), 4);
        QCOMPARE(sword.value("ench").toObject().value("looting").toInt(), 3);
    }

    // A Java 1.20.5 item to each Bedrock version and back: the name and data
    // value the target's own item list has (a version before a block got an
    // item name of its own keeps the older name and the value), and the same
    // Java item again from either form.
    void itemFormsByBedrockVersion_data()
    {
        QTest::addColumn<QString>("javaId");
        QTest::addColumn<int>("bedrockVersion");
        QTest::addColumn<QString>("bedrockId");
        QTest::addColumn<int>("bedrockData");
        QTest::newRow("granite, 1.20.80") << "granite" << 20080000 << "granite" << 0;
        QTest::newRow("granite, 1.19.20") << "granite" << 19020000 << "stone" << 1;
        QTest::newRow("granite, 1.12") << "granite" << 12001001 << "stone" << 1;
        QTest::newRow("polished andesite, 1.20.80") << "polished_andesite" << 20080000 << "polished_andesite" << 0;
        QTest::newRow("polished andesite, 1.16.221") << "polished_andesite" << 16221001 << "stone" << 6;
        QTest::newRow("birch planks, 1.20.80") << "birch_planks" << 20080000 << "birch_planks" << 0;
        QTest::newRow("birch planks, 1.19.20") << "birch_planks" << 19020000 << "planks" << 2;
        QTest::newRow("red wool, 1.20.80") << "red_wool" << 20080000 << "red_wool" << 0;
        QTest::newRow("red wool, 1.17.41") << "red_wool" << 17041001 << "wool" << 14;
        // Named in the game only after 1.20.80.
        QTest::newRow("coarse dirt, 1.20.80") << "coarse_dirt" << 20080000 << "dirt" << 1;
        QTest::newRow("stone bricks, 1.20.80") << "stone_bricks" << 20080000 << "stonebrick" << 0;
        QTest::newRow("granite wall, 1.20.80") << "granite_wall" << 20080000 << "cobblestone_wall" << 2;
        // Bedrock's item lists name the stone slabs "double_stone_slab" before 1.19.
        QTest::newRow("smooth stone slab, 1.18.0") << "smooth_stone_slab" << 18000002 << "double_stone_slab" << 0;
        QTest::newRow("smooth stone slab, 1.19.20") << "smooth_stone_slab" << 19020000 << "stone_block_slab" << 0;
        QTest::newRow("spruce fence, 1.17.41") << "spruce_fence" << 17041001 << "fence" << 1;
        QTest::newRow("spruce fence, 1.20.80") << "spruce_fence" << 20080000 << "spruce_fence" << 0;
        QTest::newRow("red shulker box, 1.19.20") << "red_shulker_box" << 19020000 << "shulker_box" << 14;
        QTest::newRow("red shulker box, 1.20.80") << "red_shulker_box" << 20080000 << "red_shulker_box" << 0;
        QTest::newRow("cocoa beans, 1.12") << "cocoa_beans" << 12001001 << "dye" << 3;
        QTest::newRow("cocoa beans, 1.16.221") << "cocoa_beans" << 16221001 << "cocoa_beans" << 0;
        // Eggs by the mob's number before they were named by mob.
        QTest::newRow("pig spawn egg, 1.12") << "pig_spawn_egg" << 12001001 << "spawn_egg" << 12;
        QTest::newRow("zombified piglin spawn egg, 1.14.60") << "zombified_piglin_spawn_egg" << 14060005 << "spawn_egg"
                                                             << 36;
        QTest::newRow("pig spawn egg, 1.20.80") << "pig_spawn_egg" << 20080000 << "pig_spawn_egg" << 0;
        QTest::newRow("cornflower, 1.19.20") << "cornflower" << 19020000 << "red_flower" << 9;
        QTest::newRow("stripped birch wood, 1.19.20") << "stripped_birch_wood" << 19020000 << "wood" << 10;
        QTest::newRow("stripped birch wood, 1.20.80") << "stripped_birch_wood" << 20080000 << "stripped_birch_wood" << 0;
        QTest::newRow("stone, 1.20.80") << "stone" << 20080000 << "stone" << 0;
    }

    void itemFormsByBedrockVersion()
    {
        QFETCH(QString, javaId);
        QFETCH(int, bedrockVersion);
        QFETCH(QString, bedrockId);
        QFETCH(int, bedrockData);
        QVERIFY(installScripts());
        const QByteArray id = javaId.toUtf8();
        // The Item keeps only a pointer into `id`, which therefore lives until javaItem has run;
        // the item sits in slot 3 with a count of 5.
        const Item item {3, id.constData(), 5, {}};
        auto* inv = new TagList("Inventory");
        inv->addChild(javaItem(item, 3837));
        TagCompound* player = compound({new TagInt("DataVersion", 3837), inv,
                                        list("Pos", {new TagDouble("", 0.5), new TagDouble("", 70.0), new TagDouble("", 0.5)})});
        ConversionContext there;
        there.editionIn = 0;
        there.editionOut = 1;
        there.versionIn = 3837;
        there.versionOut = bedrockVersion;
        std::unique_ptr<TagCompound> out(convertPlayer(player, new TagCompound(""), there));
        QVERIFY(out);
        // The data key is expected only when nonzero, since the oracle leaves out a data value of
        // 0.
        QJsonObject want {{"id", bedrockId}, {"count", 5}, {"ench", QJsonObject()}};
        if (bedrockData != 0)
            want.insert("data", bedrockData);
        QCOMPARE(jsonText(oracleOf(out.get(), true).value("items").toObject().value("3")), jsonText(want));
        ConversionContext back;
        back.editionIn = 1;
        back.editionOut = 0;
        back.versionIn = bedrockVersion;
        back.versionOut = 3837;
        std::unique_ptr<TagCompound> again(convertPlayer(out.release(), new TagCompound(""), back));
        QVERIFY(again);
        // From either Bedrock form, the original Java id must come back.
        QCOMPARE(jsonText(oracleOf(again.get(), false).value("items").toObject().value("3")),
                 jsonText(QJsonObject {{"id", javaId}, {"count", 5}, {"ench", QJsonObject()}}));
    }

    // One item of a player to another version: the name (and data value)
    // that the version's own game knows, through the items table, and
    // whether it is a stand-in, which the conversion marks for its report
    // (an item under its own name is none, unless that name was another
    // kind's in the version: 1.12's "pumpkin" is the carved one). Bedrock before 1.16.100 named
    // many items otherwise and lacked the items of 1.13 to 1.16; Java
    // renamed a few items on their own (the scute, an egg); Java 1.12.2 and
    // the consoles keep items by name and data value.
    void itemsAnOutputVersionKnows_data()
    {
        QTest::addColumn<int>("editionIn");
        QTest::addColumn<int>("versionIn");
        QTest::addColumn<QString>("id");
        QTest::addColumn<int>("data");
        QTest::addColumn<int>("editionOut");
        QTest::addColumn<int>("versionOut");
        QTest::addColumn<QString>("want");
        QTest::addColumn<int>("wantData");
        QTest::addColumn<bool>("standIn");
        const int java = 0, bedrock = 1, console = 2;
        QTest::newRow("firework rocket, Bedrock 1.12")
            << java << 3837 << "firework_rocket" << 0 << bedrock << 12001001 << "fireworks" << 0 << false;
        QTest::newRow("music disc, Bedrock 1.7")
            << java << 3837 << "music_disc_cat" << 0 << bedrock << 7001000 << "record_cat" << 0 << false;
        QTest::newRow("totem, Bedrock 1.14.60")
            << java << 3837 << "totem_of_undying" << 0 << bedrock << 14060005 << "totem" << 0 << false;
        QTest::newRow("horse armour, Bedrock 1.12")
            << java << 3837 << "diamond_horse_armor" << 0 << bedrock << 12001001 << "horsearmordiamond" << 0 << false;
        QTest::newRow("water bucket, Bedrock 1.12")
            << java << 3837 << "water_bucket" << 0 << bedrock << 12001001 << "bucket" << 8 << false;
        QTest::newRow("spruce boat, Bedrock 1.9")
            << java << 3837 << "spruce_boat" << 0 << bedrock << 9000015 << "boat" << 1 << false;
        QTest::newRow("enchanted apple, Bedrock 1.12")
            << java << 3837 << "enchanted_golden_apple" << 0 << bedrock << 12001001 << "appleenchanted" << 0 << false;
        QTest::newRow("oak sign, Bedrock 1.12") << java << 3837 << "oak_sign" << 0 << bedrock << 12001001 << "sign" << 0
                                                << false;
        QTest::newRow("firework rocket, Bedrock 1.16.221")
            << java << 3837 << "firework_rocket" << 0 << bedrock << 16221001 << "firework_rocket" << 0 << false;
        QTest::newRow("netherite sword, Bedrock 1.12")
            << java << 3837 << "netherite_sword" << 0 << bedrock << 12001001 << "diamond_sword" << 0 << true;
        QTest::newRow("honey bottle, Bedrock 1.12")
            << java << 3837 << "honey_bottle" << 0 << bedrock << 12001001 << "glass_bottle" << 0 << true;
        QTest::newRow("honey bottle, Bedrock 1.14.60")
            << java << 3837 << "honey_bottle" << 0 << bedrock << 14060005 << "honey_bottle" << 0 << false;
        QTest::newRow("suspicious stew, Bedrock 1.12")
            << java << 3837 << "suspicious_stew" << 0 << bedrock << 12001001 << "mushroom_stew" << 0 << true;
        QTest::newRow("crimson planks, Bedrock 1.14.60")
            << java << 3837 << "crimson_planks" << 0 << bedrock << 14060005 << "planks" << 1 << true;
        QTest::newRow("lantern, Bedrock 1.7") << java << 3837 << "lantern" << 0 << bedrock << 7001000 << "glowstone" << 0
                                              << true;
        QTest::newRow("black dye, Bedrock 1.12") << java << 3837 << "black_dye" << 0 << bedrock << 12001001 << "dye"
                                                 << 16 << false;
        QTest::newRow("black dye, Bedrock 1.9") << java << 3837 << "black_dye" << 0 << bedrock << 9000015 << "dye" << 0
                                                << true;
        QTest::newRow("black dye, Java 1.12.2") << java << 3837 << "black_dye" << 0 << java << 1343 << "dye" << 0
                                                << true;
        QTest::newRow("pumpkin, Java 1.12.2") << java << 3837 << "pumpkin" << 0 << java << 1343 << "pumpkin" << 0
                                              << true;
        QTest::newRow("stone stairs, Java 1.12.2")
            << java << 3837 << "stone_stairs" << 0 << java << 1343 << "stone_stairs" << 0 << true;
        QTest::newRow("stone slab, Java 1.12.2")
            << java << 3837 << "stone_slab" << 0 << java << 1343 << "stone_slab" << 0 << true;
        QTest::newRow("small amethyst bud, Java 1.12.2")
            << java << 3837 << "small_amethyst_bud" << 0 << java << 1343 << "end_rod" << 0 << true;
        QTest::newRow("lightning rod, Java 1.9.4")
            << java << 3837 << "lightning_rod" << 0 << java << 184 << "end_rod" << 0 << true;
        QTest::newRow("mangrove boat, Java 1.12.2")
            << java << 3837 << "mangrove_boat" << 0 << java << 1343 << "jungle_boat" << 0 << true;
        // Data version 0 is the Java version without one, 1.8.8 in the row name.
        QTest::newRow("cauldron, Java 1.8.8") << java << 3837 << "cauldron" << 0 << java << 0 << "cauldron" << 0
                                              << false;
        QTest::newRow("turtle scute, Java 1.12.2") << java << 3837 << "turtle_scute" << 0 << java << 1343 << "leather"
                                                   << 0 << true;
        QTest::newRow("turtle scute, PlayStation 3") << java << 3837 << "turtle_scute" << 0 << console << 12
                                                     << "leather" << 0 << true;
        QTest::newRow("Java 1.19.2 scute, Java 1.20.5")
            << java << 3120 << "scute" << 0 << java << 3837 << "turtle_scute" << 0 << false;
        QTest::newRow("Java 1.19.2 scute, Xbox 360") << java << 3120 << "scute" << 0 << console << 12 << "leather" << 0
                                                     << true;
        QTest::newRow("Java 1.15.2 egg, Java 1.20.5") << java << 2230 << "zombie_pigman_spawn_egg" << 0 << java << 3837
                                                      << "zombified_piglin_spawn_egg" << 0 << false;
        QTest::newRow("Java 1.12.2 grass, Java 1.20.5")
            << java << 1343 << "grass" << 0 << java << 3837 << "grass_block" << 0 << false;
        QTest::newRow("evoker egg, Bedrock 1.12")
            << java << 3837 << "evoker_spawn_egg" << 0 << bedrock << 12001001 << "spawn_egg" << 104 << false;
        QTest::newRow("vex egg, Bedrock 1.12")
            << java << 3837 << "vex_spawn_egg" << 0 << bedrock << 12001001 << "spawn_egg" << 105 << false;
        QTest::newRow("Bedrock 1.12 firework star, 1.20.80")
            << bedrock << 12001001 << "fireworkscharge" << 0 << bedrock << 20080000 << "firework_star" << 0 << false;
        QTest::newRow("Bedrock 1.12 totem, 1.20.80")
            << bedrock << 12001001 << "totem" << 0 << bedrock << 20080000 << "totem_of_undying" << 0 << false;
        QTest::newRow("Bedrock 1.12 nether star, Java 1.20.5")
            << bedrock << 12001001 << "netherstar" << 0 << java << 3837 << "nether_star" << 0 << false;
        QTest::newRow("Bedrock 1.12 water bucket, Java 1.20.5")
            << bedrock << 12001001 << "bucket" << 8 << java << 3837 << "water_bucket" << 0 << false;
        QTest::newRow("Bedrock 1.18 scute, Java 1.12.2")
            << bedrock << 18000002 << "scute" << 0 << java << 1343 << "leather" << 0 << true;
        QTest::newRow("Bedrock 1.18 scute, PlayStation 3")
            << bedrock << 18000002 << "scute" << 0 << console << 12 << "leather" << 0 << true;
        QTest::newRow("Bedrock 1.18 egg, PlayStation 3")
            << bedrock << 18000002 << "zombie_pigman_spawn_egg" << 0 << console << 12 << "spawn_egg" << 0 << false;
    }

    void itemsAnOutputVersionKnows()
    {
        QFETCH(int, editionIn);
        QFETCH(int, versionIn);
        QFETCH(QString, id);
        QFETCH(int, data);
        QFETCH(int, editionOut);
        QFETCH(int, versionOut);
        QFETCH(QString, want);
        QFETCH(int, wantData);
        QFETCH(bool, standIn);
        QVERIFY(installScripts());
        const QByteArray name = id.toUtf8();
        TagCompound* player;
        if (editionIn == 1) {
            // A Bedrock item gets its data value by rewriting Damage on the item just built.
            TagCompound* item = bedrockItem(name.constData(), 5, 3);
            static_cast<TagShort*>(Chunk::findTag(item, "Damage", Tag::SHORT))->value = qint16(data);
            player = compound({list("Inventory", {item}),
                               list("Pos", {new TagFloat("", 0.5f), new TagFloat("", 71.62f), new TagFloat("", 0.5f)}),
                               new TagInt("DimensionId", 0)});
        } else {
            auto* inv = new TagList("Inventory");
            // As in itemFormsByBedrockVersion, `name` outlives this call because the Item keeps
            // only its pointer.
            inv->addChild(javaItem(Item {3, name.constData(), 5, {}}, versionIn));
            player = compound({new TagInt("DataVersion", versionIn), inv,
                               list("Pos", {new TagDouble("", 0.5), new TagDouble("", 70.0), new TagDouble("", 0.5)})});
        }
        ConversionContext cc;
        cc.editionIn = editionIn;
        cc.editionOut = editionOut;
        cc.versionIn = versionIn;
        cc.versionOut = versionOut;
        // The marks of the items table the conversion uses, cleared first.
        ConversionTableSet* tables = fx->targets(editionIn == 1 ? EDITION_BEDROCK : EDITION_JAVA,
                                                 editionOut == 1 ? EDITION_BEDROCK
                                                 : editionOut == 2 ? EDITION_X360
                                                                   : EDITION_JAVA,
                                                 versionOut);
        // Chosen with the same edition pair and version that convertPlayer passes to fx->targets,
        // and the marks read here are expected to be the ones this conversion sets.
        QVERIFY(tables && !tables->tables.isEmpty());
        const auto* items = static_cast<const ConversionTable*>(tables->tables.at(0).value("items"));
        QVERIFY(items);
        // exchange(false) reads and clears each entry's mark in one step, so a single walk both
        // reports and resets the marks.
        const auto marked = [items]() {
            QStringList out;
            for (auto it = items->entries.cbegin(); it != items->entries.cend(); ++it)
                for (const LookupTable::VersionEntries& v : it.value())
                    for (const LookupTable::Entry* e : v.list)
                        if (static_cast<const ConversionTable::ConversionEntry*>(e)->fallbackUsed.exchange(false))
                            out << e->name;
            return out;
        };
        // This first call drops marks left by earlier rows and conversions, so the second call
        // counts only this one.
        marked();
        std::unique_ptr<TagCompound> out(convertPlayer(player, new TagCompound(""), cc));
        QVERIFY(out);
        const QJsonObject item = oracleOf(out.get(), editionOut == 1).value("items").toObject().value("3").toObject();
        QCOMPARE(item.value("id").toString(), want);
        QCOMPARE(item.value("count").toInt(), 5);
        if (editionOut == 1) {
            QCOMPARE(item.value("data").toInt(), wantData);
        } else {
            // Java before 1.13 and the consoles: the data value is the
            // item's "Damage".
            const auto* inv = static_cast<TagList*>(Chunk::findTag(out.get(), "Inventory", Tag::LIST));
            QVERIFY(inv && inv->childCount == 1);
            const auto* damage = static_cast<TagShort*>(
                Chunk::findTag(static_cast<TagCompound*>(inv->child(0)), "Damage", Tag::SHORT));
            // A missing Damage counts as 0.
            QCOMPARE(damage ? int(damage->value) : 0, wantData);
        }
        const QStringList standIns = marked();
        QVERIFY2(standIn ? standIns.size() == 1 : standIns.isEmpty(), qPrintable(standIns.join(", ")));
    }

    // Scripts a user kept from before the player was converted (no
    // "ConvertPlayer"): the world converts as it did, with a warning.
    void olderScriptsLeaveThePlayerOut()
    {
        if (data.isEmpty())
            QSKIP("shared test data folder is absent (set VXL_TESTDATA to run these)");
        QVERIFY(installScripts());
        const QString mainLua = fx->scriptsDir + "/main.lua";
        QByteArray source = readWholeFile(mainLua);
        // Putting "local " before the definition makes ConvertPlayer a local of main.lua, so no
        // global of that name is left for the scripts' caller; at > 0 also requires that the text
        // does not open the file.
        const int at = source.indexOf("function ConvertPlayer");
        QVERIFY(at > 0);
        source.insert(at, "local ");
        QVERIFY(vxltest::writeFile(mainLua, source));
        QString why;
        const QString in = vxltest::unzipWorld(data + "/worlds/JAVA_1_20_5.zip", &why);
        QVERIFY2(!in.isEmpty(), qPrintable(why));
        const QString out = vxltest::makeTempDir("player-older");
        {
            // Both worlds close at the block's end, before bedrockRecord opens the output's store.
            JavaWorld input(in, false);
            BedrockWorld output(out, true);
            vxltest::LogCapture log;
            // The same status that every successful conversion in these tests returns: the world
            // still converts.
            QCOMPARE(convert(&input, &output, versionInfoFromName(EDITION_BEDROCK, "1.20.80 (Latest)"),
                             ConversionOptions())
                         .status,
                     ErrorStatus(1, ""));
            QCOMPARE(log.count("WARNING-The converter scripts do not convert the player."), 1);
        }
        // No player record is written.
        QVERIFY(bedrockRecord(out, "~local_player").isEmpty());
    }

    // Real worlds through the real ConverterWorker: the player arrives in
    // the record or file the target keeps it in, every slot, the place
    // (moved with the world) and the dimension as the input had them.
    void realWorlds_data()
    {
        QTest::addColumn<QString>("world");
        QTest::addColumn<int>("mid");
        QTest::newRow("JAVA_1_20_5 to Bedrock 1.20.80 and back") << "JAVA_1_20_5" << int(EDITION_BEDROCK);
        QTest::newRow("BEDROCK_R20_80 to Java 1.20.5 and back") << "BEDROCK_R20_80" << int(EDITION_JAVA);
        QTest::newRow("JAVA_1_20_5 to Wii U and back") << "JAVA_1_20_5" << int(EDITION_WIIU);
    }

    void realWorlds()
    {
        QFETCH(QString, world);
        QFETCH(int, mid);
        if (data.isEmpty())
            QSKIP("shared test data folder is absent (set VXL_TESTDATA to run these)");
        QVERIFY(installScripts());
        QString why;
        const QString in = vxltest::unzipWorld(data + "/worlds/" + world + ".zip", &why);
        QVERIFY2(!in.isEmpty(), qPrintable(why));
        const bool javaFirst = world.startsWith("JAVA");
        const QString midDir = vxltest::makeTempDir("player-mid");
        const QString backDir = vxltest::makeTempDir("player-back");
        // After the first conversion the Wii U save is written to this file inside midDir.
        const QString save = midDir + "/world.wii";

        // Reads the player where each edition keeps it: Bedrock's "~local_player" record, Java's
        // level.dat, or a console's level.dat read through ConsoleWorld.
        auto playerOf = [](int edition, const QString& dir) -> QJsonObject {
            if (edition == EDITION_BEDROCK)
                return oracleOfBytes(bedrockRecord(dir, "~local_player"), true);
            if (edition == EDITION_JAVA)
                return oracleOfBytes(readWholeFile(dir + "/level.dat"), false);
            ConsoleWorld console(dir, edition, false);
            return oracleOfBytes(console.readFile("level.dat"), false);
        };
        const QJsonObject a = playerOf(javaFirst ? EDITION_JAVA : EDITION_BEDROCK, in);
        QVERIFY(!a.isEmpty());

        ConversionOptions options;
        double dx = 0, dy = 0, dz = 0;
        // Wii U takes a raise instead of an offset, and an overworld player is expected 64 higher.
        // Java and Bedrock take a chunk offset of 2, -1, which moves an overworld player -32 and
        // +16 blocks; in other dimensions the expected move is 0.
        if (mid == EDITION_WIIU) {
            options.raise = true; // the flat world lies below 0
            dy = a.value("dim").toInt() == 0 ? 64 : 0;
        } else {
            options.offsetX = 2;
            options.offsetZ = -1;
            dx = a.value("dim").toInt() == 0 ? -32 : 0;
            dz = a.value("dim").toInt() == 0 ? 16 : 0;
        }
        const int first = javaFirst ? EDITION_JAVA : EDITION_BEDROCK;
        {
            // The worlds close at the end of this block, before the player is read back, since
            // Bedrock's store is locked while open.
            std::unique_ptr<WorldAccess> input(openWorldOf(first, in, false));
            std::unique_ptr<WorldAccess> output(openWorldOf(mid, midDir, true));
            // Each target is written at the latest version of its list.
            const VersionInfo v = mid == EDITION_JAVA ? versionInfoFromName(EDITION_JAVA, "1.20.5 (Latest)")
                : mid == EDITION_BEDROCK              ? versionInfoFromName(EDITION_BEDROCK, "1.20.80 (Latest)")
                                                      : versionInfoFromName(mid, "TU73 (Latest)");
            QCOMPARE(convert(input.get(), output.get(), v, options).status, ErrorStatus(1, ""));
            if (mid == EDITION_WIIU)
                QVERIFY(static_cast<ConsoleWorld*>(output.get())->writeSave(save));
        }
        const QJsonObject m = playerOf(mid, midDir);
        {
            std::unique_ptr<WorldAccess> input(openWorldOf(mid, midDir, false));
            std::unique_ptr<WorldAccess> output(openWorldOf(first, backDir, true));
            const VersionInfo v = first == EDITION_JAVA ? versionInfoFromName(EDITION_JAVA, "1.20.5 (Latest)")
                                                        : versionInfoFromName(EDITION_BEDROCK, "1.20.80 (Latest)");
            // The way back uses default options, so the first move is not undone and both sides
            // are expected at `want`.
            QCOMPARE(convert(input.get(), output.get(), v, ConversionOptions()).status, ErrorStatus(1, ""));
        }
        const QJsonObject c = playerOf(first, backDir);
        // Logs the input's items and place for the record of the run.
        qInfo().noquote() << world << "player:" << jsonText(a.value("items")) << "and"
                          << a.value("ender").toObject().size() << "in the ender chest, at"
                          << posText(a.value("pos").toArray()) << "in dimension" << a.value("dim").toInt();
        // Bedrock's items named by a data value have names of their own on Java.
        auto onJava = [](const QJsonValue& items) {
            // Drops every item's data value and, for double_plant, picks the Java name by that
            // value: data 1 gives lilac, while a value of 6 or more keeps the id. An item without
            // data counts as 0, and an id missing from the table keeps its name.
            static const QHash<QString, QStringList> named {
                {"double_plant", {"sunflower", "lilac", "tall_grass", "large_fern", "rose_bush", "peony"}}};
            QJsonObject out = items.toObject();
            for (auto it = out.begin(); it != out.end(); ++it) {
                QJsonObject item = it.value().toObject();
                const QStringList names = named.value(item.value("id").toString());
                const int data = item.take("data").toInt();
                if (data < names.size())
                    item.insert("id", names.at(data));
                it.value() = item;
            }
            return out;
        };
        const QJsonArray want = moved(a.value("pos").toArray(), dx, dy, dz);
        // The middle world and the world converted back are each compared with the input.
        for (const bool back : {false, true}) {
            const QJsonObject& side = back ? c : m;
            QVERIFY(!side.isEmpty());
            // Compared by Java's names on either side: the way back to
            // Bedrock gives the items of split blocks (birch_planks) their
            // old data value as well, a fault of the items table that the
            // old player file's check marks.
            QCOMPARE(jsonText(onJava(side.value("items"))), jsonText(onJava(a.value("items"))));
            QCOMPARE(jsonText(side.value("ender")), jsonText(a.value("ender")));
            QVERIFY2(samePos(side.value("pos").toArray(), want),
                     qPrintable(posText(side.value("pos").toArray()) + " not " + posText(want)));
            QCOMPARE(side.value("dim").toInt(), a.value("dim").toInt());
            QCOMPARE(side.value("xpLevel").toInt(), a.value("xpLevel").toInt());
            QCOMPARE(side.value("gameType").toInt(), a.value("gameType").toInt());
        }
        // A Java player with a UUID is also saved under it.
        if (first == EDITION_JAVA || mid == EDITION_JAVA) {
            // The Java world written is backDir when the input was Java and midDir when Java was
            // the middle edition.
            const QString javaDir = first == EDITION_JAVA ? backDir : midDir;
            std::unique_ptr<TagCompound> level(LevelDatIO::read(readWholeFile(javaDir + "/level.dat"), EDITION_JAVA));
            QVERIFY(level);
            const QString uuid = PlayerDataIO::javaUuid(
                static_cast<TagCompound*>(Chunk::findTag(static_cast<TagCompound*>(Chunk::findTag(level.get(), "Data", Tag::COMPOUND)),
                                                         "Player", Tag::COMPOUND)));
            // A player without a UUID gives an empty string, and the file check is then skipped.
            if (!uuid.isEmpty())
                QVERIFY(QFileInfo::exists(javaDir + "/playerdata/" + uuid + ".dat"));
        }
    }
};

// Expands to the test program's main, which runs the slots of TestPlayerConversion.
VXL_TEST_MAIN(TestPlayerConversion)
#include "tst_playerconversion.moc"

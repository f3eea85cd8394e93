/*
 * Checks the program's built-in block database: installing its bytes into the working directory
 * beside a stamp and a hash record, then loading it and comparing its conversion tables with the
 * open JSON data and hand tables it was generated from. Anonymous-namespace helpers read those
 * sources, build BlockState inputs (Bedrock properties get type prefixes) and normalise outputs to
 * sorted text so table and converter answers compare directly. StepUndo and BedrockSchema move
 * pair-table states into older Bedrock palette forms. Each test calls loadBuiltIn first, because
 * the database is a singleton that some tests point elsewhere. Sweeps count mismatches, log
 * examples through qInfo and fail on the totals.
 */
#include "bedrockschema.h"
#include "chunk/blockstate.h"
#include "chunk/blocktags.h"
#include "chunk/chunkbedrock.h"
#include "chunk/versioninfo.h"
#include "conversion/blockconversiontable.h"
#include "conversion/blockdatabase.h"
#include "conversion/blockdatabaseinstaller.h"
#include "conversion/conversiontable.h"
#include "conversion/conversiontableset.h"
#include "neighbourrules.h"
#include "services/appsettings.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <functional>

// The program's own block database: how it is installed into the working
// directory, and whether its tables give the answers of the open data it was
// made from.
class TestBuiltInDatabase : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before any other slot, so m_dir, the installed file and the loaded singleton exist
    // for every test that follows.
    void initTestCase();
    void installer();
    void installedFileIsHashedOnlyWhenItsSizeOrTimeChange();
    void unparsableInstalledFileLeavesNoTables();
    void javaToBedrockFollowsThePairTable();
    // Each _data slot fills rows with QTest::newRow; QtTest then runs the slot of the same name
    // without the suffix once per row, and QFETCH reads that row's columns.
    void bedrockToJavaFollowsThePairTable_data();
    void bedrockToJavaFollowsThePairTable();
    void statesTheGameKeepsSurviveBothWays_data();
    void statesTheGameKeepsSurviveBothWays();
    void everyOlderJavaStateConverts();
    void olderBedrockBandsFollowThePairTable_data();
    void olderBedrockBandsFollowThePairTable();
    void everyBedrockStateConverts();
    void biomesAndItems_data();
    void biomesAndItems();
    void biomeTints_data();
    void biomeTints();
    void blockTintKinds_data();
    void blockTintKinds();
    void olderFormsConvert_data();
    void olderFormsConvert();
    void numericJavaReadsAsItsSourceState();
    void numericBedrockBlocksAreFound();
    void everyModernStateHasANumericForm();
    void numericForms_data();
    void numericForms();
    void neighbourRulesByInput_data();
    void neighbourRulesByInput();
    void wallSidesByBedrockVersion_data();
    void wallSidesByBedrockVersion();
    void renamedItemsByVersion();
    void cauldronsBeforeTheSplit();

private:
    // The path the installed database has under the shared directory; loadBuiltIn compares it with
    // BlockDatabase::databasePath() to see whether the settings still point at m_dir or a test has
    // moved them.
    QString dbPath() const { return m_dir + QStringLiteral("/APP/database/database.nbt"); }
    // Puts the singleton back on the shared directory's database, reloading only when needed;
    // tests call it first so their order does not matter.
    void loadBuiltIn();
    // One JSON object of the Bedrock 1.20.71 data folder, such as blocksJ2B.json or
    // blocksB2J.json, keyed by state text.
    static QJsonObject sourceTable(const QString& name);
    // Java state text to a BlockState at the given Java DataVersion, with properties in the text's
    // order and no type prefixes.
    static BlockState javaInput(const QByteArray& text, int version);
    // Bedrock state text to a BlockState at the given band, with each property given its "1_",
    // "3_" or "8_" prefix from bedrockTypes.
    static BlockState bedrockInput(const QByteArray& text, int version);

    // The temporary working directory made in initTestCase; tests that install into folders of
    // their own leave it untouched, and loadBuiltIn returns the settings to it.
    QString m_dir;
};

namespace {

// Lowercase hex text of the SHA-256 of the bytes, the form the stamp and hash-record files are
// compared against.
QByteArray sha256Hex(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Creates missing parent folders first, so a path inside a fresh temporary folder can be written;
// true only when the file opened and every byte was written.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// An empty array when the file cannot be opened, so a missing file compares equal to empty content
// rather than failing here.
QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// "minecraft:name[k=v,...]" split into the bare name and its properties.
QPair<QByteArray, QVector<QPair<QByteArray, QByteArray>>> splitState(const QByteArray& text)
{
    // Without a '[' the whole text is the name and the state has no properties.
    const int open = text.indexOf('[');
    QByteArray name = open < 0 ? text : text.left(open);
    // "minecraft:" is ten characters, hence mid(10); names without the prefix are kept as written.
    if (name.startsWith("minecraft:"))
        name = name.mid(10);
    QVector<QPair<QByteArray, QByteArray>> props;
    if (open < 0)
        return {name, props};
    // Takes the text between '[' and the last character, so the text must end in ']'. For
    // "minecraft:lever[face=floor,powered=false]" this yields name "lever" and pairs (face, floor)
    // and (powered, false).
    for (const QByteArray& part : text.mid(open + 1, text.size() - open - 2).split(',')) {
        const int eq = part.indexOf('=');
        // eq > 0 skips the single empty part that "[]" produces and any part without a key, so
        // "name[]" gives no properties.
        if (eq > 0)
            props.append({part.left(eq), part.mid(eq + 1)});
    }
    return {name, props};
}

// The Bedrock property types of the 1.20.71 state list: block -> key -> prefix.
const QHash<QByteArray, QHash<QByteArray, QByteArray>>& bedrockTypes()
{
    // Built on first use and kept for the process; if the JSON file cannot be opened the map stays
    // empty and every lookup falls back to the string prefix.
    static const QHash<QByteArray, QHash<QByteArray, QByteArray>> types = [] {
        QHash<QByteArray, QHash<QByteArray, QByteArray>> out;
        QFile f(QStringLiteral(VXL_BLOCKDATA_DIR "/data/bedrock/1.20.71/blockStates.json"));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
            const QJsonObject o = v.toObject();
            // operator[] creates the block's entry even for a state with no properties, so a known
            // block with no keys still has an (empty) inner map.
            auto& block = out[o.value("name").toString().toUtf8()];
            const QJsonObject states = o.value("states").toObject();
            for (auto it = states.begin(); it != states.end(); ++it) {
                const QString t = it.value().toObject().value("type").toString();
                // Only "int" and "byte" are told apart; every other type, strings included, gets
                // "8_". A key typed "byte" becomes "1_key", one typed "int" "3_key".
                block.insert(it.key().toUtf8(), t == "int" ? "3_" : t == "byte" ? "1_" : "8_");
            }
        }
        return out;
    }();
    return types;
}

QByteArray typedBedrockStates(const QByteArray& name, const QVector<QPair<QByteArray, QByteArray>>& props)
{
    QByteArray out;
    for (const auto& p : props) {
        // An unknown block or key falls back to "8_", so a property the 1.20.71 list does not hold
        // is sent as a string.
        const QByteArray prefix = bedrockTypes().value(name).value(p.first, "8_");
        QByteArray value = p.second;
        // Byte properties are written as 1 or 0: "true" and "1" give "1", anything else "0". A
        // text like "open_bit=true" for a byte key therefore becomes "1_open_bit=1".
        if (prefix == "1_")
            value = (value == "true" || value == "1") ? "1" : "0";
        if (!out.isEmpty())
            out += ',';
        // Pairs stay in their input order; callers that compare results pass them through
        // canonicalProps, which sorts.
        out += prefix + p.first + '=' + value;
    }
    return out;
}

// A Java state text ("name[k=v,...]", properties sorted) without the states
// that Java output works out from the neighbours where Bedrock keeps none:
// there the table's pick is only a placeholder.
QByteArray withoutNeighbourStates(const QByteArray& text)
{
    // Side keys of fences, walls, panes, mushroom blocks and the like; any key with one of these
    // names is removed whatever block it belongs to.
    static const QSet<QByteArray> sides = {"east", "north", "south", "west", "up", "down"};
    const int open = text.indexOf('[');
    const QByteArray name = open < 0 ? text : text.left(open);
    if (open < 0)
        return text;
    // A door's upper half keeps hinge and powered and drops facing and open; a lower half keeps
    // facing and open and drops hinge and powered, as each half is read from the neighbours for
    // the other.
    const bool upperDoor = name.endsWith("_door") && text.contains("half=upper");
    QList<QByteArray> kept;
    for (const QByteArray& part : text.mid(open + 1, text.size() - open - 2).split(',')) {
        const QByteArray key = part.left(part.indexOf('='));
        // "type" covers a chest's pair and also a slab's half, and "instrument" a note block's
        // sound; all of these keys are removed from both sides of a comparison, so their values
        // are never compared.
        const bool worked = key == "shape" || key == "type" || key == "distance" || key == "snowy"
            || key == "instrument" || sides.contains(key)
            || (name.endsWith("_door") && (upperDoor ? (key == "facing" || key == "open")
                                                     : (key == "hinge" || key == "powered")));
        if (!worked)
            kept.append(part);
    }
    // Always rebuilt with brackets, even when nothing is kept:
    // "oak_fence[east=true,north=false,waterlogged=false]" becomes "oak_fence[waterlogged=false]",
    // and a fence with only sides gives "oak_fence[]".
    return name + '[' + kept.join(',') + ']';
}

// Reads the hand table afresh on each call; a missing file gives an empty object, so the row loops
// of its callers run zero times.
QJsonObject handPairs()
{
    QFile f(QStringLiteral(VXL_SOURCE_DIR "/tools/blockdb/tables/pairs.json"));
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

// A hand row's Bedrock state text without the type prefixes ("1_", "3_",
// "8_"), as the pair table writes it.
QByteArray untypedBedrock(const QJsonValue& row)
{
    // Prefixes are removed only right after '[' or ',', so
    // "lever[1_open_bit=0,8_lever_direction=up_east_west]" becomes
    // "lever[open_bit=0,lever_direction=up_east_west]" while a value that contains "1_" elsewhere
    // is left alone.
    QByteArray bedrock = row.toObject().value("bedrock").toString().toUtf8();
    bedrock.replace("[1_", "[").replace(",1_", ",").replace("[3_", "[").replace(",3_", ",");
    bedrock.replace("[8_", "[").replace(",8_", ",");
    return bedrock;
}

// The hand table's Java -> Bedrock rows, which replace the pair table's
// answer: Java state text -> Bedrock state text without type prefixes.
QHash<QByteArray, QByteArray> handJavaToBedrock()
{
    // Keyed by the row's Java text exactly as written, so a lookup hits only when the pair table's
    // key uses the same spelling and property order.
    QHash<QByteArray, QByteArray> out;
    for (const QJsonValue& row : handPairs().value("javaToBedrock").toArray())
        out.insert(row.toObject().value("java").toString().toUtf8(), untypedBedrock(row));
    return out;
}

// The hand table's Bedrock -> Java answers, which replace the pair table's:
// Bedrock state text without type prefixes -> Java state text. A Java ->
// Bedrock row also answers for its Bedrock state, and the first row to name
// a state wins, as in the generator.
QHash<QByteArray, QByteArray> handBedrockToJava()
{
    QHash<QByteArray, QByteArray> out;
    const QJsonObject pairs = handPairs();
    // javaToBedrock rows are walked first, so when both lists name the same Bedrock state the Java
    // -> Bedrock row's Java side is the answer.
    for (const char* key : {"javaToBedrock", "bedrockToJava"}) {
        for (const QJsonValue& row : pairs.value(key).toArray()) {
            const QByteArray bedrock = untypedBedrock(row);
            // The first row to name a Bedrock state keeps it; later duplicates are ignored rather
            // than overwriting.
            if (!out.contains(bedrock))
                out.insert(bedrock, row.toObject().value("java").toString().toUtf8());
        }
    }
    return out;
}

// The hand table's values set on every Bedrock -> Java answer naming a Java
// block: bare Java name -> property -> value.
QHash<QByteArray, QHash<QByteArray, QByteArray>> handJavaValues()
{
    QHash<QByteArray, QHash<QByteArray, QByteArray>> out;
    // Several rows for the same Java block merge into one inner map, and a later row's value for
    // the same property replaces the earlier one.
    for (const QJsonValue& row : handPairs().value("bedrockToJavaValues").toArray()) {
        const QJsonObject set = row.toObject().value("set").toObject();
        auto& values = out[row.toObject().value("java").toString().toUtf8()];
        for (auto it = set.begin(); it != set.end(); ++it)
            values.insert(it.key().toUtf8(), it.value().toString().toUtf8());
    }
    return out;
}

// Properties as a sorted set text, so that order does not matter.
// `states` of the Java block `name` with the properties the pair table is
// older than (the newest list's, but "waterlogged") added at the block's
// default, as the database writes them.
QByteArray withNewerDefaults(const QByteArray& name, const QByteArray& states)
{
    // Built once per process from the Java 1.20.5 list and keyed by both the bare and the
    // "minecraft:" name, so callers may pass either form.
    static const QHash<QByteArray, QVector<QPair<QByteArray, QByteArray>>> defaults = [] {
        QHash<QByteArray, QVector<QPair<QByteArray, QByteArray>>> out;
        QFile f(QStringLiteral(VXL_BLOCKDATA_DIR "/data/pc/1.20.5/blocks.json"));
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
            const QJsonObject o = v.toObject();
            QVector<QPair<QByteArray, QVector<QByteArray>>> props;
            for (const QJsonValue& sv : o.value("states").toArray()) {
                QVector<QByteArray> values;
                // Boolean properties list no values in the source; "true" then "false" is assumed
                // as their order, which decides how the default offset maps onto them.
                if (sv["type"].toString() == "bool")
                    values = {"true", "false"};
                for (const QJsonValue& x : sv["values"].toArray())
                    values.append(x.toString().toUtf8());
                props.append({sv["name"].toString().toUtf8(), values});
            }
            // The default state's offset from the block's first id, decoded below as a mixed-radix
            // number whose last property varies fastest.
            int offset = o.value("defaultState").toInt() - o.value("minStateId").toInt();
            QVector<QPair<QByteArray, QByteArray>> list(props.size());
            // Worked example: two properties with 2 and 3 values and offset 4. For the last, 4 % 3
            // = 1 picks its second value and offset becomes 1; for the first, 1 % 2 = 1 picks its
            // second value.
            for (int i = props.size() - 1; i >= 0; --i) {
                // A property with no listed values counts as one, so the modulo and division never
                // divide by zero.
                const int n = std::max(1, int(props.at(i).second.size()));
                // QVector::value returns an empty array for an out-of-range index, so a count that
                // disagrees with the list gives an empty default rather than a crash.
                list[i] = {props.at(i).first, props.at(i).second.value(offset % n)};
                offset /= n;
            }
            out.insert("minecraft:" + o.value("name").toString().toUtf8(), list);
            out.insert(o.value("name").toString().toUtf8(), list);
        }
        return out;
    }();
    QByteArray out = states;
    for (const auto& p : defaults.value(name)) {
        // Prefixing a comma to both sides matches whole keys only: "facing=" is not found inside
        // "ffacing=". Waterlogged is never added, since comparisons drop it.
        if (p.first != "waterlogged" && !("," + states).contains("," + p.first + "="))
            out += (out.isEmpty() ? "" : ",") + p.first + '=' + p.second;
    }
    return out;
}

QByteArray canonicalProps(const QByteArray& data, bool dropWaterlogged)
{
    // Splits on commas and drops empty parts, so "", "a=1," and ",a=1" all normalise cleanly; an
    // empty input gives an empty result.
    QList<QByteArray> parts = data.split(',');
    parts.removeAll(QByteArray());
    // Waterlogged is dropped when one side of a comparison may not carry it at all, as Bedrock
    // states have no such property.
    if (dropWaterlogged) {
        parts.erase(std::remove_if(parts.begin(), parts.end(),
                                   [](const QByteArray& p) { return p.startsWith("waterlogged="); }),
                    parts.end());
    }
    // Byte-wise sorting makes property order irrelevant: "waterlogged=false,facing=west,,half=top"
    // with dropping gives "facing=west,half=top".
    std::sort(parts.begin(), parts.end());
    return parts.join(',');
}

// Undoes one Bedrock upgrade step on a state, for the kinds of change the
// steps between the offered versions make: renames, flattenings (a property
// value become part of the name; the values come from the generator's hand
// table, as the step does not list them) and flattenings that also set a
// property ("remappedStates" with a flattened new name).
class StepUndo
{
public:
    // Fills the rename and flatten rules from one step file of the upgrade schema plus the hand
    // table of flattened values; false if either file is missing or the step holds a remapped
    // state of a kind apply cannot undo.
    bool load(const QString& stepFile)
    {
        QFile step(QStringLiteral(VXL_SOURCE_DIR "/third_party/blockdata/bedrock-upgrade-schema/nbt_upgrade_schema/")
                   + stepFile);
        QFile hand(QStringLiteral(VXL_SOURCE_DIR "/tools/blockdb/tables/flatten_values.json"));
        // Both files are needed: the step names the rules, but only the hand table lists the
        // values a flattened property took.
        if (!step.open(QIODevice::ReadOnly) || !hand.open(QIODevice::ReadOnly))
            return false;
        QHash<QByteArray, QSet<QByteArray>> values;
        // Block -> set of values; a block listed in several rows collects the values of all of
        // them.
        for (const QJsonValue& row : QJsonDocument::fromJson(hand.readAll()).object().value("rows").toArray()) {
            for (const QJsonValue& block : row["blocks"].toArray()) {
                for (const QJsonValue& v : row["values"].toArray())
                    values[block.toString().toUtf8()].insert(v.toString().toUtf8());
            }
        }
        const QJsonObject o = QJsonDocument::fromJson(step.readAll()).object();
        const QJsonObject renamed = o.value("renamedIds").toObject();
        // Stored new -> old, the reverse of the step file, because apply starts from the newer
        // name.
        for (auto it = renamed.begin(); it != renamed.end(); ++it)
            m_renamed.insert(it.value().toString().toUtf8(), it.key().toUtf8());
        // Shared by flattenedProperties and remappedStates rules; the allowed values are looked up
        // under the old name exactly as the step file spells it.
        auto flatOf = [&](const QByteArray& old, const QJsonObject& rule) {
            Flat f;
            f.old = old;
            f.prefix = rule.value("prefix").toString().toUtf8();
            f.suffix = rule.value("suffix").toString().toUtf8();
            f.property = rule.value("flattenedProperty").toString().toUtf8();
            f.values = values.value(old);
            return f;
        };
        const QJsonObject flattened = o.value("flattenedProperties").toObject();
        for (auto it = flattened.begin(); it != flattened.end(); ++it)
            m_flats.append(flatOf(it.key().toUtf8(), it.value().toObject()));
        const QJsonObject remapped = o.value("remappedStates").toObject();
        for (auto it = remapped.begin(); it != remapped.end(); ++it) {
            for (const QJsonValue& rule : it.value().toArray()) {
                const QJsonObject r = rule.toObject();
                // Load stops at the first remapped rule without a flattened new name and reports
                // false; the caller's QVERIFY then fails the row.
                if (!r.value("newFlattenedName").isObject())
                    return false; // a kind of change this helper does not undo
                Flat f = flatOf(it.key().toUtf8(), r.value("newFlattenedName").toObject());
                const QJsonObject oldState = r.value("oldState").toObject();
                for (auto s = oldState.begin(); s != oldState.end(); ++s) {
                    const QJsonObject typed = s.value().toObject();
                    // Old-state values are typed objects with one key naming the type; "byte" and
                    // "int" map to "1_" and "3_", anything else to "8_".
                    const QByteArray type = typed.contains("byte") ? "1_" : typed.contains("int") ? "3_" : "8_";
                    // Only the first member of the typed object is read; a string is copied and
                    // any other JSON value is written as an integer.
                    const QJsonValue v = typed.begin().value();
                    // Each old-state property is appended as ",<prefix><key>=<value>", so extra
                    // starts with a comma and can follow the flattened property directly.
                    f.extra += ',' + type + s.key().toUtf8() + '='
                        + (v.isString() ? v.toString().toUtf8() : QByteArray::number(v.toInt()));
                }
                m_flats.append(f);
            }
        }
        return true;
    }

    // True when the step changed `state`, which now holds its older form.
    bool apply(BlockState* state) const
    {
        // Rules are keyed with "minecraft:" while BlockState names are bare, so the prefix is
        // added before matching.
        const QByteArray full = "minecraft:" + state->name;
        // Saved because the state is rebuilt from name and data below; the original version is
        // copied onto the rebuilt state.
        const int version = state->version;
        // A rename is tried before any flattening, and the state's properties carry over
        // unchanged.
        if (m_renamed.contains(full)) {
            *state = BlockState::fromNameStates(m_renamed.value(full).mid(10), state->data);
            state->version = version;
            return true;
        }
        // Flattened rules come before remapped ones in m_flats and the first matching rule wins,
        // so order of loading decides between overlapping prefixes.
        for (const Flat& f : m_flats) {
            if (!full.startsWith(f.prefix) || !full.endsWith(f.suffix))
                continue;
            // The value is what lies between prefix and suffix. With prefix "minecraft:", suffix
            // "_wool" and name "red_wool", full is "minecraft:red_wool" and the value is "red".
            const QByteArray value = full.mid(f.prefix.size(), full.size() - f.prefix.size() - f.suffix.size());
            // A name that fits the pattern but whose middle is not a listed value belongs to
            // another block, so the rule is skipped.
            if (!f.values.contains(value))
                continue;
            // The flattened property is written as a string, followed by the rule's extra
            // old-state values and then the state's remaining properties.
            QByteArray data = "8_" + f.property + '=' + value + f.extra;
            if (!state->data.isEmpty())
                data += ',' + state->data;
            *state = BlockState::fromNameStates(f.old.mid(10), data);
            state->version = version;
            return true;
        }
        return false;
    }

private:
    // One flattening to undo: a name matching prefix + value + suffix goes back to old with
    // property=value plus extra.
    struct Flat
    {
        QByteArray old;      // "minecraft:" + the old name
        QByteArray prefix;   // of the new name, with "minecraft:"
        QByteArray suffix;
        QByteArray property; // the old property the value came from (a string)
        QByteArray extra;    // ",<typed key>=<value>" set on the old state
        // The property values that may stand in the new name, taken from the hand table; empty
        // when the table lists none, so the rule then never matches.
        QSet<QByteArray> values;
    };
    QHash<QByteArray, QByteArray> m_renamed; // new -> old, with "minecraft:"
    // Searched in insertion order by apply.
    QVector<Flat> m_flats;
};

} // namespace

// Fails the whole test case if the built-in bytes cannot be installed, since every later slot
// reads the installed file.
void TestBuiltInDatabase::initTestCase()
{
    // One working directory with the built-in database installed and loaded
    // for every test; those that damage or replace a file use folders of
    // their own.
    m_dir = vxltest::makeTempDir(QStringLiteral("workdir"));
    // Points the app's working directory at the temporary folder, which decides the path
    // BlockDatabase::databasePath() returns.
    AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), m_dir);
    QCOMPARE(BlockDatabaseInstaller::install(BlockDatabase::databasePath()), BlockDatabaseInstaller::Installed);
    loadBuiltIn();
}

void TestBuiltInDatabase::loadBuiltIn()
{
    // A differing path means an earlier test pointed the settings elsewhere; restoring them and
    // reloading makes the singleton read the shared file again.
    if (BlockDatabase::databasePath() != dbPath()) {
        AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), m_dir);
        BlockDatabase::instance()->load();
    } else if (!BlockDatabase::instance()->root) {
        BlockDatabase::instance()->load();
    }
    // A QVERIFY inside this helper records the failure but returns only from here; the calling
    // test then goes on with whatever tables exist.
    QVERIFY(BlockDatabase::instance()->root);
}

QJsonObject TestBuiltInDatabase::sourceTable(const QString& name)
{
    // An empty object when the file is missing, which the callers turn into a failure with
    // QVERIFY(!table.isEmpty()).
    QFile f(QStringLiteral(VXL_BLOCKDATA_DIR "/data/bedrock/1.20.71/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object();
}

BlockState TestBuiltInDatabase::javaInput(const QByteArray& text, int version)
{
    const auto split = splitState(text);
    QByteArray states;
    // Rebuilds the properties as "k=v,..." without "minecraft:" on the name, the form
    // BlockState::fromNameStates takes for Java.
    for (const auto& p : split.second)
        states += (states.isEmpty() ? "" : ",") + p.first + '=' + p.second;
    BlockState s = BlockState::fromNameStates(split.first, states);
    s.version = version;
    return s;
}

BlockState TestBuiltInDatabase::bedrockInput(const QByteArray& text, int version)
{
    const auto split = splitState(text);
    // Bedrock properties must carry type prefixes; typedBedrockStates adds them from the 1.20.71
    // list.
    BlockState s = BlockState::fromNameStates(split.first, typedBedrockStates(split.first, split.second));
    s.version = version;
    return s;
}

void TestBuiltInDatabase::installer()
{
    // The bytes compiled into the program; the size check guards against an empty or truncated
    // resource.
    const QByteArray builtIn = BlockDatabaseInstaller::builtIn();
    QVERIFY(builtIn.size() > 1000000);
    // A folder of its own, so overwriting the file here does not touch the shared database.
    const QString path = vxltest::makeTempDir(QStringLiteral("installer")) + QStringLiteral("/APP/database/database.nbt");
    const QString stamp = BlockDatabaseInstaller::stampPath(path);

    // Absent: installed, with the stamp of what was written.
    QCOMPARE(BlockDatabaseInstaller::install(path), BlockDatabaseInstaller::Installed);
    QCOMPARE(readBytes(path), builtIn);
    QCOMPARE(readBytes(stamp).trimmed(), sha256Hex(builtIn));
    QCOMPARE(BlockDatabaseInstaller::install(path), BlockDatabaseInstaller::Current);

    // Installed by an older build and unchanged since: replaced.
    const QByteArray older("an older build's database");
    // The stamp is made to match the older bytes, which marks them as written by an install and
    // not edited since, so install may replace them.
    QVERIFY(writeBytes(path, older));
    QVERIFY(writeBytes(stamp, sha256Hex(older) + '\n'));
    QCOMPARE(BlockDatabaseInstaller::install(path), BlockDatabaseInstaller::Updated);
    QCOMPARE(readBytes(path), builtIn);
    QCOMPARE(readBytes(stamp).trimmed(), sha256Hex(builtIn));

    // Changed by the user after an install, or put there without a stamp: kept.
    const QByteArray users("the user's own database");
    // The stamp still names the older bytes, so the user's bytes no longer match it and install
    // keeps them; removing the stamp gives the same answer.
    QVERIFY(writeBytes(path, users));
    QCOMPARE(BlockDatabaseInstaller::install(path), BlockDatabaseInstaller::UserFile);
    QCOMPARE(readBytes(path), users);
    QVERIFY(QFile::remove(stamp));
    QCOMPARE(BlockDatabaseInstaller::install(path), BlockDatabaseInstaller::UserFile);
    QCOMPARE(readBytes(path), users);
}

void TestBuiltInDatabase::installedFileIsHashedOnlyWhenItsSizeOrTimeChange()
{
    const QByteArray builtIn = BlockDatabaseInstaller::builtIn();
    // builtInHash must agree with hashing the bytes here, or every stamp comparison below would be
    // off.
    QCOMPARE(BlockDatabaseInstaller::builtInHash(), sha256Hex(builtIn));
    const QString path = vxltest::makeTempDir(QStringLiteral("hashrecord")) + QStringLiteral("/database.nbt");
    // A separate record beside the file, holding "size msecs hash"; it lets installedHash skip
    // hashing a file whose size and modification time are unchanged.
    const QString record = BlockDatabaseInstaller::hashRecordPath(path);

    // An install records the size, time and hash of what it wrote.
    QCOMPARE(BlockDatabaseInstaller::install(path), BlockDatabaseInstaller::Installed);
    const QDateTime written = QFileInfo(path).lastModified();
    // The time is the file's modification time read back after writing, in milliseconds since the
    // epoch, as the record stores it.
    QCOMPARE(readBytes(record).trimmed(), QByteArray::number(builtIn.size()) + ' ' +
                                              QByteArray::number(written.toMSecsSinceEpoch()) + ' ' +
                                              sha256Hex(builtIn));

    // Same size and time: the record answers and the bytes are not read (a
    // change that kept both goes unseen, which shows that nothing hashed it).
    QByteArray sameSize = builtIn;
    // XOR with 0x55 changes byte 100 while keeping the size, so only the time can tell the file
    // has changed.
    sameSize[100] = char(sameSize.at(100) ^ 0x55);
    QVERIFY(writeBytes(path, sameSize));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // The modification time is set back to the recorded one, making size and time both match
        // the record.
        QVERIFY(f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    // The record's hash of the built-in bytes is returned although the file now differs, which
    // proves the bytes were not read.
    QCOMPARE(BlockDatabaseInstaller::installedHash(path), sha256Hex(builtIn));
    QCOMPARE(BlockDatabaseInstaller::install(path), BlockDatabaseInstaller::Current);

    // Another time: hashed again, found changed, kept as the user's, and the
    // record now holds the new hash.
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadWrite));
        // Moving the time back 60 seconds breaks the match, so install hashes the file, finds it
        // differs from the stamp and keeps it.
        QVERIFY(f.setFileTime(written.addSecs(-60), QFileDevice::FileModificationTime));
    }
    QCOMPARE(BlockDatabaseInstaller::install(path), BlockDatabaseInstaller::UserFile);
    QCOMPARE(readBytes(path), sameSize);
    // The record is rewritten with the new file's hash; only its end is checked, as size and time
    // are incidental.
    QVERIFY(readBytes(record).trimmed().endsWith(' ' + sha256Hex(sameSize)));

    // A damaged record is no answer: the file is hashed.
    QVERIFY(writeBytes(record, "garbage"));
    // An unparsable record is ignored and the file hashed; after removal the file is hashed again
    // and a new record written.
    QCOMPARE(BlockDatabaseInstaller::installedHash(path), sha256Hex(sameSize));
    QVERIFY(QFile::remove(record));
    QCOMPARE(BlockDatabaseInstaller::installedHash(path), sha256Hex(sameSize));
    QVERIFY(QFile::exists(record));
}

void TestBuiltInDatabase::unparsableInstalledFileLeavesNoTables()
{
    // A stamped file that no longer parses is the user's (its hash differs):
    // it stays, and the database stays empty rather than half-read.
    const QString dir = vxltest::makeTempDir(QStringLiteral("damaged"));
    // A folder of its own, so the shared file stays intact; the settings are pointed here so
    // BlockDatabase loads the damaged file.
    AppSettings::instance()->setValue(QStringLiteral("paths/workingDir"), dir);
    const QString path = BlockDatabase::databasePath();
    QCOMPARE(BlockDatabaseInstaller::install(path), BlockDatabaseInstaller::Installed);
    const QByteArray builtIn = BlockDatabaseInstaller::builtIn();
    // Half the bytes: the stamp still holds the full file's hash, so install must treat the change
    // as the user's and leave it.
    QVERIFY(writeBytes(path, builtIn.left(builtIn.size() / 2)));
    QCOMPARE(BlockDatabaseInstaller::install(path), BlockDatabaseInstaller::UserFile);
    QCOMPARE(readBytes(path).size(), builtIn.size() / 2);
    BlockDatabase::instance()->load();
    // Read before loadBuiltIn restores the shared database, since after that root is set again.
    const bool empty = !BlockDatabase::instance()->root && BlockDatabase::instance()->lookupTables(0)->isEmpty();
    loadBuiltIn(); // back to the shared working directory for the other tests
    // Checked only after restoring, because a failing QVERIFY returns at once and would leave the
    // singleton on the damaged file for later tests.
    QVERIFY(empty);
}

void TestBuiltInDatabase::javaToBedrockFollowsThePairTable()
{
    loadBuiltIn();
    const QJsonObject j2b = sourceTable(QStringLiteral("blocksJ2B.json"));
    const QHash<QByteArray, QByteArray> hand = handJavaToBedrock();
    QVERIFY(!j2b.isEmpty());
    // Blocks whose Bedrock name the 1.20.80 step changed: the table's
    // 1.20.71 answer is not the 1.20.80 one.
    const QSet<QByteArray> renamedIn120_80 = {"red_flower", "sapling", "coral_fan", "coral_fan_dead",
                                               "bamboo_sapling"};
    // Java 1.20.4 and 1.20.5 inputs must both give the pair table's answers, so the same states
    // are read at both DataVersions.
    for (int javaVersion : {3700, 3837}) {
        ConversionTableSet set;
        // Input Java, output Bedrock 1.20.80; the set's first table group holds the blocks table
        // built from the loaded database.
        set.addVersion(EDITION_JAVA, versionInfoFromNumber(EDITION_BEDROCK, 20080000));
        auto* blocks = static_cast<BlockConversionTable*>(set.tables.at(0).value("blocks"));
        QVERIFY(blocks);
        int found = 0, missing = 0, same = 0, differ = 0;
        QStringList examples;
        for (auto it = j2b.begin(); it != j2b.end(); ++it) {
            const BlockState in = javaInput(it.key().toUtf8(), javaVersion);
            // Null means no entry matched the input; that state is counted as missing and not
            // compared.
            const BlockState* out = blocks->convert(in, 255);
            if (!out) {
                ++missing;
                if (examples.size() < 10)
                    examples << it.key();
                continue;
            }
            ++found;
            // A hand-table row for the Java text replaces the pair table's answer; otherwise the
            // pair table's own Bedrock text is expected.
            const auto want = splitState(hand.value(it.key().toUtf8(), it.value().toString().toUtf8()));
            if (renamedIn120_80.contains(want.first))
                continue;
            // The expected properties get their type prefixes and sorted order, so they compare
            // with out->data as text; waterlogged is kept here.
            const QByteArray wantStates = canonicalProps(typedBedrockStates(want.first, want.second), false);
            if (out->name == want.first && canonicalProps(out->data, false) == wantStates) {
                ++same;
            } else {
                ++differ;
                if (examples.size() < 10)
                    examples << it.key() + " -> " + out->name + '[' + out->data + ']';
            }
        }
        qInfo().noquote() << QStringLiteral("Java %1 -> Bedrock 1.20.80: %2 states, %3 found, %4 missing, %5 as the "
                                            "table, %6 otherwise")
                                 .arg(javaVersion).arg(j2b.size()).arg(found).arg(missing).arg(same).arg(differ);
        if (!examples.isEmpty())
            qInfo().noquote() << "  e.g." << examples.join(QStringLiteral("; "));
        // The counts are logged first so a failing run shows how many states differ and some
        // examples.
        QCOMPARE(missing, 0);
        QCOMPARE(differ, 0);
    }
}

void TestBuiltInDatabase::bedrockToJavaFollowsThePairTable_data()
{
    QTest::addColumn<int>("band");
    QTest::addColumn<bool>("older"); // the states in the form of the band before 1.20.70

    // A 1.20.71 palette (block-state version 1.20.70.4) reads as the band
    // that version gives.
    QTest::newRow("1.20.71 palette") << ChunkBedrock::bedrockVersionFromBlockVersion(0x01144604) << false;
    // A palette saved by 1.20.50 or 1.20.60 (block-state versions 1.20.50.1
    // up to the 1.20.70 step): the same blocks in the form they had before
    // that step, undone here from the step file alone, independently of the
    // generator's own reader of the steps.
    QTest::newRow("1.20.60 palette") << ChunkBedrock::bedrockVersionFromBlockVersion(0x01143C00) << true;
}

void TestBuiltInDatabase::bedrockToJavaFollowsThePairTable()
{
    QFETCH(int, band);
    QFETCH(bool, older);
    loadBuiltIn();
    const QJsonObject b2j = sourceTable(QStringLiteral("blocksB2J.json"));
    const QHash<QByteArray, QByteArray> hand = handBedrockToJava();
    const QHash<QByteArray, QHash<QByteArray, QByteArray>> handValues = handJavaValues();
    QVERIFY(!b2j.isEmpty());
    StepUndo undo;
    // Only the older row undoes the step; the newer row feeds the pair table's states unchanged.
    if (older)
        QVERIFY(undo.load(QStringLiteral("0261_1.20.60.26_beta_to_1.20.70.24_beta.json")));
    ConversionTableSet set;
    // Input Bedrock, output Java DataVersion 3837.
    set.addVersion(EDITION_BEDROCK, versionInfoFromNumber(EDITION_JAVA, 3837));
    auto* blocks = static_cast<BlockConversionTable*>(set.tables.at(0).value("blocks"));
    QVERIFY(blocks);
    int found = 0, missing = 0, same = 0, differ = 0, undone = 0;
    QStringList examples;
    for (auto it = b2j.begin(); it != b2j.end(); ++it) {
        BlockState in = bedrockInput(it.key().toUtf8(), band);
        // States the step did not touch are read in the same form as in the newer row; undone
        // counts those it changed.
        if (older && undo.apply(&in))
            ++undone;
        const BlockState* out = blocks->convert(in, 255);
        if (!out) {
            ++missing;
            if (examples.size() < 10)
                examples << it.key();
            continue;
        }
        ++found;
        // The hand table's answer is looked up by the pair table's untyped Bedrock text; without a
        // row the pair table's Java text is expected.
        auto want = splitState(hand.value(it.key().toUtf8(), it.value().toString().toUtf8()));
        QByteArray wantStates;
        for (const auto& p : want.second) {
            // Values the hand table sets (the table's single chests are the
            // right half of a double one, ...).
            const QByteArray value = handValues.value(want.first).value(p.first, p.second);
            wantStates += (wantStates.isEmpty() ? "" : ",") + p.first + '=' + value;
        }
        QByteArray got = out->name + '[' + canonicalProps(out->data, true) + ']';
        // The expected text gains the properties the table leaves out at their defaults and loses
        // waterlogged, as does the output, so both name the same property set.
        QByteArray wanted = want.first + '[' + canonicalProps(withNewerDefaults(want.first, wantStates), true) + ']';
        // For outputs whose states the neighbour rules finish, both sides drop those states before
        // comparing.
        if (BlockTags::hasNeighbourRules(out->tags)) {
            got = withoutNeighbourStates(got);
            wanted = withoutNeighbourStates(wanted);
        }
        if (got == wanted) {
            ++same;
        } else {
            ++differ;
            if (examples.size() < 10)
                examples << it.key() + " -> " + out->name + '[' + out->data + ']';
        }
    }
    qInfo().noquote() << QStringLiteral("Bedrock %1 -> Java 1.20.5: %2 states (%3 in an older form), %4 found, "
                                        "%5 missing, %6 as the table, %7 otherwise")
                             .arg(band).arg(b2j.size()).arg(undone).arg(found).arg(missing).arg(same).arg(differ);
    if (older)
        QVERIFY(undone > 50); // the step's renames and flattenings were all undone
    if (!examples.isEmpty())
        qInfo().noquote() << "  e.g." << examples.join(QStringLiteral("; "));
    QCOMPARE(missing, 0);
    QCOMPARE(differ, 0);
}

void TestBuiltInDatabase::olderBedrockBandsFollowThePairTable_data()
{
    QTest::addColumn<int>("band");
    QTest::addColumn<quint32>("blockVersion"); // the newest form a palette of the band holds

    // Every band that a palette's block-state version gives, older than the
    // pair table's own, with the newest upgrade step inside it.
    BedrockSchema schema;
    QString error;
    QVERIFY2(schema.load(QStringLiteral(VXL_SOURCE_DIR "/third_party/blockdata/bedrock-upgrade-schema/"
                                        "nbt_upgrade_schema"),
                         &error),
             qPrintable(error));
    // The pair table's own block-state version; bands at or above its band are covered by
    // bedrockToJavaFollowsThePairTable.
    const quint32 pairTable = blockStateVersion(1, 20, 70, 4);
    const int pairBand = ChunkBedrock::bedrockVersionFromBlockVersion(int(pairTable));
    QMap<int, quint32> bands;
    for (quint32 step : schema.stepVersions()) {
        // A step version and the one just before it can fall in different bands; step - 1 is the
        // newest form a palette of the earlier band may hold.
        for (quint32 x : {step, step - 1}) {
            const int band = ChunkBedrock::bedrockVersionFromBlockVersion(int(x));
            // Kept: versions below the pair table, bands from 14060004 up to the pair table's
            // band, and for each band the highest version. QMap::value gives 0 for a band not yet
            // seen, so its first version is inserted.
            if (x < pairTable && band >= 14060004 && band < pairBand && bands.value(band) < x)
                bands.insert(band, x);
        }
    }
    // At least eight bands must qualify, so the sweep cannot shrink to a trivial set unnoticed.
    QVERIFY(bands.size() >= 8);
    for (auto it = bands.begin(); it != bands.end(); ++it)
        QTest::newRow(QByteArray::number(it.key()).constData()) << it.key() << it.value();
}

void TestBuiltInDatabase::olderBedrockBandsFollowThePairTable()
{
    // Each state of the Bedrock -> Java pair table, brought to 1.20.80 and
    // back to the form an older world's palette holds, read at that world's
    // band: the pair table's Java block. An old world's "dirt_type=coarse"
    // must find coarse dirt, never plain dirt through a newer form.
    QFETCH(int, band);
    QFETCH(quint32, blockVersion);
    loadBuiltIn();
    BedrockSchema schema;
    QString error;
    // The same schema as in the data slot, loaded again because data and test slots do not share
    // objects.
    QVERIFY2(schema.load(QStringLiteral(VXL_SOURCE_DIR "/third_party/blockdata/bedrock-upgrade-schema/"
                                        "nbt_upgrade_schema"),
                         &error),
             qPrintable(error));
    {
        // The value lists the steps leave out, as the generator reads them.
        QFile hand(QStringLiteral(VXL_SOURCE_DIR "/tools/blockdb/tables/flatten_values.json"));
        QVERIFY(hand.open(QIODevice::ReadOnly));
        const QJsonObject o = QJsonDocument::fromJson(hand.readAll()).object();
        QHash<QByteArray, QStringList> flatten;
        for (const QJsonValue& row : o.value("rows").toArray()) {
            QStringList values;
            for (const QJsonValue& v : row["values"].toArray())
                values.append(v.toString());
            for (const QJsonValue& b : row["blocks"].toArray())
                flatten.insert(splitState(b.toString().toUtf8() + "[]").first, values);
        }
        // The upgrade steps do not list the values of flattened properties; without these, upgrade
        // and downgrade could not map such states.
        schema.setFlattenValues(flatten);
        QHash<QByteArray, QMap<QByteArray, QByteArray>> conditions;
        for (const QJsonValue& row : o.value("mergeConditions").toArray()) {
            QMap<QByteArray, QByteArray> when;
            const QJsonObject w = row["when"].toObject();
            for (auto it = w.begin(); it != w.end(); ++it)
                when.insert(it.key().toUtf8(), it.value().toString().toUtf8());
            // Merge conditions are keyed by bare block name; a later row for the same block
            // replaces the earlier one.
            conditions.insert(splitState(row["block"].toString().toUtf8() + "[]").first, when);
        }
        schema.setMergeConditions(conditions);
    }
    const QJsonObject b2j = sourceTable(QStringLiteral("blocksB2J.json"));
    const QHash<QByteArray, QByteArray> hand = handBedrockToJava();
    const QHash<QByteArray, QHash<QByteArray, QByteArray>> handValues = handJavaValues();
    QVERIFY(!b2j.isEmpty());
    ConversionTableSet set;
    set.addVersion(EDITION_BEDROCK, versionInfoFromNumber(EDITION_JAVA, 3837));
    auto* blocks = static_cast<BlockConversionTable*>(set.tables.at(0).value("blocks"));
    QVERIFY(blocks);

    const quint32 pairTable = blockStateVersion(1, 20, 70, 4);
    // States are taken up to 1.20.80 and back down, so every step between the pair table and the
    // newest one is passed through.
    const quint32 newest = blockStateVersion(1, 20, 80, 3);
    // A step that adds a property, or splits a block, leaves several newer
    // states with one older form: that form may become any of their
    // answers. So the answers are gathered by older form first.
    auto javaAnswer = [&handValues](const QByteArray& text) {
        const auto want = splitState(text);
        QByteArray states;
        for (const auto& p : want.second) {
            // Values the hand table sets (the table's single chests are the
            // right half of a double one, ...).
            const QByteArray value = handValues.value(want.first).value(p.first, p.second);
            states += (states.isEmpty() ? "" : ",") + p.first + '=' + value;
        }
        return want.first + '[' + canonicalProps(withNewerDefaults(want.first, states), true) + ']';
    };
    QHash<QByteArray, QSet<QByteArray>> answers; // older form -> Java answers
    QVector<BedrockState> forms;
    int older = 0;
    for (auto it = b2j.begin(); it != b2j.end(); ++it) {
        const auto split = splitState(it.key().toUtf8());
        BedrockState state;
        state.name = split.first;
        for (const auto& p : split.second) {
            BedrockState::Value v;
            // Types come from the 1.20.71 list as in typedBedrockStates; 'b' values are normalised
            // to 1 or 0.
            const QByteArray prefix = bedrockTypes().value(split.first).value(p.first, "8_");
            v.type = prefix == "1_" ? 'b' : prefix == "3_" ? 'i' : 's';
            v.text = v.type == 'b' ? QByteArray((p.second == "true" || p.second == "1") ? "1" : "0") : p.second;
            state.props.insert(p.first, v);
        }
        // Upgrade from the pair table's version to the newest, then downgrade to the band's newest
        // version; a state unchanged by both counts as already in its older form.
        const BedrockState form = schema.downgrade(schema.upgrade(state, pairTable, newest), newest, blockVersion);
        if (form != state)
            ++older;
        // forms keeps one entry per distinct older text in first-seen order; answers gathers every
        // Java answer that text must accept.
        if (!answers.contains(form.text()))
            forms.append(form);
        answers[form.text()].insert(javaAnswer(hand.value(it.key().toUtf8(), it.value().toString().toUtf8())));
    }
    int found = 0, missing = 0, same = 0, differ = 0, shared = 0;
    QStringList examples;
    for (const BedrockState& form : qAsConst(forms)) {
        const QSet<QByteArray>& want = answers.value(form.text());
        // A form shared by several pair-table states may convert to any of their answers, so a
        // match with one of them passes.
        if (want.size() > 1)
            ++shared;
        // typedMeta gives the typed property text fromNameStates takes; the version is set to the
        // band, not the block-state version.
        BlockState in = BlockState::fromNameStates(form.name, form.typedMeta());
        in.version = band;
        const BlockState* out = blocks->convert(in, 255);
        if (!out) {
            ++missing;
            if (examples.size() < 10)
                examples << QString::fromUtf8(form.text());
            continue;
        }
        ++found;
        QByteArray got = out->name + '[' + canonicalProps(out->data, true) + ']';
        QSet<QByteArray> wanted = want;
        if (BlockTags::hasNeighbourRules(out->tags)) {
            got = withoutNeighbourStates(got);
            wanted.clear();
            for (const QByteArray& w : want)
                wanted.insert(withoutNeighbourStates(w));
        }
        if (wanted.contains(got)) {
            ++same;
        } else {
            ++differ;
            if (examples.size() < 10)
                examples << QString::fromUtf8(form.text() + " -> " + out->name + '[' + out->data + "], table "
                                              + want.values().value(0));
        }
    }
    qInfo().noquote() << QStringLiteral("Bedrock band %1 (forms of %2) -> Java 1.20.5: %3 states (%4 in an older "
                                        "form), %5 distinct forms (%6 shared by several states): %7 found, %8 "
                                        "missing, %9 as the table, %10 otherwise")
                             .arg(band).arg(blockVersion, 8, 16, QLatin1Char('0')).arg(b2j.size()).arg(older)
                             .arg(forms.size()).arg(shared).arg(found).arg(missing).arg(same).arg(differ);
    if (!examples.isEmpty())
        qInfo().noquote() << "  e.g." << examples.join(QStringLiteral("; "));
    QCOMPARE(missing, 0);
    QCOMPARE(differ, 0);
}

void TestBuiltInDatabase::statesTheGameKeepsSurviveBothWays_data()
{
    QTest::addColumn<bool>("toBedrock");
    QTest::addColumn<QByteArray>("in");
    // For Bedrock rows the whole output state must match; for Java rows only the listed properties
    // are checked, so other properties may take any value.
    QTest::addColumn<QByteArray>("want"); // Bedrock: the whole state; Java: the properties checked

    // A lever's "open_bit" is its power whichever way it lies; one facing of
    // each axis has the other look, which Bedrock cannot keep.
    QTest::newRow("floor lever facing north, off") << true << QByteArray("minecraft:lever[face=floor,facing=north,powered=false]")
                                                 << QByteArray("lever[lever_direction=up_north_south,open_bit=0]");
    QTest::newRow("floor lever facing south, off") << true << QByteArray("minecraft:lever[face=floor,facing=south,powered=false]")
                                                 << QByteArray("lever[lever_direction=up_north_south,open_bit=0]");
    QTest::newRow("floor lever facing east, on") << true << QByteArray("minecraft:lever[face=floor,facing=east,powered=true]")
                                               << QByteArray("lever[lever_direction=up_east_west,open_bit=1]");
    QTest::newRow("ceiling lever facing south, on") << true << QByteArray("minecraft:lever[face=ceiling,facing=south,powered=true]")
                                                  << QByteArray("lever[lever_direction=down_north_south,open_bit=1]");
    QTest::newRow("wall lever facing south, on") << true << QByteArray("minecraft:lever[face=wall,facing=south,powered=true]")
                                               << QByteArray("lever[lever_direction=south,open_bit=1]");
    // Back from Bedrock the facing within an axis is the converter's pick: north for
    // up_north_south, west for the east-west axes.
    QTest::newRow("Bedrock floor lever, off") << false << QByteArray("minecraft:lever[lever_direction=up_north_south,open_bit=0]")
                                            << QByteArray("lever[face=floor,facing=north,powered=false]");
    QTest::newRow("Bedrock floor lever, on") << false << QByteArray("minecraft:lever[lever_direction=up_east_west,open_bit=1]")
                                           << QByteArray("lever[face=floor,facing=west,powered=true]");
    QTest::newRow("Bedrock ceiling lever, off") << false << QByteArray("minecraft:lever[lever_direction=down_east_west,open_bit=0]")
                                              << QByteArray("lever[face=ceiling,facing=west,powered=false]");
    // Blocks whose power Bedrock does not keep send out nothing.
    QTest::newRow("target") << false << QByteArray("minecraft:target[]") << QByteArray("target[power=0]");
    QTest::newRow("sculk sensor") << false << QByteArray("minecraft:sculk_sensor[sculk_sensor_phase=0]")
                                  << QByteArray("sculk_sensor[power=0,sculk_sensor_phase=inactive]");
    QTest::newRow("calibrated sculk sensor")
        << false << QByteArray("minecraft:calibrated_sculk_sensor[minecraft:cardinal_direction=west,sculk_sensor_phase=0]")
        << QByteArray("calibrated_sculk_sensor[facing=west,power=0,sculk_sensor_phase=inactive]");
    // Only power opens an iron trapdoor: an open one is a powered one.
    QTest::newRow("open iron trapdoor") << false
                                        << QByteArray("minecraft:iron_trapdoor[direction=2,open_bit=1,upside_down_bit=1]")
                                        << QByteArray("iron_trapdoor[facing=south,half=top,open=true,powered=true]");
    QTest::newRow("closed iron trapdoor") << false
                                          << QByteArray("minecraft:iron_trapdoor[direction=0,open_bit=0,upside_down_bit=0]")
                                          << QByteArray("iron_trapdoor[facing=east,half=bottom,open=false,powered=false]");
    // Huge mushroom patterns: cap or stem on every face, pores on every face.
    QTest::newRow("red cap all round") << false << QByteArray("minecraft:red_mushroom_block[huge_mushroom_bits=14]")
                                       << QByteArray("red_mushroom_block[down=true,east=true,north=true,south=true,up=true,west=true]");
    QTest::newRow("brown cap all round") << false << QByteArray("minecraft:brown_mushroom_block[huge_mushroom_bits=14]")
                                         << QByteArray("brown_mushroom_block[down=true,east=true,north=true,south=true,up=true,west=true]");
    QTest::newRow("stem all round") << false << QByteArray("minecraft:red_mushroom_block[huge_mushroom_bits=15]")
                                    << QByteArray("mushroom_stem[down=true,east=true,north=true,south=true,up=true,west=true]");
    QTest::newRow("stem of a grown mushroom") << false << QByteArray("minecraft:red_mushroom_block[huge_mushroom_bits=10]")
                                              << QByteArray("mushroom_stem[down=false,east=true,north=true,south=true,up=false,west=true]");
    QTest::newRow("red pores all round") << false << QByteArray("minecraft:red_mushroom_block[huge_mushroom_bits=0]")
                                         << QByteArray("red_mushroom_block[down=false,east=false,north=false,south=false,up=false,west=false]");
    QTest::newRow("Java stem of a grown mushroom")
        << true << QByteArray("minecraft:mushroom_stem[down=false,east=true,north=true,south=true,up=false,west=true]")
        << QByteArray("red_mushroom_block[huge_mushroom_bits=10]");
    QTest::newRow("Java cap all round")
        << true << QByteArray("minecraft:red_mushroom_block[down=true,east=true,north=true,south=true,up=true,west=true]")
        << QByteArray("red_mushroom_block[huge_mushroom_bits=14]");
    // Bamboo's "age_bit" is its stage: one that still grows keeps growing.
    QTest::newRow("Java bamboo, growing")
        << true << QByteArray("minecraft:bamboo[age=1,leaves=small,stage=0]")
        << QByteArray("bamboo[age_bit=0,bamboo_leaf_size=small_leaves,bamboo_stalk_thickness=thick]");
    QTest::newRow("Java bamboo, grown")
        << true << QByteArray("minecraft:bamboo[age=0,leaves=none,stage=1]")
        << QByteArray("bamboo[age_bit=1,bamboo_leaf_size=no_leaves,bamboo_stalk_thickness=thin]");
    QTest::newRow("Bedrock bamboo, growing")
        << false << QByteArray("minecraft:bamboo[age_bit=0,bamboo_leaf_size=large_leaves,bamboo_stalk_thickness=thin]")
        << QByteArray("bamboo[age=0,leaves=large,stage=0]");
    QTest::newRow("Bedrock bamboo, grown")
        << false << QByteArray("minecraft:bamboo[age_bit=1,bamboo_leaf_size=no_leaves,bamboo_stalk_thickness=thick]")
        << QByteArray("bamboo[age=1,leaves=none,stage=1]");
}

void TestBuiltInDatabase::statesTheGameKeepsSurviveBothWays()
{
    QFETCH(bool, toBedrock);
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, want);
    loadBuiltIn();
    ConversionTableSet set;
    if (toBedrock)
        set.addVersion(EDITION_JAVA, versionInfoFromNumber(EDITION_BEDROCK, 20080000));
    else
        set.addVersion(EDITION_BEDROCK, versionInfoFromNumber(EDITION_JAVA, 3837));
    auto* blocks = static_cast<BlockConversionTable*>(set.tables.at(0).value("blocks"));
    QVERIFY(blocks);
    // Bedrock rows are read at the band of block-state version 0x01144604, as in the 1.20.71
    // pair-table row.
    const BlockState input = toBedrock ? javaInput(in, 3837)
                                       : bedrockInput(in, ChunkBedrock::bedrockVersionFromBlockVersion(0x01144604));
    const BlockState* out = blocks->convert(input, 255);
    QVERIFY2(out, in.constData());
    const auto wanted = splitState(want);
    QCOMPARE(out->name, wanted.first);
    if (toBedrock) {
        // Expected Bedrock text is typed by typedBedrockStates so both sides carry the same
        // prefixes; waterlogged stays.
        QCOMPARE(canonicalProps(out->data, false), canonicalProps(typedBedrockStates(wanted.first, wanted.second), false));
    } else {
        // Splits the output into "k=v" parts; each wanted pair must appear as a whole part.
        const QList<QByteArray> got = out->data.split(',');
        for (const auto& p : wanted.second)
            QVERIFY2(got.contains(p.first + '=' + p.second), (p.first + '=' + p.second + " in " + out->data).constData());
    }
}

void TestBuiltInDatabase::everyOlderJavaStateConverts()
{
    // Each state of each Java state list read by the generator, at that
    // version's DataVersion, must reach a Bedrock 1.20.80 block; a state
    // whose text the 1.20.5 list still holds converts as it does there,
    // unless a hand-table row says the block changed meaning under the same
    // name.
    loadBuiltIn();
    ConversionTableSet set;
    set.addVersion(EDITION_JAVA, versionInfoFromNumber(EDITION_BEDROCK, 20080000));
    auto* blocks = static_cast<BlockConversionTable*>(set.tables.at(0).value("blocks"));
    QVERIFY(blocks);
    // Each Java list folder with the DataVersion its states are read at.
    const QVector<QPair<QString, int>> lists = {{"1.13.2", 1631}, {"1.14.4", 1976}, {"1.15.2", 2230},
                                                {"1.16.2", 2578}, {"1.17", 2724},   {"1.18", 2860},
                                                {"1.19.2", 3120}, {"1.20.4", 3700}, {"1.20.5", 3837}};
    // Older lists leave out the values of number properties: they are the
    // newest list's values of the same property, else 0 .. n - 1.
    QHash<QByteArray, QVector<QByteArray>> newestValues;
    {
        QFile f(QStringLiteral(VXL_BLOCKDATA_DIR "/data/pc/1.20.5/blocks.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
            for (const QJsonValue& sv : v.toObject().value("states").toArray()) {
                QVector<QByteArray> values;
                for (const QJsonValue& value : sv.toObject().value("values").toArray())
                    values.append(value.toString().toUtf8());
                newestValues.insert(v.toObject().value("name").toString().toUtf8() + ' '
                                        + sv.toObject().value("name").toString().toUtf8(),
                                    values);
            }
        }
    }
    // Every state of a list, as name and properties in the list's order.
    auto forEachState = [&](const QString& version, const std::function<void(const QByteArray&, const QByteArray&)>& fn) {
        QFile f(QStringLiteral(VXL_BLOCKDATA_DIR "/data/pc/") + version + QStringLiteral("/blocks.json"));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
            const QJsonObject o = v.toObject();
            const QByteArray name = o.value("name").toString().toUtf8();
            QVector<QPair<QByteArray, QVector<QByteArray>>> props;
            for (const QJsonValue& sv : o.value("states").toArray()) {
                const QJsonObject so = sv.toObject();
                QVector<QByteArray> values;
                if (so.value("type").toString() == QLatin1String("bool"))
                    values = {"true", "false"};
                for (const QJsonValue& value : so.value("values").toArray())
                    values.append(value.toString().toUtf8());
                const QByteArray prop = so.value("name").toString().toUtf8();
                const int count = so.value("num_values").toInt();
                // A number property without values takes the newest list's values when their count
                // matches num_values, otherwise "0" up to count - 1; with count 3 that is "0",
                // "1", "2".
                if (values.isEmpty()) {
                    values = newestValues.value(name + ' ' + prop);
                    if (values.size() != count) {
                        values.clear();
                        for (int n = 0; n < count; ++n)
                            values.append(QByteArray::number(n));
                    }
                }
                props.append({prop, values});
            }
            QVector<int> index(props.size(), 0);
            // An odometer over index: the last digit is advanced, rolling over to 0 and carrying
            // left; when the first digit rolls over, i reaches -1 and the block is done. A block
            // with no properties yields one empty state.
            for (;;) {
                QByteArray data;
                for (int i = 0; i < props.size(); ++i)
                    data += (data.isEmpty() ? "" : ",") + props.at(i).first + '=' + props.at(i).second.value(index.at(i));
                fn(name, data);
                int i = props.size() - 1;
                for (; i >= 0; --i) {
                    if (++index[i] < props.at(i).second.size())
                        break;
                    index[i] = 0;
                }
                if (i < 0)
                    break;
            }
        }
        return true;
    };
    QSet<QByteArray> newestStates;
    // The newest list's states as "name[data]" text, used to pick which older states can be
    // compared with their 1.20.5 reading.
    QVERIFY(forEachState(QStringLiteral("1.20.5"),
                         [&](const QByteArray& name, const QByteArray& data) { newestStates.insert(name + '[' + data + ']'); }));
    // The blocks the hand table renames or remaps (either name).
    QSet<QByteArray> handRuled;
    {
        QFile f(QStringLiteral(VXL_SOURCE_DIR "/tools/blockdb/tables/java_versions.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        for (const QJsonValue& row : QJsonDocument::fromJson(f.readAll()).object().value("rows").toArray()) {
            // Both the current and the old name of each row are recorded, and the empty name a row
            // without "old" gives is removed afterwards.
            handRuled.insert(row["name"].toString().toUtf8());
            handRuled.insert(row["old"].toString().toUtf8());
        }
        handRuled.remove(QByteArray());
        QVERIFY(!handRuled.isEmpty());
    }

    int totalMissing = 0, totalChanged = 0;
    for (const auto& list : lists) {
        int states = 0, missing = 0, compared = 0, changed = 0;
        QStringList examples;
        QVERIFY(forEachState(list.first, [&](const QByteArray& name, const QByteArray& data) {
            BlockState in = BlockState::fromNameStates(name, data);
            // Each list's states are read at that list's own DataVersion.
            in.version = list.second;
            ++states;
            const BlockState* out = blocks->convert(in, 255);
            if (!out) {
                ++missing;
                if (examples.size() < 8)
                    examples << QString::fromUtf8(name + '[' + data + ']');
                return;
            }
            // Compared only when the list is older than 1.20.5, the block has no hand-table row
            // and the exact state text still exists in 1.20.5.
            if (list.second == 3837 || handRuled.contains(name) || !newestStates.contains(name + '[' + data + ']'))
                return;
            ++compared;
            BlockState newest = in;
            newest.version = 3837;
            // The same state read at 3837 gives the expected answer; a null expectation also
            // counts as changed.
            const BlockState* want = blocks->convert(newest, 255);
            if (!want || want->name != out->name || canonicalProps(want->data, false) != canonicalProps(out->data, false)) {
                ++changed;
                if (examples.size() < 8)
                    examples << QString::fromUtf8(name + '[' + data + "] -> " + out->name + '[' + out->data + ']');
            }
        }));
        qInfo().noquote() << QStringLiteral("Java %1 (%2) -> Bedrock 1.20.80: %3 states, %4 not found, %5 as in "
                                            "1.20.5, %6 otherwise")
                                 .arg(list.first).arg(list.second).arg(states).arg(missing)
                                 .arg(compared - changed).arg(changed);
        if (!examples.isEmpty())
            qInfo().noquote() << "  e.g." << examples.join(QStringLiteral("; "));
        totalMissing += missing;
        totalChanged += changed;
    }
    QCOMPARE(totalMissing, 0);
    QCOMPARE(totalChanged, 0);
}

void TestBuiltInDatabase::everyBedrockStateConverts()
{
    // Each state of the Bedrock 1.20.71 list, read at the band of its
    // block-state version, reaches a Java 1.20.5 block; air only for the
    // few blocks that have no Java form at all (item frames, placeholders).
    loadBuiltIn();
    ConversionTableSet set;
    set.addVersion(EDITION_BEDROCK, versionInfoFromNumber(EDITION_JAVA, 3837));
    auto* blocks = static_cast<BlockConversionTable*>(set.tables.at(0).value("blocks"));
    QVERIFY(blocks);
    QFile f(QStringLiteral(VXL_BLOCKDATA_DIR "/data/bedrock/1.20.71/blockStates.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Blocks allowed to become air on Java; any other air output fails the test.
    const QSet<QByteArray> becomeAir = {"air", "frame", "glow_frame", "camera", "client_request_placeholder_block",
                                        "structure_void"};
    // The Bedrock blocks the pair table knows, with the whole pairs the hand
    // table completes it by; every other block (education edition and the
    // like) must become the Java block of its hand-table row (a name ending
    // in "*" covers every block it starts).
    QSet<QByteArray> paired;
    const QJsonObject b2j = sourceTable(QStringLiteral("blocksB2J.json"));
    // Bare Bedrock names the pair table answers for; states of other blocks are checked against
    // the hand table's bedrockBlocks rows.
    for (auto it = b2j.begin(); it != b2j.end(); ++it)
        paired.insert(splitState(it.key().toUtf8()).first);
    QVERIFY(!paired.isEmpty());
    QVector<QPair<QByteArray, QByteArray>> handRows; // bedrock name or prefix* -> Java block
    {
        QFile hand(QStringLiteral(VXL_SOURCE_DIR "/tools/blockdb/tables/pairs.json"));
        QVERIFY(hand.open(QIODevice::ReadOnly));
        const QJsonObject table = QJsonDocument::fromJson(hand.readAll()).object();
        for (const QJsonValue& row : table.value("bedrockToJava").toArray()) {
            const QByteArray bedrock = splitState(row["bedrock"].toString().toUtf8()).first;
            // Bedrock names from the hand table's whole pairs count as paired too, written bare
            // whether or not the row used the prefix.
            paired.insert(bedrock.startsWith("minecraft:") ? bedrock.mid(10) : bedrock);
        }
        for (const QJsonValue& row : table.value("bedrockBlocks").toArray())
            handRows.append({row["bedrock"].toString().toUtf8(), splitState(row["java"].toString().toUtf8()).first});
    }
    auto handBlock = [&](const QByteArray& name) {
        for (const auto& row : handRows) {
            // A row ending in '*' matches any name that starts with the text before it: "abc*"
            // covers "abc" and "abcd". The first matching row decides; no row gives an empty name.
            if (row.first == name || (row.first.endsWith('*') && name.startsWith(row.first.chopped(1))))
                return row.second;
        }
        return QByteArray();
    };
    int states = 0, missing = 0, air = 0, unpaired = 0, notAsHand = 0;
    QStringList examples;
    for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
        const QJsonObject o = v.toObject();
        const QByteArray name = o.value("name").toString().toUtf8();
        QVector<QPair<QByteArray, QByteArray>> props;
        const QJsonObject st = o.value("states").toObject();
        for (auto it = st.begin(); it != st.end(); ++it) {
            const QJsonValue value = it.value().toObject().value("value");
            // States give typed values; strings are copied and everything else is written as an
            // integer before typing.
            props.append({it.key().toUtf8(), value.isString() ? value.toString().toUtf8()
                                                              : QByteArray::number(value.toInt())});
        }
        BlockState in = BlockState::fromNameStates(name, typedBedrockStates(name, props));
        // Each state's own block-state version chooses its band, so states of blocks changed by
        // recent steps are read at a newer band.
        in.version = ChunkBedrock::bedrockVersionFromBlockVersion(o.value("version").toInt());
        ++states;
        const BlockState* out = blocks->convert(in, 255);
        if (!out) {
            ++missing;
            if (examples.size() < 8)
                examples << QString::fromUtf8(in.name + '[' + in.data + ']');
            continue;
        }
        // Air is counted for blocks outside becomeAir but the state still goes on to the pair
        // check.
        if (out->isAir && !becomeAir.contains(name)) {
            ++air;
            if (examples.size() < 8)
                examples << QString::fromUtf8(in.name + " -> air");
        }
        const QByteArray bare = name.startsWith("minecraft:") ? name.mid(10) : name;
        if (paired.contains(bare))
            continue;
        ++unpaired;
        const QByteArray want = handBlock(bare);
        // An unpaired block without a hand row, or whose output name differs from the row, counts
        // against the hand table.
        if (want.isEmpty() || out->name != want) {
            ++notAsHand;
            if (examples.size() < 8)
                examples << QString::fromUtf8(in.name + " -> " + out->name + " (hand table: " + want + ')');
        }
    }
    qInfo().noquote() << QStringLiteral("Bedrock 1.20.71 list -> Java 1.20.5: %1 states, %2 not found, %3 made air; "
                                        "%4 without a Java counterpart in the pair table, %5 of them not as the hand "
                                        "table says")
                             .arg(states).arg(missing).arg(air).arg(unpaired).arg(notAsHand);
    if (!examples.isEmpty())
        qInfo().noquote() << "  e.g." << examples.join(QStringLiteral("; "));
    QCOMPARE(missing, 0);
    QCOMPARE(air, 0);
    // Requires at least one unpaired state, so the hand-table check is not left with nothing to
    // look at.
    QVERIFY(unpaired > 0);
    QCOMPARE(notAsHand, 0);
}

void TestBuiltInDatabase::biomesAndItems_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("inputEdition");
    QTest::addColumn<int>("inputVersion");
    QTest::addColumn<int>("outputEdition");
    QTest::addColumn<int>("outputVersion");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QByteArray>("wantId");
    QTest::addColumn<QByteArray>("wantMeta");

    // Editions are given as numbers: 0 for Java input or output, 1 for Bedrock, matching the
    // EDITION_ values the other slots use by name.
    QTest::newRow("named biome to Bedrock's number") << "biomes" << 0 << 3837 << 1 << 20080000
                                                     << QByteArray("minecraft:plains") << QByteArray("1") << QByteArray();
    QTest::newRow("1.17 number to Bedrock") << "biomes" << 0 << 2730 << 1 << 20080000 << QByteArray("6")
                                            << QByteArray("6") << QByteArray();
    QTest::newRow("merged 1.17 biome reads as its successor") << "biomes" << 0 << 2586 << 1 << 20080000
                                                              << QByteArray("17") << QByteArray("2") << QByteArray();
    QTest::newRow("Bedrock number to a 1.18 name") << "biomes" << 1 << 20080000 << 0 << 3837 << QByteArray("3")
                                                   << QByteArray("windswept_hills") << QByteArray();
    QTest::newRow("swamp keeps its fixed grass tint") << "biomes" << 1 << 20080000 << 0 << 3837 << QByteArray("6")
                                                      << QByteArray("swamp") << QByteArray();
    QTest::newRow("merged 1.16 biome to its successor's 1.18 name")
        << "biomes" << 0 << 2586 << 0 << 3837 << QByteArray("17") << QByteArray("desert") << QByteArray();
    QTest::newRow("Bedrock number to a 1.16 number") << "biomes" << 1 << 20080000 << 0 << 2586 << QByteArray("6")
                                                     << QByteArray("6") << QByteArray();
    QTest::newRow("item to Bedrock") << "items" << 0 << 3837 << 1 << 20080000 << QByteArray("minecraft:diamond")
                                     << QByteArray("diamond") << QByteArray("0");
    QTest::newRow("item from Bedrock") << "items" << 1 << 20080000 << 0 << 3837 << QByteArray("oak_boat")
                                       << QByteArray("oak_boat") << QByteArray();
}

void TestBuiltInDatabase::biomesAndItems()
{
    QFETCH(QString, category);
    QFETCH(int, inputEdition);
    QFETCH(int, inputVersion);
    QFETCH(int, outputEdition);
    QFETCH(int, outputVersion);
    QFETCH(QByteArray, id);
    QFETCH(QByteArray, wantId);
    QFETCH(QByteArray, wantMeta);
    loadBuiltIn();
    ConversionTableSet set;
    set.addVersion(inputEdition, versionInfoFromNumber(outputEdition, outputVersion));
    // dynamic_cast because biomes and items are plain ConversionTables, not BlockConversionTables;
    // a null result fails the row.
    auto* table = dynamic_cast<ConversionTable*>(set.tables.at(0).value(category));
    QVERIFY(table);
    // Looks up by id with meta "0" at the input version; only outMeta rows with a value are
    // compared.
    const ConversionTable::ConversionEntry* e = table->findById(id, QByteArray("0"), inputVersion, 255);
    QVERIFY2(e, id.constData());
    QCOMPARE(e->outId, wantId);
    if (!wantMeta.isEmpty())
        QCOMPARE(e->outMeta, wantMeta);
    // A swamp's grass tint is fixed by the game; here it must come with full alpha as 0xFF6A7039.
    if (category == QLatin1String("biomes") && wantId == "swamp") {
        ConversionTableInterface::Output out;
        QVERIFY(table->findOutputById(id, QByteArray(), inputVersion, 255, &out));
        QCOMPARE(out.grassTint, quint32(0xFF6A7039));
    }
}

void TestBuiltInDatabase::biomeTints_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<quint32>("grass");
    QTest::addColumn<quint32>("foliage");
    QTest::addColumn<quint32>("water");
    // Largest difference per channel allowed from the game's colour: the
    // colour maps are modelled from their corners, not copied.
    QTest::addColumn<int>("tolerance");

    // The corners of the maps themselves: exact.
    QTest::newRow("snowy plains: the cold corner") << 0 << 3837 << QByteArray("minecraft:snowy_plains") << 0x80B497u
                                                   << 0x60A17Bu << 0x3F76E4u << 0;
    QTest::newRow("desert: the hot, dry corner") << 0 << 3837 << QByteArray("minecraft:desert") << 0xBFB755u
                                                 << 0xAEA42Au << 0x3F76E4u << 0;
    // Inside the maps.
    QTest::newRow("plains") << 0 << 3837 << QByteArray("minecraft:plains") << 0x91BD59u << 0x77AB2Fu << 0x3F76E4u
                            << 24;
    QTest::newRow("forest") << 0 << 3837 << QByteArray("minecraft:forest") << 0x79C05Au << 0x59AE30u << 0x3F76E4u
                            << 24;
    QTest::newRow("jungle") << 0 << 3837 << QByteArray("minecraft:jungle") << 0x59C93Cu << 0x30BB0Bu << 0x3F76E4u
                            << 24;
    QTest::newRow("old taiga name") << 0 << 2586 << QByteArray("5") << 0x86B783u << 0x68A464u << 0x3F76E4u << 24;
    QTest::newRow("Bedrock plains") << 1 << 20080000 << QByteArray("1") << 0x91BD59u << 0x77AB2Fu << 0x3F76E4u << 24;
    // Downfall only the Bedrock list gives (the Java list predates it).
    QTest::newRow("meadow") << 0 << 3837 << QByteArray("minecraft:meadow") << 0x83BB6Du << 0x63A948u << 0x0E4ECFu
                            << 24;
    // The map colour blended with a fixed one (the source lists half of it).
    QTest::newRow("dark forest grass") << 0 << 3837 << QByteArray("minecraft:dark_forest") << 0x507A32u << 0x59AE30u
                                       << 0x3F76E4u << 24;
    // Colours the game fixes.
    QTest::newRow("swamp") << 0 << 3837 << QByteArray("minecraft:swamp") << 0x6A7039u << 0x6A7039u << 0x617B64u << 0;
    QTest::newRow("badlands") << 0 << 3837 << QByteArray("minecraft:badlands") << 0x90814Du << 0x9E814Du
                              << 0x3F76E4u << 0;
    QTest::newRow("warm ocean water") << 1 << 20080000 << QByteArray("40") << 0x8EB971u << 0x71A74Du << 0x43D5EEu
                                      << 24;
    // A biome merged away in 1.18 (desert hills): its successor's colours.
    QTest::newRow("merged 1.16 biome") << 0 << 2586 << QByteArray("17") << 0xBFB755u << 0xAEA42Au << 0x3F76E4u << 0;
}

void TestBuiltInDatabase::biomeTints()
{
    QFETCH(int, edition);
    QFETCH(int, version);
    QFETCH(QByteArray, id);
    QFETCH(quint32, grass);
    QFETCH(quint32, foliage);
    QFETCH(quint32, water);
    QFETCH(int, tolerance);
    loadBuiltIn();
    // Alpha must be 0xFF, then the three low channels are compared one by one. With tolerance 0,
    // got 0xFF91BD5A against want 0x91BD59 fails on the blue channel, which is off by 1.
    auto near = [tolerance](quint32 got, quint32 want) {
        if ((got >> 24) != 0xFF)
            return false;
        for (int shift = 0; shift <= 16; shift += 8) {
            if (qAbs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance)
                return false;
        }
        return true;
    };
    // Hex text of each colour, used only in failure messages.
    auto hex = [](quint32 c) { return QByteArray::number(c, 16); };
    // The map's render tables and a real conversion's table carry the same
    // colours: they come from the entry, whatever the output.
    const VersionInfo outputs[] = {versionInfoFromName(EDITION_RENDER, QStringLiteral("Renderable")),
                                   edition == EDITION_JAVA ? versionInfoFromNumber(EDITION_BEDROCK, 20080000)
                                                           : versionInfoFromNumber(EDITION_JAVA, 3837)};
    for (const VersionInfo& output : outputs) {
        ConversionTableSet set;
        set.addVersion(edition, output);
        auto* table = dynamic_cast<ConversionTable*>(set.tables.at(0).value(QStringLiteral("biomes")));
        QVERIFY(table);
        ConversionTableInterface::Output out;
        QVERIFY2(table->findOutputById(id, QByteArray(), version, 255, &out), id.constData());
        const QByteArray got = hex(out.grassTint) + ' ' + hex(out.foliageTint) + ' ' + hex(out.waterTint);
        QVERIFY2(near(out.grassTint, grass), got.constData());
        QVERIFY2(near(out.foliageTint, foliage), got.constData());
        QVERIFY2(near(out.waterTint, water), got.constData());
    }
    // The map's own tables (BlockDatabase::renderTables) answer the same.
    ConversionTableSet* render = BlockDatabase::instance()->renderTables(BlockDatabase::familyOf(edition)).get();
    QVERIFY(render);
    auto* table = dynamic_cast<ConversionTable*>(render->tables.at(0).value(QStringLiteral("biomes")));
    QVERIFY(table);
    ConversionTableInterface::Output out;
    QVERIFY(table->findOutputById(id, QByteArray(), version, 255, &out));
    QVERIFY(near(out.grassTint, grass));
}

void TestBuiltInDatabase::blockTintKinds_data()
{
    // Which of a biome's colours the map multiplies a block's picture by.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("states");
    // The number compared is the entry's tint field; rows pin which of those values each block
    // has.
    QTest::addColumn<int>("tint"); // LookupTable::Entry::tint

    QTest::newRow("grass block") << QByteArray("grass_block") << QByteArray("snowy=false") << 3;
    QTest::newRow("short grass") << QByteArray("short_grass") << QByteArray() << 3;
    QTest::newRow("sugar cane") << QByteArray("sugar_cane") << QByteArray("age=0") << 3;
    QTest::newRow("oak leaves")
        << QByteArray("oak_leaves") << QByteArray("distance=7,persistent=false,waterlogged=false") << 2;
    QTest::newRow("vine") << QByteArray("vine") << QByteArray("east=false,north=true,south=false,up=false,west=false")
                          << 2;
    QTest::newRow("birch leaves")
        << QByteArray("birch_leaves") << QByteArray("distance=7,persistent=false,waterlogged=false") << 4;
    QTest::newRow("spruce leaves")
        << QByteArray("spruce_leaves") << QByteArray("distance=7,persistent=false,waterlogged=false") << 5;
    QTest::newRow("water") << QByteArray("water") << QByteArray("level=0") << 6;
    QTest::newRow("cherry leaves keep their own colour")
        << QByteArray("cherry_leaves") << QByteArray("distance=7,persistent=false,waterlogged=false") << 0;
    QTest::newRow("stone") << QByteArray("stone") << QByteArray() << 0;
}

void TestBuiltInDatabase::blockTintKinds()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, states);
    QFETCH(int, tint);
    loadBuiltIn();
    // Looks up the Java family's lookup table directly, without a conversion set, at DataVersion
    // 3837.
    LookupTable* blocks = BlockDatabase::instance()->lookupTables(0)->value(QStringLiteral("blocks"));
    QVERIFY(blocks);
    const LookupTable::Entry* entry = blocks->find(name, states, 3837, 255);
    QVERIFY2(entry, name.constData());
    QCOMPARE(int(entry->tint), tint);
}

void TestBuiltInDatabase::olderFormsConvert_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("states");
    QTest::addColumn<QByteArray>("wantName");
    QTest::addColumn<QByteArray>("wantStates");

    // Bedrock -> Java 1.20.5: forms of older worlds.
    QTest::newRow("coarse dirt stays coarse") << 1 << 16221000 << QByteArray("dirt")
                                              << QByteArray("8_dirt_type=coarse") << QByteArray("coarse_dirt")
                                              << QByteArray("");
    QTest::newRow("wool before its flattening") << 1 << 19000004 << QByteArray("wool")
                                                << QByteArray("8_color=red") << QByteArray("red_wool") << QByteArray("");
    QTest::newRow("wool after it") << 1 << 20080000 << QByteArray("red_wool") << QByteArray("")
                                   << QByteArray("red_wool") << QByteArray("");
    QTest::newRow("1.20.50 chest") << 1 << 20050002 << QByteArray("chest")
                                   << QByteArray("8_minecraft:cardinal_direction=west") << QByteArray("chest")
                                   << QByteArray("facing=west,type=single");
    // A palette older than the step that made a form, in a world saved
    // since: its band, not the step's game version, decides.
    QTest::newRow("1.20.40 palette andesite") << 1 << 20050002 << QByteArray("stone")
                                              << QByteArray("8_stone_type=andesite") << QByteArray("andesite")
                                              << QByteArray("");
    QTest::newRow("1.18 palette glow lichen faces")
        << 1 << 19000004 << QByteArray("glow_lichen") << QByteArray("3_multi_face_direction_bits=18")
        << QByteArray("glow_lichen") << QByteArray("down=false,east=false,north=false,south=false,up=true,west=true");
    QTest::newRow("old chest facing") << 1 << 14060004 << QByteArray("chest") << QByteArray("3_facing_direction=4")
                                      << QByteArray("chest") << QByteArray("facing=west,type=single");
    QTest::newRow("1.20.80 flower") << 1 << 20080000 << QByteArray("azure_bluet") << QByteArray("")
                                    << QByteArray("azure_bluet") << QByteArray("");
    // 20070999 lies just below 1.20.80, so the older red_flower form with its flower_type must
    // still give the same flower.
    QTest::newRow("flower before 1.20.80") << 1 << 20070999 << QByteArray("red_flower")
                                           << QByteArray("8_flower_type=houstonia") << QByteArray("azure_bluet")
                                           << QByteArray("");
    // Java of any offered version -> Bedrock 1.20.80.
    QTest::newRow("1.20.4 grass") << 0 << 3700 << QByteArray("short_grass") << QByteArray("")
                                  << QByteArray("tallgrass") << QByteArray("8_tall_grass_type=tall");
    QTest::newRow("grass before its rename") << 0 << 3120 << QByteArray("grass") << QByteArray("")
                                             << QByteArray("tallgrass") << QByteArray("8_tall_grass_type=tall");
    QTest::newRow("1.13 wall") << 0 << 1631 << QByteArray("cobblestone_wall")
                               << QByteArray("east=true,north=false,south=false,up=true,waterlogged=false,west=false")
                               << QByteArray("cobblestone_wall")
                               << QByteArray("8_wall_block_type=cobblestone,8_wall_connection_type_east=short,"
                                             "8_wall_connection_type_north=none,8_wall_connection_type_south=none,"
                                             "8_wall_connection_type_west=none,1_wall_post_bit=1");
    QTest::newRow("1.13 stone slab is smooth stone") << 0 << 1631 << QByteArray("stone_slab")
                                                     << QByteArray("type=bottom,waterlogged=false")
                                                     << QByteArray("stone_block_slab")
                                                     << QByteArray("8_minecraft:vertical_half=bottom,"
                                                                   "8_stone_slab_type=smooth_stone");
    QTest::newRow("1.14 stone slab is stone") << 0 << 1976 << QByteArray("stone_slab")
                                              << QByteArray("type=bottom,waterlogged=false")
                                              << QByteArray("stone_block_slab4")
                                              << QByteArray("8_minecraft:vertical_half=bottom,8_stone_slab_type_4=stone");
}

void TestBuiltInDatabase::olderFormsConvert()
{
    QFETCH(int, edition);
    QFETCH(int, version);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, states);
    QFETCH(QByteArray, wantName);
    QFETCH(QByteArray, wantStates);
    loadBuiltIn();
    ConversionTableSet set;
    // Bedrock input goes to Java 1.20.5, Java input to Bedrock 1.20.80.
    set.addVersion(edition, edition == EDITION_BEDROCK ? versionInfoFromNumber(EDITION_JAVA, 3837)
                                                       : versionInfoFromNumber(EDITION_BEDROCK, 20080000));
    auto* blocks = static_cast<BlockConversionTable*>(set.tables.at(0).value("blocks"));
    QVERIFY(blocks);
    BlockState in = BlockState::fromNameStates(name, states);
    in.version = version;
    const BlockState* out = blocks->convert(in, 255);
    QVERIFY2(out, name.constData());
    QCOMPARE(out->name, wantName);
    // An empty wantStates checks the name only; otherwise both sides are sorted with waterlogged
    // dropped.
    if (!wantStates.isEmpty())
        QCOMPARE(canonicalProps(out->data, true), canonicalProps(wantStates, true));
}

namespace {

// The blocks category's conversion table of one input edition for one output.
struct BlockTable
{
    // Builds the blocks table of one input edition for one output version; table stays null if the
    // set has no blocks table.
    BlockTable(int inputEdition, int outputEdition, int outputVersion)
    {
        set.addVersion(inputEdition, versionInfoFromNumber(outputEdition, outputVersion));
        table = static_cast<BlockConversionTable*>(set.tables.at(0).value("blocks"));
    }
    // Kept in the same object as table, the pointer read out of it.
    ConversionTableSet set;
    BlockConversionTable* table = nullptr;
};

// The "blocks" (or other) object of an edition's common/legacy.json; empty when the file or
// category is missing.
QJsonObject legacyTable(const QString& edition, const char* category)
{
    QFile f(QStringLiteral(VXL_BLOCKDATA_DIR "/data/") + edition + QStringLiteral("/common/legacy.json"));
    if (!f.open(QIODevice::ReadOnly))
        return QJsonObject();
    return QJsonDocument::fromJson(f.readAll()).object().value(QLatin1String(category)).toObject();
}

// A comparable text for any conversion result: "(none)" for null, "air" for any air state whatever
// its name, otherwise name and sorted properties without waterlogged.
QByteArray stateText(const BlockState* s)
{
    if (!s)
        return "(none)";
    return s->isAir ? QByteArray("air") : s->name + '[' + canonicalProps(s->data, true) + ']';
}

} // namespace

void TestBuiltInDatabase::numericJavaReadsAsItsSourceState()
{
    // Every id:meta of the pre-1.13 table, read from a 1.12.2 chunk (1343),
    // converts as the table's 1.13 state read from a 1.13.2 chunk does: to
    // Java 1.20.5 and to Bedrock 1.20.80. Blocks whose states the neighbour
    // rules finish are left to the rule tests; the hand table's corrections
    // of the source are checked by the rows of numericForms.
    loadBuiltIn();
    const QJsonObject legacy = legacyTable(QStringLiteral("pc"), "blocks");
    QVERIFY(!legacy.isEmpty());
    NeighbourRules rules;
    QString error;
    QVERIFY2(rules.load(QStringLiteral(VXL_BLOCKDB_TABLES), &error), qPrintable(error));
    // Cauldron id 118 metas are left to numericForms, whose hand rows pin their answers.
    const QSet<QByteArray> corrected = {"118:0", "118:1", "118:2", "118:3"};
    // Java -> Java 1.20.5, used below to complete source states that leave properties out.
    BlockTable javaOut(EDITION_JAVA, EDITION_JAVA, 3837);
    QVERIFY(javaOut.table);
    for (int outputEdition : {EDITION_JAVA, EDITION_BEDROCK}) {
        BlockTable t(EDITION_JAVA, outputEdition, outputEdition == EDITION_JAVA ? 3837 : 20080000);
        QVERIFY(t.table);
        int checked = 0, missing = 0, differ = 0, ruled = 0;
        QStringList examples;
        for (auto it = legacy.begin(); it != legacy.end(); ++it) {
            const QList<QByteArray> idData = it.key().toUtf8().split(':');
            const int id = idData.at(0).toInt(), data = idData.at(1).toInt();
            // Keys are "id:meta"; ids outside 1 to 255 are skipped.
            if (id <= 0 || id > 255 || corrected.contains(it.key().toUtf8()))
                continue;
            BlockState in{quint16(id), quint8(data)};
            // 1343 is the 1.12.2 DataVersion; the expected answer reads the table's 1.13 text at
            // 1631.
            in.version = 1343;
            const BlockState* out = t.table->convert(in, 255);
            const BlockState* want = t.table->convert(javaInput(it.value().toString().toUtf8(), 1631), 255);
            ++checked;
            if (!out) {
                ++missing;
                if (examples.size() < 10)
                    examples << it.key() + QStringLiteral(" not found");
                continue;
            }
            const QByteArray javaName = splitState(it.value().toString().toUtf8()).first;
            // Blocks whose states the neighbour rules finish are counted as ruled and not
            // compared.
            if (rules.dependsOnNeighbours(javaName)) {
                ++ruled;
                continue;
            }
            // A source state that leaves properties out (a log's axis, a
            // trapdoor's "powered") names no single modern state; the
            // output must then be that block with the given values.
            // That Java state is then what the other editions must give.
            if (!want) {
                const auto source = splitState(it.value().toString().toUtf8());
                const BlockState* completed = javaOut.table->convert(in, 255);
                bool given = completed && completed->name == source.first;
                for (const auto& p : source.second)
                    given = given && completed->data.split(',').contains(p.first + '=' + p.second);
                if (given) {
                    BlockState modern = *completed;
                    modern.version = 3837;
                    want = t.table->convert(modern, 255);
                }
            }
            // A want still null here prints "(none)" and counts as a difference.
            if (stateText(out) != stateText(want)) {
                ++differ;
                if (examples.size() < 10)
                    examples << it.key() + QStringLiteral(" -> ") + stateText(out) + QStringLiteral(", the table's ")
                                    + stateText(want);
            }
        }
        qInfo().noquote() << QStringLiteral("Java 1.12.2 id:meta -> %1: %2 checked, %3 not found, %4 otherwise than "
                                            "the source state, %5 finished by neighbour rules")
                                 .arg(editionName(outputEdition)).arg(checked).arg(missing).arg(differ).arg(ruled);
        if (!examples.isEmpty())
            qInfo().noquote() << "  e.g." << examples.join(QStringLiteral("; "));
        QCOMPARE(missing, 0);
        QCOMPARE(differ, 0);
    }
}

void TestBuiltInDatabase::numericBedrockBlocksAreFound()
{
    // Every id:meta of the old Bedrock table, from a legacy sub-chunk
    // (numeric id, version 0) and from a "val" palette (name and data at
    // the world's game version), reaches a block of Java 1.20.5 and of
    // Bedrock 1.20.80, and both forms give the same block.
    loadBuiltIn();
    const QJsonObject legacy = legacyTable(QStringLiteral("bedrock"), "blocks");
    QVERIFY(!legacy.isEmpty());
    // Blocks allowed to become air, only when the output is Java.
    const QSet<QByteArray> becomeAir = {"frame", "camera", "structure_void"};
    for (int outputEdition : {EDITION_JAVA, EDITION_BEDROCK}) {
        BlockTable t(EDITION_BEDROCK, outputEdition, outputEdition == EDITION_JAVA ? 3837 : 20080000);
        QVERIFY(t.table);
        int checked = 0, missing = 0, air = 0, differ = 0;
        QStringList examples;
        for (auto it = legacy.begin(); it != legacy.end(); ++it) {
            const QList<QByteArray> idData = it.key().toUtf8().split(':');
            const int id = idData.at(0).toInt(), data = idData.at(1).toInt();
            const QByteArray name = splitState(it.value().toString().toUtf8()).first;
            // Ids outside 1 to 255 and rows naming air are skipped.
            if (id <= 0 || id > 255 || name == "air")
                continue;
            BlockState numeric{quint16(id), quint8(data)};
            // Version 0 reads the state as a legacy sub-chunk's numeric id.
            numeric.version = 0;
            const BlockState* out = t.table->convert(numeric, 255);
            ++checked;
            if (!out) {
                ++missing;
                if (examples.size() < 10)
                    examples << it.key() + ' ' + it.value().toString() + QStringLiteral(" not found");
                continue;
            }
            // Blocks with no Java form at all become air there, as in the
            // named-state table (item frames are entities on Java).
            if (out->isAir && !(outputEdition == EDITION_JAVA && becomeAir.contains(name))) {
                ++air;
                if (examples.size() < 10)
                    examples << it.key() + ' ' + it.value().toString() + QStringLiteral(" -> air");
            }
            // Name and data of the same block, from a 1.12 "val" palette.
            // The table's names are newer than 1.12 for a few blocks; those
            // that the old name table does not know are left out.
            BlockState named = BlockState::fromName(name, quint8(data));
            named.version = 12000000;
            const BlockState* viaName = t.table->convert(named, 255);
            // A null viaName is not counted: names the old name table lacks are left out.
            if (viaName && stateText(viaName) != stateText(out)) {
                ++differ;
                if (examples.size() < 10)
                    examples << it.key() + QStringLiteral(" -> ") + stateText(out) + QStringLiteral(", by name ")
                                    + stateText(viaName);
            }
        }
        qInfo().noquote() << QStringLiteral("Bedrock id:meta -> %1: %2 checked, %3 not found, %4 made air, %5 "
                                            "otherwise by name")
                                 .arg(editionName(outputEdition)).arg(checked).arg(missing).arg(air).arg(differ);
        if (!examples.isEmpty())
            qInfo().noquote() << "  e.g." << examples.join(QStringLiteral("; "));
        QCOMPARE(missing, 0);
        QCOMPARE(air, 0);
        QCOMPARE(differ, 0);
    }
}

void TestBuiltInDatabase::everyModernStateHasANumericForm()
{
    // Every state of Java 1.20.5 has a numeric block in Java 1.12.2 and
    // 1.8.8 and in the console editions (TU73, TU68), and a block in the
    // Bedrock versions before named states; where the version has no such
    // block, its nearest older block (counted by the Java 1.20.5 block it
    // reads back as).
    loadBuiltIn();
    QFile f(QStringLiteral(VXL_BLOCKDATA_DIR "/data/pc/1.20.5/blocks.json"));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVector<BlockState> states;
    // Builds every 1.20.5 state by the same odometer as forEachState in
    // everyOlderJavaStateConverts.
    for (const QJsonValue& v : QJsonDocument::fromJson(f.readAll()).array()) {
        const QJsonObject o = v.toObject();
        QVector<QPair<QByteArray, QVector<QByteArray>>> props;
        for (const QJsonValue& sv : o.value("states").toArray()) {
            const QJsonObject so = sv.toObject();
            QVector<QByteArray> values;
            if (so.value("type").toString() == QLatin1String("bool"))
                values = {"true", "false"};
            for (const QJsonValue& value : so.value("values").toArray())
                values.append(value.toString().toUtf8());
            props.append({so.value("name").toString().toUtf8(), values});
        }
        QVector<int> index(props.size(), 0);
        for (;;) {
            QByteArray data;
            for (int i = 0; i < props.size(); ++i)
                data += (data.isEmpty() ? "" : ",") + props.at(i).first + '=' + props.at(i).second.value(index.at(i));
            BlockState s = BlockState::fromNameStates(o.value("name").toString().toUtf8(), data);
            s.version = 3837;
            states.append(s);
            int i = props.size() - 1;
            for (; i >= 0; --i) {
                if (++index[i] < props.at(i).second.size())
                    break;
                index[i] = 0;
            }
            if (i < 0)
                break;
        }
    }
    // A floor on the count, so a failed or truncated list read cannot pass as a small sweep.
    QVERIFY(states.size() > 20000);
    // States allowed to become air in the older outputs.
    const QSet<QByteArray> airLike = {"air", "cave_air", "void_air", "light", "structure_void", "piston_head"};
    // Java -> Java 1.20.5, used to read the 1.12.2 output back.
    BlockTable back(EDITION_JAVA, EDITION_JAVA, 3837);
    QVERIFY(back.table);
    // Each output as edition and version; versionInfoFromNumber of each gives the block format its
    // outputs must have.
    const QVector<QPair<int, int>> outputs = {{EDITION_JAVA, 1343}, {EDITION_JAVA, 0}, {EDITION_X360, 12},
                                              {EDITION_X360, 11}, {EDITION_BEDROCK, 12001001},
                                              {EDITION_BEDROCK, 9000015}, {EDITION_BEDROCK, 7001000}};
    int totalMissing = 0;
    for (const auto& output : outputs) {
        BlockTable t(EDITION_JAVA, output.first, output.second);
        QVERIFY(t.table);
        const int wantFormat = versionInfoFromNumber(output.first, output.second).blockFormat;
        int missing = 0, air = 0, fallback = 0, wrongFormat = 0;
        QStringList examples;
        QSet<QByteArray> fallbackBlocks;
        for (const BlockState& in : qAsConst(states)) {
            const BlockState* out = t.table->convert(in, 255);
            if (!out) {
                ++missing;
                if (examples.size() < 8)
                    examples << QString::fromUtf8(in.name + '[' + in.data + ']');
                continue;
            }
            if (out->isAir) {
                if (!airLike.contains(in.name)) {
                    ++air;
                    if (examples.size() < 8)
                        examples << QString::fromUtf8(in.name + " -> air");
                }
                continue;
            }
            // An output in another block format counts against the test like a missing one.
            if (out->blockFormat != wantFormat) {
                ++wrongFormat;
                if (examples.size() < 8)
                    examples << QString::fromUtf8(in.name + " -> " + stateText(out) + " in another form");
            }
            if (output.first == EDITION_JAVA && output.second == 1343) {
                // Read back from a 1.12.2 chunk: another block is a fallback.
                BlockState numeric{quint16(out->name.toInt()), quint8(out->data.toInt())};
                numeric.version = 1343;
                const BlockState* again = back.table->convert(numeric, 255);
                // A read-back that lands on another block counts as a fallback to the nearest
                // older block; fallbacks are logged, not failed.
                if (!again || again->name != in.name) {
                    ++fallback;
                    fallbackBlocks.insert(in.name);
                }
            }
        }
        qInfo().noquote() << QStringLiteral("Java 1.20.5 -> %1 %2: %3 states, %4 not found, %5 made air, %6 in "
                                            "another block form%7")
                                 .arg(editionName(output.first)).arg(output.second).arg(states.size()).arg(missing)
                                 .arg(air).arg(wrongFormat)
                                 .arg(fallback ? QStringLiteral(", %1 states of %2 blocks through their nearest "
                                                                "older block").arg(fallback).arg(fallbackBlocks.size())
                                               : QString());
        if (!examples.isEmpty())
            qInfo().noquote() << "  e.g." << examples.join(QStringLiteral("; "));
        // Missing, air and wrong-format outputs all fail the test; fallbacks do not.
        totalMissing += missing + air + wrongFormat;
    }
    QCOMPARE(totalMissing, 0);
}

void TestBuiltInDatabase::numericForms_data()
{
    QTest::addColumn<int>("inEdition");
    QTest::addColumn<int>("inVersion");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("outEdition");
    QTest::addColumn<int>("outVersion");
    QTest::addColumn<QByteArray>("wantName");
    QTest::addColumn<QByteArray>("wantData");

    // Numeric input (a decimal name is an id; data a number).
    QTest::newRow("1.12.2 granite") << 0 << 1343 << QByteArray("1") << QByteArray("1") << 0 << 3837
                                    << QByteArray("granite") << QByteArray("");
    QTest::newRow("1.8.8 red wool to Bedrock") << 0 << 0 << QByteArray("35") << QByteArray("14") << 1 << 20080000
                                               << QByteArray("red_wool") << QByteArray("");
    QTest::newRow("bark-only log keeps its axis") << 0 << 1343 << QByteArray("17") << QByteArray("12") << 0 << 3837
                                                  << QByteArray("oak_wood") << QByteArray("axis=y");
    QTest::newRow("filled cauldron (hand row)") << 0 << 1343 << QByteArray("118") << QByteArray("2") << 0 << 3837
                                                << QByteArray("water_cauldron") << QByteArray("level=2");
    QTest::newRow("empty cauldron (hand row)") << 0 << 1343 << QByteArray("118") << QByteArray("0") << 0 << 3837
                                               << QByteArray("cauldron") << QByteArray("");
    QTest::newRow("iron trapdoor without powered") << 0 << 1343 << QByteArray("167") << QByteArray("8") << 0 << 3837
                                                   << QByteArray("iron_trapdoor")
                                                   << QByteArray("facing=north,half=top,open=false,powered=false");
    QTest::newRow("TU73 red wool") << 2 << 12 << QByteArray("35") << QByteArray("14") << 0 << 3837
                                   << QByteArray("red_wool") << QByteArray("");
    QTest::newRow("TU68 stone to Bedrock") << 4 << 11 << QByteArray("1") << QByteArray("0") << 1 << 20080000
                                           << QByteArray("stone") << QByteArray("");
    QTest::newRow("old Bedrock sub-chunk granite") << 1 << 0 << QByteArray("1") << QByteArray("1") << 0 << 3837
                                                   << QByteArray("granite") << QByteArray("");
    // Name and data ("val" palettes) and named states older than 1.14.60.
    QTest::newRow("1.2 val palette granite") << 1 << 2013000 << QByteArray("@stone") << QByteArray("1") << 0
                                             << 3837 << QByteArray("granite") << QByteArray("");
    QTest::newRow("1.12 val palette red wool") << 1 << 12000000 << QByteArray("@wool") << QByteArray("14") << 1
                                               << 20080000 << QByteArray("red_wool") << QByteArray("");
    QTest::newRow("1.13 named granite") << 1 << 13000000 << QByteArray("stone")
                                        << QByteArray("8_stone_type=granite") << 0 << 3837 << QByteArray("granite")
                                        << QByteArray("");
    QTest::newRow("1.14.30 named red wool") << 1 << 14030000 << QByteArray("wool") << QByteArray("8_color=red") << 0
                                            << 3837 << QByteArray("red_wool") << QByteArray("");
    QTest::newRow("1.13 named acacia button (id above 255)") << 1 << 13000000 << QByteArray("acacia_button")
                                                              << QByteArray("1_button_pressed_bit=0,3_facing_direction=1")
                                                              << 0 << 3837 << QByteArray("acacia_button")
                                                              << QByteArray("face=floor,facing=east,powered=false");
    QTest::newRow("1.14.30 named barrel") << 1 << 14030000 << QByteArray("barrel")
                                          << QByteArray("3_facing_direction=1,1_open_bit=0") << 0 << 3837
                                          << QByteArray("barrel") << QByteArray("facing=up,open=false");
    // Outputs of the numeric versions.
    QTest::newRow("granite to 1.12.2") << 0 << 3837 << QByteArray("granite") << QByteArray("") << 0 << 1343
                                       << QByteArray("1") << QByteArray("1");
    QTest::newRow("cherry planks to 1.12.2 (birch)") << 0 << 3837 << QByteArray("cherry_planks") << QByteArray("")
                                                     << 0 << 1343 << QByteArray("5") << QByteArray("2");
    QTest::newRow("red concrete to 1.12.2") << 0 << 3837 << QByteArray("red_concrete") << QByteArray("") << 0
                                            << 1343 << QByteArray("251") << QByteArray("14");
    QTest::newRow("red concrete to 1.8.8 (red wool)") << 0 << 3837 << QByteArray("red_concrete") << QByteArray("")
                                                      << 0 << 0 << QByteArray("35") << QByteArray("14");
    QTest::newRow("deepslate to TU73 (stone)") << 0 << 3837 << QByteArray("deepslate") << QByteArray("axis=y") << 2
                                               << 12 << QByteArray("1") << QByteArray("0");
    QTest::newRow("purpur to 1.9.4") << 0 << 3837 << QByteArray("purpur_block") << QByteArray("") << 0 << 184
                                     << QByteArray("201") << QByteArray("0");
    QTest::newRow("water cauldron to 1.12.2") << 0 << 3837 << QByteArray("water_cauldron") << QByteArray("level=3")
                                              << 0 << 1343 << QByteArray("118") << QByteArray("3");
    // A door's upper half stores only its hinge and power, a floor button no
    // facing: their numeric forms stay the upper half and the floor button
    // whatever the facing (not the lower half or wall button facing that way).
    QTest::newRow("open upper door facing north to TU73")
        << 0 << 3837 << QByteArray("oak_door") << QByteArray("facing=north,half=upper,hinge=left,open=true,powered=false")
        << 2 << 12 << QByteArray("64") << QByteArray("8");
    QTest::newRow("open upper door facing west, right hinge, to PS3 TU73")
        << 0 << 3837 << QByteArray("spruce_door")
        << QByteArray("facing=west,half=upper,hinge=right,open=true,powered=false") << 3 << 12 << QByteArray("193")
        << QByteArray("9");
    QTest::newRow("closed upper door facing south to Wii U TU68")
        << 0 << 3837 << QByteArray("oak_door") << QByteArray("facing=south,half=upper,hinge=right,open=false,powered=true")
        << 4 << 11 << QByteArray("64") << QByteArray("11");
    QTest::newRow("open lower door facing north to TU73")
        << 0 << 3837 << QByteArray("oak_door") << QByteArray("facing=north,half=lower,hinge=left,open=true,powered=false")
        << 2 << 12 << QByteArray("64") << QByteArray("7");
    QTest::newRow("upper door facing north to 1.12.2")
        << 0 << 3837 << QByteArray("oak_door") << QByteArray("facing=north,half=upper,hinge=left,open=false,powered=false")
        << 0 << 1343 << QByteArray("64") << QByteArray("8");
    // An open trapdoor stays open although the table has no open row
    // without power (it gives open ones "powered=true").
    QTest::newRow("open unpowered oak trapdoor to 1.12.2")
        << 0 << 3837 << QByteArray("oak_trapdoor") << QByteArray("facing=east,half=top,open=true,powered=false,waterlogged=false")
        << 0 << 1343 << QByteArray("96") << QByteArray("15");
    QTest::newRow("open unpowered spruce trapdoor to TU73")
        << 0 << 3837 << QByteArray("spruce_trapdoor")
        << QByteArray("facing=south,half=bottom,open=true,powered=false,waterlogged=false") << 2 << 12 << QByteArray("96")
        << QByteArray("5");
    // Numbered Bedrock door halves hold only their own part: the lower one
    // its facing and opening, the upper one its hinge.
    QTest::newRow("lower door facing south, left hinge, to Bedrock 1.7")
        << 0 << 3837 << QByteArray("oak_door") << QByteArray("facing=south,half=lower,hinge=left,open=false,powered=false")
        << 1 << 7001000 << QByteArray("wooden_door") << QByteArray("1");
    QTest::newRow("upper door facing east, right hinge, to Bedrock 1.7")
        << 0 << 3837 << QByteArray("oak_door") << QByteArray("facing=east,half=upper,hinge=right,open=true,powered=false")
        << 1 << 7001000 << QByteArray("wooden_door") << QByteArray("9");
    QTest::newRow("floor button facing north to TU73")
        << 0 << 3837 << QByteArray("stone_button") << QByteArray("face=floor,facing=north,powered=false") << 2 << 12
        << QByteArray("77") << QByteArray("5");
    QTest::newRow("pressed floor button facing west to PS3 TU73")
        << 0 << 3837 << QByteArray("oak_button") << QByteArray("face=floor,facing=west,powered=true") << 3 << 12
        << QByteArray("143") << QByteArray("13");
    QTest::newRow("ceiling button facing south to Wii U TU68")
        << 0 << 3837 << QByteArray("stone_button") << QByteArray("face=ceiling,facing=south,powered=false") << 4 << 11
        << QByteArray("77") << QByteArray("0");
    QTest::newRow("wall button facing north to TU73")
        << 0 << 3837 << QByteArray("stone_button") << QByteArray("face=wall,facing=north,powered=false") << 2 << 12
        << QByteArray("77") << QByteArray("4");
    QTest::newRow("TU73 upper door half reads as an upper half")
        << 2 << 12 << QByteArray("64") << QByteArray("9") << 0 << 3837 << QByteArray("oak_door")
        << QByteArray("facing=east,half=upper,hinge=right,open=false,powered=false");
    QTest::newRow("TU73 floor button reads as a floor button")
        << 2 << 12 << QByteArray("77") << QByteArray("5") << 0 << 3837 << QByteArray("stone_button")
        << QByteArray("face=floor,facing=east,powered=false");
    // Bedrock before 1.13 names blocks with data values (1.7 to 1.12).
    QTest::newRow("granite to Bedrock 1.12") << 0 << 3837 << QByteArray("granite") << QByteArray("") << 1
                                             << 12001001 << QByteArray("stone") << QByteArray("1");
    QTest::newRow("red wool to Bedrock 1.12") << 0 << 3837 << QByteArray("red_wool") << QByteArray("") << 1
                                              << 12001001 << QByteArray("wool") << QByteArray("14");
    QTest::newRow("birch log along x to Bedrock 1.12") << 0 << 3837 << QByteArray("birch_log") << QByteArray("axis=x")
                                                       << 1 << 12001001 << QByteArray("log") << QByteArray("6");
    QTest::newRow("granite to Bedrock 1.8") << 0 << 3837 << QByteArray("granite") << QByteArray("") << 1 << 8000024
                                            << QByteArray("stone") << QByteArray("1");
    QTest::newRow("Bedrock 1.20.80 red wool to Bedrock 1.9") << 1 << 20080000 << QByteArray("red_wool")
                                                             << QByteArray("") << 1 << 9000015 << QByteArray("wool")
                                                             << QByteArray("14");
    QTest::newRow("birch log along x to Bedrock 1.11") << 0 << 3837 << QByteArray("birch_log") << QByteArray("axis=x")
                                                       << 1 << 11000023 << QByteArray("log") << QByteArray("6");
}

void TestBuiltInDatabase::numericForms()
{
    QFETCH(int, inEdition);
    QFETCH(int, inVersion);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, data);
    QFETCH(int, outEdition);
    QFETCH(int, outVersion);
    QFETCH(QByteArray, wantName);
    QFETCH(QByteArray, wantData);
    loadBuiltIn();
    BlockTable t(inEdition, outEdition, outVersion);
    QVERIFY(t.table);
    BlockState in;
    bool isNumber = false;
    const int id = name.toInt(&isNumber);
    // A decimal name is a numeric id with numeric data; "@name" is a name plus data value;
    // anything else is a named state with typed or untyped properties.
    if (isNumber)
        in = BlockState(quint16(id), quint8(data.toInt()));
    else if (name.startsWith('@'))
        in = BlockState::fromName(name.mid(1), quint8(data.toInt()));
    else
        in = BlockState::fromNameStates(name, data);
    in.version = inVersion;
    const BlockState* out = t.table->convert(in, 255);
    QVERIFY2(out, name.constData());
    QCOMPARE(out->name, wantName);
    bool wantNumber = false;
    // A numeric wantData is compared exactly as the output's data; other text is compared as
    // sorted properties without waterlogged; empty checks the name only.
    wantData.toInt(&wantNumber);
    if (wantNumber)
        QCOMPARE(out->data, wantData);
    else if (!wantData.isEmpty())
        QCOMPARE(canonicalProps(out->data, true), canonicalProps(wantData, true));
}

// Java output works out the states that Bedrock input does not keep (a
// stair's shape, a fence's sides, a chest's pair, a leaf's distance) from
// the neighbours; Java input keeps what it stored, so its entries run no
// rule. Logs are marked for the leaves' count.
// `in`, read from `edition`, through the built-in tables to Java 1.20.5
// (null when not found); `set` holds the tables.
static const BlockState* toJava1205(ConversionTableSet* set, int edition, const BlockState& in)
{
    // Adds the version to the caller's set, which holds the table, so the returned pointer stays
    // usable while that set lives.
    set->addVersion(edition, versionInfoFromNumber(EDITION_JAVA, 3837));
    auto* blocks = static_cast<BlockConversionTable*>(set->tables.at(0).value("blocks"));
    return blocks ? blocks->convert(in, 255) : nullptr;
}

void TestBuiltInDatabase::neighbourRulesByInput_data()
{
    QTest::addColumn<int>("edition");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("rules");
    QTest::addColumn<bool>("log");
    QTest::newRow("Bedrock stairs") << 1 << QByteArray("minecraft:oak_stairs[upside_down_bit=0,weirdo_direction=1]")
                                    << true << false;
    QTest::newRow("Bedrock fence") << 1 << QByteArray("minecraft:oak_fence") << true << false;
    QTest::newRow("Bedrock bars") << 1 << QByteArray("minecraft:iron_bars") << true << false;
    QTest::newRow("Bedrock chest") << 1 << QByteArray("minecraft:chest[minecraft:cardinal_direction=north]") << true
                                   << false;
    QTest::newRow("Bedrock leaves") << 1 << QByteArray("minecraft:oak_leaves[persistent_bit=0,update_bit=0]") << true
                                    << false;
    QTest::newRow("Bedrock grass") << 1 << QByteArray("minecraft:grass_block") << true << false;
    QTest::newRow("Bedrock log") << 1 << QByteArray("minecraft:oak_log[pillar_axis=y]") << false << true;
    QTest::newRow("Bedrock stem") << 1 << QByteArray("minecraft:crimson_stem[pillar_axis=x]") << false << true;
    QTest::newRow("Bedrock stone") << 1 << QByteArray("minecraft:stone") << false << false;
    QTest::newRow("Java stairs") << 0
                                 << QByteArray("minecraft:oak_stairs[facing=west,half=bottom,shape=inner_left,"
                                               "waterlogged=false]")
                                 << false << false;
    QTest::newRow("Java fence") << 0
                                << QByteArray("minecraft:oak_fence[east=true,north=false,south=false,west=true,"
                                              "waterlogged=false]")
                                << false << false;
    QTest::newRow("Java leaves") << 0 << QByteArray("minecraft:oak_leaves[distance=3,persistent=false,waterlogged=false]")
                                 << false << false;
    QTest::newRow("Java log") << 0 << QByteArray("minecraft:oak_log[axis=y]") << false << true;
}

void TestBuiltInDatabase::neighbourRulesByInput()
{
    QFETCH(int, edition);
    QFETCH(QByteArray, text);
    QFETCH(bool, rules);
    QFETCH(bool, log);
    loadBuiltIn();
    ConversionTableSet set;
    // Bedrock input is read with 20080000 passed straight as its version.
    const BlockState in = edition == 1 ? bedrockInput(text, 20080000) : javaInput(text, 3837);
    const BlockState* out = toJava1205(&set, edition, in);
    QVERIFY2(out, text.constData());
    // Rules and the log flag are read from the output entry's tags.
    QCOMPARE(BlockTags::hasNeighbourRules(out->tags), rules);
    QCOMPARE(bool(BlockTags::flags(out->tags) & BlockTags::FLAG_LOG), log);
    // Java -> Java keeps every stored property: the output must hold exactly the input's
    // properties, order and waterlogged aside.
    if (edition == 0) // Java to Java keeps every state it read
        QCOMPARE(canonicalProps(out->data, true), canonicalProps(in.data, true));
}

// Bedrock walls before 1.16 store their kind only, later ones sides and a
// post by Bedrock's own rule: both read into entries whose rules work the
// sides and post out on Java output.
void TestBuiltInDatabase::wallSidesByBedrockVersion_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("rules");
    QTest::addColumn<QByteArray>("name");
    QTest::newRow("1.14 cobblestone wall") << 14060000 << QByteArray("minecraft:cobblestone_wall[wall_block_type=cobblestone]")
                                           << true << QByteArray("cobblestone_wall");
    QTest::newRow("1.14 mossy stone brick wall")
        << 14060000 << QByteArray("minecraft:cobblestone_wall[wall_block_type=mossy_stone_brick]") << true
        << QByteArray("mossy_stone_brick_wall");
    QTest::newRow("1.20.80 wall with its sides")
        << 20080000
        << QByteArray("minecraft:cobblestone_wall[wall_block_type=cobblestone,wall_connection_type_east=tall,"
                      "wall_connection_type_north=none,"
                      "wall_connection_type_south=short,wall_connection_type_west=none,wall_post_bit=1]")
        << true << QByteArray("cobblestone_wall");
}

void TestBuiltInDatabase::wallSidesByBedrockVersion()
{
    QFETCH(int, version);
    QFETCH(QByteArray, text);
    QFETCH(bool, rules);
    QFETCH(QByteArray, name);
    loadBuiltIn();
    ConversionTableSet set;
    // The version column is passed as the band, so the two 1.14 rows and the 1.20.80 row read
    // through different entries.
    const BlockState* out = toJava1205(&set, EDITION_BEDROCK, bedrockInput(text, version));
    QVERIFY2(out, text.constData());
    QCOMPARE(out->name, name);
    // Both old kind-only walls and newer walls with sides must carry rules, so Java output works
    // their sides out from neighbours.
    QCOMPARE(BlockTags::hasNeighbourRules(out->tags), rules);
}

// An item of a block renamed since the flattening has the old name up to
// the rename: Java 1.19.4's "grass" is short grass, 1.12's is the grass
// block, and short grass goes out to 1.19.4 as "grass".
void TestBuiltInDatabase::renamedItemsByVersion()
{
    loadBuiltIn();
    ConversionTableSet toBedrock;
    toBedrock.addVersion(EDITION_JAVA, versionInfoFromNumber(EDITION_BEDROCK, 20080000));
    // Items are a plain ConversionTable, hence the dynamic_cast.
    auto* items = dynamic_cast<ConversionTable*>(toBedrock.tables.at(0).value("items"));
    QVERIFY(items);
    const auto* shortGrass = items->findById("minecraft:short_grass", "0", 3837, 255);
    // 3337 reads "grass" as short grass, 1343 as the grass block.
    const auto* grass1194 = items->findById("minecraft:grass", "0", 3337, 255);
    const auto* grassBlock = items->findById("minecraft:grass_block", "0", 3837, 255);
    const auto* grass112 = items->findById("minecraft:grass", "0", 1343, 255);
    QVERIFY(shortGrass && grass1194 && grassBlock && grass112);
    // Java items are compared by outId and outMeta together, since two items may share an id.
    QCOMPARE(grass1194->outId + ':' + grass1194->outMeta, shortGrass->outId + ':' + shortGrass->outMeta);
    QVERIFY(shortGrass->outId + ':' + shortGrass->outMeta != grassBlock->outId + ':' + grassBlock->outMeta);
    QCOMPARE(grass112->outId + ':' + grass112->outMeta, grassBlock->outId + ':' + grassBlock->outMeta);
    // oak_sign at 1.20.5 and sign at 1.13.2 must give the same Bedrock id.
    QCOMPARE(items->findById("minecraft:oak_sign", "0", 3837, 255)->outId,
             items->findById("minecraft:sign", "0", 1631, 255)->outId);

    // Short grass's Bedrock item read back to Java 3337 must be named "grass" and to 3837
    // "short_grass".
    for (const auto& want : {qMakePair(3337, QByteArray("grass")), qMakePair(3837, QByteArray("short_grass"))}) {
        ConversionTableSet toJava;
        toJava.addVersion(EDITION_BEDROCK, versionInfoFromNumber(EDITION_JAVA, want.first));
        auto* back = dynamic_cast<ConversionTable*>(toJava.tables.at(0).value("items"));
        QVERIFY(back);
        const auto* e = back->findById(shortGrass->outId, shortGrass->outMeta, 20080000, 255);
        QVERIFY(e);
        QCOMPARE(e->outId, want.second);
    }
}

// Java before 1.17 kept a filled cauldron as cauldron[level=1..3]: it is
// the water cauldron of that level, both ways.
void TestBuiltInDatabase::cauldronsBeforeTheSplit()
{
    loadBuiltIn();
    ConversionTableSet toBedrock;
    toBedrock.addVersion(EDITION_JAVA, versionInfoFromNumber(EDITION_BEDROCK, 20080000));
    auto* blocks = static_cast<BlockConversionTable*>(toBedrock.tables.at(0).value("blocks"));
    QVERIFY(blocks);
    auto bedrockOf = [&](const QByteArray& text, int version) {
        const BlockState* out = blocks->convert(javaInput(text, version), 255);
        return out ? out->name + '[' + canonicalProps(out->data, true) + ']' : QByteArray("<none>");
    };
    for (int level = 1; level <= 3; ++level) {
        const QByteArray n = QByteArray::number(level);
        // A 2586 cauldron with level 1 to 3 must give the same Bedrock state as a 3837 water
        // cauldron of that level.
        QCOMPARE(bedrockOf("minecraft:cauldron[level=" + n + "]", 2586),
                 bedrockOf("minecraft:water_cauldron[level=" + n + "]", 3837));
    }
    // Level 0 is the empty cauldron, and a full one must not read as empty.
    QCOMPARE(bedrockOf("minecraft:cauldron[level=0]", 2586), bedrockOf("minecraft:cauldron", 3837));
    QVERIFY(bedrockOf("minecraft:cauldron[level=3]", 2586) != bedrockOf("minecraft:cauldron", 3837));

    ConversionTableSet toJava;
    toJava.addVersion(EDITION_BEDROCK, versionInfoFromNumber(EDITION_JAVA, 2586));
    auto* back = static_cast<BlockConversionTable*>(toJava.tables.at(0).value("blocks"));
    QVERIFY(back);
    const BlockState* water = blocks->convert(javaInput("minecraft:water_cauldron[level=3]", 3837), 255);
    QVERIFY(water);
    // The Bedrock output is fed back as Bedrock input at 20080000 to Java DataVersion 2586.
    BlockState bedrockWater = BlockState::fromNameStates(water->name, water->data);
    bedrockWater.version = 20080000;
    const BlockState* old = back->convert(bedrockWater, 255);
    QVERIFY(old);
    // Compared as raw text, so the data must be exactly "level=3" with no other property.
    QCOMPARE(old->name + '[' + old->data + ']', QByteArray("cauldron[level=3]"));
}

// The moc include after this line is needed because TestBuiltInDatabase declares Q_OBJECT inside
// this .cpp file.
VXL_QTEST_GUILESS_MAIN(TestBuiltInDatabase)
#include "tst_builtindatabase.moc"

#include "idcategories.h"
#include "generatorutil.h"

#include "nbt/tagbyte.h"
#include "nbt/tagcompound.h"
#include "nbt/tagstring.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QVector>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

using blockdb::readJson;
using blockdb::put;
using blockdb::child;

// Console chunks follow Java 1.12 (DataVersion 1343); the consoles' own
// saves also name entities and block entities as Java did before 1.11
// ("Chest", "MobSpawner", "PigZombie"), which are read as well.
constexpr int consoleAsJava = 1343;
// The console family's records: the 1.12 id, written and read, at 0; the
// older id, read only, at 1 (every console chunk version is 1 or more).
constexpr int consoleWritten = 0;
constexpr int consoleReadAlso = 1;
// Bedrock records: an input-only older id at 0, the id written at 1.
constexpr int bedrockOlder = 0;
constexpr int bedrockCurrent = 1;

// The open Java entity lists read, by the DataVersion of their release, and
// the two Bedrock lists (their union: each lacks kinds the other has).
struct JavaList
{
    const char* folder;
    int dataVersion;
};
const JavaList javaLists[] = {
    {"1.13.2", 1451}, {"1.14.4", 1952}, {"1.15.2", 2225}, {"1.16.2", 2566}, {"1.17", 2724},  {"1.18", 2860},
    {"1.19", 3105},   {"1.19.4", 3337}, {"1.20", 3463},   {"1.20.3", 3698}, {"1.20.5", 3837},
};
constexpr int namespacedIds = 819; // 1.11: the 1.12 list's names hold from here
const char* const bedrockLists[] = {"1.19.1", "1.21.0"};

bool readNames(const QString& path, QVector<QByteArray>* out, QString* error)
{
    QJsonDocument doc;
    if (!readJson(path, &doc, error))
        return false;
    if (!doc.isArray()) {
        *error = QStringLiteral("%1: not a list").arg(path);
        return false;
    }
    for (const QJsonValue& v : doc.array())
        out->append(v[QLatin1String("name")].toString().toUtf8());
    return true;
}

// One record of a kind: its id in an edition from a version on.
struct Record
{
    int version = 0;
    QByteArray id;
    bool inputOnly = false;  // read, never written ("preventOutput")
    bool outputOnly = false; // written, never read ("preventInput")
};

// A kind's records in the three families.
struct Kind
{
    QByteArray name;
    QVector<Record> java, bedrock;
};

void addRecord(TagCompound* family, const Record& r)
{
    TagCompound* v = child(family, QByteArray::number(r.version));
    put(v, new TagString("id", r.id));
    if (r.outputOnly)
        put(v, new TagByte("preventInput", 1));
    if (r.inputOnly)
        put(v, new TagByte("preventOutput", 1));
}

// The Java record written at `version`: the newest writable one at or
// below it (as the conversion tables choose an output); empty id if none.
Record javaRecordAt(const Kind& k, int version)
{
    Record best;
    best.version = -1;
    for (const Record& r : k.java) {
        if (!r.inputOnly && r.version <= version && r.version > best.version)
            best = r;
    }
    return best;
}

TagCompound* build(const QByteArray& name, const QVector<Kind>& kinds)
{
    auto* category = new TagCompound(name);
    for (const Kind& k : kinds) {
        if (k.java.isEmpty() && k.bedrock.isEmpty())
            continue;
        TagCompound* entry = child(child(category, k.name), "_entry");
        if (!k.java.isEmpty()) {
            TagCompound* j = child(entry, "j");
            QVector<Record> sorted = k.java;
            std::stable_sort(sorted.begin(), sorted.end(),
                             [](const Record& a, const Record& b) { return a.version < b.version; });
            for (const Record& r : qAsConst(sorted))
                addRecord(j, r);
            Record modern = javaRecordAt(k, consoleAsJava);
            const Record old = javaRecordAt(k, 0);
            const bool readOld = old.version == 0 && !old.id.isEmpty() && old.id != modern.id && !old.outputOnly;
            if (!modern.id.isEmpty() || readOld) {
                TagCompound* c = child(entry, "c");
                if (!modern.id.isEmpty()) {
                    modern.version = consoleWritten;
                    addRecord(c, modern);
                }
                if (readOld) {
                    Record alsoRead = old;
                    alsoRead.version = consoleReadAlso;
                    alsoRead.inputOnly = true;
                    addRecord(c, alsoRead);
                }
            }
        }
        if (!k.bedrock.isEmpty()) {
            TagCompound* b = child(entry, "b");
            for (const Record& r : k.bedrock)
                addRecord(b, r);
        }
    }
    return category;
}

// Java records from a JSON object {"<DataVersion>": id}.
QVector<Record> javaRecords(const QJsonObject& ids, bool outputOnly)
{
    QVector<Record> out;
    for (auto it = ids.begin(); it != ids.end(); ++it) {
        Record r;
        r.version = it.key().toInt();
        r.id = it.value().toString().toUtf8();
        r.outputOnly = outputOnly;
        out.append(r);
    }
    return out;
}

TagCompound* buildBlockEntities(const QString& tablesDir, QString* error)
{
    QJsonDocument doc;
    if (!readJson(tablesDir + QStringLiteral("/block_entity_ids.json"), &doc, error))
        return nullptr;
    QVector<Kind> kinds;
    for (const QJsonValue& row : doc.object().value(QLatin1String("rows")).toArray()) {
        Kind k;
        k.name = row[QLatin1String("name")].toString().toUtf8();
        if (k.name.isEmpty()) {
            *error = QStringLiteral("block_entity_ids.json: a row without a name");
            return nullptr;
        }
        k.java = javaRecords(row[QLatin1String("java")].toObject(), false)
            + javaRecords(row[QLatin1String("javaOutputOnly")].toObject(), true);
        const QString bedrock = row[QLatin1String("bedrock")].toString();
        if (!bedrock.isEmpty()) {
            Record r;
            r.version = bedrockCurrent;
            r.id = bedrock.toUtf8();
            r.outputOnly = !row[QLatin1String("bedrockInput")].toBool(true);
            k.bedrock.append(r);
        }
        kinds.append(k);
    }
    return build("blockEntities", kinds);
}

TagCompound* buildEntities(const QString& dataDir, const QString& tablesDir, QString* error)
{
    // The Java lists, oldest first, and the 1.12 list of 1.11's names.
    QVector<QSet<QByteArray>> lists;
    QVector<QByteArray> newest, names112;
    for (const JavaList& l : javaLists) {
        QVector<QByteArray> names;
        if (!readNames(dataDir + QStringLiteral("/pc/%1/entities.json").arg(QLatin1String(l.folder)), &names, error))
            return nullptr;
        lists.append(QSet<QByteArray>(names.begin(), names.end()));
        newest = names;
    }
    if (!readNames(dataDir + QStringLiteral("/pc/1.12/entities.json"), &names112, error))
        return nullptr;
    const QSet<QByteArray> in112(names112.begin(), names112.end());
    QSet<QByteArray> bedrockNames;
    for (const char* folder : bedrockLists) {
        QVector<QByteArray> names;
        if (!readNames(dataDir + QStringLiteral("/bedrock/%1/entities.json").arg(QLatin1String(folder)), &names,
                       error))
            return nullptr;
        bedrockNames.unite(QSet<QByteArray>(names.begin(), names.end()));
    }
    QJsonDocument handDoc;
    if (!readJson(tablesDir + QStringLiteral("/entity_ids.json"), &handDoc, error))
        return nullptr;
    const QJsonObject hand = handDoc.object();

    QVector<Kind> kinds;
    QHash<QByteArray, int> index;
    for (const QByteArray& name : qAsConst(newest)) {
        if (name.isEmpty() || index.contains(name))
            continue;
        Kind k;
        k.name = name;
        // The first list from which every later list has the name.
        int since = javaLists[std::size(javaLists) - 1].dataVersion;
        for (int i = int(lists.size()) - 1; i >= 0 && lists.at(i).contains(name); --i)
            since = javaLists[i].dataVersion;
        if (since == javaLists[0].dataVersion && in112.contains(name))
            since = namespacedIds;
        k.java.append({since, name, false, false});
        if (bedrockNames.contains(name))
            k.bedrock.append({bedrockCurrent, name, false, false});
        index.insert(name, kinds.size());
        kinds.append(k);
    }
    auto kindOf = [&](const QString& name) -> Kind* {
        const auto it = index.constFind(name.toUtf8());
        return it == index.constEnd() ? nullptr : &kinds[*it];
    };
    auto unknown = [&](const QString& name) {
        *error = QStringLiteral("entity_ids.json: %1 is not in the Java 1.20.5 entity list").arg(name);
        return nullptr;
    };
    for (const QJsonValue& row : hand.value(QLatin1String("java")).toArray()) {
        Kind* k = kindOf(row[QLatin1String("name")].toString());
        if (!k)
            return unknown(row[QLatin1String("name")].toString());
        k->java = javaRecords(row[QLatin1String("ids")].toObject(), false);
    }
    const QJsonObject legacyRows = hand.value(QLatin1String("legacy")).toObject();
    const QJsonObject legacy = legacyRows.value(QLatin1String("names")).toObject();
    // Kinds that came after the oldest version offered are written from
    // the version that brought them only.
    const QJsonObject legacySince = legacyRows.value(QLatin1String("since")).toObject();
    for (auto it = legacy.begin(); it != legacy.end(); ++it) {
        Kind* k = kindOf(it.key());
        if (!k)
            return unknown(it.key());
        const int since = legacySince.value(it.key()).toInt(0);
        if (std::none_of(k->java.begin(), k->java.end(), [](const Record& r) { return r.version == 0; }))
            k->java.append({since, it.value().toString().toUtf8(), false, false});
    }
    const QJsonObject typed =
        hand.value(QLatin1String("legacyTyped")).toObject().value(QLatin1String("names")).toObject();
    for (auto it = typed.begin(); it != typed.end(); ++it) {
        Kind* k = kindOf(it.key());
        if (!k)
            return unknown(it.key());
        k->java.append({0, it.value().toString().toUtf8(), false, true});
    }
    for (const QJsonValue& row : hand.value(QLatin1String("bedrock")).toArray()) {
        Kind* k = kindOf(row[QLatin1String("name")].toString());
        if (!k)
            return unknown(row[QLatin1String("name")].toString());
        k->bedrock = {{bedrockCurrent, row[QLatin1String("id")].toString().toUtf8(), false, false}};
    }
    for (const QJsonValue& name :
         hand.value(QLatin1String("bedrockAdded")).toObject().value(QLatin1String("names")).toArray()) {
        Kind* k = kindOf(name.toString());
        if (!k)
            return unknown(name.toString());
        if (k->bedrock.isEmpty())
            k->bedrock.append({bedrockCurrent, k->name, false, false});
    }
    for (const QJsonValue& row : hand.value(QLatin1String("bedrockInputOnly")).toArray()) {
        Kind* k = kindOf(row[QLatin1String("name")].toString());
        if (!k)
            return unknown(row[QLatin1String("name")].toString());
        k->bedrock.prepend({bedrockOlder, row[QLatin1String("id")].toString().toUtf8(), true, false});
    }
    // Kinds that came after the oldest Bedrock version offered: written
    // from that version on, and below it as the older id they are read
    // from, where there is one.
    const QJsonObject bedrockSince =
        hand.value(QLatin1String("bedrockSince")).toObject().value(QLatin1String("names")).toObject();
    for (auto it = bedrockSince.begin(); it != bedrockSince.end(); ++it) {
        Kind* k = kindOf(it.key());
        if (!k)
            return unknown(it.key());
        for (Record& r : k->bedrock) {
            if (r.version == bedrockCurrent)
                r.version = it.value().toInt();
            else if (r.version == bedrockOlder)
                r.inputOnly = false;
        }
    }
    return build("entities", kinds);
}

} // namespace

bool IdCategories::add(TagCompound* data, const QString& dataDir, const QString& tablesDir, QString* error)
{
    std::unique_ptr<TagCompound> blockEntities(buildBlockEntities(tablesDir, error));
    if (!blockEntities)
        return false;
    std::unique_ptr<TagCompound> entities(buildEntities(dataDir, tablesDir, error));
    if (!entities)
        return false;
    put(data, blockEntities.release());
    put(data, entities.release());
    return true;
}

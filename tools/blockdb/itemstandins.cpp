#include "itemstandins.h"
#include "generatorutil.h"

#include "chunk/versioninfo.h"
#include "nbt/tagbyte.h"
#include "nbt/tagcompound.h"
#include "nbt/tagstring.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace blockdb;

namespace {

// Java 1.13: every item kind a name of its own.
constexpr int javaFlatVersion = 1451;

TagCompound* compoundIn(TagCompound* parent, const char* name)
{
    return parent && parent->contains(name, Tag::COMPOUND) ? static_cast<TagCompound*>(parent->lastFound) : nullptr;
}

QByteArray stringIn(TagCompound* r, const char* name)
{
    return r->contains(name, Tag::STRING) ? static_cast<TagString*>(r->lastFound)->value : QByteArray();
}

bool flagIn(TagCompound* r, const char* name)
{
    return r->contains(name, Tag::BYTE) && static_cast<TagByte*>(r->lastFound)->value != 0;
}

// "1.20.5 (Latest)" -> "1.20.5".
QString plainVersion(const QString& name)
{
    return name.section(QLatin1Char(' '), 0, 0);
}

bool readNames(const QString& file, QSet<QByteArray>* names, QSet<QByteArray>* ids, QString* error,
               QHash<QByteArray, QSet<QByteArray>>* values = nullptr)
{
    QJsonDocument doc;
    if (!readJson(file, &doc, error))
        return false;
    for (const QJsonValue& v : doc.array()) {
        const QByteArray name = v[QLatin1String("name")].toString().toUtf8();
        names->insert(name);
        for (const QJsonValue& x : v[QLatin1String("variations")].toArray()) {
            if (values)
                (*values)[name].insert(QByteArray::number(x[QLatin1String("metadata")].toInt()));
        }
        if (ids && v[QLatin1String("id")].isDouble())
            ids->insert(QByteArray::number(v[QLatin1String("id")].toInt()));
    }
    return true;
}

// The records of a family keyed by `version` or, where one is keyed so
// already, just after it.
QByteArray keyAfter(TagCompound* family, int version)
{
    // Every digit: Bedrock's version numbers have eight ("9000015").
    QByteArray key = QByteArray::number(version);
    for (int i = 0; i < family->childCount; ++i) {
        if (family->child(i)->name == key)
            return key + ".5";
    }
    return key;
}

} // namespace

bool ItemStandIns::load(const QString& dataDir, const QString& tablesDir, QString* error)
{
    QJsonDocument table;
    if (!readJson(tablesDir + QStringLiteral("/item_standins.json"), &table, error))
        return false;
    const QJsonObject t = table.object();
    const QJsonObject items = t.value(QLatin1String("items")).toObject();
    for (auto it = items.begin(); it != items.end(); ++it)
        m_items.insert(it.key().toUtf8(), it.value().toString().toUtf8());
    for (const QJsonValue& r : t.value(QLatin1String("rules")).toArray())
        m_rules.append({r[QLatin1String("from")].toString().toUtf8(), r[QLatin1String("to")].toString().toUtf8(),
                        r[QLatin1String("whole")].toBool()});
    m_block = t.value(QLatin1String("block")).toString().toUtf8();
    m_item = t.value(QLatin1String("item")).toString().toUtf8();
    if (m_rules.isEmpty() || m_block.isEmpty() || m_item.isEmpty()) {
        *error = QStringLiteral("%1/item_standins.json lacks its rules or last candidates").arg(tablesDir);
        return false;
    }

    // Mobs that came to Bedrock after its oldest offered version, and had
    // no older id there (which their eggs would name).
    QJsonDocument entities;
    if (!readJson(tablesDir + QStringLiteral("/entity_ids.json"), &entities, error))
        return false;
    const QJsonObject since = entities.object().value(QLatin1String("bedrockSince")).toObject()
                                  .value(QLatin1String("names")).toObject();
    for (auto it = since.begin(); it != since.end(); ++it)
        m_bedrockMobSince.insert(it.key().toUtf8(), it.value().toInt());
    for (const QJsonValue& row : entities.object().value(QLatin1String("bedrockInputOnly")).toArray())
        m_bedrockMobSince.remove(row[QLatin1String("name")].toString().toUtf8());

    QJsonDocument paths;
    if (!readJson(dataDir + QStringLiteral("/dataPaths.json"), &paths, error))
        return false;
    const QJsonObject pc = paths.object().value(QLatin1String("pc")).toObject();
    const auto itemsOf = [&](const QString& version) {
        return pc.value(version).toObject().value(QLatin1String("items")).toString();
    };
    QSet<QByteArray> unused;
    for (const QString& name : versionNames(EDITION_JAVA)) {
        const VersionInfo info = versionInfoFromName(EDITION_JAVA, name);
        if (info.version < javaFlatVersion)
            continue;
        const QString folder = itemsOf(plainVersion(name));
        if (folder.isEmpty()) {
            *error = QStringLiteral("%1/dataPaths.json names no Java item list for %2").arg(dataDir, name);
            return false;
        }
        if (!readNames(dataDir + QLatin1Char('/') + folder + QStringLiteral("/items.json"), &m_java[info.version],
                       nullptr, error))
            return false;
    }
    // The numbered versions: the item lists of 1.8, 1.9 and 1.12 (names
    // and numbers), for the records of Java 1.8.8, 1.9.4 and 1.12.2.
    const QPair<const char*, int> numbered[] = {{"1.8", 0}, {"1.9.4", 184}, {"1.12.2", 1343}};
    for (const auto& n : numbered) {
        const QString folder = itemsOf(QLatin1String(n.first));
        if (folder.isEmpty()) {
            *error = QStringLiteral("%1/dataPaths.json names no Java %2 item list").arg(dataDir, QLatin1String(n.first));
            return false;
        }
        QSet<QByteArray>& names = m_numbered[n.second];
        QHash<QByteArray, QSet<QByteArray>>& values = m_numberedValues[n.second];
        if (!readNames(dataDir + QLatin1Char('/') + folder + QStringLiteral("/items.json"), &names, &names, error,
                       &values))
            return false;
        // Values a list leaves out by mistake.
        const QJsonObject extra = t.value(QLatin1String("values")).toObject().value(QLatin1String(n.first)).toObject();
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            for (const QJsonValue& x : it.value().toArray())
                values[it.key().toUtf8()].insert(QByteArray::number(x.toInt()));
        }
    }
    const QString newest = pc.value(plainVersion(versionNames(EDITION_JAVA).last())).toObject()
                               .value(QLatin1String("blocks")).toString();
    return readNames(dataDir + QLatin1Char('/') + newest + QStringLiteral("/blocks.json"), &m_blocks, nullptr, error);
}

QVector<QByteArray> ItemStandIns::candidates(const QByteArray& name, bool isBlock) const
{
    QVector<QByteArray> out;
    const auto add = [&out, &name](const QByteArray& c) {
        if (!c.isEmpty() && c != name && !out.contains(c))
            out.append(c);
    };
    add(m_items.value(name));
    for (const Rule& rule : m_rules) {
        const int at = name.indexOf(rule.from);
        if (at < 0)
            continue;
        QByteArray c = name;
        add(rule.whole ? rule.to : c.replace(at, rule.from.size(), rule.to));
    }
    add(isBlock ? m_block : m_item);
    return out;
}

ItemStandIns::Form ItemStandIns::formAt(TagCompound* family, int version)
{
    Form best;
    double bestKey = -1;
    for (int i = 0; family && i < family->childCount; ++i) {
        if (family->child(i)->type != Tag::COMPOUND)
            continue;
        auto* r = static_cast<TagCompound*>(family->child(i));
        bool isNumber = false;
        const double key = r->name.toDouble(&isNumber);
        if (!isNumber || key > version || key < bestKey || flagIn(r, "preventOutput"))
            continue;
        bestKey = key;
        best.id = stringIn(r, "id");
        best.meta = stringIn(r, "meta");
        best.valid = !best.id.isEmpty();
        best.key = key;
        best.fallback = flagIn(r, "fallback");
        best.fallbackName = stringIn(r, "fallbackName");
    }
    return best;
}

bool ItemStandIns::standInFamily(TagCompound* items, const QByteArray& name, const char* familyName,
                                 const QVector<int>& versions, const std::function<bool(int, const Form&)>& listed,
                                 QSet<QString>* kinds)
{
    TagCompound* entry = compoundIn(compoundIn(items, name.constData()), "_entry");
    TagCompound* family = compoundIn(entry, familyName);
    if (!family)
        return false;
    QVector<Form> own;
    for (int v : versions)
        own.append(formAt(family, v));
    // Where a stand-in falls on the key of the record in force (the numbered
    // versions' records at 0), that record is no longer written there.
    const auto replaceAt = [family](int v) {
        const QByteArray key = QByteArray::number(v);
        for (int k = 0; k < family->childCount; ++k) {
            auto* r = static_cast<TagCompound*>(family->child(k));
            if (r->type == Tag::COMPOUND && r->name == key && !flagIn(r, "preventOutput"))
                put(r, new TagByte("preventOutput", 1));
        }
        return child(family, key);
    };
    bool added = false;
    bool standingIn = false;
    for (int i = 0; i < versions.size(); ++i) {
        const int v = versions.at(i);
        if (listed(v, own.at(i))) {
            if (standingIn) {
                // The version has the item again: its own form comes back,
                // reported as it was where that form is a stand-in itself
                // (1.9's end rod for a lightning rod).
                TagCompound* r = child(family, keyAfter(family, v));
                put(r, new TagString("id", own.at(i).id));
                if (!own.at(i).meta.isEmpty())
                    put(r, new TagString("meta", own.at(i).meta));
                put(r, new TagByte("preventInput", 1));
                if (own.at(i).fallback) {
                    put(r, new TagByte("fallback", 1));
                    if (!own.at(i).fallbackName.isEmpty())
                        put(r, new TagString("fallbackName", own.at(i).fallbackName));
                }
                standingIn = false;
            }
            continue;
        }
        // The nearest candidate this version writes under a listed name;
        // candidates lead on to their own candidates, and the last ones
        // (any block, any item) come after all of those.
        const auto isLast = [this](const QByteArray& c) { return c == m_block || c == m_item; };
        QVector<QByteArray> queue, last;
        for (const QByteArray& c : candidates(name, m_blocks.contains(name)))
            (isLast(c) ? last : queue).append(c);
        Form found;
        QByteArray foundKind; // the kind the found form is, by its name here
        const auto tryCandidate = [&](const QByteArray& c) {
            const Form f = formAt(compoundIn(compoundIn(compoundIn(items, c.constData()), "_entry"), familyName), v);
            if (f.valid && listed(v, f)) {
                found = f;
                // A candidate's own form is that candidate; a form that
                // stands in itself is the kind its record names.
                foundKind = f.fallback ? f.fallbackName : c;
            }
            return found.valid;
        };
        for (int k = 0; k < queue.size() && k < 40; ++k) {
            const QByteArray c = queue.at(k);
            if (tryCandidate(c))
                break;
            for (const QByteArray& next : candidates(c, m_blocks.contains(c))) {
                if (next != name && !queue.contains(next) && !last.contains(next))
                    (isLast(next) ? last : queue).append(next);
            }
        }
        for (int k = 0; k < last.size() && !found.valid; ++k)
            tryCandidate(last.at(k));
        if (!found.valid)
            continue;
        TagCompound* r = own.at(i).valid && own.at(i).key == v ? replaceAt(v) : child(family, keyAfter(family, v));
        put(r, new TagString("id", found.id));
        if (!found.meta.isEmpty())
            put(r, new TagString("meta", found.meta));
        put(r, new TagByte("preventInput", 1));
        // The item under its own name (a version whose records leave it
        // out, as the numbered versions do a pumpkin) is no stand-in.
        if (found.id == name)
            continue;
        put(r, new TagByte("fallback", 1)); // reported where a conversion writes it
        // The report names the kind written, not its name in this version
        // (1.12's "stone" 3 is diorite, its "boat" the oak one).
        if (!foundKind.isEmpty())
            put(r, new TagString("fallbackName", foundKind));
        standingIn = true;
        added = true;
        kinds->insert(QString::fromUtf8(name));
    }
    return added;
}

void ItemStandIns::applyJava(TagCompound* items)
{
    const QVector<int> flat = m_java.keys().toVector();
    QSet<QString> javaKinds, consoleKinds;
    // Java 1.8.8 to 1.12.2 and the consoles (which keep the names of Java
    // 1.12): their records from 0, judged by their own lists.
    const QVector<int> numbered = m_numbered.keys().toVector();
    // A name the list gives values for is listed with those values only.
    const auto numberedListed = [this](int v, const Form& f) {
        if (!f.valid || !m_numbered.value(v).contains(f.id))
            return false;
        const QSet<QByteArray> values = m_numberedValues.value(v).value(f.id);
        return values.isEmpty() || f.meta.isEmpty() || f.meta == "0" || values.contains(f.meta);
    };
    const QVector<int> console {0};
    const auto consoleListed = [&numberedListed](int, const Form& f) { return numberedListed(1343, f); };
    for (int i = 0; i < items->childCount; ++i) {
        if (items->child(i)->type != Tag::COMPOUND)
            continue;
        const QByteArray name = items->child(i)->name;
        TagCompound* entry = compoundIn(static_cast<TagCompound*>(items->child(i)), "_entry");
        if (name.endsWith("_spawn_egg")) {
            // One item for every mob: the scripts name the mob in its tag.
            for (const char* f : {"j", "c"}) {
                TagCompound* family = compoundIn(entry, f);
                if (family && !consoleListed(0, formAt(family, 0))) {
                    TagCompound* r = child(family, keyAfter(family, 0));
                    put(r, new TagString("id", "spawn_egg"));
                    put(r, new TagByte("preventInput", 1));
                }
            }
            // A console save names no egg but by its mob: the egg is read
            // under its later name, so that the scripts find it by its mob.
            if (TagCompound* console = compoundIn(entry, "c")) {
                TagCompound* r = child(console, "0");
                put(r, new TagString("id", name));
                put(r, new TagByte("preventOutput", 1));
            }
        }
        standInFamily(items, name, "j", flat,
                      [this](int v, const Form& f) { return f.valid && m_java.value(v).contains(f.id); }, &javaKinds);
        standInFamily(items, name, "j", numbered, numberedListed, &javaKinds);
        standInFamily(items, name, "c", console, consoleListed, &consoleKinds);
    }
    m_standIns.insert(QStringLiteral("Java"), javaKinds.size());
    m_standIns.insert(QStringLiteral("console"), consoleKinds.size());
}

void ItemStandIns::applyBedrock(TagCompound* items, const std::function<bool(int, const QByteArray&)>& listed)
{
    QVector<int> versions;
    for (const QString& name : versionNames(EDITION_BEDROCK))
        versions.append(versionInfoFromName(EDITION_BEDROCK, name).version);
    QSet<QString> kinds;
    const QByteArray egg("_spawn_egg");
    for (int i = 0; i < items->childCount; ++i) {
        if (items->child(i)->type != Tag::COMPOUND)
            continue;
        const QByteArray& name = items->child(i)->name;
        const int mobSince = name.endsWith(egg) ? m_bedrockMobSince.value(name.left(name.size() - egg.size()), 0) : 0;
        // The numbered egg ("spawn_egg" with the mob's number) needs the
        // mob, which the item list cannot tell; a named egg is the list's.
        const auto eggListed = [&listed, mobSince](int v, const Form& f) {
            return f.valid && (f.id != "spawn_egg" || v >= mobSince) && listed(v, f.id);
        };
        standInFamily(items, name, "b", versions, eggListed, &kinds);
    }
    m_standIns.insert(QStringLiteral("Bedrock"), kinds.size());
}

QString ItemStandIns::summary() const
{
    QStringList parts;
    for (auto it = m_standIns.cbegin(); it != m_standIns.cend(); ++it)
        parts.append(QStringLiteral("%1 %2").arg(it.value()).arg(it.key()));
    return QStringLiteral("items given a stand-in where a version lacks them: %1").arg(parts.join(QStringLiteral(", ")));
}

// Prints what a block database can write for every output version the
// converter offers, so that a check outside the program can hold it against
// the game's own lists:
//
//   vxl_blockdb_writes --db <database.nbt>
//
// One line per distinct written value, tab-separated:
//   <edition> TAB <version number> TAB <version name> TAB <kind> TAB <value>
// kind "block": "<id>[<states>]" as the output record gives it (Bedrock
// states typed "8_name=value", numeric outputs "<id>[<data>]"), and once
// more for every value a neighbour rule of the block can give it;
// "blockEntity" and "entity": the id the tables write; "item": "<id>[<data>]"
// as the items table writes it (data empty where the output names every
// item form apart, as Java from 1.13 does). Every input family
// (Java, Bedrock, consoles) of the file is read through the program's own
// conversion tables, as a conversion builds them.
// Exit status 0 on success; otherwise a message on stderr.

#include "chunk/blockstate.h"
#include "chunk/versioninfo.h"
#include "conversion/blockconversiontable.h"
#include "conversion/conversiontableset.h"
#include "conversion/databasetree.h"
#include "nbt/tag.h"

#include <QCoreApplication>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <memory>

namespace {

QByteArray blockText(const BlockState& s)
{
    // Numeric air keeps no id text: the database spells it "0".
    const QByteArray id = s.id();
    return (id.isEmpty() ? QByteArrayLiteral("0") : id) + '[' + s.data + ']';
}

// The output states of a block table, and each one again with every value
// its tag modifiers can set (one modifier at a time).
void blockWrites(const BlockConversionTable& table, QSet<QByteArray>* out)
{
    for (auto it = table.entries.cbegin(); it != table.entries.cend(); ++it) {
        for (const LookupTable::VersionEntries& v : it.value()) {
            for (const LookupTable::Entry* e : v.list) {
                const auto* ce = static_cast<const ConversionTable::ConversionEntry*>(e);
                if (!ce->outState)
                    continue;
                const BlockState& base = *ce->outState;
                out->insert(blockText(base));
                if (ce->outTwinState)
                    out->insert(blockText(*ce->outTwinState)); // the form in the other water state
                for (int i = 0; i < 6; ++i) {
                    const int code = int(quint8(base.tags >> (8 * i)));
                    if (code < 128 || code - 128 >= table.modifiers.size())
                        continue;
                    const TagModifier& m = table.modifiers.at(code - 128);
                    QVector<QPair<QByteArray, const QVector<StatePair>*>> values;
                    if (!m.meta.isEmpty())
                        values.append(qMakePair(m.meta, &m.metaPairs));
                    for (const ModifierRule& r : m.rules) {
                        if (r.target == ModifierRule::META)
                            values.append(qMakePair(r.value, &r.pairs));
                    }
                    for (const auto& value : values) {
                        BlockState s(base);
                        if (value.second->isEmpty()) {
                            s.setStates(value.first);
                        } else {
                            for (const StatePair& p : *value.second)
                                s.setState(p.first, p.second);
                        }
                        out->insert(blockText(s));
                    }
                    QVector<QByteArray> ids;
                    if (!m.id.isEmpty())
                        ids.append(m.id);
                    for (const ModifierRule& r : m.rules) {
                        if (r.target == ModifierRule::ID)
                            ids.append(r.value);
                    }
                    for (const QByteArray& id : ids) {
                        BlockState s(base);
                        s.setId(id);
                        out->insert(blockText(s));
                    }
                }
            }
        }
    }
}

void idWrites(const ConversionTable& table, QSet<QByteArray>* out, bool withMeta = false)
{
    for (auto it = table.entries.cbegin(); it != table.entries.cend(); ++it) {
        for (const LookupTable::VersionEntries& v : it.value()) {
            for (const LookupTable::Entry* e : v.list) {
                const auto* ce = static_cast<const ConversionTable::ConversionEntry*>(e);
                if (ce->outId.isEmpty())
                    continue;
                const QByteArray id = LookupTable::stripGameNamespace(ce->outId);
                out->insert(withMeta ? id + '[' + ce->outMeta + ']' : id);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    QString db;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--db"))
            db = args.at(i + 1);
    }
    if (db.isEmpty()) {
        err << "usage: vxl_blockdb_writes --db FILE\n";
        return 2;
    }
    std::unique_ptr<DatabaseTree> tree(DatabaseTree::parseFile(db));
    const DatabaseTree::Node data = tree ? tree->root().child("data", Tag::COMPOUND) : DatabaseTree::Node();
    if (!data) {
        err << "vxl_blockdb_writes: " << db << " is no block database\n";
        return 1;
    }
    const DatabaseTree::Node blocks = data.child("blocks", Tag::COMPOUND);
    const DatabaseTree::Node blockEntities = data.child("blockEntities", Tag::COMPOUND);
    const DatabaseTree::Node entities = data.child("entities", Tag::COMPOUND);
    const DatabaseTree::Node items = data.child("items", Tag::COMPOUND);
    if (!blocks || !blockEntities || !entities || !items) {
        err << "vxl_blockdb_writes: " << db << " lacks the blocks, blockEntities, entities or items category\n";
        return 1;
    }

    QTextStream out(stdout);
    const int editions[] = {EDITION_JAVA, EDITION_BEDROCK, EDITION_X360};
    const int inputs[] = {EDITION_JAVA, EDITION_BEDROCK, EDITION_X360};
    for (int edition : editions) {
        for (const QString& name : versionNames(edition)) {
            const VersionInfo output = versionInfoFromName(edition, name);
            QSet<QByteArray> blockSet, blockEntitySet, entitySet, itemSet;
            for (int input : inputs) {
                ConversionTableSet set;
                BlockConversionTable b(input, output, &set);
                b.load(blocks);
                blockWrites(b, &blockSet);
                ConversionTable be(QStringLiteral("blockEntities"), input, output);
                be.load(blockEntities);
                idWrites(be, &blockEntitySet);
                ConversionTable en(QStringLiteral("entities"), input, output);
                en.load(entities);
                idWrites(en, &entitySet);
                ConversionTable it(QStringLiteral("items"), input, output);
                it.load(items);
                idWrites(it, &itemSet, true);
            }
            const QString head = QStringLiteral("%1\t%2\t%3\t").arg(edition).arg(output.version).arg(name);
            const QPair<const char*, const QSet<QByteArray>*> kinds[] = {
                {"block", &blockSet}, {"blockEntity", &blockEntitySet}, {"entity", &entitySet}, {"item", &itemSet}};
            for (const auto& kind : kinds) {
                QList<QByteArray> sorted = kind.second->values();
                std::sort(sorted.begin(), sorted.end());
                for (const QByteArray& v : qAsConst(sorted))
                    out << head << kind.first << '\t' << QString::fromUtf8(v) << '\n';
            }
        }
    }
    out.flush();
    return out.status() == QTextStream::Ok ? 0 : 1;
}

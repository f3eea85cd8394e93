#include "bedrockschema.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QSet>

namespace {

QByteArray bare(const QString& name)
{
    QByteArray n = name.toUtf8();
    return n.startsWith("minecraft:") ? n.mid(10) : n;
}

// {"int": 3} / {"string": "x"} / {"byte": 1}
BedrockState::Value valueOf(const QJsonObject& o)
{
    BedrockState::Value v;
    if (o.contains(QLatin1String("int"))) {
        v.type = 'i';
        v.text = QByteArray::number(o.value(QLatin1String("int")).toInt());
    } else if (o.contains(QLatin1String("byte"))) {
        v.type = 'b';
        v.text = QByteArray::number(o.value(QLatin1String("byte")).toInt());
    } else {
        v.type = 's';
        v.text = o.value(QLatin1String("string")).toString().toUtf8();
    }
    return v;
}

QMap<QByteArray, BedrockState::Value> statesOf(const QJsonObject& o)
{
    QMap<QByteArray, BedrockState::Value> out;
    for (auto it = o.begin(); it != o.end(); ++it)
        out.insert(it.key().toUtf8(), valueOf(it.value().toObject()));
    return out;
}

bool containsAll(const QMap<QByteArray, BedrockState::Value>& props, const QMap<QByteArray, BedrockState::Value>& part)
{
    for (auto it = part.begin(); it != part.end(); ++it) {
        if (props.value(it.key()) != it.value() || !props.contains(it.key()))
            return false;
    }
    return true;
}

char typeOf(const QString& name)
{
    if (name == QLatin1String("int"))
        return 'i';
    if (name == QLatin1String("byte"))
        return 'b';
    return 's';
}

} // namespace

QByteArray BedrockState::typedMeta() const
{
    QByteArray out;
    for (auto it = props.begin(); it != props.end(); ++it) {
        if (!out.isEmpty())
            out += ',';
        out += it->type == 'b' ? "1_" : it->type == 'i' ? "3_" : "8_";
        out += it.key() + '=' + it->text;
    }
    return out;
}

QByteArray BedrockState::text() const
{
    QByteArray out = name + '[';
    bool first = true;
    for (auto it = props.begin(); it != props.end(); ++it) {
        if (!first)
            out += ',';
        first = false;
        out += it.key() + '=' + it->text;
    }
    return out + ']';
}

bool BedrockSchema::readStep(const QJsonObject& o, Step* step) const
{
    step->version = blockStateVersion(o.value(QLatin1String("maxVersionMajor")).toInt(),
                                      o.value(QLatin1String("maxVersionMinor")).toInt(),
                                      o.value(QLatin1String("maxVersionPatch")).toInt(),
                                      o.value(QLatin1String("maxVersionRevision")).toInt());
    const QJsonObject renamed = o.value(QLatin1String("renamedIds")).toObject();
    for (auto it = renamed.begin(); it != renamed.end(); ++it)
        step->renamedIds.insert(bare(it.key()), bare(it.value().toString()));
    const QJsonObject added = o.value(QLatin1String("addedProperties")).toObject();
    for (auto it = added.begin(); it != added.end(); ++it)
        step->added.insert(bare(it.key()), statesOf(it.value().toObject()));
    const QJsonObject removed = o.value(QLatin1String("removedProperties")).toObject();
    for (auto it = removed.begin(); it != removed.end(); ++it) {
        QVector<QByteArray> keys;
        for (const QJsonValue& k : it.value().toArray())
            keys.append(k.toString().toUtf8());
        step->removed.insert(bare(it.key()), keys);
    }
    const QJsonObject renamedProps = o.value(QLatin1String("renamedProperties")).toObject();
    for (auto it = renamedProps.begin(); it != renamedProps.end(); ++it) {
        QHash<QByteArray, QByteArray> map;
        const QJsonObject m = it.value().toObject();
        for (auto p = m.begin(); p != m.end(); ++p)
            map.insert(p.key().toUtf8(), p.value().toString().toUtf8());
        step->renamedProps.insert(bare(it.key()), map);
    }
    const QJsonObject index = o.value(QLatin1String("remappedPropertyValuesIndex")).toObject();
    const QJsonObject remapped = o.value(QLatin1String("remappedPropertyValues")).toObject();
    for (auto it = remapped.begin(); it != remapped.end(); ++it) {
        auto& perBlock = step->remapped[bare(it.key())];
        const QJsonObject m = it.value().toObject();
        for (auto p = m.begin(); p != m.end(); ++p) {
            QVector<QPair<BedrockState::Value, BedrockState::Value>> pairs;
            for (const QJsonValue& pair : index.value(p.value().toString()).toArray()) {
                const QJsonObject po = pair.toObject();
                pairs.append({valueOf(po.value(QLatin1String("old")).toObject()),
                              valueOf(po.value(QLatin1String("new")).toObject())});
            }
            perBlock.insert(p.key().toUtf8(), pairs);
        }
    }
    auto readFlatten = [](const QJsonObject& f) {
        Flatten rule;
        rule.prefix = bare(f.value(QLatin1String("prefix")).toString());
        rule.property = f.value(QLatin1String("flattenedProperty")).toString().toUtf8();
        rule.suffix = f.value(QLatin1String("suffix")).toString().toUtf8();
        rule.type = typeOf(f.value(QLatin1String("flattenedPropertyType")).toString());
        const QJsonObject remaps = f.value(QLatin1String("flattenedValueRemaps")).toObject();
        for (auto r = remaps.begin(); r != remaps.end(); ++r)
            rule.remaps.insert(r.key().toUtf8(), r.value().toString().toUtf8());
        return rule;
    };
    const QJsonObject flattened = o.value(QLatin1String("flattenedProperties")).toObject();
    for (auto it = flattened.begin(); it != flattened.end(); ++it)
        step->flattened.insert(bare(it.key()), readFlatten(it.value().toObject()));
    const QJsonObject states = o.value(QLatin1String("remappedStates")).toObject();
    for (auto it = states.begin(); it != states.end(); ++it) {
        QVector<RemappedState> rules;
        for (const QJsonValue& r : it.value().toArray()) {
            const QJsonObject ro = r.toObject();
            RemappedState rule;
            rule.oldState = statesOf(ro.value(QLatin1String("oldState")).toObject());
            if (ro.contains(QLatin1String("newFlattenedName"))) {
                rule.flattened = true;
                rule.newFlattened = readFlatten(ro.value(QLatin1String("newFlattenedName")).toObject());
            } else {
                rule.newName = bare(ro.value(QLatin1String("newName")).toString());
            }
            rule.newState = statesOf(ro.value(QLatin1String("newState")).toObject());
            for (const QJsonValue& c : ro.value(QLatin1String("copiedState")).toArray())
                rule.copied.append(c.toString().toUtf8());
            rules.append(rule);
        }
        step->remappedStates.insert(bare(it.key()), rules);
    }
    return true;
}

bool BedrockSchema::load(const QString& folder, QString* error)
{
    m_steps.clear();
    const QStringList files = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
    if (files.isEmpty()) {
        *error = QStringLiteral("no upgrade steps in %1").arg(folder);
        return false;
    }
    for (const QString& name : files) {
        QFile f(folder + QLatin1Char('/') + name);
        if (!f.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(f.fileName());
            return false;
        }
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parseError);
        if (!doc.isObject()) {
            *error = QStringLiteral("%1: %2").arg(f.fileName(), parseError.errorString());
            return false;
        }
        Step step;
        readStep(doc.object(), &step);
        m_steps.append(step);
    }
    // A rename is a merge when its new name was a block of an earlier step
    // or two old names of one step get it.
    QSet<QByteArray> known;
    for (Step& step : m_steps) {
        QHash<QByteArray, int> targets;
        for (const QByteArray& n : step.renamedIds)
            ++targets[n];
        for (auto it = targets.begin(); it != targets.end(); ++it) {
            if (it.value() > 1 || known.contains(it.key()))
                step.mergedInto.insert(it.key());
        }
        for (auto it = step.added.begin(); it != step.added.end(); ++it)
            known.insert(it.key());
        for (auto it = step.removed.begin(); it != step.removed.end(); ++it)
            known.insert(it.key());
        for (auto it = step.renamedProps.begin(); it != step.renamedProps.end(); ++it)
            known.insert(it.key());
        for (auto it = step.remapped.begin(); it != step.remapped.end(); ++it)
            known.insert(it.key());
        for (auto it = step.flattened.begin(); it != step.flattened.end(); ++it)
            known.insert(it.key());
        for (auto it = step.remappedStates.begin(); it != step.remappedStates.end(); ++it)
            known.insert(it.key());
        for (auto it = step.renamedIds.begin(); it != step.renamedIds.end(); ++it) {
            known.insert(it.key());
            known.insert(it.value());
        }
    }
    return true;
}

QVector<quint32> BedrockSchema::stepVersions() const
{
    QVector<quint32> out;
    for (const Step& s : m_steps)
        out.append(s.version);
    return out;
}

BedrockState BedrockSchema::applyStep(const Step& step, const BedrockState& in) const
{
    const QByteArray old = in.name;
    for (const RemappedState& rule : step.remappedStates.value(old)) {
        if (!containsAll(in.props, rule.oldState))
            continue;
        BedrockState out;
        if (rule.flattened) {
            const QByteArray value = in.props.value(rule.newFlattened.property).text;
            out.name = rule.newFlattened.prefix + rule.newFlattened.remaps.value(value, value) + rule.newFlattened.suffix;
        } else {
            out.name = rule.newName;
        }
        out.props = rule.newState;
        for (const QByteArray& c : rule.copied) {
            if (in.props.contains(c))
                out.props.insert(c, in.props.value(c));
        }
        return out;
    }

    BedrockState out = in;
    if (step.renamedIds.contains(old)) {
        out.name = step.renamedIds.value(old);
    } else if (step.flattened.contains(old)) {
        const Flatten& f = step.flattened[old];
        const QByteArray value = out.props.value(f.property).text;
        out.name = f.prefix + f.remaps.value(value, value) + f.suffix;
        out.props.remove(f.property);
    }
    const auto added = step.added.value(old);
    for (auto it = added.begin(); it != added.end(); ++it) {
        if (!out.props.contains(it.key()))
            out.props.insert(it.key(), it.value());
    }
    for (const QByteArray& k : step.removed.value(old))
        out.props.remove(k);
    const auto remapped = step.remapped.value(old);
    auto remapValue = [&](const QByteArray& key, const BedrockState::Value& v) {
        for (const auto& pair : remapped.value(key)) {
            if (pair.first == v)
                return pair.second;
        }
        return v;
    };
    const auto renamed = step.renamedProps.value(old);
    QSet<QByteArray> done;
    for (auto it = renamed.begin(); it != renamed.end(); ++it) {
        if (!out.props.contains(it.key()))
            continue;
        const BedrockState::Value v = remapValue(it.key(), out.props.take(it.key()));
        out.props.insert(it.value(), v);
        done.insert(it.value());
    }
    for (auto it = remapped.begin(); it != remapped.end(); ++it) {
        if (out.props.contains(it.key()) && !done.contains(it.key()))
            out.props[it.key()] = remapValue(it.key(), out.props.value(it.key()));
    }
    return out;
}

QVector<BedrockState> BedrockSchema::undoStep(const Step& step, const BedrockState& in) const
{
    QVector<BedrockState> out;
    const QByteArray name = in.name;

    // A flattened name back to its old name and property value, when the
    // value is one the old block had.
    auto unflatten = [&](const QByteArray& oldName, const Flatten& f, BedrockState::Value* value) {
        if (!name.startsWith(f.prefix) || !name.endsWith(f.suffix) || name.size() <= f.prefix.size() + f.suffix.size())
            return false;
        QByteArray part = name.mid(f.prefix.size(), name.size() - f.prefix.size() - f.suffix.size());
        for (auto r = f.remaps.begin(); r != f.remaps.end(); ++r) {
            if (r.value() == part) {
                part = r.key();
                break;
            }
        }
        const QStringList known = m_flattenValues.value(oldName);
        if (!known.contains(QString::fromUtf8(part)))
            return false;
        value->type = f.type;
        value->text = part;
        return true;
    };

    for (auto it = step.remappedStates.begin(); it != step.remappedStates.end(); ++it) {
        for (const RemappedState& rule : it.value()) {
            BedrockState::Value flatValue;
            if (rule.flattened ? !unflatten(it.key(), rule.newFlattened, &flatValue) : rule.newName != name)
                continue;
            if (!containsAll(in.props, rule.newState))
                continue;
            BedrockState old;
            old.name = it.key();
            old.props = rule.oldState;
            if (rule.flattened)
                old.props.insert(rule.newFlattened.property, flatValue);
            for (const QByteArray& c : rule.copied) {
                if (in.props.contains(c))
                    old.props.insert(c, in.props.value(c));
            }
            out.append(old);
        }
    }
    if (!out.isEmpty())
        return out;

    BedrockState old = in;
    for (auto it = step.renamedIds.begin(); it != step.renamedIds.end(); ++it) {
        if (it.value() != name)
            continue;
        if (step.mergedInto.contains(name)) {
            // Only a state that shows the old block's mark was that block.
            QMap<QByteArray, BedrockState::Value> mark = step.added.value(it.key());
            const auto condition = m_mergeConditions.constFind(it.key());
            if (condition != m_mergeConditions.constEnd()) {
                mark.clear();
                for (auto c = condition->begin(); c != condition->end(); ++c) {
                    BedrockState::Value v;
                    v.type = in.props.value(c.key()).type;
                    v.text = c.value();
                    mark.insert(c.key(), v);
                }
            }
            if (mark.isEmpty() || !containsAll(in.props, mark))
                continue;
        }
        old.name = it.key();
        break;
    }
    if (old.name == name) {
        for (auto it = step.flattened.begin(); it != step.flattened.end(); ++it) {
            BedrockState::Value v;
            if (unflatten(it.key(), it.value(), &v)) {
                old.name = it.key();
                old.props.insert(it->property, v);
                break;
            }
        }
    }
    const QByteArray o = old.name;
    const auto remapped = step.remapped.value(o);
    // Several old values often map to one new value: the steps also clean
    // up values the game never wrote. A value that the step leaves alone is
    // its own old value. Otherwise the values the game wrote are the longest
    // run of consecutive old numbers that map one to one (the lowest such
    // run on a tie), and the others are folded into them: the out-of-range
    // low facings of a horizontal block (0 and 1 below 2 to 5), a log's
    // axis 3 after 0 to 2. The old value in that run is taken; failing one,
    // the greatest.
    auto unmapValue = [&](const QByteArray& key, const BedrockState::Value& v) {
        const auto pairs = remapped.value(key);
        bool changedByStep = false;
        for (const auto& pair : pairs)
            changedByStep = changedByStep || pair.first == v;
        QMap<qint64, BedrockState::Value> byOld; // numeric old value -> new value
        for (const auto& pair : pairs) {
            bool number = false;
            const qint64 n = pair.first.text.toLongLong(&number);
            if (number)
                byOld.insert(n, pair.second);
        }
        const QList<qint64> olds = byOld.keys();
        int runStart = 0, runLength = 0;
        for (int a = 0; a < olds.size(); ++a) {
            QSet<QByteArray> seen;
            int b = a;
            while (b < olds.size() && (b == a || olds.at(b) == olds.at(b - 1) + 1)
                   && !seen.contains(byOld.value(olds.at(b)).text)) {
                seen.insert(byOld.value(olds.at(b)).text);
                ++b;
            }
            if (b - a > runLength) {
                runStart = a;
                runLength = b - a;
            }
        }
        BedrockState::Value best = v;
        bool found = false, inRun = false;
        for (const auto& pair : pairs) {
            if (pair.second != v)
                continue;
            if (pair.first.type == v.type && !changedByStep)
                return v;
            const int at = olds.indexOf(pair.first.text.toLongLong());
            const bool mine = at >= runStart && at < runStart + runLength;
            if (!found || (mine && !inRun) || (mine == inRun && pair.first.text.toLongLong() > best.text.toLongLong())) {
                best = pair.first;
                inRun = mine;
            }
            found = true;
        }
        return best;
    };
    const auto renamed = step.renamedProps.value(o);
    QMap<QByteArray, BedrockState::Value> props;
    for (auto it = old.props.begin(); it != old.props.end(); ++it) {
        QByteArray key = it.key();
        for (auto r = renamed.begin(); r != renamed.end(); ++r) {
            if (r.value() == key) {
                key = r.key();
                break;
            }
        }
        props.insert(key, remapped.contains(key) ? unmapValue(key, it.value()) : it.value());
    }
    const auto added = step.added.value(o);
    for (auto it = added.begin(); it != added.end(); ++it)
        props.remove(it.key());
    old.props = props;
    out.append(old);
    return out;
}

BedrockState BedrockSchema::upgrade(BedrockState state, quint32 from, quint32 to) const
{
    for (const Step& s : m_steps) {
        if (s.version > from && s.version <= to)
            state = applyStep(s, state);
    }
    return state;
}

BedrockState BedrockSchema::downgrade(BedrockState state, quint32 from, quint32 to) const
{
    for (int i = m_steps.size() - 1; i >= 0; --i) {
        const Step& s = m_steps.at(i);
        if (s.version > to && s.version <= from)
            state = undoStep(s, state).constFirst();
    }
    return state;
}

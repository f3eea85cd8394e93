#pragma once

// The Bedrock block-state upgrade steps (one JSON file per step, each naming
// the block-state version it produces as 1.minor.patch.revision) applied
// forwards (an older state to the next step's form) and backwards (a state to
// the form it had before a step).
//
// Backwards is not always unique: a flattening turns "old[prop=value]" into a
// name built from the value, and the schema does not list the values that
// existed. The caller supplies them (`flattenValues`, keyed by the old name);
// a flattening without a value list is not undone, and a property the step
// removed cannot be brought back (its old value is unknown), so it stays
// absent, which a pattern reads as "any value".
//
// Not thread-safe; the generator uses one instance on one thread.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

// A Bedrock block state: the name without "minecraft:" and the typed
// properties by key ('b' byte, 'i' int, 's' string).
struct BedrockState
{
    struct Value
    {
        char type = 's';
        QByteArray text;
        bool operator==(const Value& o) const { return type == o.type && text == o.text; }
        bool operator!=(const Value& o) const { return !(*this == o); }
    };

    QByteArray name;
    QMap<QByteArray, Value> props;

    bool operator==(const BedrockState& o) const { return name == o.name && props == o.props; }
    bool operator!=(const BedrockState& o) const { return !(*this == o); }
    // "1_key=value,3_key=value,8_key=value", keys in order: the typed meta
    // that the Bedrock chunk reader builds from a palette entry.
    QByteArray typedMeta() const;
    // "name[key=value,...]" for messages and keys.
    QByteArray text() const;
};

class BedrockSchema
{
public:
    // Reads every "*.json" step of `folder` in name order. False with
    // *error set when a file is missing or does not parse.
    bool load(const QString& folder, QString* error);

    // The value lists of flattenings, by old block name: {"minecraft:wool":
    // ["white", ...]}.
    void setFlattenValues(const QHash<QByteArray, QStringList>& values) { m_flattenValues = values; }
    // When a step renames a block into one that already exists (a merge),
    // the state tells which old block it was only through a property: the
    // old block's added properties of that step, or these values (by old
    // name). A merge without either is not undone.
    void setMergeConditions(const QHash<QByteArray, QMap<QByteArray, QByteArray>>& conditions)
    {
        m_mergeConditions = conditions;
    }

    // `state` (in the form after every step up to `from`) brought forwards
    // through the steps that produce versions above `from` and not above
    // `to`.
    BedrockState upgrade(BedrockState state, quint32 from, quint32 to) const;
    // `state` (in the form of version `from`) brought back to the form of
    // version `to` (< from): every step producing a version above `to` and
    // not above `from` undone, newest first.
    BedrockState downgrade(BedrockState state, quint32 from, quint32 to) const;

    // The block-state versions the steps produce, ascending.
    QVector<quint32> stepVersions() const;

private:
    struct Flatten
    {
        QByteArray prefix;
        QByteArray property;
        QByteArray suffix;
        char type = 's';
        QHash<QByteArray, QByteArray> remaps; // old value -> name part
    };
    struct RemappedState
    {
        QMap<QByteArray, BedrockState::Value> oldState;
        QByteArray newName;     // empty when newFlattened is used
        bool flattened = false;
        Flatten newFlattened;
        QMap<QByteArray, BedrockState::Value> newState;
        QVector<QByteArray> copied;
    };
    struct Step
    {
        quint32 version = 0;
        QHash<QByteArray, QByteArray> renamedIds;                              // old -> new
        QSet<QByteArray> mergedInto; // new names of renames into blocks that exist beside them
        QHash<QByteArray, QMap<QByteArray, BedrockState::Value>> added;         // by old name
        QHash<QByteArray, QVector<QByteArray>> removed;                         // by old name
        QHash<QByteArray, QHash<QByteArray, QByteArray>> renamedProps;          // old name: old -> new
        // old name: property (old key) -> list of (old, new) values
        QHash<QByteArray, QHash<QByteArray, QVector<QPair<BedrockState::Value, BedrockState::Value>>>> remapped;
        QHash<QByteArray, Flatten> flattened;
        QHash<QByteArray, QVector<RemappedState>> remappedStates;
    };

    BedrockState applyStep(const Step& step, const BedrockState& state) const;
    QVector<BedrockState> undoStep(const Step& step, const BedrockState& state) const;
    bool readStep(const QJsonObject& o, Step* step) const;

    QVector<Step> m_steps; // ascending versions
    QHash<QByteArray, QStringList> m_flattenValues;
    QHash<QByteArray, QMap<QByteArray, QByteArray>> m_mergeConditions;
};

// A block-state version from its four parts.
constexpr quint32 blockStateVersion(int major, int minor, int patch, int revision)
{
    return quint32(major) << 24 | quint32(minor) << 16 | quint32(patch) << 8 | quint32(revision);
}

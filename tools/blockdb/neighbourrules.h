#pragma once

// The neighbour rules of the block database: the tags that numeric-input
// block entries carry, and the "_tagModifiers" compound of the "blocks"
// category that turns those tags into states decided by the neighbours
// (stair shapes, fence and wall connections, door halves, chest pairs, ...).
//
// Worlds that store blocks as id and data (Java Edition before 1.13, old
// Bedrock, the console editions) leave out what the game computes from the
// surroundings. An entry read from such a world carries
//   - plain tags that say what it is to its neighbours ("stairs_east_bottom",
//     "sturdy", "snow", ...), and
//   - modifier tags ("stairs_shape_east_bottom", "snowy", ...) whose rules,
//     judged on the 3x3x3 neighbourhood by
//     BlockConversionTable::applyNeighbourRules, fill in the missing states.
// Only numeric-input entries are given tags: an entry that state-versioned
// input finds never carries a modifier, so Java to Java between state
// versions never runs an approximate rule.
//
// Limits the rules keep (they are those of one conversion table set): at most
// six coded tags per block, 125 plain tags and 128 modifiers per output
// edition family.
//
// Rules that cannot be written within the rule language (for example an id
// change that would leave a state the new block lacks) are listed in the hand
// table "neighbour_rules.json" with their reason; such blocks keep their
// plain state.
//
// One instance, one thread; const methods may be called from several threads
// once `load` has returned.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

class TagCompound;

class NeighbourRules
{
public:
    // A numeric-input block as the modern editions know it.
    struct Block
    {
        QByteArray javaName;    // Java 1.20.5 name without "minecraft:"; empty: no Java form
        QByteArray javaMeta;    // its states, "key=value" joined by ","; any order
        QByteArray bedrockName; // Bedrock 1.20.80 name without "minecraft:"; empty: none
        QByteArray bedrockMeta; // its states, typed ("3_direction=1") or plain ("direction=1")
        bool sturdy = false;    // the Java state's shape is a full cube, light passing or not
        QByteArray faces;       // the full faces of its shape: letters N, S, W, E, D, U
        bool coversCentre = false; // its shape covers the middle of its bottom face
    };

    NeighbourRules() = default;
    NeighbourRules(const NeighbourRules&) = delete;
    NeighbourRules& operator=(const NeighbourRules&) = delete;

    // Reads "neighbour_rules.json" from the hand table folder and builds the
    // rules. False with *error set when the table is missing or malformed.
    bool load(const QString& tablesDir, QString* error);

    // Every tag of a numeric-input entry of its own: plain tags first, then
    // the modifiers, never more than six. Empty for a block that no rule
    // reads or changes.
    // REQUIRES: load() succeeded.
    QStringList tagsFor(const Block& block) const;
    // The same joined by "," for the entry's "tags" STRING; empty for none.
    QByteArray tagText(const Block& block) const;

    // The modifier tags alone. Non-empty exactly when the block's modern
    // state depends on its neighbours: its numeric form then needs an entry
    // of its own, which carries tagsFor(); the modern state's entry never
    // carries a modifier.
    QStringList modifierTags(const Block& block) const;
    // The plain tags alone: what the block is to its neighbours ("sturdy",
    // "snow", an instrument, ...). They run no rule, so they belong on every
    // entry, also those that state-versioned input finds: a numeric stone
    // reads into the shared stone entry, and a fence beside it connects only
    // when that entry carries "sturdy".
    QStringList plainTags(const Block& block) const;
    // The modifiers that an entry read from Bedrock's named states carries
    // for its Java form: the Java rules of what Bedrock does not store (a
    // stair's shape, a fence's sides, a chest's pair, a leaf's distance,
    // the door half's states that the game reads from the other half).
    // Walls get the Java rule under a name of its own ("wall_sides"): the
    // Bedrock game places posts otherwise, and its stored states stay on
    // Bedrock output.
    QStringList bedrockInputModifiers(const Block& block) const;
    // Modifiers for Bedrock input that predates a state: the rules that work
    // out what Bedrock before *before stored nothing of (wall sides and
    // posts before 1.16). Empty when the block has none.
    QStringList olderBedrockInputModifiers(const Block& block, int* before) const;
    // Whether the Java block counts as a log to the leaves beside it.
    bool isLog(const QByteArray& javaName) const;

    // Writes "_tagModifiers" (families "j" and "b") into the "blocks"
    // category compound; nothing when `blocks` already holds one. First
    // joins the "tags" of an entry that got more than one (its plain tags
    // and the tags of its numeric input): the database reads only the first.
    // REQUIRES: load() succeeded.
    void writeModifiers(TagCompound* blocks) const;

    // Whether rules may change the Java 1.20.5 form of a numeric-input
    // block of this Java name (for a self-test that compares the plain
    // forms with the source tables).
    bool dependsOnNeighbours(const QByteArray& javaName) const;

    // The rules of the hand table that are not written: (Java block, reason).
    QVector<QPair<QByteArray, QByteArray>> unexpressed() const { return m_unexpressed; }

    // Counts for the generator's summary line.
    QString summary() const;

private:
    // One rule of a modifier: the value it gives and its groups of
    // conditions, each written as (positions, tag lists) joined by ">".
    struct Rule
    {
        QByteArray value;
        QVector<QPair<QByteArray, QByteArray>> groups;
    };
    // One version compound of a modifier.
    struct Form
    {
        QByteArray metaDefault; // empty: none
        QByteArray idDefault;   // empty: none
        QVector<Rule> meta;
        QVector<Rule> id;
    };
    // A modifier of one family: its version compounds by version number.
    struct Modifier
    {
        QByteArray name;
        QVector<QPair<int, Form>> forms;
    };

    void buildRules();
    void classify(const Block& block, QStringList* plain, QStringList* modifiers) const;
    void mergeEntryTags(TagCompound* node) const;
    bool checkLimits(QString* error) const;
    bool matches(const QJsonArray& patterns, const QByteArray& name) const;
    QByteArray instrumentTag(const QByteArray& javaName) const;

    QJsonObject m_table;                   // the hand table
    QVector<Modifier> m_java;              // family "j"
    QVector<Modifier> m_bedrock;           // family "b"
    QSet<QByteArray> m_dependent;          // Java names the rules may change
    QVector<QPair<QByteArray, QByteArray>> m_unexpressed;
};

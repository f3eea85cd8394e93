#pragma once

// A tag modifier of the block database: a tag name that, carried by a block,
// changes the block's id or states by what its neighbours carry.
//
// File layout, in "blocks" -> "_tagModifiers" -> edition ("j", "b", "c") ->
// modifier name -> version compounds (named by version number; the greatest
// not above the output version is used) -> "meta" and/or "id":
//   "default" (STRING): the value taken when no rule applies;
//   every compound child is a rule whose name is the value it gives; each
//   STRING child of a rule is one group of conditions: its name lists
//   neighbour positions and its value lists tag names, both split at ">",
//   part i of one with part i of the other.
// A position starts at the block itself; "E"/"W" move +1/-1 on x, "S"/"N"
// +1/-1 on z, "U"/"D" +1/-1 on y; a "!" negates the condition. It is stored
// as 9 * (x + 1) + 3 * (z + 1) + (y + 1), 0 to 26, 13 being the block.

#include <QByteArray>
#include <QPair>
#include <QVector>

// One "key=value" part of a states text, split once when the table loads.
using StatePair = QPair<QByteArray, QByteArray>;

struct NeighbourCondition
{
    quint8 position = 13;  // index into a 3x3x3 neighbourhood
    bool negated = false;
    QVector<quint8> codes; // tag codes, in list order
};

struct ModifierRule
{
    enum Target : quint8 { META = 0, ID = 1 };

    Target target = META;
    QByteArray value;                          // the meta or id the rule gives
    QVector<StatePair> pairs;                  // a meta value's parts (empty: apply `value` as text)
    QVector<QVector<NeighbourCondition>> groups; // any group holds -> the rule applies
};

struct TagModifier
{
    QVector<ModifierRule> rules; // in file order
    QByteArray id;               // default target id, empty for none
    QByteArray meta;             // default target states, empty for none
    QVector<StatePair> metaPairs; // its parts (empty: apply `meta` as text)
    quint32 positions = 0;       // bit i: a condition reads the neighbour at position i
};

#pragma once

// Items an offered output version does not have, written as the nearest
// item it has.
//
// Each offered version's own item list (minecraft-data's items.json of the
// version, or the newest older list) decides whether the name an item is
// written under at that version is one the game knows: Java from 1.13 by
// name, Java 1.8.8 to 1.12.2 and the console saves (Java 1.12's list) by
// their numbered-era name (or number), Bedrock by the name of the form its band writes
// (BedrockItemForms). Where it is not, the candidates of the hand table
// "item_standins.json" are tried in order, and the first one the version
// writes under a listed name is written instead, in a record marked
// "fallback" that a conversion reports by the kind written ("fallbackName",
// that kind's name in this table); where the version lists the item
// again (a later version), its own form comes back.
//
// Java 1.12.2 and the consoles keep spawn eggs as "spawn_egg" with the mob
// in the item's tag (the converter scripts add it): every "<mob>_spawn_egg"
// is written as that item there. A Bedrock version without the mob
// ("bedrockSince" of the hand table "entity_ids.json") lacks its egg,
// whatever form the egg would take.
//
// One instance, used on one thread.

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVector>

#include <functional>

class TagCompound;

class ItemStandIns
{
public:
    // Reads the hand table from `tablesDir` and the Java item lists of the
    // offered Java versions from the minecraft-data folder `dataDir`. False
    // with *error set when one is missing or malformed.
    bool load(const QString& dataDir, const QString& tablesDir, QString* error);

    // The candidates for an item `name` (a Java 1.20.5 name), nearest first.
    // `isBlock`: the item is a block's.
    QVector<QByteArray> candidates(const QByteArray& name, bool isBlock) const;

    // Adds the Java records ("j", and "c" for the consoles) of every item the
    // offered Java versions lack.
    void applyJava(TagCompound* items);
    // Adds the Bedrock records ("b") of every item that an offered Bedrock
    // version lacks; `listed(version, name)` tells whether that version's
    // list has the item name.
    void applyBedrock(TagCompound* items, const std::function<bool(int, const QByteArray&)>& listed);

    QString summary() const;

private:
    struct Form
    {
        QByteArray id;
        QByteArray meta;
        bool valid = false;
        double key = -1; // the key of its record
        // Its record is itself a stand-in ("fallback"), for the kind named
        // "fallbackName" where it gives one.
        bool fallback = false;
        QByteArray fallbackName;
        bool operator==(const Form& o) const { return id == o.id && meta == o.meta && valid == o.valid; }
    };
    // The form a family of records writes at `version` (the newest record
    // not newer than it and not input-only).
    static Form formAt(TagCompound* family, int version);
    // Adds to `family` the records that write a stand-in at each of
    // `versions` (ascending) where `listed` says the version lacks the form
    // in force; returns whether one was added.
    bool standInFamily(TagCompound* items, const QByteArray& name, const char* family, const QVector<int>& versions,
                       const std::function<bool(int, const Form&)>& listed, QSet<QString>* kinds);

    QHash<QByteArray, QByteArray> m_items;            // item -> its first candidate
    struct Rule
    {
        QByteArray from; // part of a name
        QByteArray to;   // its replacement, or the whole candidate
        bool whole = false;
    };
    QVector<Rule> m_rules;
    QByteArray m_block, m_item;                       // the last candidates
    QSet<QByteArray> m_blocks;                        // names of the newest Java list's blocks
    QMap<int, QSet<QByteArray>> m_java;               // offered flat Java version -> its list's names
    QMap<int, QSet<QByteArray>> m_numbered;           // numbered Java version -> its list's names and ids
    QMap<int, QHash<QByteArray, QSet<QByteArray>>> m_numberedValues; // ... -> name -> its data values, where listed
    QMap<QString, int> m_standIns;                    // edition -> items given a stand-in
    QHash<QByteArray, int> m_bedrockMobSince;         // mob -> the first Bedrock version that has it
};

#pragma once

// The name and data value each offered Bedrock version writes an item with.
//
// Bedrock named many items after their block and told them apart by the
// data value ("stone" 1 is granite, "planks" 2 birch planks) until a later
// version gave each its own name (with no data value). The item table of the
// current game gives the new name with the old data value, and the older
// forms are read only: an item written that way is unknown to a version
// before the rename and has a stray data value in one after it.
//
// Each offered version's item list (minecraft-data's bedrock/<v>/items.json,
// the newest list not newer than the version; the oldest list for versions
// before it) decides: an item whose name the version lists is written under
// that name (data 0 where the data value was only the older form's); else
// under its first older form the version lists; else as before. The records
// are keyed by the first offered version of each form, so the conversion
// tables pick the form of their output version. Versions older than every
// list with version names of items also hold to the newest list before them
// (Bedrock 1.0's): an item that list lacks is written in an older form it
// has (cocoa beans a "dye" with its data value, a spawn egg a "spawn_egg"
// with its mob's number from the open entity list).
//
// One instance, used on one thread.

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVector>

class TagCompound;

class BedrockItemForms
{
public:
    // Reads the item lists of the offered Bedrock versions from the
    // minecraft-data folder `dataDir` (its "dataPaths.json" names them).
    // False with *error set when one is missing.
    bool load(const QString& dataDir, QString* error);
    // Rewrites the Bedrock output records of the "items" category.
    // REQUIRES: load() succeeded; the older forms are in the category as
    // input-only records at "0".
    void apply(TagCompound* items);
    // Adds the older form of each spawn egg ("spawn_egg" with the number of
    // its mob), read and written where a version lacks the named egg.
    // REQUIRES: load() succeeded; before apply().
    void addSpawnEggForms(TagCompound* items) const;
    // Whether the item list of the offered Bedrock version `version` has
    // the item name `name`.
    bool listed(int version, const QByteArray& name) const;
    QString summary() const;

private:
    struct Band
    {
        int version = 0; // the first offered version that writes this list's names
        QString list;    // the list's version name
        QSet<QByteArray> names;
        bool beforeList = false; // its versions are older than its list
        QHash<QByteArray, QByteArray> squashed; // a listed name without underscores, in lower case -> the name
    };
    QSet<QByteArray> m_before;            // the newest list older than every offered version
    QHash<QByteArray, int> m_entityNumber; // Bedrock entity name -> its number
    QVector<Band> m_bands; // ascending; the first one starts at 0
    int m_rewritten = 0;
};

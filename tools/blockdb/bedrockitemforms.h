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
// the newest list not newer than the version) decides: an item whose name
// the version lists is written under that name (data 0 where the data value
// was only the older form's); else under its first older form the version
// lists; else as before. The records are keyed by the first offered version
// of each form, so the conversion tables pick the form of their output
// version.
//
// Bedrock 1.16.100 renamed many items ("fireworks" became
// "firework_rocket", "bucket" 8 "water_bucket", "record_cat"
// "music_disc_cat") and the public lists begin after it. A version before
// it writes the items of the oldest list (1.16.201's) that it has, in the
// names before the renaming (the open rename table beside the upgrade
// steps); which items it has, the hand table "bedrock_item_since.json" says
// (block items by the game's own id:meta table of 1.9 or 1.12 and the legacy
// block numbers, others by the version that brought them). An item it lacks
// keeps the current name here, which its list does not have: ItemStandIns
// then writes a stand-in. The older names are read too, so that a world of
// such a version brings its items in whatever the output.
//
// One instance, used on one thread.

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

class QJsonArray;
class TagCompound;

class BedrockItemForms
{
public:
    // Reads the item lists of the offered Bedrock versions from the
    // minecraft-data folder `dataDir` (its "dataPaths.json" names them), the
    // rename table and legacy block numbers from beside the upgrade steps
    // in `schemaDir`, and the hand table from `tablesDir`. `blockTables`:
    // the legacy numbers of the blocks of Bedrock's own id:meta tables, by
    // their version name ("1.9.0", "1.12.0"). False with *error set when
    // one is missing or names what is not there.
    bool load(const QString& dataDir, const QString& schemaDir, const QString& tablesDir,
              const QHash<QString, QSet<int>>& blockTables, QString* error);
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
    struct Band;
    bool loadBeforeRenaming(const QString& schemaDir, const QString& tablesDir, QString* error);
    // Fills `band` with the items of the oldest list (`list`) that the
    // offered version `name` has before the renaming.
    bool itemsBeforeRenaming(const QString& name, const QJsonArray& list, const QHash<QString, QSet<int>>& blockTables,
                             Band* band, QString* error) const;

    struct Band
    {
        int version = 0; // the first offered version that writes this list's names
        QString list;    // the list's version name
        QSet<QByteArray> names;
        QHash<QByteArray, QByteArray> squashed; // a listed name without underscores, in lower case -> the name
        bool beforeRenaming = false; // a version before 1.16.100: `names` are the older names
        QSet<QByteArray> present;    // ... the names of the oldest list it has
    };
    // Bedrock's item names before 1.16.100 by the later name: the name and
    // data value.
    QHash<QByteArray, QPair<QByteArray, QByteArray>> m_olderName;
    QHash<QByteArray, int> m_numberedEggs; // the named eggs that were a "spawn_egg", with their mob's number
    QHash<QByteArray, int> m_legacyBlocks; // block name -> its legacy number
    QJsonObject m_since;       // the hand table
    QHash<QByteArray, int> m_entityNumber; // Bedrock entity name -> its number
    QVector<Band> m_bands; // ascending; the first one starts at 0
    int m_rewritten = 0;
};

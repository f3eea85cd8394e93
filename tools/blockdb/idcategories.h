#pragma once

// The id categories of the block database that the converter scripts read
// through their "ConversionTable" global: "blockEntities" (block-entity ids)
// and "entities" (entity ids). Both are laid out like "items": one entry per
// kind, keyed by the name the scripts use, with "j", "b" and "c" version
// compounds giving the kind's id in each edition from a version on.
//
//   blockEntities: the hand table block_entity_ids.json (no open data lists
//     block entities).
//   entities: the Java 1.20.5 entity list; each name keyed at the first
//     DataVersion whose open list has it (the 1.12 list: 819), the Bedrock
//     id from the open Bedrock lists, and the hand table entity_ids.json for
//     renames, ids before 1.11 and what the lists lack.
//
// Console saves keep the Java id in effect at 1343 (their chunks follow
// Java 1.12), so every kind with such an id gets a "c" record at 0.

#include <QString>

class TagCompound;

namespace IdCategories {

// Appends the two categories to the database's "data" compound. `dataDir`
// is the open data's "data" folder, `tablesDir` the hand tables' folder.
// False with *error set when a source is missing or malformed (then
// nothing is appended).
bool add(TagCompound* data, const QString& dataDir, const QString& tablesDir, QString* error);

} // namespace IdCategories

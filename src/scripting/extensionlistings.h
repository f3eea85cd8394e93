#pragma once

#include "scripting/extensiondescriptor.h"

#include <QByteArray>
#include <QImage>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>

// What the extensions page lists, read from the extensions folder, the
// settings and the hub document; and the writes its reordering makes.
// GUI thread (reads the settings and the manager's last scan).
namespace ExtensionListings {

struct Listing
{
    QString id; // installed: the lower-case id; hub: the hub document's key
    ExtensionDescriptor descriptor;
    // Installed only: why the manifest cannot be used; empty when it can.
    QString problem;
};

// The installed extensions in run order, each described by its
// "manifest.json"; an id whose folder is gone is left out. One whose
// manifest is missing, does not parse or holds
// no object is listed all the same, so that it can be seen and removed:
// its descriptor then names the folder and describes `problem`, and
// "Extension manifest could not be parsed: <id>" goes to the debug log.
// One whose manifest lacks a required key (ExtensionDescriptor::fromJson)
// keeps what was read before it, is named by its folder when it has no
// name, and `problem` names the key.
QList<Listing> installed();

// The hub document's entries in its key order, without those installed
// (registered in the settings or present as a folder, in any case). Empty
// while the document is null.
QList<Listing> hub(const QJsonDocument& hubDocument);

// Whether the hub offers an update of the installed extension `id` at
// `installedVersion`: true when a hub key equal to `id` in lower case has a
// different version string (the last such key wins); *listing receives that
// hub entry.
bool updateFor(const QJsonDocument& hubDocument, const QString& id, const QString& installedVersion,
               ExtensionDescriptor* listing);

// The largest thumbnail side taken from the hub, in pixels.
constexpr int kThumbnailSide = 64;
// The PNG `bytes` as a thumbnail; null when they are no PNG, empty, or
// larger than kThumbnailSide on a side.
QImage thumbnail(const QByteArray& bytes);

// Moves the item at `source` of `ids` into the gap `gap` (0 before the
// first item … ids->size() after the last). Returns false, changing
// nothing, when that leaves the order as it was (the gap just before or
// just after the item) or an index is out of range.
bool moveToGap(QStringList* ids, int source, int gap);

// Writes "app/extensions/<id>/priority" = position for every id of `ids`
// and makes it the manager's run order (ExtensionsManager::setRunOrder).
void storePriorities(const QStringList& ids);

} // namespace ExtensionListings

#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The region editions of the PlayStation 3 game a converted world can be
// saved for. A region is an index 0-4 (stored as decimal text in
// "metadata/ps3/region"); each has the product code that starts the name of
// every save folder of that edition. Pure functions, any thread.
namespace PS3SaveRegions {

constexpr int count = 5;

// The text the region list shows, e.g. "US Digital (NPUB)"; empty outside 0-4.
QString displayText(int region);

// The save folder name's start, e.g. "NPUB31419--"; empty outside 0-4.
QString folderPrefix(int region);

// The stored setting as a region; anything but "0" to "4" is region 0, so a
// save folder name always carries a product code.
int fromSetting(const QString& stored);

// The region of an existing save, by the first four characters of its
// SAVEDATA_DIRECTORY; -1 when none of the five codes matches.
int fromSaveDirectory(const QByteArray& directory);

// The save folder name: the region's prefix and the time "yyMMddHHmmss".
// REQUIRES: region in 0-4.
QString saveFolderName(int region, const QDateTime& timeStamp);

} // namespace PS3SaveRegions

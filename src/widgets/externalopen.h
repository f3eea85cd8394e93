#pragma once

#include <QString>
#include <QUrl>

// Opening a folder or a web page in the program the desktop keeps for it
// (file manager, browser). Where none is set up, or it will not start, the
// user is told in a notification that names the place to open by hand,
// instead of the click doing nothing. GUI thread only.
namespace ExternalOpen {

// Opens `url`; false, after an "ERROR-" notification of `failure` followed
// by the folder's path or the page's address, when it could not be opened.
bool open(const QUrl& url, const QString& failure);

// What opens a URL (QDesktopServices::openUrl unless replaced; tests).
using Opener = bool (*)(const QUrl& url);
// Replaces the opener; nullptr restores QDesktopServices::openUrl.
void setOpenerForTesting(Opener opener);

} // namespace ExternalOpen

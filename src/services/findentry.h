#pragma once

#include <QString>

// The entry of `folder` named `name`, found by a case-insensitive match when
// no entry is spelled exactly so (names are compared in lower case; among
// several matches the first in sorted order wins). Returns its absolute
// path, or an empty string when nothing matches or `folder` is empty (which
// never means the current folder). `name` is one path component: a name
// with "/" or "\\", and "." or "..", match nothing.
QString findEntryIgnoringCase(const QString& folder, const QString& name);

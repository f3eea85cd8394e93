#pragma once

#include <QString>

// The program's own version, "0.9.0". The update check compares the web
// service's answer with it for exact equality; the about dialog shows it.
extern const QString appVersion;

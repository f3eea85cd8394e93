#pragma once

// The settings the tests of extensions and styles start from.

#include "testsupport.h"

#include "scripting/extensionsmanager.h"
#include "services/appsettings.h"

#include <QDir>

namespace vxltest {

// A fresh working directory holding an empty extensions folder, no
// extension listed, the default time limit of a call, and the current
// layout of the extensions' settings (scans keep the folder).
inline void freshExtensionSettings()
{
    AppSettings* settings = AppSettings::instance();
    settings->setValue(QStringLiteral("paths/workingDir"), makeTempDir(QStringLiteral("wd")));
    settings->remove(QStringLiteral("app/extensions"));
    settings->remove(QStringLiteral("extensions/timeLimitSeconds"));
    settings->setValue(QStringLiteral("app/extensions/internalVersion"), 2);
    QDir().mkpath(ExtensionsManager::extensionsFolder());
}

} // namespace vxltest

#include "services/appversion.h"

const QString appVersion = QStringLiteral("0.9.0");

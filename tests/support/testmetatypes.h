#pragma once

// Meta types of Qt's own value classes that Qt leaves undeclared, for the
// columns of test data. Declared once here: test files compiled in one unit
// of a runner program (testmain.h) would otherwise declare them twice.

#include <QMargins>
#include <QMetaType>

Q_DECLARE_METATYPE(QMargins)

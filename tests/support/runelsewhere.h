#pragma once

// A test file whose long functions CTest runs as further runs of their own
// (each naming its functions, so that a machine with many cores runs them
// side by side): the file's own run is given their names, separated by
// commas, in VXL_RUN_ELSEWHERE, and skips them. Called from the test
// class's init(); a run of the program by hand, without the variable, runs
// every function.

#include <QString>
#include <QStringList>
#include <QtTest>

namespace vxltest {

inline void skipIfRunElsewhere()
{
    static const QStringList elsewhere = qEnvironmentVariable("VXL_RUN_ELSEWHERE").split(',', Qt::SkipEmptyParts);
    if (elsewhere.contains(QString::fromLatin1(QTest::currentTestFunction())))
        QSKIP("this function has a CTest run of its own");
}

} // namespace vxltest

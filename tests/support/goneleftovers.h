#pragma once

// What a save cut short leaves: files and folders the test made, recorded
// as made (MadeRecord) by a process that has ended since, as a save killed
// half way records them. Include in one source file of a test program.

#include "services/maderecord.h"
#include "testsupport.h"

#include <QProcess>
#include <QScopedPointer>

// Arguments: world ("-" for none, "discarded" for old worlds being
// removed), paths. Records the paths as made by this process and ends.
VXL_TEST_CHILD(recordMade)
{
    for (const QString& path : args.mid(1)) {
        if (args.at(0) == "discarded")
            MadeRecord::addDiscarded(path);
        else
            MadeRecord::add(path, args.at(0) == "-" ? QString() : args.at(0));
    }
    return 0;
}

namespace vxltest {

// Records `paths` (which exist) as what a save of `world` that was cut
// short made; `world` "discarded": as old worlds it was removing.
inline void madeByAGoneSave(const QStringList& paths, const QString& world = QString())
{
    QScopedPointer<QProcess> child(
        vxltest::startChild("recordMade", QStringList {world.isEmpty() ? QStringLiteral("-") : world} + paths));
    QVERIFY(child->waitForFinished(30000));
    QCOMPARE(child->exitCode(), 0);
}

} // namespace vxltest

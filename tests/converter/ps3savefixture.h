#pragma once

// A finished conversion to PlayStation 3, ready to be saved: a converter
// workspace in save mode over a small Java Edition folder, whose output
// world holds level.dat and one chunk and finished at 2024-01-31 23:59:59.

#include "conversion/conversionmetatypes.h"
#include "converter/conversionrun.h"
#include "converter/converterworkspace.h"
#include "scriptedrun.h"
#include "services/appsettings.h"
#include "testsupport.h"
#include "world/consolecodec.h"
#include "world/consoleworld.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

class Ps3SaveFixture
{
public:
    // REQUIRES: setupWorkingDirectory() has run.
    Ps3SaveFixture()
    {
        registerConversionEngineMetaTypes();
        javaWorld = vxltest::makeTempDir("java");
        vxltest::writeFile(javaWorld + "/level.dat", QByteArray("\x0a\x00\x00\x00", 4));
        AppSettings::instance()->setValue("converter/general/copyJava", false);
        ConversionRun::setFactoryForTesting(
            [](WorldAccess*, WorldAccess* output, const VersionInfo&, const ConversionOptions&) {
                return new ScriptedRun([output](ScriptedRun* run) {
                    output->writeFile("level.dat", QByteArray("\x0a\x00\x00\x00", 4), true);
                    output->writeFile("r.0.0.mcr/:CHUNK/0,0",
                                      compressChunkPs3(QByteArray(2000, '\x07'), false, false), true);
                    run->count = 1;
                    run->end(ErrorStatus(1, QString()));
                });
            });
        host.reset(new QWidget);
        auto* layout = new QVBoxLayout(host.get());
        workspace.reset(new ConverterWorkspace(0, javaWorld, 3, "TU73 (Latest)", layout, {}));
        QSignalSpy saveMode(workspace.get(), &ConverterWorkspace::switchedToSaveMode);
        ready = saveMode.wait(10000) || saveMode.count() == 1;
        ConversionRun::setFactoryForTesting({});
        if (ready) {
            output()->timeStamp = QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59));
            ready = output()->hasFile("level.dat") && output()->hasFile("r.0.0.mcr");
        }
    }

    ConsoleWorld* output() const { return qobject_cast<ConsoleWorld*>(workspace->outputWorld); }

    QString javaWorld;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<ConverterWorkspace> workspace;
    bool ready = false;
};

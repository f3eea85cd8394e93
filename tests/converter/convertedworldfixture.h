#pragma once

// A finished conversion, ready to be saved: a converter workspace in save
// mode over a small Java Edition folder, whose output world of the given
// edition holds level.dat (named "Converted") and one chunk, and finished at
// 2024-01-31 23:59:59. Java Edition output also holds a region file and a
// data file.

#include "conversion/conversionmetatypes.h"
#include "converter/conversionrun.h"
#include "converter/converterworkspace.h"
#include "nbt/bytehelpers.h"
#include "nbt/compression.h"
#include "nbt/nbtparser.h"
#include "nbt/tagcompound.h"
#include "nbt/tagint.h"
#include "nbt/tagstring.h"
#include "scriptedrun.h"
#include "services/appsettings.h"
#include "testsupport.h"
#include "world/consolecodec.h"
#include "world/consoleworld.h"
#include "world/virtualworldpath.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

class ConvertedWorldFixture
{
public:
    // The key of the Bedrock Edition output's one chunk record (chunk 0,0,
    // version tag).
    static QByteArray bedrockChunkKey() { return QByteArray("\x00\x00\x00\x00\x00\x00\x00\x00\x2c", 9); }

    // level.dat trees: root { Data { LevelName, Kept } } for Java Edition
    // and the consoles, root { LevelName, Kept } for Bedrock Edition.
    static QByteArray levelTree(bool bedrock, const QByteArray& name = "Converted")
    {
        TagCompound root;
        TagCompound* holder = &root;
        if (!bedrock)
            holder = static_cast<TagCompound*>(root.addChild(new TagCompound("Data")));
        holder->addChild(new TagString("LevelName", name));
        holder->addChild(new TagInt("Kept", 1234));
        return NBTParser(bedrock).serialize(&root);
    }

    // REQUIRES: setupWorkingDirectory() has run.
    explicit ConvertedWorldFixture(int edition)
    {
        registerConversionEngineMetaTypes();
        javaWorld = vxltest::makeTempDir("java");
        vxltest::writeFile(javaWorld + "/level.dat", QByteArray("\x0a\x00\x00\x00", 4));
        AppSettings::instance()->setValue("converter/general/copyJava", false);
        ConversionRun::setFactoryForTesting([edition](WorldAccess*, WorldAccess* output, const VersionInfo&,
                                                      const ConversionOptions&) {
            return new ScriptedRun([edition, output](ScriptedRun* run) {
                fill(edition, output);
                run->count = 1;
                run->end(ErrorStatus(1, QString()));
            });
        });
        host.reset(new QWidget);
        auto* layout = new QVBoxLayout(host.get());
        const QString version = edition == 0 ? "1.20.5 (Latest)" : edition == 1 ? "1.20.80 (Latest)" : "TU73 (Latest)";
        workspace.reset(new ConverterWorkspace(0, javaWorld, edition, version, layout, {}));
        QSignalSpy saveMode(workspace.get(), &ConverterWorkspace::switchedToSaveMode);
        ready = saveMode.wait(30000) || saveMode.count() == 1;
        ConversionRun::setFactoryForTesting({});
        if (ready) {
            workspace->outputWorld->timeStamp = QDateTime(QDate(2024, 1, 31), QTime(23, 59, 59));
            ready = !workspace->outputWorld->readFile("level.dat").isEmpty();
        }
    }

    ConsoleWorld* output() const { return qobject_cast<ConsoleWorld*>(workspace->outputWorld); }
    QString outputFolder() const { return workspace->outputWorld->path; }

    QString javaWorld;
    std::unique_ptr<QWidget> host;
    std::unique_ptr<ConverterWorkspace> workspace;
    bool ready = false;

private:
    // Runs on the job's thread while the output world is open.
    static void fill(int edition, WorldAccess* output)
    {
        switch (edition) {
        case 0:
            output->writeFile("level.dat", gCompress(levelTree(false)), true);
            output->writeFile("region/r.0.0.mca", QByteArray(8192, '\0') + QByteArray(4096, '\x05'), true);
            output->writeFile("data/raids.dat", QByteArray("raid data"), true);
            break;
        case 1: {
            const QByteArray body = levelTree(true);
            output->writeFile("level.dat", QByteArray("\x0a\x00\x00\x00", 4) + uint32ToBytesLE(quint32(body.size())) + body,
                              true);
            output->writeFile(VirtualWorldPath::databaseRecord(bedrockChunkKey()), QByteArray("\x28", 1), true);
            output->writeFile(VirtualWorldPath::databaseRecord("~local_player"), levelTree(true, "player"), true);
            break;
        }
        default: {
            auto* console = qobject_cast<ConsoleWorld*>(output);
            output->writeFile("level.dat", levelTree(false), true);
            output->writeFile("r.0.0.mcr/:CHUNK/0,0", console->chunkCompressor(QByteArray(2000, '\x07'), false, false),
                              true);
            break;
        }
        }
    }
};

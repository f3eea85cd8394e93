#include "scripting/convertercontext.h"

#include "lua/luanbtparser.h"
#include "lua/luaruntime.h"
#include "scripting/luachunkaccess.h"
#include "scripting/luaconversiontableaccess.h"
#include "scripting/luaconverterworkeraccess.h"
#include "scripting/luadatabaseaccess.h"
#include "scripting/luascriptingconverters.h"
#include "services/appsettings.h"

#include <QDebug>
#include <QFileInfo>

ConverterContext::ConverterContext()
{
    registerScriptingConverters();
    const QString workingDir = AppSettings::instance()->value(QStringLiteral("paths/workingDir")).toString();
    const QString folder = workingDir + QStringLiteral("/CONVERTER/scripts");
    const QString script = folder + QStringLiteral("/main.lua");
    scriptFileExists = QFileInfo(script).isFile();
    runtime = scriptFileExists ? new LuaRuntime(script, false, false) : new LuaRuntime(folder, false, true);

    tableAccess = QSharedPointer<LuaConversionTableAccess>::create();
    chunkAccess = QSharedPointer<LuaChunkAccess>::create();
    workerAccess = QSharedPointer<LuaConverterWorkerAccess>::create();
    runtime->setGlobalObject("ConversionTable", tableAccess);
    runtime->setGlobalObject("Chunk", chunkAccess);
    runtime->setGlobalObject("Database", QSharedPointer<LuaDatabaseAccess>::create());
    runtime->setGlobalObject("NBT", QSharedPointer<LuaNBTParser>::create());
    runtime->setGlobalObject("ConverterWorker", workerAccess);
}

ConverterContext::~ConverterContext()
{
    if (runtime && runtime->isRunning())
        runtime->collectGarbage();
    delete runtime;
}

void ConverterContext::start()
{
    if (!runtime)
        return;
    // Without main.lua there is nothing to run: a failed start.
    if (!scriptFileExists || !runtime->runFile()) {
        qDebug().noquote() << QStringLiteral("ERROR-Converter script failed to start!");
        delete runtime;
        runtime = nullptr;
        return;
    }
    skipEmpty = runtime->globalIsTrue("ConvertChunkSkipsEmpty");
}

void ConverterContext::bindChunks(Chunk* input, Chunk* output)
{
    chunkAccess->input = input;
    chunkAccess->output = output;
}

void ConverterContext::setVersionIndex(int index)
{
    tableAccess->versionIndex = index;
}

LuaScriptHost* ConverterContext::createStarted(ConversionTargets* tables, QObject* worker)
{
    auto* context = new ConverterContext();
    context->tableAccess->tables = tables;
    context->tableAccess->versionIndex = 0;
    context->workerAccess->worker = worker;
    context->start();
    return context;
}

#include "scripting/luaconverterworkeraccess.h"

#include <QDebug>

qlonglong LuaConverterWorkerAccess::NextActorCount()
{
    qlonglong next = 0;
    if (QObject* w = worker.data())
        QMetaObject::invokeMethod(w, "nextActorCount", Qt::DirectConnection, Q_RETURN_ARG(qlonglong, next));
    return next;
}

int LuaConverterWorkerAccess::ReportDropped(const QString& kind)
{
    int count = 0;
    if (QObject* w = worker.data()) {
        QMetaObject::invokeMethod(w, "reportDroppedBlockEntity", Qt::DirectConnection, Q_RETURN_ARG(int, count),
                                  Q_ARG(QString, kind));
        return count;
    }
    count = ++m_dropped[kind];
    if (count == 1)
        qDebug().noquote() << QStringLiteral("WARNING-Block entities of the kind \"%1\" cannot be converted and "
                                             "are left out.")
                                  .arg(kind);
    return count;
}

int LuaConverterWorkerAccess::ReportDroppedEntity(const QString& kind)
{
    int count = 0;
    if (QObject* w = worker.data()) {
        QMetaObject::invokeMethod(w, "reportDroppedEntity", Qt::DirectConnection, Q_RETURN_ARG(int, count),
                                  Q_ARG(QString, kind));
        return count;
    }
    count = ++m_droppedEntities[kind];
    if (count == 1)
        qDebug().noquote()
            << QStringLiteral("WARNING-Entities of the kind \"%1\" cannot be converted and are left out.").arg(kind);
    return count;
}

void LuaConverterWorkerAccess::ReportStandIn(const QString& category, const QString& kind, const QString& writtenAs)
{
    if (QObject* w = worker.data())
        QMetaObject::invokeMethod(w, "reportStandIn", Qt::DirectConnection, Q_ARG(QString, category),
                                  Q_ARG(QString, kind), Q_ARG(QString, writtenAs));
}

void LuaConverterWorkerAccess::Warn(const QString& text)
{
    qDebug().noquote() << QStringLiteral("WARNING-") + text;
}

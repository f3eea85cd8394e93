#include "scripting/luaconverterworkeraccess.h"

#include <QDebug>

qlonglong LuaConverterWorkerAccess::NextActorCount()
{
    qlonglong next = 0;
    if (QObject* w = worker.data())
        QMetaObject::invokeMethod(w, "nextActorCount", Qt::DirectConnection, Q_RETURN_ARG(qlonglong, next));
    return next;
}

int LuaConverterWorkerAccess::countLeftOut(const char* report, QHash<QString, int>& own, const QString& kind,
                                           const QString& firstWarning)
{
    int count = 0;
    if (QObject* w = worker.data()) {
        QMetaObject::invokeMethod(w, report, Qt::DirectConnection, Q_RETURN_ARG(int, count), Q_ARG(QString, kind));
        return count;
    }
    count = ++own[kind];
    if (count == 1)
        qDebug().noquote() << firstWarning.arg(kind);
    return count;
}

int LuaConverterWorkerAccess::ReportDropped(const QString& kind)
{
    return countLeftOut("reportDroppedBlockEntity", m_dropped, kind,
                        QStringLiteral("WARNING-Block entities of the kind \"%1\" cannot be converted and are left out."));
}

int LuaConverterWorkerAccess::ReportDroppedEntity(const QString& kind)
{
    return countLeftOut("reportDroppedEntity", m_droppedEntities, kind,
                        QStringLiteral("WARNING-Entities of the kind \"%1\" cannot be converted and are left out."));
}

int LuaConverterWorkerAccess::ReportDroppedEnchantment(const QString& kind)
{
    return countLeftOut("reportDroppedEnchantment", m_droppedEnchantments, kind,
                        QStringLiteral("WARNING-Enchantments \"%1\" are not in the output version and are left out "
                                       "of the items that had them."));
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

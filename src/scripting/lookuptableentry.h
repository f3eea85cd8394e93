#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// A block database entry as scripts see it ("Database:find"). `valid` false:
// no entry (name and tags empty, blockFormat 0, icon -1).
struct LookupTableEntry
{
    bool valid = false;
    QString name;        // entry key
    QStringList tags;
    qint32 blockFormat = 0;
    qint32 icon = -1;    // icon index; -1 none
};
Q_DECLARE_METATYPE(LookupTableEntry)

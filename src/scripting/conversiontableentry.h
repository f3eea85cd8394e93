#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>

// The output side of a conversion table entry as scripts see it
// ("ConversionTable:lookup"). `valid` false: no entry; the rest is empty or 0.
struct ConversionTableEntry
{
    bool valid = false;
    QString id;          // output id
    QString meta;        // output meta
    QString name;        // entry key
    QStringList tags;
    qint32 version = 0;  // output version
    qint32 blockFormat = 0; // format of the output block ("blocks" only, else 0)
};
Q_DECLARE_METATYPE(ConversionTableEntry)

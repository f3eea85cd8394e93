#pragma once

#include <QMetaType>
#include <QString>

// What an NBT editor page knows of its open file, handed to the style
// extensions with the root tag. Scripts see type, edition and path as a
// read-only table; standaloneFile stays native.
struct NBTFileContext
{
    qint32 type = 0;            // bits of the editor's file type (FILE_TYPE values)
    qint32 edition = 0;         // EDITION value: 0 JAVA, 1 BEDROCK, 2 CONSOLE
    QString path;
    bool standaloneFile = false; // true only in a single-file workspace
};
Q_DECLARE_METATYPE(NBTFileContext)

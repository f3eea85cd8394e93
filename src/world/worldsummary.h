#pragma once

#include <QImage>
#include <QMetaType>
#include <QString>

// What the world lists and headers show of a world. A plain value: copied
// field by field (the icon included) and safe to hand between threads.
//
// The icon is a QImage rather than a pixmap so that a summary can be read on
// a worker thread (pixmaps belong to the GUI thread); a view turns it into a
// pixmap where it draws it.
struct WorldSummary
{
    QString name;
    int flags = 0;            // free for the caller; the storage classes leave it 0
    qint64 lastPlayed = 0;    // milliseconds since the epoch
    QImage icon;              // null when the world has none
    qint64 currentTick = 0;
    QString gameMode = QStringLiteral("-");
    QString difficulty = QStringLiteral("-");
    int spawnX = 0;
    int spawnZ = 0;
    int version = 0;          // Java Edition: DataVersion; Bedrock: game version number
    bool commandsEnabled = false;

    // "Survival", "Creative", "Adventure", "Spectator" for 0 to 3, otherwise "-".
    // Bedrock knows no spectator mode: its readers pass withSpectator = false.
    static QString gameModeName(int gameType, bool withSpectator = true);
    // "Peaceful", "Easy", "Normal", "Hard" for 0 to 3, otherwise "-".
    static QString difficultyName(int difficulty);
};

Q_DECLARE_METATYPE(WorldSummary)

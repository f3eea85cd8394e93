#include "world/worldsummary.h"

QString WorldSummary::gameModeName(int gameType, bool withSpectator)
{
    switch (gameType) {
    case 0: return QStringLiteral("Survival");
    case 1: return QStringLiteral("Creative");
    case 2: return QStringLiteral("Adventure");
    case 3: return withSpectator ? QStringLiteral("Spectator") : QStringLiteral("-");
    default: return QStringLiteral("-");
    }
}

QString WorldSummary::difficultyName(int difficulty)
{
    switch (difficulty) {
    case 0: return QStringLiteral("Peaceful");
    case 1: return QStringLiteral("Easy");
    case 2: return QStringLiteral("Normal");
    case 3: return QStringLiteral("Hard");
    default: return QStringLiteral("-");
    }
}

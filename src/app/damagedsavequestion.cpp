#include "app/damagedsavequestion.h"

#include "widgets/dialoghost.h"
#include "widgets/smalldialog.h"
#include "world/bedrockworld.h"

namespace DamagedSaveQuestion {

QString text(WorldAccess* world)
{
    auto* bedrock = qobject_cast<BedrockWorld*>(world);
    if (!bedrock)
        return QString();
    const QString damage = bedrock->readDamage().text();
    if (damage.isEmpty())
        return QString();
    return QStringLiteral("This world's database is damaged: %1. Saving replaces the world with what was read "
                          "here, and what could not be read may be lost for good. Keep a copy of the world before "
                          "you save it.\n\nSave anyway?")
        .arg(damage);
}

bool mayProceed(WorldAccess* world)
{
    const QString question = text(world);
    if (question.isEmpty())
        return true;
    SmallDialog dialog(dialogHost(), QStringLiteral("Damaged World"), question, 1);
    dialog.fitMessage();
    return dialog.exec() == 0;
}

} // namespace DamagedSaveQuestion

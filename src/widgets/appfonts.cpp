#include "widgets/appfonts.h"

#include "widgets/resources.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

QString monospaceFamily()
{
    return QStringLiteral("DejaVu Sans Mono");
}

int addApplicationFonts()
{
    initResources();
    static const char* const files[] = {
        ":/fonts/Lato-Regular.ttf",
        ":/fonts/Lato-Italic.ttf",
        ":/fonts/Lato-Bold.ttf",
        ":/fonts/DejaVuSansMono.ttf",
    };
    int added = 0;
    QString mono;
    for (const char* file : files) {
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(file));
        if (id < 0)
            continue;
        ++added;
        if (QByteArray(file).endsWith("DejaVuSansMono.ttf")) {
            const QStringList families = QFontDatabase::applicationFontFamilies(id);
            if (!families.isEmpty())
                mono = families.first();
        }
    }
    if (mono.isEmpty())
        mono = monospaceFamily();
    QFont::insertSubstitution(QStringLiteral("Lucida Console"), mono);
    QFont::insertSubstitution(QStringLiteral("Courier"), mono);
    return added;
}

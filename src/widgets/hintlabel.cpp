#include "widgets/hintlabel.h"

#include "widgets/uiscale.h"

#include <QLabel>

QLabel* makeHintLabel(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(scaledFont(QStringLiteral("Lato"), 11));
    label->setStyleSheet(QStringLiteral("color: #8d99a8; background: transparent;"));
    return label;
}

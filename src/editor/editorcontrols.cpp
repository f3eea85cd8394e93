/*
 * Builds two pieces shared by the editor's panels: a bold one-line rich-text tool tip, and a panel
 * close button that carries it.
 */
#include "editor/editorcontrols.h"

#include "widgets/custombutton.h"
#include "widgets/iconstore.h"

QString editorToolTip(const QString& name)
{
    // white-space:pre keeps the name on one line, with its spaces as written.
    return QStringLiteral("<p style='white-space:pre; font-size: 10pt; font-family: Lato; font-weight: bold;'>%1</p>")
        .arg(name);
}

CustomButton* makePanelCloseButton(int side, int pictureSide)
{
    auto* button = new CustomButton;
    button->setObjectName(QStringLiteral("closeButton"));
    const QPixmap close = IconStore::instance()->findClose;
    // A null picture is set as it is. A loaded one is scaled smoothly to fit pictureSide square,
    // keeping its aspect ratio.
    button->setPixmap(close.isNull() ? close
                                     : close.scaled(pictureSide, pictureSide, Qt::KeepAspectRatio,
                                                    Qt::SmoothTransformation));
    button->setStyleSheet(QStringLiteral("CustomButton:hover{background-color: #1f252b;}"));
    button->setFixedSize(side, side);
    button->setIconSize(QSize(16, 16));
    button->setToolTip(editorToolTip(QStringLiteral("Close")));
    return button;
}

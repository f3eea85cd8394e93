#include "editor/editorselectionwidget.h"

#include "app/platformbuttonrow.h"
#include "services/appsettings.h"
#include "widgets/custombutton.h"
#include "widgets/dpilabel.h"
#include "widgets/filedialogs.h"
#include "widgets/iconstore.h"
#include "widgets/resources.h"
#include "widgets/uiscale.h"
#include "widgets/workspace.h"

#include <QAction>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QMenu>

EditorSelectionWidget::EditorSelectionWidget(QWidget* parent) : QWidget(parent)
{
    initResources();
    const float s = uiScale();
    platformRow = new PlatformButtonRow(this);
    QGridLayout* grid = frameWorldChooser(this, QStringLiteral("editorSelectionWidget"),
                                          QStringLiteral("Select a World to Edit"), platformRow, titleLabel);

    // Overlays the right end of the title's row.
    moreButton = new CustomButton(this);
    moreButton->setText(QStringLiteral("More"));
    setScaledFontSize(moreButton, 9);
    moreButton->setTextColor(QColor(QStringLiteral("#75808f")));
    moreButton->setHoverTextColor(QColor(QStringLiteral("#75808f")));
    moreButton->setFixedSize(int(44 * s), int(18 * s));
    moreButton->setContentAlignment(Qt::AlignRight);
    moreButton->setOrientation(Qt::Horizontal);
    moreButton->setSpacing(int(4 * s));
    moreButton->setIconSize(QSize(10, 10));
    moreButton->setPixmap(IconStore::instance()->arrowDown);
    moreButton->setToolTip(QStringLiteral("Open a single NBT file, or start a new one"));
    connect(moreButton, &QAbstractButton::clicked, this, &EditorSelectionWidget::moreButton_clicked);
    grid->addWidget(moreButton, 0, 1, Qt::AlignRight | Qt::AlignTop);

    connect(platformRow, &PlatformButtonRow::worldSelected, this, &EditorSelectionWidget::worldSelected);
}

void EditorSelectionWidget::moreButton_clicked()
{
    const float s = uiScale();
    const auto n = [s](double v) { return QString::number(v * s, 'g', 6); };

    QMenu menu;
    menu.setFixedWidth(int(150 * s));
    menu.setFont(scaledFont(QStringLiteral("Lato"), 10, 600));
    menu.setStyleSheet(
        QStringLiteral("QMenu{background-color: #1e1f23; color: #bfbfbf; border: none; margin-left: %1px; "
                       "margin-right: %1px; margin-top: %2px; margin-bottom: %2px;}QMenu::item{background: "
                       "transparent; border: none; border-radius: %3px; padding-left: %4px; padding-right: %5px; "
                       "padding-top: %6px; padding-bottom: %6px;} QMenu::item:selected{background-color: #2e3035; "
                       "color: white;}QMenu::separator{height: 1px; background-color: #393b42; margin-left: %5px; "
                       "margin-right: %5px; margin-top: %6px; margin-bottom: %6px;}QMenu::icon{padding-left: %5px;}")
            .arg(n(5), n(15), n(4), n(30), n(10), n(7)));

    IconStore* icons = IconStore::instance();
    const QSize side(int(16 * s), int(16 * s));
    QIcon icon;
    icon.addPixmap(icons->file.scaled(side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), QIcon::Normal);
    icon.addPixmap(icons->fileHover.scaled(side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation), QIcon::Active);
    QAction* open = menu.addAction(icon, QStringLiteral("Open NBT File..."));
    QAction* create = menu.addAction(icon, QStringLiteral("New NBT File"));

    const QRect r = moreButton->geometry();
    const QPoint at(int(r.right() + 1 - 140 * s), r.bottom() + 1);
    QAction* chosen = menu.exec(mapToGlobal(at));
    if (!chosen)
        return;
    if (chosen == open)
        openNbtFile();
    else if (chosen == create)
        emit worldSelected(Workspace::File, Workspace::newFilePath());
}

void EditorSelectionWidget::openNbtFile()
{
    AppSettings* settings = AppSettings::instance();
    const QString key = QStringLiteral("paths/editorBrowseFile");
    const QString path = FileDialogs::getOpenFileName(this, tr("Select NBT File"), settings->value(key).toString(),
                                                      tr("NBT file (*.nbt *.dat)"));
    if (path.isEmpty())
        return;
    if (settings->value(QStringLiteral("config/rememberPaths"), true).toBool())
        settings->setValue(key, QFileInfo(path).absolutePath());
    emit worldSelected(Workspace::File, path);
}

#include "app/platformbuttonrow.h"

#include "app/worldselectiondialog.h"
#include "chunk/versioninfo.h"
#include "services/appsettings.h"
#include "widgets/custombutton.h"
#include "widgets/dialoghost.h"
#include "widgets/dpilabel.h"
#include "widgets/filedialogs.h"
#include "widgets/resources.h"
#include "widgets/uiscale.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>

namespace {

const char* const kPictures[] = {"JAVA", "BEDROCK", "X360", "PS3", "WIIU"};

} // namespace

PlatformButtonRow::PlatformButtonRow(QWidget* parent) : QWidget(parent)
{
    initResources();
    const float s = uiScale();
    const auto n = [](double v) { return QString::number(v, 'g', 6); };
    runWorldDialog = [](WorldSelectionDialog& dialog) { return dialog.exec(); };

    auto* layout = new QHBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(0, 0, 0, 0);

    CustomButton** members[] = {&javaButton, &bedrockButton, &x360Button, &ps3Button, &wiiuButton};
    for (int i = 0; i < 5; ++i) {
        auto* b = new CustomButton;
        b->setOrientation(Qt::Vertical);
        b->setText(editionName(i));
        b->setSpacing(int(15 * s));
        setScaledFontSize(b, 10);
        b->setTextColor(QColor(QStringLiteral("#bfbfbf")));
        b->setIconSize(QSize(38, 38));
        b->setFixedSize(int(120 * s), int(120 * s));
        // The corner radius stays 8 at every scale while the border grows.
        b->setStyleSheet(QStringLiteral("CustomButton{background-color: #2d333e; border: %1px solid #3c424c; "
                                        "border-radius: 8px;} CustomButton:hover{background-color: #363c47; "
                                        "border-color: #474e5a;}")
                             .arg(n(s)));
        const QString base = QStringLiteral(":/img/platforms/") + QLatin1String(kPictures[i]);
        b->setPixmap(QPixmap(base + QStringLiteral(".png")));
        b->setHoverPixmap(QPixmap(base + QStringLiteral("_h.png")));
        connect(b, &QAbstractButton::clicked, this, &PlatformButtonRow::platformButton_clicked);
        layout->addWidget(b);
        *members[i] = b;
    }
}

CustomButton* PlatformButtonRow::button(int platform) const
{
    switch (platform) {
    case 0: return javaButton;
    case 1: return bedrockButton;
    case 2: return x360Button;
    case 3: return ps3Button;
    case 4: return wiiuButton;
    }
    return nullptr;
}

void PlatformButtonRow::platformButton_clicked()
{
    auto* clicked = qobject_cast<CustomButton*>(sender());
    for (int i = 0; i < 5; ++i) {
        if (clicked && clicked == button(i)) {
            choose(i);
            return;
        }
    }
}

void PlatformButtonRow::choose(int platform)
{
    if (platform < 0 || platform > 4)
        return;
    if (platform == WorldAccess::X360) {
        AppSettings* settings = AppSettings::instance();
        const QString key = QStringLiteral("paths/x360WorldBrowseFile");
        const QString path = FileDialogs::getOpenFileName(this, tr("Select Xbox 360 World File"),
                                                          settings->value(key).toString(),
                                                          tr("Xbox 360 world file (*.dat)"));
        if (path.isEmpty())
            return;
        if (settings->value(QStringLiteral("config/rememberPaths"), true).toBool())
            settings->setValue(key, QFileInfo(path).absolutePath());
        emit worldSelected(platform, path);
        return;
    }

    WorldSelectionDialog dialog(dialogHost(), WorldAccess::Platform(platform), true);
    dialog.setModal(true);
    if (runWorldDialog(dialog) == 0)
        return;
    const QString path = dialog.selectedWorldPath();
    // A dialog only confirms with a choice; an empty path is no world to hand on.
    if (!path.isEmpty())
        emit worldSelected(platform, path);
}

QGridLayout* frameWorldChooser(QWidget* chooser, const QString& objectName, const QString& title,
                               PlatformButtonRow* row, DPILabel*& titleLabel)
{
    const float s = uiScale();
    const auto n = [](double v) { return QString::number(v, 'g', 6); };
    chooser->setAttribute(Qt::WA_StyledBackground);
    chooser->setObjectName(objectName);
    chooser->setStyleSheet(QStringLiteral("#%1{background-color: #232830; border: %2px solid #2c323a; "
                                          "border-radius: %3px;}")
                               .arg(objectName, n(1 * s), n(8 * s)));
    auto* grid = new QGridLayout(chooser);
    grid->setSpacing(20);
    grid->setContentsMargins(20, 20, 20, 20);

    titleLabel = new DPILabel(chooser);
    titleLabel->setFont(scaledFont(QStringLiteral("Lato"), 14, QFont::Normal, false));
    titleLabel->setStyleSheet(QStringLiteral("background-color: transparent; color: white;"));
    titleLabel->setText(title);
    grid->addWidget(titleLabel, 0, 0, 1, 2, Qt::AlignCenter);
    grid->addWidget(row, 1, 0, 1, 2);
    return grid;
}

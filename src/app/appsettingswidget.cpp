#include "app/appsettingswidget.h"

#include "services/appsettings.h"
#include "services/webaddress.h"
#include "services/webapi.h"
#include "widgets/aboutdialog.h"
#include "widgets/custombutton.h"
#include "widgets/dialoghost.h"
#include "widgets/namedswitcher.h"
#include "widgets/settingsentrywidget.h"
#include "widgets/switcher.h"
#include "widgets/uiscale.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

enum Kind { Switch = 0, Choice = 1, Folder = 2 };

struct Row
{
    const char* heading; // set on the first row under a heading
    const char* title;
    const char* description;
    Kind kind;
    QVector<const char*> options;
    const char* key;
    int fallback; // bool for a switch, index for a choice; a folder falls back to ""
};

const char* const kCopyBedrock =
    "Opened Bedrock worlds are copied before work begins. This is recommended because of LevelDB compaction. "
    "Disable only if the world you're working on is too large to be copied and you know what you're doing. "
    "(All Bedrock worlds in .mcworld format are copied regardless.)";
const char* const kCopyJava =
    "Opened Java worlds are copied before work begins. Only use this for safety reasons, but is mostly unnecessary.";
const char* const kPruneBedrock =
    "Opened Bedrock worlds are copied before work begins. Disabling this feature will cause pruned chunks to be "
    "DELETED PERMANENTLY, EVEN WITHOUT SAVING THE WORLD! Disable only if the world you're working on is too large to "
    "be copied and you know what you're doing. (All Bedrock worlds in .mcworld format are copied regardless.)";
const char* const kPruneJava =
    "Opened Java worlds are copied before work begins. Disabling this feature will cause pruned chunks to be "
    "DELETED PERMANENTLY, EVEN WITHOUT SAVING THE WORLD! Disable only if the world you're working on is too large to "
    "be copied and you know what you're doing.";

// The rows top to bottom. Rows that change the debug log's place are marked
// by their keys (see isDebugLogKey).
const QVector<Row>& table()
{
    static const QVector<Row> rows = {
        {"General", "Auto Update (Recommended)", "Automatically update the application when it starts.", Switch, {},
         "config/autoUpdate", true},
        {nullptr, "Default App", "Set the default app to open when the application starts.", Choice,
         {"No Default", "NBT Editor", "Converter", "Pruner"}, "config/defaultTab", 0},
        {nullptr, "Remember Application Position", "Open the application at the same position that it was closed.",
         Switch, {}, "config/rememberGeometry", true},
        {nullptr, "Scale Factor", "Make the application appear larger. (Restart required)", Choice,
         {"100% (Normal)", "125%", "150%", "175%", "200%"}, "config/scaleFactor", 0},
        {nullptr, "Remember Previously Visited Directories",
         "Open browse dialog windows at the previously visited directories.", Switch, {}, "config/rememberPaths", true},
        {nullptr, "Java Worlds Folder",
         "The directory the world selection dialog uses to search for installed Java worlds.", Folder, {},
         "paths/javaWorldsDefault", 0},
        {nullptr, "Bedrock Worlds Folder",
         "The directory the world selection dialog uses to search for installed Bedrock worlds.", Folder, {},
         "paths/bedrockWorldsDefault", 0},
        {nullptr, "Wii U Worlds Folder",
         "The directory the world selection dialog uses to search for dumped Wii U worlds.", Folder, {},
         "paths/wiiUWorldsDefault", 0},
        {nullptr, "Working Directory",
         "The location where temporary files and extensions are stored while working within the application.", Folder,
         {}, "paths/workingDir", 0},
        {nullptr, "Enable Bedrock Database Compaction (Not Recommended)",
         "Runs background compaction on the LevelDB database found in Bedrock worlds. Compaction can affect uncopied "
         "input worlds regardless if they are saved or not!",
         Switch, {}, "config/doBedrockCompaction", false},
        {nullptr, "Show Debug Log", "Displays useful information for finding bugs or developing scripts.", Switch, {},
         "config/showDebugLog", false},
        {nullptr, "Debug Log Position", "Set where the debug log should be positioned.", Choice, {"Bottom", "Right"},
         "config/debugLogPosition", 0},
        {"NBT Editor", "Copy Bedrock Worlds (Recommended)", kCopyBedrock, Switch, {}, "editor/general/copyBedrock",
         true},
        {nullptr, "Copy Java Worlds (Not Recommended)", kCopyJava, Switch, {}, "editor/general/copyJava", false},
        {nullptr, "Full Floating Point Precision",
         "Display full floating-point precision for Float and Double NBT tags.", Switch, {},
         "editor/general/doublePrecision", false},
        {"Converter", "Copy Bedrock Worlds (Recommended)", kCopyBedrock, Switch, {}, "converter/general/copyBedrock",
         true},
        {nullptr, "Copy Java Worlds (Not Recommended)", kCopyJava, Switch, {}, "converter/general/copyJava", false},
        {nullptr, "Remember Conversion Options",
         "Remembers the conversion options for the next time a world is converted.", Switch, {},
         "converter/general/rememberOptions", true},
        {"Pruner", "Copy Bedrock Worlds (Highly Recommended!)", kPruneBedrock, Switch, {},
         "pruner/general/copyBedrock", true},
        {nullptr, "Copy Java Worlds (Highly Recommended!)", kPruneJava, Switch, {}, "pruner/general/copyJava", true},
    };
    return rows;
}

bool isDebugLogKey(const char* key)
{
    const QLatin1String k(key);
    return k == QLatin1String("config/showDebugLog") || k == QLatin1String("config/debugLogPosition");
}

QLabel* separator()
{
    auto* line = new QLabel;
    line->setObjectName(QStringLiteral("separator"));
    line->setStyleSheet(QStringLiteral("background-color: #2c323a;"));
    line->setFixedHeight(int(uiScale()));
    return line;
}

} // namespace

QString AppSettingsWidget::keyOf(int row)
{
    return row >= 0 && row < table().size() ? QString::fromLatin1(table().at(row).key) : QString();
}

QString AppSettingsWidget::noUpdateServiceText()
{
    return QStringLiteral("No update service is set for this copy of the application, so it never looks for "
                          "updates and this switch has no effect.");
}

AppSettingsWidget::AppSettingsWidget(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(40);
    column->setContentsMargins(20, 20, 30, 20);
    // Rows of at most 600 px between the margins; where the page has less
    // room the rows narrow and their texts wrap.
    setMaximumWidth(int(650 * uiScale()));

    for (const Row& setting : table()) {
        if (setting.heading) {
            if (!m_rows.isEmpty())
                column->addWidget(separator());
            auto* heading = new QLabel(QString::fromUtf8(setting.heading));
            heading->setObjectName(QStringLiteral("heading"));
            heading->setFont(scaledFont(QStringLiteral("Lato"), 18, 500, false));
            heading->setStyleSheet(QStringLiteral("color: white;"));
            column->addWidget(heading);
        }
        QString description = QString::fromUtf8(setting.description);
        // Updates come only through the vendor's web service, which has no
        // host unless one is set: the row says so instead of promising one.
        if (qstrcmp(setting.key, "config/autoUpdate") == 0 && WebAddress::value(QString::fromLatin1(WebApi::baseUrlKey)).isEmpty())
            description += QLatin1Char(' ') + noUpdateServiceText();
        auto* row = new SettingsEntryWidget(QString::fromUtf8(setting.title), description, setting.kind);
        row->setObjectName(QString::fromLatin1(setting.key));
        for (const char* option : setting.options)
            row->namedSwitcher->addOption(QString::fromUtf8(option));
        column->addWidget(row);
        m_rows.append(row);
    }
    column->addWidget(separator());

    auto* about = new CustomButton;
    about->setObjectName(QStringLiteral("aboutButton"));
    about->setText(tr("About & Licenses"));
    about->setStyleSheet(SettingsEntryWidget::browseButtonSheet());
    setScaledFontSize(about, 10);
    about->setColor(QColor(0xbf, 0xbf, 0xbf));
    about->setFixedSize(int(140 * uiScale()), int(30 * uiScale()));
    connect(about, &QAbstractButton::clicked, this, &AppSettingsWidget::aboutClicked);
    column->addWidget(about);
    column->addStretch(1);

    loadSettings();

    for (int i = 0; i < m_rows.size(); ++i) {
        const bool debugLogRow = isDebugLogKey(table().at(i).key);
        connect(m_rows.at(i), &SettingsEntryWidget::updated, this, [this, debugLogRow] {
            if (m_loading)
                return;
            saveSettings();
            if (debugLogRow)
                emit debugUpdateRequested();
        });
    }
}

void AppSettingsWidget::loadSettings()
{
    // Filling a row makes it emit updated(); nothing of that is a user's change.
    m_loading = true;
    QSettings* store = AppSettings::instance();
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row& setting = table().at(i);
        SettingsEntryWidget* row = m_rows.at(i);
        const QString key = QString::fromLatin1(setting.key);
        switch (setting.kind) {
        case Switch:
            row->switcher->setChecked(store->value(key, bool(setting.fallback)).toBool());
            break;
        case Choice: {
            int index = store->value(key, setting.fallback).toInt();
            if (index < 0 || index >= setting.options.size())
                index = 0;
            row->namedSwitcher->setCurrentIndex(index);
            break;
        }
        case Folder:
            row->lineEdit->setText(store->value(key, QString()).toString());
            break;
        }
    }
    m_loading = false;
}

void AppSettingsWidget::saveSettings()
{
    QSettings* store = AppSettings::instance();
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row& setting = table().at(i);
        SettingsEntryWidget* row = m_rows.at(i);
        const QString key = QString::fromLatin1(setting.key);
        switch (setting.kind) {
        case Switch:
            store->setValue(key, row->switcher->isChecked());
            break;
        case Choice:
            store->setValue(key, row->namedSwitcher->currentIndex());
            break;
        case Folder:
            store->setValue(key, row->lineEdit->text());
            break;
        }
    }
    store->sync();
}

void AppSettingsWidget::aboutClicked()
{
    AboutDialog dialog(dialogHost());
    dialog.exec();
}

/*
 * Builds the converter's options page and keeps the ConversionOptions value `options` in step with
 * its switchers and spin boxes. When the "rememberOptions" setting is on (true when missing), each
 * change is also written to AppSettings under kPrefix, and the same keys are read back at
 * construction and in loadOptions. The constructor lays out the widgets and connects each one to a
 * slot that updates one field of `options` and stores its key. It then reads the stored values if
 * remembering, and finally collectOptions copies every widget into `options`. setConversion hands
 * over the input and output of the conversion for two wrapped notes, the depth preview and the
 * centre note. Both notes do nothing while m_inputEdition is negative, and an event filter keeps
 * each one's least height at what its text needs.
 */
#include "converter/conversionoptionswidget.h"

#include "conversion/heightsurvey.h"
#include "converter/worldshift.h"
#include "services/appsettings.h"
#include "widgets/correctingspinbox.h"
#include "widgets/custombutton.h"
#include "widgets/customspinbox.h"
#include "widgets/dpilabel.h"
#include "widgets/iconstore.h"
#include "widgets/namedswitcher.h"
#include "widgets/switcher.h"
#include "widgets/uiscale.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolTip>
#include <QVBoxLayout>
#include <limits>

namespace {

// Read anew on every store and load, so turning it off stops further writes at once; a missing key
// counts as true.
const QString kRemember = QStringLiteral("converter/general/rememberOptions");
// Each stored option's key is this prefix plus its name, for example
// "converter/general/options/nether".
const QString kPrefix = QStringLiteral("converter/general/options/");

// Switcher indexes the page can show; a stored index outside them (a damaged
// settings file) is read as 0, so that no out-of-range game mode or
// difficulty reaches the output world.
constexpr int kGamemodeCount = 4;
constexpr int kDifficultyCount = 5;
// Index 0 is "Coords" (the spin boxes) and 1 is "Spawn Point".
constexpr int kOffsetCount = 2;

// Looked up on every call rather than cached, so a change made elsewhere to the setting applies
// with the next option change.
bool remembering()
{
    return AppSettings::instance()->value(kRemember, true).toBool();
}

void writeKey(const QString& name, const QVariant& value)
{
    AppSettings::instance()->setValue(kPrefix + name, value);
}

// Reads a stored switcher index, defaulting to 0. For example, a stored 7 with count 5 gives 0, a
// missing key gives 0, and text that is not a number converts to 0.
int storedIndex(const QString& name, int count)
{
    const int index = AppSettings::instance()->value(kPrefix + name, 0).toInt();
    return index >= 0 && index < count ? index : 0;
}

// Formats style sheet numbers with at most six significant digits. For example, 27 * 1.5 gives
// "40.5" and 4 * 1.25 gives "5".
QString sheetNumber(double value)
{
    return QString::number(value, 'g', 6);
}

// Options are added in the order of `texts`, so an option's index is its position there; the slots
// below rely on that order to map indexes to fields.
NamedSwitcher* makeNamedSwitcher(const QStringList& texts)
{
    const float s = uiScale();
    auto* sw = new NamedSwitcher;
    sw->setFontSize(10);
    sw->setColor(QColor(QStringLiteral("#66707e")));
    sw->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    // Every size is scaled by uiScale. With s = 2 the border is 2px, the radius 8px, the height
    // 54px and the side padding 20px.
    sw->setStyleSheet(QStringLiteral("NamedSwitcher{background-color: #1d2128; border: %1px solid #2c323a; "
                                     "border-radius: %2px; height: %3px;} "
                                     "CustomButton{background-color: #2d333e; padding-left: %4px; "
                                     "padding-right: %4px; border-radius: %2px; height: %3px;} "
                                     "NamedSwitcher>CustomButton{border: %1px solid #228bf6;}")
                          .arg(sheetNumber(s), sheetNumber(4 * s), sheetNumber(27 * s), sheetNumber(10 * s)));
    for (const QString& text : texts)
        sw->addOption(text);
    return sw;
}

// Starts checked; readStoredOptions or loadOptions later set the state actually used.
Switcher* makeSwitcher()
{
    const float s = uiScale();
    auto* sw = new Switcher;
    sw->setChecked(true);
    // int() truncates the scaled size: with s = 1.25 the switch is 37 x 18.
    sw->setFixedSize(int(30 * s), int(15 * s));
    return sw;
}

DPILabel* makeLabel(const QString& text, int pointSize, const QString& sheet)
{
    auto* label = new DPILabel(text);
    label->setFont(scaledFont(QStringLiteral("Lato"), pointSize));
    label->setStyleSheet(sheet);
    return label;
}

// The fixed height keeps the switch labels level with the switches beside them in rows and grids.
DPILabel* makeSwitchLabel(const QString& text, const QString& sheet)
{
    DPILabel* label = makeLabel(text, 11, sheet);
    label->setFixedHeight(int(20 * uiScale()));
    return label;
}

// The box is given the whole int range as its bounds, so no chunk coordinate is cut short by the
// box itself.
CustomSpinBox* makeSpinBox(const QString& name)
{
    const float s = uiScale();
    auto* box = new CustomSpinBox(name, 0, std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                  Qt::AlignRight);
    box->setFixedHeight(int(27 * s));
    box->setFixedWidth(int(63 * s));
    return box;
}

} // namespace

// Fixes the page width at 640 * s and builds a left column and a right column split by a 1 * s
// line. It connects every control, then loads the stored options if remembering, and fills
// `options` from the widgets.
ConversionOptionsWidget::ConversionOptionsWidget(QWidget* parent) : QWidget(parent)
{
    const float s = uiScale();
    setFixedWidth(int(640 * s));

    const QString plainWhite = QStringLiteral("background-color: transparent; color: white;");
    const QString labelWhite = QStringLiteral("DPILabel{background-color: transparent; color: white;}");
    const QString plainGrey = QStringLiteral("background-color: transparent; color: #bfbfbf;");
    const QString labelGrey = QStringLiteral("DPILabel{background-color: transparent; color: #bfbfbf;}");

    auto* outer = new QHBoxLayout(this);
    outer->setSpacing(13);
    outer->setContentsMargins(0, 0, 0, 0);

    // Left column: the six carry-over toggles, game mode and difficulty.
    auto* left = new QVBoxLayout;
    left->setSpacing(10);
    left->setContentsMargins(0, 0, 0, 0);

    overworldSwitcher = makeSwitcher();
    netherSwitcher = makeSwitcher();
    theEndSwitcher = makeSwitcher();
    tileEntitiesSwitcher = makeSwitcher();
    entitiesSwitcher = makeSwitcher();
    tileTicksSwitcher = makeSwitcher();
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(10);
    grid->setContentsMargins(0, 0, 0, 0);
    // The columns are: switch and label at 0–1, an empty column 2 kept at least 3 * s wide as a
    // gap, then pairs at 3–4 and 5–6.
    grid->setColumnMinimumWidth(2, int(3 * s));
    // Each switcher goes at (row, column) and its label at (row, column + 1).
    const struct
    {
        Switcher* sw;
        const char* text;
        int row;
        int column;
    } pairs[] = {
        {overworldSwitcher, "Overworld", 0, 0},   {netherSwitcher, "Nether", 0, 3},
        {theEndSwitcher, "The End", 0, 5},        {tileEntitiesSwitcher, "Tile Entities", 1, 0},
        {entitiesSwitcher, "Entities", 1, 3},     {tileTicksSwitcher, "Ticks", 1, 5},
    };
    for (const auto& p : pairs) {
        grid->addWidget(p.sw, p.row, p.column, Qt::AlignVCenter);
        grid->addWidget(makeSwitchLabel(tr(p.text), plainWhite), p.row, p.column + 1, Qt::AlignVCenter);
    }
    left->addLayout(grid);

    // Index 0 is "No Change". The slots store index − 1, so No Change becomes −1, Survival 0,
    // Creative 1 and Adventure 2.
    gamemodeSwitcher = makeNamedSwitcher({tr("No Change"), tr("Survival"), tr("Creative"), tr("Adventure")});
    auto* gamemodeBlock = new QVBoxLayout;
    gamemodeBlock->setSpacing(3);
    auto* gamemodeHeader = new QHBoxLayout;
    gamemodeHeader->setSpacing(5);
    gamemodeHeader->addWidget(makeLabel(tr("Game Mode"), 10, plainGrey));
    gamemodeHeader->addStretch();
    gamemodeBlock->addLayout(gamemodeHeader);
    gamemodeBlock->addWidget(gamemodeSwitcher);
    left->addLayout(gamemodeBlock);

    // Stored the same way as game mode: No Change is −1 and Peaceful to Hard are 0 to 3.
    difficultySwitcher =
        makeNamedSwitcher({tr("No Change"), tr("Peaceful"), tr("Easy"), tr("Normal"), tr("Hard")});
    auto* difficultyBlock = new QVBoxLayout;
    difficultyBlock->setSpacing(3);
    difficultyBlock->addWidget(makeLabel(tr("Difficulty"), 10, plainGrey));
    difficultyBlock->addWidget(difficultySwitcher);
    left->addLayout(difficultyBlock);
    left->addStretch();

    auto* separator = new QWidget;
    separator->setStyleSheet(QStringLiteral("background-color: #373f49"));
    separator->setFixedWidth(int(1 * s));

    // Right column: chunk handling, depth fixer and the new world centre.
    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    right->setContentsMargins(0, 0, 0, 0);

    skipProtoChunksSwitcher = makeSwitcher();
    const QString skipTip = tr("Skips some edge chunks for a more seamless world.");
    auto* skipRow = new QHBoxLayout;
    skipRow->setSpacing(5);
    skipRow->addWidget(skipProtoChunksSwitcher);
    DPILabel* skipLabel = makeSwitchLabel(tr("Skip Partially-Generated Chunks"), labelWhite);
    skipLabel->setToolTip(skipTip);
    skipRow->addWidget(skipLabel);
    skipRow->addWidget(makeInfoButton(skipTip));
    skipRow->addStretch();
    right->addLayout(skipRow);

    mixedCompSwitcher = makeSwitcher();
    auto* mixedRow = new QHBoxLayout;
    mixedRow->setSpacing(5);
    mixedRow->addWidget(mixedCompSwitcher);
    mixedRow->addWidget(makeSwitchLabel(tr("Allow Older Chunk Versions"), labelWhite));
    mixedRow->addWidget(makeInfoButton(tr("Allow chunks to convert to versions older than the\n"
                                          "output version to reduce terrain generation issues.")));
    mixedRow->addStretch();
    right->addLayout(mixedRow);

    // This order is the one worldClipSwitcher_indexChanged and readStoredOptions assume: 0 adds
    // bedrock, 1 clips only, 2 raises.
    worldClipSwitcher = makeNamedSwitcher({tr("Clip + Bedrock"), tr("Clip"), tr("Raise")});
    auto* depthBlock = new QVBoxLayout;
    depthBlock->setSpacing(3);
    auto* depthHeader = new QHBoxLayout;
    depthHeader->setSpacing(5);
    depthHeader->addWidget(makeLabel(tr("Depth Fixer"), 10, labelGrey));
    depthHeader->addWidget(makeInfoButton(tr("What should happen if blocks are too deep for the output version?\n\n"
                                             "Clip + Bedrock: Remove the blocks and add a layer of bedrock\n"
                                             "Clip: Remove the blocks\n"
                                             "Raise: Move the world up by 64 blocks")));
    depthHeader->addStretch();
    depthBlock->addLayout(depthHeader);
    depthBlock->addWidget(worldClipSwitcher);
    depthPreviewLabel = new QLabel;
    depthPreviewLabel->setObjectName(QStringLiteral("depthPreviewLabel"));
    depthPreviewLabel->setWordWrap(true);
    depthPreviewLabel->setFont(scaledFont(QStringLiteral("Lato"), 9));
    depthPreviewLabel->setStyleSheet(QStringLiteral("background-color: transparent; color: #9eaec2;"));
    depthPreviewLabel->hide();
    depthBlock->addWidget(depthPreviewLabel);
    right->addLayout(depthBlock);

    offsetXSpinBox = makeSpinBox(QStringLiteral("X"));
    offsetZSpinBox = makeSpinBox(QStringLiteral("Z"));
    // Index 0 takes the centre from the X and Z boxes; index 1 centres on spawn and disables the
    // boxes.
    offsetSwitcher = makeNamedSwitcher({tr("Coords"), tr("Spawn Point")});
    auto* centerGrid = new QGridLayout;
    centerGrid->setVerticalSpacing(3);
    centerGrid->setHorizontalSpacing(3);
    centerGrid->setColumnMinimumWidth(2, 0);
    centerGrid->setContentsMargins(0, 0, 0, 0);
    auto* centerHeader = new QHBoxLayout;
    centerHeader->setSpacing(5);
    centerHeader->addWidget(makeLabel(tr("New World Center"), 10, labelGrey));
    centerHeader->addWidget(makeInfoButton(tr("Repositions the world to a new location.\n"
                                              "Chunk coordinates entered here will become\n"
                                              "the new center of the output world.")));
    centerHeader->addStretch();
    // The header spans all four columns. Below it, X and Z sit in columns 0 and 1, and the
    // switcher in column 3 after an empty column 2.
    centerGrid->addLayout(centerHeader, 0, 0, 1, 4);
    centerGrid->addWidget(offsetXSpinBox, 1, 0);
    centerGrid->addWidget(offsetZSpinBox, 1, 1);
    centerGrid->addWidget(offsetSwitcher, 1, 3);
    right->addLayout(centerGrid);
    centreNoteLabel = new QLabel;
    centreNoteLabel->setObjectName(QStringLiteral("centreNoteLabel"));
    centreNoteLabel->setWordWrap(true);
    centreNoteLabel->setTextFormat(Qt::PlainText);
    centreNoteLabel->setFont(scaledFont(QStringLiteral("Lato"), 9));
    // The colour of the start page's warnings: the world will not be where it was.
    centreNoteLabel->setStyleSheet(QStringLiteral("background-color: transparent; color: #e0b050;"));
    centreNoteLabel->hide();
    right->addWidget(centreNoteLabel);
    // The page's layout asks a wrapped line for its height at its width
    // only through its least height: each keeps it at what its text needs.
    for (QLabel* line : {depthPreviewLabel, centreNoteLabel})
        line->installEventFilter(this);
    right->addStretch();

    // Both columns get stretch 1, so they share the space left beside the fixed-width separator.
    outer->addLayout(left, 1);
    outer->addWidget(separator);
    outer->addLayout(right, 1);

    // These are connected before readStoredOptions runs. So its setChecked calls that change a
    // state also run the toggle slots, which write the same value back while remembering.
    connect(overworldSwitcher, &QAbstractButton::toggled, this, &ConversionOptionsWidget::overworldSwitcher_toggled);
    connect(netherSwitcher, &QAbstractButton::toggled, this, &ConversionOptionsWidget::netherSwitcher_toggled);
    connect(theEndSwitcher, &QAbstractButton::toggled, this, &ConversionOptionsWidget::theEndSwitcher_toggled);
    connect(entitiesSwitcher, &QAbstractButton::toggled, this, &ConversionOptionsWidget::entitiesSwitcher_toggled);
    connect(tileEntitiesSwitcher, &QAbstractButton::toggled, this,
            &ConversionOptionsWidget::tileEntitiesSwitcher_toggled);
    connect(tileTicksSwitcher, &QAbstractButton::toggled, this, &ConversionOptionsWidget::tileTicksSwitcher_toggled);
    connect(skipProtoChunksSwitcher, &QAbstractButton::toggled, this,
            &ConversionOptionsWidget::skipProtoChunksSwitcher_toggled);
    connect(mixedCompSwitcher, &QAbstractButton::toggled, this, &ConversionOptionsWidget::mixedCompSwitcher_toggled);
    connect(gamemodeSwitcher, &NamedSwitcher::currentIndexChanged, this,
            &ConversionOptionsWidget::gamemodeSwitcher_indexChanged);
    connect(difficultySwitcher, &NamedSwitcher::currentIndexChanged, this,
            &ConversionOptionsWidget::difficultySwitcher_indexChanged);
    connect(worldClipSwitcher, &NamedSwitcher::currentIndexChanged, this,
            &ConversionOptionsWidget::worldClipSwitcher_indexChanged);
    connect(offsetSwitcher, &NamedSwitcher::currentIndexChanged, this,
            &ConversionOptionsWidget::offsetSwitcher_indexChanged);
    // A centre the user clicks, the one shown included, is chosen on the
    // page: no longer the remembered one.
    for (CustomButton* option : offsetSwitcher->options()) {
        connect(option, &QAbstractButton::clicked, this, [this] {
            m_centreRemembered = false;
            updateCentreNote();
        });
    }
    // Finishing an edit in either box reruns offsetSwitcher_indexChanged. That copies the box
    // values into `options` (only with "Coords"), stores the index and refreshes the centre note.
    connect(offsetXSpinBox->spinBox, &QAbstractSpinBox::editingFinished, this,
            &ConversionOptionsWidget::offsetSwitcher_indexChanged);
    connect(offsetZSpinBox->spinBox, &QAbstractSpinBox::editingFinished, this,
            &ConversionOptionsWidget::offsetSwitcher_indexChanged);

    // collectOptions runs in both cases, so `options` matches the widgets whether or not stored
    // values were read.
    if (remembering())
        readStoredOptions();
    collectOptions();
}

// Clicking the small info button shows its tooltip at once through showTooltip, instead of waiting
// for a hover.
CustomButton* ConversionOptionsWidget::makeInfoButton(const QString& tooltip)
{
    const float s = uiScale();
    const int side = int(12 * s);
    auto* button = new CustomButton;
    button->setText(QString());
    button->setPixmap(IconStore::instance()->tooltip.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    button->setFixedSize(side, side);
    button->setIconSize(QSize(12, 12));
    button->setToolTip(tooltip);
    connect(button, &QAbstractButton::clicked, this, &ConversionOptionsWidget::showTooltip);
    return button;
}

// Toggle keys that are missing read as true. Switcher indexes pass through storedIndex, and the
// depth switcher is rebuilt from the two booleans stored for it.
void ConversionOptionsWidget::readStoredOptions()
{
    AppSettings* settings = AppSettings::instance();
    const struct
    {
        Switcher* sw;
        const char* key;
    } toggles[] = {
        {overworldSwitcher, "overworld"},       {netherSwitcher, "nether"},
        {theEndSwitcher, "theEnd"},             {entitiesSwitcher, "entities"},
        {tileEntitiesSwitcher, "tileEntities"}, {tileTicksSwitcher, "tileTicks"},
        {skipProtoChunksSwitcher, "skipProtoChunks"}, {mixedCompSwitcher, "mixedComp"},
    };
    for (const auto& t : toggles)
        t.sw->setChecked(settings->value(kPrefix + QLatin1String(t.key), true).toBool());
    gamemodeSwitcher->setCurrentIndex(storedIndex(QStringLiteral("gamemode"), kGamemodeCount));
    difficultySwitcher->setCurrentIndex(storedIndex(QStringLiteral("difficulty"), kDifficultyCount));
    const int offsetIndex = storedIndex(QStringLiteral("offsetIndex"), kOffsetCount);
    // Any centre but the first moves the world: the page marks it as remembered.
    m_centreRemembered = offsetIndex != 0;
    offsetSwitcher->setCurrentIndex(offsetIndex);
    const bool addBedrock = settings->value(kPrefix + QStringLiteral("addBedrock"), true).toBool();
    const bool raise = settings->value(kPrefix + QStringLiteral("raise"), true).toBool();
    // Raise wins over bedrock: raise true gives 2 whatever addBedrock is, otherwise addBedrock
    // true gives 0 and false gives 1. With neither key stored, raise reads true and the page shows
    // "Raise".
    worldClipSwitcher->setCurrentIndex(raise ? 2 : addBedrock ? 0 : 1);
}

// Resets `options` to its default value. Then the widgets show either the stored options (when
// remembering) or that default. The offsets always return to 0, and `options` is finally collected
// again from the widgets.
void ConversionOptionsWidget::loadOptions()
{
    options = ConversionOptions();
    m_centreRemembered = false;
    if (remembering()) {
        readStoredOptions();
    } else {
        overworldSwitcher->setChecked(options.overworld);
        netherSwitcher->setChecked(options.nether);
        theEndSwitcher->setChecked(options.theEnd);
        entitiesSwitcher->setChecked(options.entities);
        tileEntitiesSwitcher->setChecked(options.tileEntities);
        tileTicksSwitcher->setChecked(options.tileTicks);
        skipProtoChunksSwitcher->setChecked(options.skipProtoChunks);
        mixedCompSwitcher->setChecked(options.mixedComp);
        // The indexes are shifted by one for "No Change": a gamemode of −1 gives index 0.
        gamemodeSwitcher->setCurrentIndex(options.gamemode + 1);
        difficultySwitcher->setCurrentIndex(options.difficulty + 1);
        offsetSwitcher->setCurrentIndex(options.centerOnSpawn ? 1 : 0);
        worldClipSwitcher->setCurrentIndex(options.raise ? 2 : options.addBedrock ? 0 : 1);
    }
    // Only the offset switcher's index is ever stored, never the coordinates, so both boxes start
    // at 0 in either branch.
    offsetXSpinBox->spinBox->setValue(0);
    offsetZSpinBox->spinBox->setValue(0);
    collectOptions();
}

// Copies every widget into `options`. The last two calls also derive the offsets and depth fields,
// store their keys while remembering, and refresh both notes.
void ConversionOptionsWidget::collectOptions()
{
    options.overworld = overworldSwitcher->isChecked();
    options.nether = netherSwitcher->isChecked();
    options.theEnd = theEndSwitcher->isChecked();
    options.entities = entitiesSwitcher->isChecked();
    options.tileEntities = tileEntitiesSwitcher->isChecked();
    options.tileTicks = tileTicksSwitcher->isChecked();
    options.skipProtoChunks = skipProtoChunksSwitcher->isChecked();
    options.mixedComp = mixedCompSwitcher->isChecked();
    options.gamemode = gamemodeSwitcher->currentIndex() - 1;
    options.difficulty = difficultySwitcher->currentIndex() - 1;
    offsetSwitcher_indexChanged();
    worldClipSwitcher_indexChanged(worldClipSwitcher->currentIndex());
}

// Updates one boolean of `options` and, while remembering, stores it under kPrefix + key.
void ConversionOptionsWidget::storeToggle(bool& field, const char* key, bool checked)
{
    field = checked;
    if (remembering())
        writeKey(QLatin1String(key), checked);
}

void ConversionOptionsWidget::overworldSwitcher_toggled(bool checked)
{
    storeToggle(options.overworld, "overworld", checked);
}

void ConversionOptionsWidget::netherSwitcher_toggled(bool checked)
{
    storeToggle(options.nether, "nether", checked);
}

void ConversionOptionsWidget::theEndSwitcher_toggled(bool checked)
{
    storeToggle(options.theEnd, "theEnd", checked);
}

void ConversionOptionsWidget::entitiesSwitcher_toggled(bool checked)
{
    storeToggle(options.entities, "entities", checked);
}

void ConversionOptionsWidget::tileEntitiesSwitcher_toggled(bool checked)
{
    storeToggle(options.tileEntities, "tileEntities", checked);
}

void ConversionOptionsWidget::tileTicksSwitcher_toggled(bool checked)
{
    storeToggle(options.tileTicks, "tileTicks", checked);
}

void ConversionOptionsWidget::skipProtoChunksSwitcher_toggled(bool checked)
{
    storeToggle(options.skipProtoChunks, "skipProtoChunks", checked);
}

void ConversionOptionsWidget::mixedCompSwitcher_toggled(bool checked)
{
    storeToggle(options.mixedComp, "mixedComp", checked);
}

// Changes addBedrock alone; raise and the depth switcher are left as they are.
void ConversionOptionsWidget::addBedrockSwitcher_toggled(bool checked)
{
    storeToggle(options.addBedrock, "addBedrock", checked);
}

// The switcher index is what gets stored, not the shifted value, because storedIndex reads it back
// as an index.
void ConversionOptionsWidget::gamemodeSwitcher_indexChanged(int index)
{
    options.gamemode = index - 1;
    if (remembering())
        writeKey(QStringLiteral("gamemode"), index);
}

void ConversionOptionsWidget::difficultySwitcher_indexChanged(int index)
{
    options.difficulty = index - 1;
    if (remembering())
        writeKey(QStringLiteral("difficulty"), index);
}

// An index outside 0 to 2 leaves both fields unchanged, but they are still stored and the preview
// is still refreshed.
void ConversionOptionsWidget::worldClipSwitcher_indexChanged(int index)
{
    switch (index) {
    case 0:
        options.addBedrock = true;
        options.raise = false;
        break;
    case 1:
        options.addBedrock = false;
        options.raise = false;
        break;
    case 2:
        options.addBedrock = false;
        options.raise = true;
        break;
    default:
        break;
    }
    // Both keys are written on each change, because readStoredOptions needs the pair to recover
    // the index.
    if (remembering()) {
        writeKey(QStringLiteral("addBedrock"), options.addBedrock);
        writeKey(QStringLiteral("raise"), options.raise);
    }
    updateDepthPreview();
}

// Keeps what the two notes need and redraws both. Until this is called with a non-negative input
// edition, both notes stay as they are.
void ConversionOptionsWidget::setConversion(int inputEdition, int inputVersion, const VersionInfo& output,
                                            const std::optional<QPoint>& inputSpawn)
{
    m_inputEdition = inputEdition;
    m_inputVersion = inputVersion;
    m_output = output;
    m_inputSpawn = inputSpawn;
    updateDepthPreview();
    updateCentreNote();
}

// An empty note hides the label; otherwise the note is shown and its height refitted to the
// wrapped text.
void ConversionOptionsWidget::updateCentreNote()
{
    if (m_inputEdition < 0)
        return;
    const QString note = WorldShift::beforeText(options, m_output.edition, m_inputSpawn, m_centreRemembered);
    centreNoteLabel->setText(note);
    centreNoteLabel->setVisible(!note.isEmpty());
    fitLine(centreNoteLabel);
}

// Once a conversion is set, the depth preview is always shown; only its text follows the depth
// option.
void ConversionOptionsWidget::updateDepthPreview()
{
    if (m_inputEdition < 0)
        return;
    depthPreviewLabel->setText(HeightFit::preview(m_inputEdition, m_inputVersion, options, m_output));
    depthPreviewLabel->show();
    fitLine(depthPreviewLabel);
}

// Runs when the index changes, when a spin box edit finishes, and from collectOptions. With "Spawn
// Point", the offsets in `options` become 0 and the boxes are disabled, but the boxes keep their
// values for a later switch back to "Coords".
void ConversionOptionsWidget::offsetSwitcher_indexChanged()
{
    const int index = offsetSwitcher->currentIndex();
    const bool coords = index == 0;
    offsetXSpinBox->setEnabled(coords);
    offsetZSpinBox->setEnabled(coords);
    if (coords) {
        options.offsetX = offsetXSpinBox->spinBox->value();
        options.offsetZ = offsetZSpinBox->spinBox->value();
        options.centerOnSpawn = false;
    } else {
        options.offsetX = 0;
        options.offsetZ = 0;
        options.centerOnSpawn = true;
    }
    // Only the index is stored; the coordinates last only as long as the page.
    if (remembering())
        writeKey(QStringLiteral("offsetIndex"), index);
    updateCentreNote();
}

// Each resize of a wrapped note refits its height. The event is then passed on, not consumed.
bool ConversionOptionsWidget::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == depthPreviewLabel || watched == centreNoteLabel) && event->type() == QEvent::Resize)
        fitLine(static_cast<QLabel*>(watched));
    return QWidget::eventFilter(watched, event);
}

// Sets the least height to what the text needs at the label's current width. A result of 0 or less
// is ignored, and an unchanged height is not set again, so a resize that changes nothing does not
// relayout.
void ConversionOptionsWidget::fitLine(QLabel* line)
{
    const int needed = line->heightForWidth(line->width());
    if (needed > 0 && needed != line->minimumHeight())
        line->setMinimumHeight(needed);
}

// sender() is null when the slot is called directly, and then nothing is shown. Otherwise the
// tooltip appears 10 * s below the button's top-left corner.
void ConversionOptionsWidget::showTooltip()
{
    auto* button = qobject_cast<QWidget*>(sender());
    if (!button)
        return;
    QToolTip::showText(button->mapToGlobal(QPoint(0, int(10 * uiScale()))), button->toolTip(), button);
}

#pragma once

#include "chunk/conversionoptions.h"
#include "chunk/versioninfo.h"

#include <QPoint>
#include <QWidget>

#include <optional>

class CustomButton;
class CustomSpinBox;
class QLabel;
class NamedSwitcher;
class Switcher;

// The body of the converter wizard's options step. Every control change goes
// at once into `options`, the record the converter page copies by value when
// the wizard moves on. While "converter/general/rememberOptions" is true each
// change is also written to its key under "converter/general/options/", so
// that the next run of the program starts with the same choices; nothing else
// reads those keys. The centre coordinates are never stored.
//
// GUI thread only.
class ConversionOptionsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ConversionOptionsWidget(QWidget* parent = nullptr);

    // Back to the defaults, or to the stored choices while remembering; the
    // centre coordinates go back to 0 either way.
    void loadOptions();
    // Copies every control into `options`.
    void collectOptions();

    // The conversion the options are for: the input's edition and version
    // (its level.dat's number, 0 when unknown) and the output. The line
    // under "Depth Fixer" then says what will really happen to the world's
    // heights with the chosen fix.
    // `inputSpawn` (block x, z; unknown for a console save, whose spawn
    // is read only with the whole save) lets the line under "New World
    // Center" say by how many blocks the chosen centre moves the world.
    void setConversion(int inputEdition, int inputVersion, const VersionInfo& output,
                       const std::optional<QPoint>& inputSpawn = std::nullopt);
    // The line under "Depth Fixer"; empty until setConversion ran.
    QLabel* depthPreviewLabel;
    // The line under "New World Center": how the chosen centre moves the
    // world's coordinates (WorldShift), marked when the choice was
    // remembered from an earlier conversion; hidden while the centre moves
    // nothing, and until setConversion ran.
    QLabel* centreNoteLabel;
    // Whether the centre in effect was read from the stored options rather
    // than chosen on the page since.
    bool centreRemembered() const { return m_centreRemembered; }

    ConversionOptions options;

    Switcher* entitiesSwitcher;
    Switcher* tileEntitiesSwitcher;
    Switcher* tileTicksSwitcher;
    Switcher* overworldSwitcher;
    Switcher* netherSwitcher;
    Switcher* theEndSwitcher;
    Switcher* skipProtoChunksSwitcher;
    Switcher* mixedCompSwitcher;
    NamedSwitcher* worldClipSwitcher;
    NamedSwitcher* gamemodeSwitcher;
    NamedSwitcher* difficultySwitcher;
    NamedSwitcher* offsetSwitcher;
    CustomSpinBox* offsetXSpinBox;
    CustomSpinBox* offsetZSpinBox;

public slots:
    void overworldSwitcher_toggled(bool checked);
    void netherSwitcher_toggled(bool checked);
    void theEndSwitcher_toggled(bool checked);
    void entitiesSwitcher_toggled(bool checked);
    void tileEntitiesSwitcher_toggled(bool checked);
    void tileTicksSwitcher_toggled(bool checked);
    void skipProtoChunksSwitcher_toggled(bool checked);
    void mixedCompSwitcher_toggled(bool checked);
    // The page has no add-Bedrock switch (the depth fixer sets the field);
    // the slot keeps the field and its key for a caller that has one.
    void addBedrockSwitcher_toggled(bool checked);
    void gamemodeSwitcher_indexChanged(int index);
    void difficultySwitcher_indexChanged(int index);
    void worldClipSwitcher_indexChanged(int index);
    void offsetSwitcher_indexChanged();
    void showTooltip();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Keeps a wrapped line's least height at what its text needs at its width.
    static void fitLine(QLabel* line);
    void updateDepthPreview();
    void updateCentreNote();
    std::optional<QPoint> m_inputSpawn;
    bool m_centreRemembered = false;
    int m_inputEdition = -1;
    int m_inputVersion = 0;
    VersionInfo m_output;
    // Puts the stored choices into the controls (the spin boxes are left alone).
    void readStoredOptions();
    // Stores one toggle's state in its field and, while remembering, its key.
    void storeToggle(bool& field, const char* key, bool checked);
    CustomButton* makeInfoButton(const QString& tooltip);
};

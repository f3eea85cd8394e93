/*
 * Builds the editor's chunk picker: a header with an open button, a selection label and a close
 * button, above a top-down world map. The scene view reports selection changes and double clicks.
 * selectionChanged and openSelectedChunk both turn the selection into record paths through
 * selectedChunkPaths and test them with anyHasData, so the button's state and what opening does
 * follow the same test. Opening emits openChunkRequested once per path, and closing asks for
 * module 0 through moduleChangeRequested.
 */
#include "editor/chunkselectionmodule.h"

#include "editor/editorcontrols.h"
#include "maps/chunkselectablesceneview2d.h"
#include "maps/worldview2d.h"
#include "render/worldrenderer2d.h"
#include "widgets/custombutton.h"
#include "widgets/dpilabel.h"
#include "widgets/uiscale.h"
#include "world/javaworld.h"
#include "world/virtualworldpath.h"
#include "world/worldaccess.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {

const QColor kEnabledTint(Qt::white);
const QColor kDisabledTint(QStringLiteral("#5a5d5f"));

// Sets the hover colour as well, so the tint stays the same under the pointer.
void setTint(CustomButton* button, const QColor& colour)
{
    button->setTextColor(colour);
    button->setHoverTextColor(colour);
}

} // namespace

ChunkSelectionModule::ChunkSelectionModule(WorldAccess* world, QWidget* parent) : QWidget(parent), world(world)
{
    // `s` scales the fixed pixel sizes; at 1.5 the open button is 240 x 40.
    const float s = uiScale();
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background-color: #232830;"));
    auto* column = new QVBoxLayout(this);
    column->setSpacing(0);
    column->setContentsMargins(0, 0, 0, 0);

    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("selectionWidget"));
    header->setStyleSheet(QStringLiteral("#selectionWidget{background-color: #232830; border-bottom: ") + cssNumber(s)
                          + QStringLiteral("px solid #2c323a;}"));
    auto* row = new QHBoxLayout(header);
    row->setSpacing(5);
    row->setContentsMargins(5, 5, 5, 6);
    // Ties the header's minimum and maximum size to its layout. The map below is added with
    // stretch 1 and so takes the spare height.
    row->setSizeConstraint(QLayout::SetMinAndMaxSize);
    column->addWidget(header);

    openButton = new CustomButton;
    openButton->setObjectName(QStringLiteral("openButton"));
    openButton->setStyleSheet(QStringLiteral("CustomButton{background-color: #43a975; border-radius: ") + cssNumber(4 * s)
                              + QStringLiteral("px;} CustomButton:hover{background-color: #5bc790;} "
                                               "CustomButton:disabled{background-color: #373d43;}"));
    openButton->setText(QStringLiteral("Open Selected Chunk"));
    setScaledFontSize(openButton, 10);
    setTint(openButton, kDisabledTint);
    openButton->setFixedSize(int(160 * s), int(27 * s));
    openButton->setSpacing(int(8 * s));
    // Starts disabled with the dim tint, matching the "No Chunk Selected" label, until
    // selectionChanged finds a chunk with data.
    openButton->setEnabled(false);
    connect(openButton, &CustomButton::clicked, this, &ChunkSelectionModule::openSelectedChunk);
    row->addWidget(openButton);

    row->addSpacing(int(3 * s));
    selectionLabel = new DPILabel(QStringLiteral("No Chunk Selected"));
    selectionLabel->setObjectName(QStringLiteral("selectionLabel"));
    selectionLabel->setFont(scaledFont(QStringLiteral("Lato"), 10, -1, true));
    selectionLabel->setStyleSheet(QStringLiteral("color: #bfbfbf;"));
    row->addWidget(selectionLabel);
    row->addStretch();

    closeButton = makePanelCloseButton(int(27 * s), int(16 * s));
    connect(closeButton, &CustomButton::clicked, this, &ChunkSelectionModule::closeButton_clicked);
    row->addWidget(closeButton, 0, Qt::AlignRight);

    // The scene view is handed to the map rather than added to the layout itself.
    sceneView = new ChunkSelectableSceneView2D(false);
    worldView = new WorldView2D(world, sceneView);
    column->addWidget(worldView, 1);

    connect(sceneView, &ChunkSelectableSceneView2D::selectionChanged, this, &ChunkSelectionModule::selectionChanged);
    connect(sceneView, &ChunkSelectableSceneView2D::selectionDoubleClicked, this,
            &ChunkSelectionModule::openSelectedChunk);
    // Switching dimension drops the selection, because the paths include the dimension and the
    // same coordinates name other records there.
    connect(worldView, &WorldView2D::dimensionChanged, sceneView, &ChunkSelectableSceneView2D::clearSelection);
    // A located spot without a chunk is not left looking selected: the map
    // moves there, the selection is dropped.
    connect(worldView, &WorldView2D::lookupSubmitted, this, [this](QPoint pos) {
        // The open button's state, which selectionChanged sets, decides whether the looked-up spot
        // keeps its selection.
        sceneView->selectChunkAt(QPointF(pos));
        if (!openButton->isEnabled())
            sceneView->clearSelection();
    });
}

ChunkSelectionModule::~ChunkSelectionModule()
{
    // The renderer's worker reads the world and posts tiles to the scene
    // view: it has to be idle before the map (and the view) go.
    if (worldView && worldView->renderer)
        worldView->renderer->abortAndWait();
    // Both pointers are nulled after the map is deleted, and selectedChunkPaths returns nothing
    // when sceneView is null.
    delete worldView;
    worldView = nullptr;
    sceneView = nullptr;
}

QStringList ChunkSelectionModule::selectedChunkPaths() const
{
    // Only the first selected chunk is used. A missing world also gives an empty list.
    if (!sceneView || sceneView->selection.isEmpty() || !world)
        return {};
    const ChunkSelectionEntry& chunk = sceneView->selection.first();
    const int edition = world->platform;
    const int dimension = worldView->dimension();
    // The chunk record comes first, with an empty folder. Java worlds add "entities" and then
    // "poi", so a Java chunk gives three paths and any other edition gives one.
    QStringList paths {buildChunkPath(edition, dimension, chunk.chunkX, chunk.chunkZ, QString())};
    if (edition == WorldAccess::JAVA) {
        paths << buildChunkPath(edition, dimension, chunk.chunkX, chunk.chunkZ, QStringLiteral("entities"))
              << buildChunkPath(edition, dimension, chunk.chunkX, chunk.chunkZ, QStringLiteral("poi"));
    }
    return paths;
}

bool ChunkSelectionModule::anyHasData(const QStringList& paths) const
{
    for (const QString& path : paths) {
        // Returns at the first path with data or with a reported problem; empty paths are passed
        // over.
        if (!path.isEmpty() && !world->readFile(path).isEmpty())
            return true;
        // Listed but unreadable: it can still be opened, to say why.
        auto* java = qobject_cast<JavaWorld*>(world);
        if (java && !path.isEmpty() && !java->chunkProblem(path).isEmpty())
            return true;
    }
    return false;
}

void ChunkSelectionModule::openSelectedChunk()
{
    const QStringList paths = selectedChunkPaths();
    // The check is repeated here because a double click reaches this slot directly, whatever the
    // button's state.
    if (paths.isEmpty() || !anyHasData(paths))
        return;
    // Once any path has data, every path is emitted, including those that read empty.
    for (const QString& path : paths)
        emit openChunkRequested(path);
}

void ChunkSelectionModule::selectionChanged()
{
    const QStringList paths = selectedChunkPaths();
    if (paths.isEmpty() || !anyHasData(paths)) {
        openButton->setEnabled(false);
        setTint(openButton, kDisabledTint);
        selectionLabel->setText(QStringLiteral("No Chunk Selected"));
        return;
    }
    const ChunkSelectionEntry& chunk = sceneView->selection.first();
    openButton->setEnabled(true);
    setTint(openButton, kEnabledTint);
    // For example "Chunk (3, -2) Selected".
    selectionLabel->setText(QStringLiteral("Chunk (%1, %2) Selected").arg(chunk.chunkX).arg(chunk.chunkZ));
}

void ChunkSelectionModule::closeButton_clicked()
{
    // Asks the receiver to switch to module index 0.
    emit moduleChangeRequested(0);
}

#pragma once

#include <QStringList>
#include <QWidget>

class ChunkSelectableSceneView2D;
class CustomButton;
class DPILabel;
class WorldAccess;
class WorldView2D;

// The editor's chunk locator: the open world as a top-down map on which the
// user picks one chunk, and a header with the selection and the button that
// opens the chunk's saved records in the NBT editor.
//
// A chunk is named by the paths of buildChunkPath for the world's edition and
// the map's current dimension: the chunk record (folder empty) and, for a
// Java Edition world, its "entities" and "poi" records as well. The chunk
// counts as present when any of them reads non-empty; then every path of the
// list is requested, in that order, so that the editor shows all of them.
//
// The world is not owned and must outlive the module. The map renders on its
// own thread; the destructor stops that render and waits for it before the
// map goes. GUI thread only.
class ChunkSelectionModule : public QWidget
{
    Q_OBJECT
public:
    ChunkSelectionModule(WorldAccess* world, QWidget* parent = nullptr);
    ~ChunkSelectionModule() override;
    ChunkSelectionModule(const ChunkSelectionModule&) = delete;
    ChunkSelectionModule& operator=(const ChunkSelectionModule&) = delete;

    ChunkSelectableSceneView2D* sceneView = nullptr;
    WorldView2D* worldView = nullptr;
    WorldAccess* world = nullptr;
    CustomButton* openButton = nullptr;
    DPILabel* selectionLabel = nullptr;
    CustomButton* closeButton = nullptr;

    // The paths of the selected chunk, in the order they are requested;
    // empty without a selection.
    QStringList selectedChunkPaths() const;

signals:
    void moduleChangeRequested(int index);
    void openChunkRequested(QString path);

public slots:
    void openSelectedChunk();
    void selectionChanged();
    void closeButton_clicked();

private:
    // Whether any of `paths` reads non-empty from the world.
    bool anyHasData(const QStringList& paths) const;
};

#pragma once

#include "pruner/prunerlayers.h"
#include "pruner/prunerworker.h"
#include "render/prunerlayerproperties.h"
#include "widgets/workspace.h"

#include <QString>
#include <functional>
#include <memory>

class CustomButton;
class PruneButton;
class PrunerLayersModule;
class PrunerSceneView2D;
class QLabel;
class QScrollArea;
class QTimer;
class QWidget;
class WorkspaceWidget;
class WorldAccess;
class WorldLock;
class WorldView2D;

// The controller of one world open in the pruner. It makes a private working
// copy of the world in "<workingDir>/PRUNER/workspaces/<instance>/ws…/WORLD",
// opens the copy, fills the frame it is given (layers module and prune area
// in the sidebar, the map in the module area), runs a PrunerWorker to delete
// the chunks the layers select or to compact a Bedrock store, and writes the
// working copy back over the user's world on save().
//
// When the working copy cannot be made (or the platform is unknown) no world
// is opened: the user's world is never used in place after a failed copy,
// and prune, optimise and save refuse with an "ERROR-" notification; so they
// do for a Bedrock world whose database is not open.
//
// States: Editing (layers module usable, prune area shown while a layer
// exists); Pruning or Optimising (a worker runs: layers module transparent
// for the mouse, prune area hidden, map locked, overlay shown); Saving
// (inside save(), modal). At most one worker exists; `worker` is null
// whenever none runs.
//
// Ownership: the map page, the world and the worker are owned; the frame
// (`workspaceWidget`) is not and must outlive the workspace. GUI thread only.
// Every step that writes the user's world runs on the save thread
// (SaveThread): the copy back, a console save, and the prune or compaction
// of a world used in place (its worker's step, under the world's lock); a
// worker on the working copy runs on a thread of its own.
class PrunerWorkspace : public Workspace
{
    Q_OBJECT
public:
    // Chunks deleted since the last optimisation above which saving a
    // Bedrock world offers to optimise first.
    static constexpr int kOptimizeRecommendedAbove = 100000;

    // `platform`: 0 Java Edition, 1 Bedrock, 2 Xbox 360, 3 PS3, 4 Wii U.
    // Shows the copy's wait dialog; posts an "ERROR-" notification when the
    // world could not be copied or opened.
    PrunerWorkspace(WorkspaceWidget* view, const QString& worldPath, int platform);
    // Stops the map's render, breaks off the world's walks, aborts and joins
    // a running worker, and only then closes the world; the base then removes
    // the temporary folder with the working copy.
    ~PrunerWorkspace() override;

    PrunerWorkspace(const PrunerWorkspace&) = delete;
    PrunerWorkspace& operator=(const PrunerWorkspace&) = delete;

    // Writes the working copy back over the user's world (the page's Save).
    // True when it was written back, or needed no writing back because the
    // world is used in place. False, writing nothing, while a worker runs or
    // when an optimisation was started first (the save then repeats by itself
    // when the optimisation ends and posts "SUCCESS-The world has been
    // saved!"). False with an "ERROR-" notification when no world is open,
    // the copy back failed (the user's world is then as it was), a console
    // save could not be written, or the world came from an Xbox 360 ".bin"
    // file, which is never replaced.
    bool save();

    // Tests only: when set, opens the working copy instead of the platform's
    // own world class (a world that refuses some removals, say). Set it while
    // no workspace is being built; {} resets it.
    using WorldFactory = std::function<WorldAccess*(const QString& path, int platform)>;
    static void setWorldFactoryForTesting(const WorldFactory& factory);

    // How much taller than its least the view must be for its sidebar to
    // show the whole panel (a card in the layer list) and the Prune button
    // without scrolling; 0 when its least height does.
    int sidebarShortfall() const;

    // Whether a world is open (the copy worked and the platform is known).
    bool hasWorld() const { return world != nullptr; }

    // What a close would lose, for the question asked before it: "a prune
    // (or "an optimization") that is still running" while a worker runs (the close would stop it
    // part way), else "pruned chunks that are not saved"; empty when nothing
    // is at stake: no worker runs and no chunk was deleted from the working
    // copy since the last save that worked, or the world is used in place.
    QString unsavedWork() const;
    // What a close loses that no save keeps: "<n> drawn layers" while layers
    // are drawn (they live only in the workspace); empty without any.
    QString closingLoses() const;

    WorldView2D* worldView = nullptr;
    WorkspaceWidget* workspaceWidget = nullptr;
    PrunerLayersModule* layersModule = nullptr;
    // Holds layersModule in the sidebar; scrolls when the sidebar is shorter
    // than the panel.
    QScrollArea* sidebarScroll = nullptr;
    PrunerSceneView2D* sceneView = nullptr;
    QWidget* pruneSubmitWidget = nullptr;
    PruneButton* pruneButton = nullptr;
    WorldAccess* world = nullptr;
    PrunerWorker* worker = nullptr;
    QWidget* loadingWidget = nullptr;
    QLabel* progressLabel = nullptr;
    QTimer* progressTimer = nullptr;
    CustomButton* abortButton = nullptr;
    // Chunks deleted by finished workers since the last optimisation.
    int deletedSinceOptimize = 0;
    PrunerLayerProperties::Type drawMode = PrunerLayerProperties::NONE;
    PrunerLayers prunerLayers;
    bool saveAfterOptimize = false;
    // The running worker compacts (optimize) rather than prunes.
    bool optimizing = false;
    // Chunks were deleted from the working copy and not yet written back.
    bool prunedUnsaved = false;

signals:
    // What unsavedWork() or closingLoses() says may have changed: a worker
    // started or ended, a save worked, or the layers changed.
    void unsavedWorkChanged();

public slots:
    // Deletes, on the worker's thread, the chunks the layers select in the
    // map's current dimension; in a world used in place, on the save thread
    // under the world's lock (PrunerWorker::setInPlace). A world used in
    // place that the game has open is refused with an error and left as it
    // is.
    void prune();
    void prunerWorkerFinishedHandler();
    // TIME adds a time layer at once and leaves no drawing mode; any other
    // mode becomes the drawing mode of the map and the layers module.
    void setMode(PrunerLayerProperties::Type mode);
    void createLayer(PrunerLayerProperties props);
    // "Deleted <n> Chunks" with English digit grouping, while a worker runs.
    void updateProgressLabel();
    void setProgressLabelCompacting();
    void abortClicked();
    // Asks, then compacts a Bedrock store.
    void optimizationRequested_handler();

private:
    void buildSidebar();
    void openWorld();
    void setMapBusy(bool busy);
    void lockLayers(bool locked);
    // `lock`: the world's lock for a world used in place (the worker lets
    // it go after its last write), else null.
    void startWorker(PrunerWorker::Task task, std::unique_ptr<WorldLock> lock);
    void resumeCompaction();
    bool refuseWithoutWorld(const QString& action) const;
    // A world used in place is locked (on the save thread) before a prune
    // or a compaction writes it, into `lock`. One the game has open (or
    // another window is saving) is not changed: posts why, naming the
    // game's lock, and returns true. A working copy is never refused and
    // gets no lock.
    bool refuseInPlaceWhileHeld(const QString& action, std::unique_ptr<WorldLock>& lock);
    // Writes a Java Edition world used in place's region edits still in
    // memory, on the save thread under the world's lock; the reason it
    // could not, or empty.
    QString flushInPlace();
    // Each returns an empty string on success, else the reason.
    QString copyBackOnThread(bool archive);
    QString saveConsole();
};

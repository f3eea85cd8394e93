#pragma once

#include "widgets/workspace.h"

#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QStringList>

class QLabel;
class ChunkSelectionModule;
class CloseableTabWidget;
class CustomButton;
class LevelDBBrowserModule;
class NBTEditorModule;
class TagCompound;
class WorkspaceWidget;
class WorldAccess;
class WorldFileSelectionModule;

// The kind bits of a file opened in the editor; the value travels with the
// file's tab and in the type field of its NBTFileContext. GENERIC, LEVEL,
// PLAYER, MAP and CHUNK are the values scripts see as FILE_TYPE.
namespace EditorFileType {
constexpr int NBT_DATA = 2;       // the entry holds NBT data
constexpr int GENERIC = 4;        // the whole file is one NBT document
constexpr int LEVEL = 8;          // level.dat
constexpr int PLAYER = 16;        // a player's data
constexpr int MAP = 32;           // a map's data
constexpr int NOT_OPENED = 64;    // never opened from the file list; a failed open posts nothing
constexpr int CHUNK = 128;        // a chunk path (taken only when the type is exactly this)
constexpr int METADATA_DICT = 256; // Bedrock's "LevelChunkMetaDataDictionary" record
} // namespace EditorFileType

// One file open in the editor. The record owns its page: destroying the
// record deletes the page, which removes the page's tab.
struct OpenedFile
{
    OpenedFile(int type, const QString& path) : type(type), path(path) {}
    ~OpenedFile();
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;

    int type = 0;      // EditorFileType bits; 6 in single-file mode
    QString path;      // the virtual world path, or the file's path / "NEW_FILE"
    QPointer<NBTEditorModule> page; // guarded: the view may have gone first
    // The decoding steps undone on reading, in the order found. Writing the
    // file back redoes them last to first:
    //   "zlib" / "gzip"     Java chunk record compression byte 2 / 1, or a
    //                       gzip file (first byte 0x1F)
    //   "nbt"               one NBT document (little-endian for Bedrock)
    //   "level_version_<n>" Bedrock level.dat: u32 LE at offset 0
    //   "file_size"         Bedrock level.dat: u32 LE payload length at offset 4
    //   "metadata_dict"     Bedrock metadata dictionary: u32 LE count, then per
    //                       entry u64 LE key + one named LE compound (named by
    //                       the key in decimal in the tree)
    //   "decompress"        console chunk codec of the platform
    //   "further"           ... which also undid its run-length step
    // A Bedrock chunk records none: its bundle is rebuilt from the tree.
    QStringList steps;
};

// The controller of one world, or of one NBT file, open in the editor. It
// fills the WorkspaceWidget view it is given (sidebar and module stack) and
// owns the world object, the modules and the records of the open files.
//
// World mode (platform 0 to 4): the world is copied into the temporary
// folder "<workingDir>/EDITOR/workspaces/<instance>/ws…" when the editor's
// copy setting for the edition asks for it (worldPath() is then the copy),
// and opened from worldPath(). The module stack holds 0 the tabs of open
// files, 1 the chunk locator, 2 the LevelDB browser (Bedrock). When the copy
// fails no world object is made: no module, no file list scan, and the
// user's world is never written (world stays null).
//
// Single-file mode (platform Workspace::File): one NBT file at its own path
// (or "NEW_FILE"), shown in one NBTEditorModule without tabs; no temporary
// folder and no world object. A file that cannot be read as big-endian NBT
// (raw or gzip) opens nothing: openFailed is set and an "ERROR-" posted.
//
// Writing back needs: each record's steps and type, `world` (the open copy,
// or null when there is nothing that may be written), worldPath() and the
// temporary folder, `worldChanged`, and `fileRecord` in single-file mode.
// GUI thread only; the destructor stops the workers that read the world
// before the world goes.
class EditorWorkspace : public Workspace
{
    Q_OBJECT
public:
    // The module stack's pages.
    enum Module { TabsModule = 0, ChunkLocatorModule = 1, LevelDbModule = 2 };

    // `view` is not owned and must outlive this workspace's use of it;
    // `platform` is a Workspace::Platform value.
    EditorWorkspace(WorkspaceWidget* view, const QString& path, int platform);
    ~EditorWorkspace() override;

    // Writes every edited file back in the encoding it was read in
    // (EditorFileEncoder), then, when the world is used through a working
    // copy, puts that copy in the place of the user's world through a
    // complete new copy; in single-file mode writes the one file (asking for
    // a name for "NEW_FILE", every time). True only when everything edited
    // was written and copied back. False when nothing was edited or deleted,
    // the name was not given, or anything failed: each failure posts an
    // "ERROR-" notification, and a file that was not written, or not copied
    // back, keeps its changed mark so the next save tries it again. Marks
    // are cleared and `worldChanged` reset only once the write-back is done.
    // A world that did not open (no copy, a store that did not open, a
    // damaged or missing console save) is never written back.
    // Module work that reads the world is stopped first; the world is
    // suspended for the copy and always resumed. GUI thread only.
    bool save();

    // What closing now would lose, for the question asked first: "changes to
    // <tab>" (or "... and <n> more files"), ", deleted files", "a new file
    // that was never saved"; empty when every open file is saved and
    // nothing was deleted.
    QString unsavedWork() const;

    // Where a region chunk path ("[DIM-1/|DIM1/]<folder>/r.<rx>.<rz>.mca/:CHUNK/<lx>,<lz>"
    // or a console "[DIM-1|DIM1/]r.<rx>.<rz>.mcr/:CHUNK/<lx>,<lz>") points: the
    // local coordinates are truncated to their low byte, x = rx × 32 + lx. The
    // dimension is 1 for "DIM-1" (Java folder or console name prefix "DIM-1r."),
    // 2 for "DIM1", else 0; `folder` is the part two before ":CHUNK" (empty when
    // there is none). False when the path has no ":CHUNK" part or no
    // coordinates around it.
    static bool regionChunkLocation(const QString& path, int* dimension, int* x, int* z, QString* folder);

    // Public for the editor page, the writing back and tests; the widgets
    // live in the view.
    WorkspaceWidget* view = nullptr;
    QPointer<WorldFileSelectionModule> fileList;
    QPointer<CloseableTabWidget> tabs;
    // Over the tabs while none is open: noFileText().
    QPointer<QLabel> noFileHint;
    // How to open something, for the empty tab pane.
    QString noFileText() const;
    QPointer<CustomButton> chunkLocatorButton;
    QPointer<CustomButton> levelDbButton;
    QPointer<CustomButton> worldSettingsButton;
    QPointer<ChunkSelectionModule> chunkModule;
    QPointer<LevelDBBrowserModule> levelDbModule;
    QList<OpenedFile*> openedFiles; // owned, in opening order
    WorldAccess* world = nullptr;   // owned; world mode with a usable copy only
    OpenedFile* fileRecord = nullptr; // owned; single-file mode only
    bool worldChanged = false;      // a file was deleted from the world
    // Single-file mode: the file could not be read as NBT (the reason was
    // posted); the workspace shows nothing and is to be dropped.
    bool openFailed = false;

signals:
    void moduleChanged();

public slots:
    void setCurrentModule(int index);
    void worldSettingsButton_clicked();
    void worldFileSelected(QModelIndex index);
    // Opens the entry `path` of the world in a tab named `name` (built for
    // chunks when empty); `m_type` is its EditorFileType. An entry already
    // open only gets its tab selected.
    void openWorldFile(QString path, QString name, int m_type);
    // Whether `path` names a region file ("r.<x>.<z>.mca" or ".mcr"), which
    // the file list offers but which opens only chunk by chunk; opening one
    // posts regionFileHint() as an INFO notification and opens nothing.
    static bool isRegionFile(const QString& path);
    static QString regionFileHint();
    void tabClosed_handler(QWidget* deletedWidgetPointer);
    void cleanChanged_handler(bool clean);
    void playerNameFetched_handler(QString path, QString name);

private slots:
    void openChunk(QString path);
    void deleteWorldFile(QString path);

private:
    bool saveSingleFile();
    bool saveWorld();
    // Why this world must not be written back; empty when it may be.
    QString saveRefusal() const;
    // Whether the world is a Bedrock Edition store used in place (no
    // working copy): each change goes straight into the user's world.
    bool storeInPlace() const;
    // Said when a world used in place changed since it was opened or last written
    // here (`changed`, as changedSince gives it).
    QString changedInPlaceText(const QStringList& changed) const;
    // After a change in place (or a refusal to make one): for a Java world,
    // the state of `file` (relative) is taken as it stands; for a Bedrock
    // world, takeStoreState().
    void takeInPlaceState(const QString& file);
    // Closes the store used in place once it holds every write, takes the
    // world's state for the next change to check against, and opens the
    // store again to be read only: it then writes no file of its own until
    // that change.
    void takeStoreState();
    // Puts the working copy in the place of `originalPath`; empty on
    // success, else the reason. REQUIRES: the world is suspended.
    QString copyBack();
    void setupSingleFile();
    void setupWorld();
    void setupUi();
    CustomButton* makeModuleButton(const QString& text, bool checkable, int gap);
    int tabIndexOf(const OpenedFile* record) const;
    // The decoders: each returns the root (owned by the caller) or null,
    // appending to `steps` and changing `name` where the format says so.
    TagCompound* decodeJava(const QByteArray& data, const QString& path, QString& name, int type,
                            QStringList& steps) const;
    TagCompound* decodeBedrock(const QByteArray& data, const QString& path, QString& name, int type,
                               QStringList& steps) const;
    TagCompound* decodeConsole(const QByteArray& data, const QString& path, QString& name, int type,
                               QStringList& steps) const;
};

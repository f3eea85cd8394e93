#pragma once

// The process-wide registry of installed extensions: the extensions folder
// "<workingDir>/APP/extensions" (one sub-folder per extension, its id the
// folder name in lower case), the per-extension settings of the group
// "app/extensions" ("<id>/enabled", "<id>/priority", and the folder layout's
// "internalVersion"), the run order of the enabled extensions, and the
// images the extensions ship for the NBT tree.
//
// Threads: scans run on the GUI thread, or on the start-up worker's thread
// while the GUI shows the loading page; callers never scan from two threads
// at once. The image index (`imageIds`) is also read by the style workers'
// threads while a scan may rebuild it, so it is guarded by `imageLock`: read
// it through imageId(). `images` holds QImages (decoded off the GUI thread
// too); the tree makes its pixmaps from them on the GUI thread.

#include <QImage>
#include <QJsonDocument>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVector>

class ExtensionsWidget;

class ExtensionsManager : public QObject
{
    Q_OBJECT
public:
    // Ids of extension images start here; lower ids are the program's own
    // icons.
    static constexpr int kFirstImageId = 1000000;
    // The layout of the extensions folder that this build writes.
    static constexpr int kLayoutVersion = 2;

    // Made on first use (main makes it during start-up); lives until exit.
    static ExtensionsManager* instance();

    ExtensionsManager();
    ExtensionsManager(const ExtensionsManager&) = delete;
    ExtensionsManager& operator=(const ExtensionsManager&) = delete;

    // "<workingDir>/APP/extensions" from the current setting.
    static QString extensionsFolder();
    // The folder of extension `id` below the extensions folder, matched
    // without regard to case (a folder named "MyExt" is extension "myext");
    // empty when there is none. Every path built from an id goes through
    // here.
    static QString extensionFolder(const QString& id);
    // The same below `extensionsFolder` (a value of extensionsFolder()
    // taken before), without reading the settings: any thread.
    static QString extensionFolderIn(const QString& extensionsFolder, const QString& id);

    // Rescans the extensions folder: layout version, stale settings,
    // priorities renumbered 0, 1, 2 … (new folders last, enabled), and the
    // images of every extension. Reports no error.
    void loadExtensions();
    // Fetches the hub document ("/extensionDoc" of the program's web
    // service, zlib or gzip) into `hubDocument`, blocking the caller. Skipped
    // quietly without a configured service; a failed download keeps the
    // document as it was (the client has posted why), a body that does not
    // parse stores a null document.
    void fetchHubDocument();
    // Writes `internalVersion` to "app/extensions/internalVersion" unless it
    // is still -1 (no scan yet).
    void saveInternalVersion();
    // Switches extension `id` on or off ("<id>/enabled") and says so
    // through extensionsChanged().
    void setEnabled(const QString& id, bool enabled);
    // Takes `ids` as the run order (priorities 0, 1, 2 …, stored in the
    // settings) and says so through extensionsChanged().
    void setRunOrder(const QStringList& ids);

    // The image id stored for `key` ("<id>/images/<relative path>", lower
    // case), or 0 when there is none. Any thread.
    int imageId(const QString& key) const;

    // Fields, in order. Written by scans only.
    QVector<QImage> images;            // every image of the last scan, in load order
    QMap<QString, int> imageIds;       // image key -> id (kFirstImageId + index); under imageLock
    QMap<int, QString> priorities;     // run order: priority -> id
    QJsonDocument hubDocument;         // the hub document; null until fetched
    const QSet<QString> defaultExtensions;
    bool defaultsPending = false;      // a scan recreated the folder; never cleared
    ExtensionsWidget* extensionsWidget = nullptr; // the extensions page, set by the main window
    int internalVersion = -1;

signals:
    // The installed extensions, their run order or their switches changed:
    // after every scan, setEnabled() and setRunOrder(). Emitted on the
    // thread that made the change.
    void extensionsChanged();

private:
    mutable QMutex imageLock;
};

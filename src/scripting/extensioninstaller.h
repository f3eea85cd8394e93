#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Downloads and installs extensions into the extensions folder.
//
// A hub archive is the zip the code-hosting service makes of one commit:
// every entry lies below the one top folder "<repository>-<commit>/". It is
// unpacked into a temporary folder beside the extensions folder, and only
// when complete does that top folder take its place as the folder named by
// the repository (whose lower-case name is the extension's id). An update
// puts the new folder in the place of the installed one only once it is
// complete, so a failed download or a refused archive leaves the extension,
// its enabled flag and its priority as they were.
//
// GUI thread, except install() with Default, which blocks its caller and
// may run on the start-up worker's thread.
class ExtensionInstaller : public QObject
{
    Q_OBJECT
public:
    enum Type {
        Install = 0, // from a hub card: non-blocking, reports failures
        Update = 1,  // of an installed extension: non-blocking, reports failures
        Default = 2, // during start-up: blocking, quiet, no message
    };

    explicit ExtensionInstaller(QObject* parent = nullptr);

    // Downloads `archiveUrl` (ExtensionDescriptor::archiveUrl). For Update,
    // `id` names the installed extension to replace. Install and Update
    // return at once and end in finished(); Default returns when done. An
    // empty address (no host configured) is skipped quietly. A download that
    // fails is said as the install or update of `name` (the extension as
    // the user knows it) that failed, with the network's reason.
    void install(const QString& archiveUrl, int type, const QString& id = QString(),
                 const QString& name = QString());

    // Installs a hub archive held in `zip`, downloaded from `archiveUrl`.
    // Refusals are posted as errors, or only logged when `quiet`. True when
    // the extension's folder now holds the archive's content.
    static bool installArchive(const QByteArray& zip, const QString& archiveUrl, int type, const QString& id,
                               bool quiet);

    // Every hub entry whose id is one of the manager's default extensions,
    // in the hub document's key order, installed as Default; then a scan.
    static void installDefaults();

    // Installs the zip file `zipPath` as the folder named by the file's name
    // up to its first ".", then scans. The archive holds "manifest.json" at
    // its root, or every entry lies below one folder that holds it (a zipped
    // extension folder), whose content then becomes the extension. Refuses
    // an archive without either, saying so, and a name that is already
    // installed (naming the extension), installing nothing. True when installed.
    static bool installFromFile(const QString& zipPath);

signals:
    // After an Install or Update download that did not fail: the extensions
    // have been scanned again; `installed` says whether the archive went in.
    void finished(int type, bool installed);
};

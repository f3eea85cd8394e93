#pragma once

#include "scripting/extensioninstaller.h"

#include <QHash>
#include <QMap>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QWidget>

class CustomButton;
class NBTStyleWorker;
class ExtensionDragOverlayWidget;
class ExtensionEntryWidget;
class QStackedLayout;
class QThread;
class QVBoxLayout;

// The extensions page: the installed extensions in run order and the hub's
// extensions that are not installed, as two lists of cards; installs from a
// zip file; reorders the installed cards by dragging, which rewrites the
// stored priorities. Every showing rebuilds both lists. Each rebuild of the
// installed list marks the cards of the extensions that fail to load
// (ExtensionEntryWidget::setLoadFailure): the extensions are loaded on a
// thread of their own, to find out, once for each state of all of them
// (their files, switches and order, since one may use another's modules or
// globals; and the time limit of a run); a rebuild that finds them as they
// were shows what that load found. Their files are read for that on a
// thread too. While in sight, the page looks again at every change of the
// installed set, the switches or the order.
//
// Threads: GUI thread only, except installDefaults(), which touches no
// widget and may be called directly from the start-up worker's thread (it
// blocks that thread until the downloads are done).
class ExtensionsWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ExtensionsWidget(QWidget* parent = nullptr);
    ~ExtensionsWidget() override;

    // What an empty list says instead of cards (a label named "emptyHint"
    // at its top): the Installed list that nothing is installed and how to
    // install; the hub that no hub address is set, or that its service sent
    // nothing.
    static QString installedHint();
    static QString hubHint();

    // As wide as the header and as the widest card with the list's margins:
    // a card is never cut or scrolled sideways.
    QSize minimumSizeHint() const override;

    // The cards of each list, top to bottom.
    QList<ExtensionEntryWidget*> installedCards() const;
    QList<ExtensionEntryWidget*> hubCards() const;

    // Fields, in order.
    CustomButton* installedButton;
    CustomButton* hubButton;
    QStackedLayout* stackedLayout; // 0 installed, 1 hub
    QVBoxLayout* installedLayout;  // cards (or the empty hint), then one stretch
    QVBoxLayout* hubLayout;        // cards (or the empty hint), then one stretch
    bool dragging = false;
    ExtensionDragOverlayWidget* dragOverlay;
    QMap<QString, QPixmap> thumbnails; // hub thumbnails by lower-case id

    CustomButton* installFromFileButton;
    // Runs the hub and update downloads of the cards.
    ExtensionInstaller installer;

signals:
    // The load check of the last rebuild has marked its cards (with what
    // an earlier one found, where their files are as they were then).
    void loadCheckEnded();

public slots:
    void refresh(bool installed, bool hub);
    void displayHubExtensions();
    // Installs the hub's entries whose ids are default extensions, quietly,
    // one after another; then scans. Any thread; blocks its caller.
    void installDefaults();
    void checkForUpdates();
    // Downloads the archive `link` as an install (0) or an update (1) of the
    // card that asked. An update replaces the asking card's folder only once
    // the new one is complete.
    void install(const QString& link, int type);
    void drag(ExtensionEntryWidget* widget);
    void drop(ExtensionEntryWidget* widget);
    void installFromFileButtonClicked();
    // After an install or update download: both lists again.
    void installFinished();
    void thumbnailFetched();

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void displayInstalledExtensions();
    void showList(int index);
    void clearList(QVBoxLayout* layout);

    // Reads the files of the installed cards' extensions off this thread
    // (one reading at a time: a rebuild during one reads again after it),
    // then marks the cards (loaded()).
    void checkLoading();
    // With the stamps of the cards' extensions' files: marks the cards
    // whose extensions were loaded in that state of them all; else loads
    // them all off this thread, as the editor would (a check under way for
    // another state is dropped).
    void stamped(const QHash<QString, QString>& stamps);
    // Shows on each installed card what the last load of its extension
    // found, where its files were as last read then; other cards keep what
    // they show.
    void markCards();
    void endLoadCheck();

    // What a load of an extension found: the stamp of its files then, and
    // why it failed ("it failed at line 3 of main.lua: …"; empty: it loads).
    struct LoadVerdict
    {
        QString stamp;
        QString failure;
    };

    // Thumbnails asked for and not answered yet.
    QSet<QString> m_thumbnailsPending;
    // The load check under way; null when there is none.
    NBTStyleWorker* m_loadCheck = nullptr;
    // The ids it loads, with their stamps when it began.
    QHash<QString, QString> m_checking;
    // By id, the last load's finding.
    QHash<QString, LoadVerdict> m_verdicts;
    // By id, the state of the installed cards' extensions as last read:
    // each one's files, then those, switches and order of them all.
    QHash<QString, QString> m_stamps;
    // The reading of the files under way; null when there is none.
    QThread* m_stamping = nullptr;
    // A rebuild came during it: read again when it ends.
    bool m_stampAgain = false;
    // The installed list is being built: its switches' changes are its own.
    bool m_building = false;
    // A change of the extensions is to be looked at once control is back
    // in the event loop.
    bool m_lookAgain = false;
};

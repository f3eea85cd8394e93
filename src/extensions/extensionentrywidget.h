#pragma once

#include "scripting/extensiondescriptor.h"

#include <QString>
#include <QWidget>

class CustomButton;
class NamedSwitcher;
class QLabel;

// One card of the extensions page: an installed extension with its on/off
// switch, Remove, Update and a drag handle, or a hub listing with Install.
// Every text of the descriptor comes from a manifest or the hub and shows as
// plain text. The page connects the signals; the card itself writes only its
// enabled flag and, after the user confirms, removes its folder. GUI thread
// only.
class ExtensionEntryWidget : public QWidget
{
    Q_OBJECT
public:
    // `id` is lower-cased. No parent: the page inserts the card into a list.
    ExtensionEntryWidget(const QString& id, const ExtensionDescriptor& descriptor, bool hub);
    ~ExtensionEntryWidget() override;

    // Shows `pixmap` scaled to 64 × 64 times the UI scale, aspect kept.
    void setThumbnail(const QPixmap& pixmap);

    // Fields, in order.
    NamedSwitcher* activeSwitcher;   // "On" (0), "Off" (1); placed on installed cards only
    const QString id;
    const ExtensionDescriptor descriptor;
    QLabel* thumbnailLabel;
    CustomButton* updateButton;      // hidden until the update check shows it
    QString hubCommit, hubLink;      // the hub's listing of this id, set by the update check
    bool dragging = false;

    const bool hub;
    CustomButton* moreInfoButton;
    CustomButton* installButton = nullptr; // hub cards only
    CustomButton* removeButton = nullptr;  // installed cards only
    QLabel* dragLabel;                     // the handle; empty on hub cards

    // The name the card shows: the manifest's, or the id when it has none.
    QString shownName() const;

    // What is wrong with the extension's manifest (ExtensionListings'
    // problem); the card says it in place of the description. Its code may
    // still load and run: the switch stays as it is.
    void setManifestProblem(const QString& problem);
    // The extension failed to load (`why`: what the loader got, as a
    // clause, "it failed at line 3 of main.lua: …"), so it does not run: the
    // card says so and why, its version box reads "Failed", and its switch
    // shows "Off" and cannot be used until it is found to load (an empty
    // `why`: the switch then shows the stored flag again). The stored on/off
    // flag is kept. Remove still works.
    void setLoadFailure(const QString& why);
    // Empty while the extension is not known to have failed.
    QString loadFailure() const { return m_loadFailure; }

    // Takes the card out of sight and frees it once control is back in the
    // event loop. The page rebuilds its lists at any time (shown again, an
    // install finished), also while a question of this card is open: such a
    // card is freed when its question has been answered and acted on, never
    // under it.
    void discard();

signals:
    void refreshRequested(bool installed, bool hub);
    void installRequested(const QString& link, int type = 0);
    void drag(ExtensionEntryWidget* widget);
    void drop(ExtensionEntryWidget* widget);

public slots:
    // Opens the descriptor's link when it is an http or https address.
    void moreInfoButtonClicked();
    void activeSwitcherToggled(int index);
    void removeButtonClicked();
    void installButtonClicked();
    // After the user confirms, asks the page to fetch the hub's commit. The
    // installed folder stays until the new one is complete (the page's
    // installer swaps it in), so a failed download loses nothing.
    void updateButtonClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Asks yes or no; 0 for yes. The card stays alive until the caller is
    // done with the answer, also when discard() came during the question.
    int ask(const QString& title, const QString& question);
    // Frees a card discarded during its question, once the answer is acted on.
    void freeIfDiscarded();

    // Shows the manifest problem and the load failure, as far as known.
    void showProblems();

    bool m_asking = false;
    bool m_discarded = false;
    QLabel* m_version = nullptr;
    QLabel* m_description = nullptr;
    QString m_manifestProblem;
    QString m_loadFailure;
};

#pragma once

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QValidator>
#include <QWidget>

class BedrockWorld;
class CustomButton;
class CustomComboBox;
class CustomScrollArea;
class QLabel;
class LevelDBSearchWorker;
class LoadingAnimation4;
class NamedSwitcher;
class QLineEdit;
class QListView;
class QStandardItem;
class QStandardItemModel;
class QThread;
class QTimer;

// The key browser of a Bedrock world's store: a pattern typed as text or as
// hexadecimal bytes, a match mode, and the list of matching keys, filled in
// batches of 1000 by LevelDBSearchWorker on a thread per batch; scrolling to
// the end of the list fetches the next batch. Activating a key asks to open
// its record, the context menu's "Delete" asks to delete the selected ones.
// The module talks to its workspace only through its three signals and
// stopSearches(), which the workspace calls before it closes the store.
//
// GUI thread only. The world is not owned and must outlive every batch:
// stopSearches() (also run by the destructor) returns only once no batch
// uses the store any more; it must not be called with the world's mutex held.
class LevelDBBrowserModule : public QWidget
{
    Q_OBJECT
public:
    // Paints one key: hexadecimal keys pair by pair in alternating shades,
    // text keys behind an "Aa" marker, at a fixed row height.
    class SearchResultItemDelegate : public QStyledItemDelegate
    {
    public:
        using QStyledItemDelegate::QStyledItemDelegate;
        void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
        QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    };

    // Hexadecimal digits in pairs separated by single blanks; a third digit
    // typed after a pair gets its blank inserted.
    class HexValidator : public QValidator
    {
    public:
        using QValidator::QValidator;
        State validate(QString& input, int& pos) const override;
    };

    LevelDBBrowserModule(BedrockWorld* world, QWidget* parent = nullptr);
    ~LevelDBBrowserModule() override;

    // Starts one batch after `startKey` (empty: from the first key).
    void startSearch(const QByteArray& startKey, int limit);
    // The bytes the search field stands for in the current format.
    QByteArray searchPattern() const;
    // Asks to delete the selected keys, highest row first. The rows stay:
    // the receiver, once a record is gone, calls entryDeleted.
    void deleteSelectedEntries();

    BedrockWorld* world;
    NamedSwitcher* formatSwitcher;
    CustomComboBox* modeList;
    QLineEdit* searchField;
    CustomButton* searchButton;
    CustomButton* closeButton;
    LoadingAnimation4* loadingBar;
    QListView* listView;
    // Over the empty list until the first search: what the page is for.
    QLabel* hintLabel;
    CustomScrollArea* scrollStyler;
    QStandardItemModel* model;
    SearchResultItemDelegate* delegate;
    HexValidator* hexValidator;
    LevelDBSearchWorker* currentWorker = nullptr;
    QTimer* flushTimer;
    bool moreAvailable = false;

signals:
    void moduleChangeRequested(int index);
    void openEntryRequested(QString path, QString name, int type);
    void deleteEntryRequested(QString path);

public slots:
    // The record of virtual path `path` (":DB/<hex key>") is gone from the
    // world: its row goes too.
    void entryDeleted(const QString& path);
    void stopSearches();
    void searchSubmitButtonClicked();
    void formatSwitcherToggled(int index);
    void listViewActivated(const QModelIndex& index);
    void closeButton_clicked();
    void listViewScrolled();
    void listViewRightClicked(const QPoint& pos);
    void processResults(QList<QStandardItem*>* results);
    void searchWorkerFinished(QList<QStandardItem*>* results, bool eof);

private:
    void flushCurrentWorker();

    // Counts batches; a signal of a batch other than the current one (one
    // abandoned while its signal was queued) only frees what it carries.
    quint64 m_batch = 0;
    QList<QPointer<QThread>> m_threads;
};

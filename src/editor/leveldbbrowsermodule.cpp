/*
 * Lists the records of a Bedrock world's database that match a text or hex key pattern, and lets
 * the user open or delete them. Each search runs an LevelDBSearchWorker on its own QThread;
 * results arrive as heap lists of QStandardItem through queued signals, and a batch number drops
 * batches from superseded searches. A timer asks the current worker for its partial results while
 * it runs, and scrolling to the bottom starts the next batch from the last key shown. Opening and
 * deleting are only requested through signals; entryDeleted is the call back that removes the
 * rows.
 */
#include "editor/leveldbbrowsermodule.h"

#include "editor/editorcontrols.h"
#include "editor/leveldbsearchworker.h"
#include "widgets/custombutton.h"
#include "widgets/customcombobox.h"
#include "widgets/customscrollarea.h"
#include "widgets/iconstore.h"
#include "widgets/loadinganimation4.h"
#include "widgets/namedswitcher.h"
#include "widgets/menustylesheet.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <functional>

namespace {

// Each search or follow-on batch asks the worker for at most this many records.
constexpr int kBatchLimit = 1000;

QString recordPath(const QByteArray& key)
{
    // Example: the key bytes "ab" give the path ":DB/6162".
    return QStringLiteral(":DB/") + QString::fromLatin1(key.toHex());
}

// The editor's file kind codes: 2 (openable) with 4 generic NBT, 16 player,
// 32 map, or 256 the chunk metadata dictionary.
int recordKind(const QByteArray& key)
{
    // Each code is the sum of the listed flags: 22 is 2 + 4 + 16, 38 is 2 + 4 + 32, 258 is 2 +
    // 256, and the fallback 6 is 2 + 4.
    if (key.startsWith("player_") || key == "~local_player")
        return 22;
    if (key.startsWith("map_"))
        return 38;
    if (key == "LevelChunkMetaDataDictionary")
        return 258;
    return 6;
}

} // namespace

LevelDBBrowserModule::LevelDBBrowserModule(BedrockWorld* world, QWidget* parent)
    : QWidget(parent)
    , world(world)
{
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("background-color: #232830;"));
    auto* grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    // Row 1 holds the list, the hint and the loading bar, stacked in one cell, and takes all spare
    // height.
    grid->setRowStretch(1, 1);

    auto* searchWidget = new QWidget(this);
    searchWidget->setObjectName(QStringLiteral("searchWidget"));
    searchWidget->setStyleSheet(QStringLiteral("#searchWidget{background-color: #232830; border-bottom: ") + scaledCss(1)
                                + QStringLiteral("px solid #2c323a;}"));
    // Unscaled: the workspace scales every layout of the module once.
    auto* bar = new QHBoxLayout(searchWidget);
    bar->setSpacing(5);
    bar->setContentsMargins(5, 5, 5, 6);
    bar->setSizeConstraint(QLayout::SetMinAndMaxSize);

    formatSwitcher = new NamedSwitcher(searchWidget);
    formatSwitcher->addOption(QStringLiteral("Text"));
    formatSwitcher->addOption(QStringLiteral("Hex"));
    formatSwitcher->setFontSize(10);
    formatSwitcher->setColor(QColor(0x66, 0x70, 0x7e));
    formatSwitcher->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    formatSwitcher->setStyleSheet(
        QStringLiteral("NamedSwitcher{background-color: #1d2128; border: ") + scaledCss(1)
        + QStringLiteral("px solid #2c323a;border-radius: ") + scaledCss(4) + QStringLiteral("px; height:") + scaledCss(27)
        + QStringLiteral("px;}CustomButton{background-color: #2d333e; padding-left:") + scaledCss(10)
        + QStringLiteral("px; padding-right:") + scaledCss(10) + QStringLiteral("px; border-radius: ") + scaledCss(4)
        + QStringLiteral("px; height:") + scaledCss(25)
        + QStringLiteral("px;}NamedSwitcher>CustomButton{border: ") + scaledCss(1)
        + QStringLiteral("px solid #228bf6; border-width: 1px;}"));
    connect(formatSwitcher, &NamedSwitcher::currentIndexChanged, this, &LevelDBBrowserModule::formatSwitcherToggled);

    // The item order is the mode index handed to the worker: 0 Contains, 1 Equals, 2 Starts With,
    // 3 Ends With.
    modeList = new CustomComboBox(searchWidget);
    modeList->setFixedHeight(scaledPixels(27));
    modeList->setFixedWidth(scaledPixels(100));
    modeList->setBackgroundColor(QColor(0x16, 0x18, 0x1e));
    for (const char* mode : {"Contains", "Equals", "Starts With", "Ends With"})
        modeList->addItem(QString::fromLatin1(mode));

    searchField = new QLineEdit(searchWidget);
    searchField->setStyleSheet(QStringLiteral("QLineEdit{background-color: #16181e; border: ") + scaledCss(1)
                               + QStringLiteral("px solid #2c323a; color: white; padding: 0px ") + scaledCss(5)
                               + QStringLiteral("px; border-radius: ") + scaledCss(4)
                               + QStringLiteral("px;} QLineEdit:focus{border: ") + scaledCss(1)
                               + QStringLiteral("px solid #228bf6;}"));
    searchField->setFont(scaledFont(QStringLiteral("Lato"), 10));
    // The field gives way when the sidebar is widened, so that the bar's
    // close button stays whole; it never grows past its usual width.
    searchField->setFixedHeight(scaledPixels(27));
    searchField->setMinimumWidth(scaledPixels(60));
    searchField->setMaximumWidth(scaledPixels(200));
    searchField->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Enter runs the same path as the Search button.
    connect(searchField, &QLineEdit::returnPressed, this, &LevelDBBrowserModule::searchSubmitButtonClicked);

    searchButton = new CustomButton(searchWidget);
    searchButton->setText(QStringLiteral("Search"));
    searchButton->setStyleSheet(QStringLiteral("CustomButton{background-color: #2d333e; border: ") + scaledCss(1)
                                + QStringLiteral("px solid #3c424c; border-radius: 4px;} "
                                                 "CustomButton:hover{background-color: #363c47; "
                                                 "border-color: #474e5a;}"));
    searchButton->setSpacing(scaledPixels(8));
    setScaledFontSize(searchButton, 10);
    searchButton->setTextColor(QColor(0xbf, 0xbf, 0xbf));
    searchButton->setHoverTextColor(QColor(0xbf, 0xbf, 0xbf));
    searchButton->setFixedSize(scaledPixels(90), scaledPixels(27));
    searchButton->setIconSize(QSize(16, 16));
    searchButton->setPixmap(IconStore::instance()->goTo);
    searchButton->setHoverPixmap(IconStore::instance()->goToHover);
    connect(searchButton, &CustomButton::clicked, this, &LevelDBBrowserModule::searchSubmitButtonClicked);

    closeButton = makePanelCloseButton(scaledPixels(27), 16);
    closeButton->setParent(searchWidget);
    connect(closeButton, &CustomButton::clicked, this, &LevelDBBrowserModule::closeButton_clicked);

    bar->addWidget(formatSwitcher);
    bar->addWidget(modeList);
    bar->addWidget(searchField, 1);
    bar->addWidget(searchButton);
    bar->addStretch(1);
    bar->addWidget(closeButton, 0, Qt::AlignRight);
    grid->addWidget(searchWidget, 0, 0);

    model = new QStandardItemModel(this);
    delegate = new SearchResultItemDelegate(this);
    // Attached to the field only while the format switcher is on Hex.
    hexValidator = new HexValidator(this);

    listView = new QListView(this);
    listView->setAlternatingRowColors(true);
    listView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listView->setItemDelegate(delegate);
    listView->setContextMenuPolicy(Qt::CustomContextMenu);
    listView->setMouseTracking(true);
    listView->setFont(scaledFont(QStringLiteral("Lato"), 10));
    listView->setModel(model);
    // The styler takes over the look of the list's scroll bars.
    scrollStyler = new CustomScrollArea(listView, QColor(0x5d, 0x68, 0x76), 8, 4, QColor(0, 0, 0, 50));
    // After the styler, which replaces the area's sheet with its own.
    listView->setStyleSheet(QStringLiteral("QListView{border: none; background-color: #1d2128; "
                                           "alternate-background-color: #20252c; color: white;}"));
    // Scrolling to the bottom is what loads further batches, in listViewScrolled.
    connect(listView->verticalScrollBar(), &QScrollBar::valueChanged, this, &LevelDBBrowserModule::listViewScrolled);
    connect(listView, &QListView::activated, this, &LevelDBBrowserModule::listViewActivated);
    connect(listView, &QListView::customContextMenuRequested, this, &LevelDBBrowserModule::listViewRightClicked);
    grid->addWidget(listView, 1, 0);

    hintLabel = new QLabel(QStringLiteral("Type a key, or part of one, and press Search to list the records of the "
                                          "world's database. An empty search lists every record."),
                           this);
    hintLabel->setWordWrap(true);
    hintLabel->setAlignment(Qt::AlignCenter);
    hintLabel->setFont(scaledFont(QStringLiteral("Lato"), 10));
    hintLabel->setStyleSheet(QStringLiteral("color: #838b95; background: transparent; padding: ") + scaledCss(20)
                             + QStringLiteral("px;"));
    hintLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Passes mouse events through, so the list under it stays usable; it hides on the first
    // search.
    grid->addWidget(hintLabel, 1, 0, Qt::AlignCenter);

    loadingBar = new LoadingAnimation4;
    loadingBar->setFixedHeight(scaledPixels(4));
    loadingBar->hide();
    // Drawn over the top edge of the list while a search runs.
    grid->addWidget(loadingBar, 1, 0, Qt::AlignTop);

    flushTimer = new QTimer(this);
    flushTimer->setInterval(500);
    // Each tick asks the running worker to send the results it has so far.
    connect(flushTimer, &QTimer::timeout, this, &LevelDBBrowserModule::flushCurrentWorker);
}

LevelDBBrowserModule::~LevelDBBrowserModule()
{
    // Aborts and waits for the running worker, so no thread reads the world after this.
    stopSearches();
    // A batch that ended while its signal was still queued: deliver it now,
    // so that its list is freed rather than lost with the event.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Each thread ends once its worker is deleted there.
    for (const QPointer<QThread>& thread : qAsConst(m_threads)) {
        if (thread) {
            thread->wait();
            delete thread;
        }
    }
}

QByteArray LevelDBBrowserModule::searchPattern() const
{
    // Text mode searches the UTF-8 bytes of the field as typed.
    if (formatSwitcher->currentIndex() != 1)
        return searchField->text().toUtf8();
    QString digits = searchField->text();
    digits.remove(QLatin1Char(' '));
    // Example: the field "AB C" becomes "ABC", is padded to "ABC0", and searches the bytes 0xAB
    // 0xC0.
    if (digits.size() % 2 != 0)
        digits += QLatin1Char('0');
    return QByteArray::fromHex(digits.toUtf8());
}

void LevelDBBrowserModule::startSearch(const QByteArray& startKey, int limit)
{
    loadingBar->show();
    // Reset here and set again only by a finished batch that did not reach the end.
    moreAvailable = false;

    auto* worker = new LevelDBSearchWorker(world, limit, startKey, searchPattern(), modeList->currentIndex());
    currentWorker = worker;
    // Signals from any earlier worker carry an older number and are freed, not shown.
    const quint64 batch = ++m_batch;

    auto* thread = new QThread;
    worker->moveToThread(thread);
    connect(thread, &QThread::started, worker, &LevelDBSearchWorker::process);
    // The thread ends when its worker is deleted (after finished, or when
    // abandoned, which emits nothing), so the deletion always runs there.
    connect(worker, &QObject::destroyed, thread, &QThread::quit, Qt::DirectConnection);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(worker, &LevelDBSearchWorker::intermediaryResults, this,
            [this, batch](QList<QStandardItem*>* results) {
                // The currentWorker check also drops a result queued just before stopSearches
                // cleared it.
                if (batch == m_batch && currentWorker)
                    processResults(results);
                else
                    LevelDBSearchWorker::freeResults(results);
            });
    connect(worker, &LevelDBSearchWorker::finished, this,
            [this, batch](QList<QStandardItem*>* results, bool eof) {
                if (batch == m_batch && currentWorker)
                    searchWorkerFinished(results, eof);
                else
                    LevelDBSearchWorker::freeResults(results);
            });

    // Prunes the null pointers of threads that ended, so the list does not grow with every search.
    m_threads.removeAll(QPointer<QThread>()); // those that ended and deleted themselves
    m_threads.append(thread);
    thread->start();
    // Polls the worker for partial results while it runs.
    flushTimer->start(100);
}

void LevelDBBrowserModule::flushCurrentWorker()
{
    if (currentWorker)
        currentWorker->timedResults();
}

void LevelDBBrowserModule::stopSearches()
{
    // Nothing to stop when no search runs, which also makes a repeat call harmless.
    if (!currentWorker)
        return;
    // The store may be closed as soon as this returns.
    currentWorker->abortAndWait();
    loadingBar->hide();
    flushTimer->stop();
    // Deleting the worker quits its thread through the destroyed connection set in startSearch.
    currentWorker->deleteLater();
    currentWorker = nullptr;
}

void LevelDBBrowserModule::searchSubmitButtonClicked()
{
    stopSearches();
    // A new search replaces every row; the model deletes the old items.
    model->clear();
    hintLabel->hide();
    // An empty start key begins at the start of the database.
    startSearch(QByteArray(), kBatchLimit);
}

void LevelDBBrowserModule::formatSwitcherToggled(int index)
{
    // Text typed for one format rarely fits the other, and hex text would fail the validator.
    searchField->clear();
    if (index == 0) {
        searchField->setValidator(nullptr);
        searchField->setFont(scaledFont(QStringLiteral("Lato"), 10));
    } else {
        searchField->setValidator(hexValidator);
        QFont font = scaledFont(QStringLiteral("Lucida Console"), 10);
        // Only the display is uppercased; the stored text keeps its case, which
        // QByteArray::fromHex accepts either way.
        font.setCapitalization(QFont::AllUppercase);
        searchField->setFont(font);
    }
}

void LevelDBBrowserModule::listViewActivated(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const QByteArray key = index.data(LevelDBSearchWorker::KeyRole).toByteArray();
    // The display name is the key in hex, matching the part of the path after ":DB/".
    emit openEntryRequested(recordPath(key), QString::fromLatin1(key.toHex()), recordKind(key));
}

void LevelDBBrowserModule::closeButton_clicked()
{
    // Module 0 is requested on close; which module that is depends on the receiver.
    emit moduleChangeRequested(0);
}

void LevelDBBrowserModule::listViewScrolled()
{
    QScrollBar* bar = listView->verticalScrollBar();
    // Loads more only at the very bottom, only when the last batch stopped short of the end, and
    // never on an empty list.
    if (bar->value() != bar->maximum() || !moreAvailable || model->rowCount() == 0)
        return;
    // The next batch starts from the key of the last row shown.
    const QByteArray last = model->item(model->rowCount() - 1)->data(LevelDBSearchWorker::KeyRole).toByteArray();
    startSearch(last, kBatchLimit);
}

void LevelDBBrowserModule::listViewRightClicked(const QPoint& pos)
{
    // Right-clicking empty space shows no menu.
    if (!listView->indexAt(pos).isValid())
        return;
    QMenu menu;
    menu.setMinimumWidth(scaledPixels(100));
    menu.setFont(scaledFont(QStringLiteral("Lato"), 10, 600));
    menu.setStyleSheet(MenuStyleSheet().build());
    menu.addAction(QStringLiteral("Delete"));
    // exec blocks until the menu closes and returns null when it is dismissed.
    const QAction* chosen = menu.exec(listView->viewport()->mapToGlobal(pos));
    if (chosen && chosen->text() == QLatin1String("Delete"))
        deleteSelectedEntries();
}

void LevelDBBrowserModule::deleteSelectedEntries()
{
    QList<int> rows;
    for (const QModelIndex& index : listView->selectionModel()->selectedIndexes())
        rows.append(index.row());
    // Sorting high to low and dropping duplicates gives each row once, even if several indexes of
    // one row are selected.
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The paths first: a receiver removes rows as records go.
    QStringList paths;
    for (const int row : qAsConst(rows))
        paths << recordPath(model->item(row)->data(LevelDBSearchWorker::KeyRole).toByteArray());
    for (const QString& path : qAsConst(paths))
        emit deleteEntryRequested(path);
}

void LevelDBBrowserModule::entryDeleted(const QString& path)
{
    // Walks from the bottom so a removal does not shift rows not yet checked; every row with the
    // path is removed, duplicates included.
    for (int row = model->rowCount() - 1; row >= 0; --row) {
        if (recordPath(model->item(row)->data(LevelDBSearchWorker::KeyRole).toByteArray()) == path)
            model->removeRow(row);
    }
}

void LevelDBBrowserModule::processResults(QList<QStandardItem*>* results)
{
    // A null list, from a flush with nothing new, is ignored.
    if (!results)
        return;
    // The model takes ownership of the items; only the list itself is deleted below.
    for (QStandardItem* item : qAsConst(*results))
        model->appendRow(item);
    delete results;
}

void LevelDBBrowserModule::searchWorkerFinished(QList<QStandardItem*>* results, bool eof)
{
    processResults(results);
    // A batch that stopped short of the end lets listViewScrolled fetch more.
    if (!eof)
        moreAvailable = true;
    loadingBar->hide();
    flushTimer->stop();
    // Checked because a stop may already have cleared the worker.
    if (currentWorker) {
        currentWorker->deleteLater();
        currentWorker = nullptr;
    }
}

QValidator::State LevelDBBrowserModule::HexValidator::validate(QString& input, int& pos) const
{
    // Matches pairs separated by spaces and then three digits, the moment a third digit is typed
    // after a pair.
    static const QRegularExpression threeDigits(QStringLiteral("\\A(?:[0-9a-fA-F]{2} )*[0-9a-fA-F]{3}\\z"));
    static const QRegularExpression pairs(QStringLiteral("\\A(?:[0-9a-fA-F]{2} )*[0-9a-fA-F]{0,2}\\z"));
    // A trailing space is dropped, so typing a space after a pair keeps the text unchanged.
    if (input.endsWith(QLatin1Char(' ')))
        input.chop(1);
    if (threeDigits.match(input).hasMatch()) {
        // Example: "AB CDE" becomes "AB CD E", with the cursor moved to the end.
        input.insert(input.size() - 1, QLatin1Char(' '));
        pos = input.size();
    }
    // Keeps the cursor inside the text after the chop.
    pos = qMin(pos, int(input.size()));
    // Only the pairs pattern is accepted; anything else, such as a non-hex letter, is rejected at
    // once.
    return pairs.match(input).hasMatch() ? Acceptable : Invalid;
}

QSize LevelDBBrowserModule::SearchResultItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                                              const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // Every row has one fixed height that follows the UI scale, whatever the content.
    size.setHeight(scaledPixels(18));
    return size;
}

void LevelDBBrowserModule::SearchResultItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                                          const QModelIndex& index) const
{
    // The row's hex flag chooses between the paired-byte look and the text look below.
    const bool hex = index.data(LevelDBSearchWorker::HexRole).toBool();
    const bool selected = option.state & QStyle::State_Selected;

    QColor background(0x1d, 0x21, 0x28);
    if (option.features & QStyleOptionViewItem::Alternate)
        background = QColor(0x20, 0x25, 0x2c);
    if (selected)
        background = QColor(0x39, 0x68, 0x9c);
    else if (option.state & QStyle::State_MouseOver)
        background = QColor(0x21, 0x27, 0x2d);

    // The panel copy is stretched to the left edge and tinted with the colour chosen above.
    QStyleOptionViewItem panel(option);
    panel.backgroundBrush = QBrush(background);
    panel.rect.setLeft(0);
    // The colour above is the whole look of the row: the style must not lay
    // its own selection or hover highlight over it.
    panel.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
    // Falls back to the application style when the option names no widget.
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, nullptr);

    const QFont mono = scaledFont(QStringLiteral("Lucida Console"), 10);
    // The width of two monospace digits sets the step between pairs, and the gap after the text
    // marker.
    const int pairWidth = QFontMetrics(mono).horizontalAdvance(QStringLiteral("00"));
    const QString text = QString::fromUtf8(index.data(Qt::DisplayRole).toByteArray());
    // Drawing starts 6 scaled pixels in from the left edge of the row.
    int x = int(option.rect.left() + 6 * uiScale());
    auto drawAt = [&](const QString& piece, const QColor& colour) {
        // Each piece gets the rest of the row to its right, so text is clipped only at the row's
        // edge.
        const QRect area(x, option.rect.top(), option.rect.right() - x + 1, option.rect.height());
        painter->setPen(colour);
        painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter, piece);
    };

    painter->save();
    if (hex) {
        painter->setFont(mono);
        // An odd trailing digit has no pair and is not drawn.
        for (int i = 0; i < text.size() / 2; ++i) {
            QColor colour;
            // The first pair is dimmed like the text marker, and the later pairs alternate between
            // brighter and dimmer shades.
            if (i == 0)
                colour = selected ? QColor(0x24, 0x2b, 0x32) : QColor(0x56, 0x61, 0x6f);
            else if (i % 2 == 1)
                colour = selected ? QColor(Qt::white) : QColor(0xbf, 0xbf, 0xbf);
            else
                colour = selected ? QColor(0xcc, 0xcc, 0xcc) : QColor(0x85, 0x85, 0x85);
            drawAt(text.mid(2 * i, 2), colour);
            // Pairs are spaced 3 scaled pixels apart, with 3 more after the first pair, so at
            // scale 1 the first gap is 6.
            x = int(x + pairWidth + 3 * uiScale());
            if (i == 0)
                x = int(x + 3 * uiScale());
        }
    } else {
        painter->setFont(scaledFont(QStringLiteral("Times New Roman"), 10));
        // The "Aa" marker sets text rows apart from hex rows, and the key text follows it after a
        // fixed gap.
        drawAt(QStringLiteral("Aa"), selected ? QColor(0x24, 0x2b, 0x32) : QColor(0x56, 0x61, 0x6f));
        x = int(x + pairWidth + 6 * uiScale());
        painter->setFont(scaledFont(QStringLiteral("Lato"), 10));
        drawAt(text, selected ? QColor(Qt::white) : QColor(0xbf, 0xbf, 0xbf));
    }
    painter->restore();
}

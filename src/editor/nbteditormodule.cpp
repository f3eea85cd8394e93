#include "editor/nbteditormodule.h"

#include "editor/nbtclipboarddata.h"
#include "editor/nbtedittagcommand.h"
#include "editor/nbtgroupcommand.h"
#include "editor/nbtinserttagcommand.h"
#include "editor/nbtremovetagcommand.h"
#include "editor/nbtsortproxymodel.h"
#include "editor/nbtstyleupdater.h"
#include "editor/nbttreefind.h"
#include "editor/nbttreeview.h"
#include "editor/tagitems.h"
#include "nbt/tags.h"
#include "widgets/clipboardtext.h"
#include "widgets/custombutton.h"
#include "widgets/customscrollarea.h"
#include "widgets/iconstore.h"
#include "widgets/resizeablestackedwidget.h"
#include "widgets/uiscale.h"

#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

int scaled(int size)
{
    return int(size * uiScale());
}

// A style-sheet length: the unscaled size times uiScale(), in pixels.
QString px(double size)
{
    return QString::number(size * uiScale(), 'g', 6) + QStringLiteral("px");
}

QString toolTipWithShortcut(const QString& name, const QString& shortcut)
{
    return QStringLiteral("<p style='white-space:pre; font-size: 10pt; font-family: Lato; font-weight: bold;'>%1"
                          "&nbsp;&nbsp;<code style='font-size: 8pt; font-weight: normal;'>%2</code></p>")
        .arg(name, shortcut);
}

QString toolTipName(const QString& name)
{
    return QStringLiteral("<p style='white-space:pre; font-size: 10pt; font-family: Lato; font-weight: bold;'>%1</p>")
        .arg(name);
}

QString nativeText(const QAction* action)
{
    return action->shortcut().toString(QKeySequence::NativeText);
}

// The first binding of a standard key on this platform (empty when there is
// none). Several bindings of one key would give the page's actions
// duplicates of each other's shortcuts, which Qt reports as ambiguous.
QKeySequence standardKey(QKeySequence::StandardKey key)
{
    return QKeySequence::keyBindings(key).value(0);
}

struct TagButtonSpec
{
    Tag::Type type;
    const char* toolTip;
    QPixmap IconStore::*icon;
    QPixmap IconStore::*icon5x;
};

// Toolbar order.
const TagButtonSpec kTagButtons[] = {
    {Tag::COMPOUND, "Compound Tag", &IconStore::tagCompound, &IconStore::tagCompound5x},
    {Tag::LIST, "List Tag", &IconStore::tagList, &IconStore::tagList5x},
    {Tag::STRING, "String Tag", &IconStore::tagString, &IconStore::tagString5x},
    {Tag::BYTE, "Byte Tag", &IconStore::tagByte, &IconStore::tagByte5x},
    {Tag::SHORT, "Short Tag", &IconStore::tagShort, &IconStore::tagShort5x},
    {Tag::INT, "Int Tag", &IconStore::tagInt, &IconStore::tagInt5x},
    {Tag::LONG, "Long Tag", &IconStore::tagLong, &IconStore::tagLong5x},
    {Tag::FLOAT, "Float Tag", &IconStore::tagFloat, &IconStore::tagFloat5x},
    {Tag::DOUBLE, "Double Tag", &IconStore::tagDouble, &IconStore::tagDouble5x},
    {Tag::BYTE_ARRAY, "Byte Array Tag", &IconStore::tagByteArray, &IconStore::tagByteArray5x},
    {Tag::INT_ARRAY, "Int Array Tag", &IconStore::tagIntArray, &IconStore::tagIntArray5x},
    {Tag::LONG_ARRAY, "Long Array Tag", &IconStore::tagLongArray, &IconStore::tagLongArray5x},
};

QPixmap iconAtScale(const QPixmap& pixmap)
{
    if (pixmap.isNull())
        return pixmap;
    return pixmap.scaled(scaled(16), scaled(16), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

QWidget* separatorBar()
{
    auto* bar = new QWidget;
    bar->setFixedSize(scaled(1), scaled(24));
    bar->setStyleSheet(QStringLiteral("background-color: #2c323a;"));
    return bar;
}

} // namespace

NBTEditorModule::NBTEditorModule(const NBTFileContext& context, Tag* rootTag, QWidget* parent)
    : QWidget(parent), context(context)
{
    model = new QStandardItemModel;
    proxyModel = new NBTSortProxyModel;
    setAttribute(Qt::WA_StyledBackground);

    setStyleSheet(QStringLiteral("QWidget{background-color: #1d2128;}"
                                 "QMenu{background-color: #1e1f23; color: #bfbfbf; border: none; "
                                 "margin-left: %1; margin-right: %1; margin-top: %2; margin-bottom: %2;}"
                                 "QMenu::item{border: none; border-radius: %3; padding-left: %4; padding-right: %4; "
                                 "padding-top: %5; padding-bottom: %5;}"
                                 "QMenu::item:selected{background-color: #2e3035; color: white;}"
                                 "QMenu::separator{height: 1px; background-color: #393b42; margin-left: %4; "
                                 "margin-right: %4; margin-top: %5; margin-bottom: %5;}")
                      .arg(px(5), px(15), px(4), px(10), px(7)));

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    pageStack = new ResizeableStackedWidget(nullptr, false);
    layout->addWidget(pageStack);
    auto* editorPage = new QWidget;
    editorPage->setMouseTracking(true);
    auto* pageLayout = new QVBoxLayout(editorPage);
    pageLayout->setSpacing(0);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageStack->addWidget(editorPage);

    findAction = makeAction(QStringLiteral("Find"), {standardKey(QKeySequence::Find)});
    deleteAction = makeAction(QStringLiteral("Delete"), {standardKey(QKeySequence::Delete)});
    copyAction = makeAction(QStringLiteral("Copy"), {standardKey(QKeySequence::Copy)});
    cutAction = makeAction(QStringLiteral("Cut"), {standardKey(QKeySequence::Cut)});
    pasteAction = makeAction(QStringLiteral("Paste"), {standardKey(QKeySequence::Paste)});
    undoAction = makeAction(QStringLiteral("Undo"), {standardKey(QKeySequence::Undo)});
    const QKeySequence ctrlShiftZ(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
    QList<QKeySequence> redoKeys{standardKey(QKeySequence::Redo)};
    if (redoKeys.first() != ctrlShiftZ)
        redoKeys.append(ctrlShiftZ);
    redoAction = makeAction(QStringLiteral("Redo"), redoKeys);
    moveUpAction = makeAction(QStringLiteral("Move Up"), {QKeySequence(Qt::ALT | Qt::Key_Up)});
    moveDownAction = makeAction(QStringLiteral("Move Down"), {QKeySequence(Qt::ALT | Qt::Key_Down)});
    renameAction = makeAction(QStringLiteral("Rename"), {QKeySequence(Qt::Key_F2)});
    findAction->setEnabled(true);
    connect(findAction, &QAction::triggered, this, &NBTEditorModule::findAction_triggered);
    connect(deleteAction, &QAction::triggered, this, &NBTEditorModule::deleteAction_triggered);
    connect(copyAction, &QAction::triggered, this, &NBTEditorModule::copyAction_triggered);
    connect(cutAction, &QAction::triggered, this, &NBTEditorModule::cutAction_triggered);
    connect(pasteAction, &QAction::triggered, this, &NBTEditorModule::pasteAction_triggered);
    connect(undoAction, &QAction::triggered, this, &NBTEditorModule::undoAction_triggered);
    connect(redoAction, &QAction::triggered, this, &NBTEditorModule::redoAction_triggered);
    connect(moveUpAction, &QAction::triggered, this, &NBTEditorModule::moveUpAction_triggered);
    connect(moveDownAction, &QAction::triggered, this, &NBTEditorModule::moveDownAction_triggered);
    connect(renameAction, &QAction::triggered, this, &NBTEditorModule::renameAction_triggered);

    pageLayout->addWidget(makeToolbar());

    proxyModel->setSourceModel(model);
    proxyModel->setDynamicSortFilter(false);

    // The view comes before the updater: the updater follows the opening and
    // closing of row editors through the view from its construction on.
    nbtTreeView = new NBTTreeView(this);
    styleUpdater = new NBTStyleUpdater(this);
    new CustomScrollArea(nbtTreeView, QColor(QStringLiteral("#5d6876")), 8, 4, QColor(0, 0, 0, 50));
    nbtTreeView->setStyleSheet(QStringLiteral("NBTTreeView{background-color: #1d2128; border: none;}"));
    nbtTreeView->setModel(proxyModel);
    nbtTreeView->setContextMenuPolicy(Qt::CustomContextMenu);
    pageLayout->addWidget(nbtTreeView);

    setRootTag(rootTag);

    connect(undoButton, &CustomButton::clicked, this, &NBTEditorModule::undoButton_clicked);
    connect(redoButton, &CustomButton::clicked, this, &NBTEditorModule::redoButton_clicked);
    for (CustomButton* button : qAsConst(tagButtons))
        connect(button, &CustomButton::clicked, this, &NBTEditorModule::appendTagButton_clicked);
    connect(findNextButton, &CustomButton::clicked, this, &NBTEditorModule::findNextButton_clicked);
    connect(findLineEdit, &QLineEdit::returnPressed, this, &NBTEditorModule::findNextButton_clicked);
    connect(findPrevButton, &CustomButton::clicked, this, &NBTEditorModule::findPrevButton_clicked);
    connect(findButton, &CustomButton::clicked, this, &NBTEditorModule::findButton_clicked);
    connect(nbtTreeView, &NBTTreeView::customContextMenuRequested, this, &NBTEditorModule::nbtTreeView_rightClicked);
    connect(nbtTreeView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &NBTEditorModule::nbtTreeView_selectionChanged);
    connect(nbtTreeView, &NBTTreeView::tagEdited, this, &NBTEditorModule::nbtTreeView_tagEdited);
    connect(nbtTreeView, &NBTTreeView::hexEditorRequested, this, &NBTEditorModule::nbtTreeView_hexEditorRequested);
    connect(nbtTreeView, &NBTTreeView::editStartedOrStopped, this, &NBTEditorModule::nbtTreeView_selectionChanged);
    connect(nbtTreeView, &NBTTreeView::insertTagMenuRequested, this,
            &NBTEditorModule::nbtTreeView_insertTagMenuRequested);
    QUndoStack* stack = undoStack();
    connect(stack, &QUndoStack::canUndoChanged, this, &NBTEditorModule::canUndo_changed);
    connect(stack, &QUndoStack::canRedoChanged, this, &NBTEditorModule::canRedo_changed);
    connect(stack, &QUndoStack::cleanChanged, this, &NBTEditorModule::cleanChanged_handler);
}

NBTEditorModule::~NBTEditorModule()
{
    // The view must not paint rows of a tree that is going away.
    nbtTreeView->setModel(nullptr);
    root.reset();
    delete model;
    model = nullptr;
    delete proxyModel;
    proxyModel = nullptr;
    // Stops a running style pass and waits for its thread.
    delete styleUpdater;
    styleUpdater = nullptr;
}

QAction* NBTEditorModule::makeAction(const QString& text, const QList<QKeySequence>& shortcuts)
{
    auto* action = new QAction(text, this);
    action->setShortcuts(shortcuts);
    action->setEnabled(false);
    addAction(action);
    return action;
}

CustomButton* NBTEditorModule::makeToolbarButton(const QPixmap& icon, const QString& toolTip)
{
    auto* button = new CustomButton;
    button->setStyleSheet(QStringLiteral("CustomButton:hover{background-color: #1f252b;}"));
    button->setFixedSize(scaled(26), scaled(26));
    button->setIconSize(QSize(16, 16));
    button->setPixmap(icon);
    button->setToolTip(toolTip);
    return button;
}

QWidget* NBTEditorModule::makeToolbar()
{
    IconStore* icons = IconStore::instance();
    auto* toolbar = new QWidget;
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setStyleSheet(QStringLiteral("#toolbar{background-color: #1d2128; border-bottom-width: %1; "
                                          "border-color: #2c323a; border-style: solid;}")
                               .arg(px(1)));
    toolbar->setFixedHeight(scaled(38));
    auto* layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(6, 6, 6, 7);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    undoButton = makeToolbarButton(iconAtScale(icons->undo),
                                   toolTipWithShortcut(QStringLiteral("Undo"), nativeText(undoAction)));
    undoButton->setEnabled(false);
    redoButton = makeToolbarButton(iconAtScale(icons->redo),
                                   toolTipWithShortcut(QStringLiteral("Redo"), nativeText(redoAction)));
    redoButton->setEnabled(false);
    layout->addWidget(undoButton);
    layout->addWidget(redoButton);
    layout->addSpacing(scaled(5));
    layout->addWidget(separatorBar(), 0, Qt::AlignVCenter);
    layout->addSpacing(scaled(5));

    const bool exactScale = uiScale() == 1.0f;
    for (const TagButtonSpec& spec : kTagButtons) {
        const QPixmap icon = exactScale ? icons->*spec.icon : iconAtScale(icons->*spec.icon5x);
        CustomButton* button = makeToolbarButton(icon, toolTipName(QString::fromLatin1(spec.toolTip)));
        button->setEnabled(false);
        button->setProperty("tagType", int(spec.type));
        tagButtons.append(button);
        layout->addWidget(button);
        switch (spec.type) {
        case Tag::COMPOUND: compoundTagButton = button; break;
        case Tag::LIST: listTagButton = button; break;
        case Tag::STRING: stringTagButton = button; break;
        case Tag::BYTE: byteTagButton = button; break;
        case Tag::SHORT: shortTagButton = button; break;
        case Tag::INT: intTagButton = button; break;
        case Tag::LONG: longTagButton = button; break;
        case Tag::FLOAT: floatTagButton = button; break;
        case Tag::DOUBLE: doubleTagButton = button; break;
        case Tag::BYTE_ARRAY: byteArrayTagButton = button; break;
        case Tag::INT_ARRAY: intArrayTagButton = button; break;
        case Tag::LONG_ARRAY: longArrayTagButton = button; break;
        default: break;
        }
    }
    layout->addStretch(1);
    layout->addWidget(makeFindBar());
    return toolbar;
}

QWidget* NBTEditorModule::makeFindBar()
{
    IconStore* icons = IconStore::instance();
    auto* bar = new QWidget;
    bar->setMinimumWidth(scaled(220));
    auto* layout = new QHBoxLayout(bar);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);

    layout->addSpacing(scaled(5));
    findSeparator = separatorBar();
    findSeparator->hide();
    layout->addWidget(findSeparator, 0, Qt::AlignVCenter);
    layout->addSpacing(scaled(10));

    findLineEdit = new QLineEdit;
    findLineEdit->setFixedHeight(scaled(24));
    findLineEdit->setPlaceholderText(QStringLiteral("Find"));
    findLineEdit->setFont(scaledFont(QStringLiteral("Lato"), 10, -1, false));
    findLineEdit->setStyleSheet(QStringLiteral("QLineEdit{background-color: #16181e; border: %1 solid #2c323a; "
                                               "color: white; padding: 0px %2; border-radius: %3;} "
                                               "QLineEdit:focus{border: %1 solid #228bf6;}")
                                    .arg(px(1), px(4), px(4)));
    findLineEdit->hide();
    layout->addWidget(findLineEdit, 1);

    findNextButton = makeToolbarButton(iconAtScale(icons->findNext),
                                       toolTipWithShortcut(QStringLiteral("Find Next"), QStringLiteral("Enter")));
    findNextButton->hide();
    layout->addWidget(findNextButton);
    findPrevButton = makeToolbarButton(iconAtScale(icons->findPrev), toolTipName(QStringLiteral("Find Previous")));
    findPrevButton->hide();
    layout->addWidget(findPrevButton);

    findButton = makeToolbarButton(iconAtScale(icons->find),
                                   toolTipWithShortcut(QStringLiteral("Find"), nativeText(findAction)));
    findButton->setCheckable(true);
    findButton->setCheckedPixmap(iconAtScale(icons->findClose));
    layout->addWidget(findButton, 0, Qt::AlignRight);
    return bar;
}

void NBTEditorModule::setRootTag(Tag* rootTag)
{
    if (root && root.data() != rootTag) {
        // The history, the marks and the styles speak of the old tree.
        undoStack()->clear();
        m_undoState.tagStates.clear();
        styleUpdater->styles.clear();
    }
    model->clear();
    root = LuaObject::sharedOf(rootTag);
    if (!rootTag)
        return;
    appendTagItems(model->invisibleRootItem(), rootTag, -1);
    proxyModel->sort(0, Qt::AscendingOrder);
    if (model->rowCount() == 1)
        expandSingleChildChain(model->index(0, 0));
    styleUpdater->update();
}

void NBTEditorModule::expandSingleChildChain(QModelIndex sourceIndex)
{
    while (sourceIndex.isValid()) {
        const QModelIndex shown = proxyModel->mapFromSource(sourceIndex);
        if (!nbtTreeView->isExpanded(shown))
            nbtTreeView->expand(shown);
        if (model->rowCount(sourceIndex) != 1)
            break;
        sourceIndex = model->index(0, 0, sourceIndex);
    }
}

void NBTEditorModule::markSaved()
{
    m_undoState.markClean();
    update();
}

void NBTEditorModule::pushCommand(QUndoCommand* command, bool sort)
{
    undoStack()->push(command);
    refresh(sort);
}

void NBTEditorModule::refresh(bool sort)
{
    if (sort)
        proxyModel->sort(0, Qt::AscendingOrder);
    update();
    nbtTreeView_selectionChanged();
    styleUpdater->update();
}

QModelIndex NBTEditorModule::sourceIndex(const QModelIndex& viewIndex) const
{
    return proxyModel->mapToSource(viewIndex);
}

QModelIndex NBTEditorModule::viewIndex(const QModelIndex& sourceIndex) const
{
    return proxyModel->mapFromSource(sourceIndex);
}

QStringList NBTEditorModule::tagStyles(Tag* tag) const
{
    return styleUpdater ? styleUpdater->styles.value(tag) : QStringList();
}

bool NBTEditorModule::isEditing() const
{
    return nbtTreeView && nbtTreeView->isEditing();
}

QMetaObject::Connection NBTEditorModule::connectEditingChanged(QObject* receiver, std::function<void()> slot)
{
    return connect(nbtTreeView, &NBTTreeView::editStartedOrStopped, receiver, std::move(slot));
}

void NBTEditorModule::repaintEditor()
{
    update();
}

void NBTEditorModule::nbtTreeView_tagEdited(Tag* tag, Tag* dummyTag)
{
    if (!tag || !dummyTag) {
        delete dummyTag;
        return;
    }
    pushCommand(new NBTEditTagCommand(&m_undoState, tag, dummyTag));
}

void NBTEditorModule::undoButton_clicked()
{
    undoStack()->undo();
    refresh();
}

void NBTEditorModule::redoButton_clicked()
{
    undoStack()->redo();
    refresh();
}

void NBTEditorModule::undoAction_triggered()
{
    undoButton_clicked();
}

void NBTEditorModule::redoAction_triggered()
{
    redoButton_clicked();
}

void NBTEditorModule::canUndo_changed(bool canUndo)
{
    undoButton->setEnabled(canUndo);
    undoAction->setEnabled(canUndo);
}

void NBTEditorModule::canRedo_changed(bool canRedo)
{
    redoButton->setEnabled(canRedo);
    redoAction->setEnabled(canRedo);
}

void NBTEditorModule::cleanChanged_handler(bool clean)
{
    emit cleanStateChanged(clean);
}

// Not wired yet: these do nothing, and the controls they serve keep the
// state the constructor gave them.
void NBTEditorModule::nbtTreeView_hexEditorRequested(QByteArray) {}
void NBTEditorModule::nbtTreeView_insertTagMenuRequested() {}
void NBTEditorModule::closeHexEditor() {}
void NBTEditorModule::appendTagButton_clicked() {}
void NBTEditorModule::moveUpAction_triggered() {}
void NBTEditorModule::moveDownAction_triggered() {}
void NBTEditorModule::renameAction_triggered() {}

void NBTEditorModule::nbtTreeView_selectionChanged()
{
    for (CustomButton* button : qAsConst(tagButtons))
        button->setEnabled(false);
    for (QAction* action : {copyAction, cutAction, pasteAction, deleteAction, undoAction, redoAction, moveUpAction,
                            moveDownAction, renameAction})
        action->setEnabled(false);
    undoButton->setEnabled(false);
    redoButton->setEnabled(false);

    const QModelIndexList selected = nbtTreeView->selectionModel()->selectedIndexes();
    if (selected.size() == 1 && nbtTreeView->indexWidget(selected.first()))
        return;
    const bool canUndo = undoStack()->canUndo();
    const bool canRedo = undoStack()->canRedo();
    undoAction->setEnabled(canUndo);
    undoButton->setEnabled(canUndo);
    redoAction->setEnabled(canRedo);
    redoButton->setEnabled(canRedo);
    if (selected.isEmpty())
        return;

    bool rootSelected = false;
    for (const QModelIndex& index : selected)
        rootSelected = rootSelected || !index.parent().isValid();
    copyAction->setEnabled(true);
    cutAction->setEnabled(!rootSelected);
    deleteAction->setEnabled(!rootSelected);
    if (selected.size() != 1)
        return;

    Tag* tag = tagOf(selected.first());
    if (!tag)
        return;
    pasteAction->setEnabled(canPaste());
    if (tag->type == Tag::COMPOUND) {
        for (CustomButton* button : qAsConst(tagButtons))
            button->setEnabled(true);
    } else if (tag->type == Tag::LIST) {
        const Tag::Type listType = static_cast<TagList*>(tag)->listType;
        for (CustomButton* button : qAsConst(tagButtons))
            button->setEnabled(listType == Tag::UNDEFINED || button->property("tagType").toInt() == listType);
    }
    if (tag->parent && tag->parent->type == Tag::LIST) {
        const int row = tag->getRow();
        moveUpAction->setEnabled(row > 0);
        moveDownAction->setEnabled(row >= 0 && row < tag->parent->childCount - 1);
    } else if (tag->parent && tag->parent->type == Tag::COMPOUND) {
        renameAction->setEnabled(true);
    }
}

bool NBTEditorModule::canPaste() const
{
    const QModelIndexList selected = nbtTreeView->selectionModel()->selectedIndexes();
    if (selected.size() != 1 || nbtTreeView->indexWidget(selected.first()))
        return false;
    return NBTClipboardData::headFits(clipboardText(), tagOf(selected.first()));
}

void NBTEditorModule::nbtTreeView_rightClicked(QPoint pos)
{
    if (!nbtTreeView->indexAt(pos).isValid())
        return;
    QMenu menu(this);
    menu.setMinimumWidth(scaled(150));
    menu.setFont(scaledFont(QStringLiteral("Lato"), 10, 600, false));
    for (QAction* action : {copyAction, cutAction, pasteAction, deleteAction}) {
        if (action->isEnabled())
            menu.addAction(action);
    }
    if (moveUpAction->isEnabled() || moveDownAction->isEnabled()) {
        menu.addSeparator();
        for (QAction* action : {moveUpAction, moveDownAction}) {
            if (action->isEnabled())
                menu.addAction(action);
        }
    }
    if (menu.actions().isEmpty())
        return;
    if (menu.exec(nbtTreeView->viewport()->mapToGlobal(pos))) {
        update();
        nbtTreeView_selectionChanged();
    }
}

void NBTEditorModule::deleteAction_triggered()
{
    const QModelIndexList selected = nbtTreeView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    auto* group = new NBTGroupCommand;
    for (const QModelIndex& index : selected) {
        if (QStandardItem* item = model->itemFromIndex(sourceIndex(index)))
            group->commands.append(new NBTRemoveTagCommand(&m_undoState, item));
    }
    pushCommand(group, false);
}

void NBTEditorModule::copyAction_triggered()
{
    const QModelIndexList selected = nbtTreeView->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    QList<const Tag*> tags;
    for (const QModelIndex& index : selected)
        tags.append(tagOf(index));
    setClipboardText(NBTClipboardData::toText(tags));
}

void NBTEditorModule::cutAction_triggered()
{
    const QModelIndexList selected = nbtTreeView->selectionModel()->selectedIndexes();
    QList<const Tag*> tags;
    for (const QModelIndex& index : selected) {
        // The root row stays: there would be no tree left.
        if (!index.parent().isValid())
            return;
        tags.append(tagOf(index));
    }
    if (tags.isEmpty())
        return;
    if (setClipboardText(NBTClipboardData::toText(tags)))
        deleteAction_triggered();
}

void NBTEditorModule::pasteAction_triggered()
{
    const QModelIndexList selected = nbtTreeView->selectionModel()->selectedIndexes();
    if (selected.size() != 1)
        return;
    Tag* target = tagOf(selected.first());
    if (!target || (target->type != Tag::COMPOUND && target->type != Tag::LIST))
        return;
    QStandardItem* targetItem = model->itemFromIndex(sourceIndex(selected.first()));
    if (!targetItem)
        return;
    const QVector<QSharedPointer<Tag>> tags = NBTClipboardData::tagsFor(clipboardText(), target);
    if (tags.isEmpty())
        return;
    if (tags.size() == 1) {
        pushCommand(new NBTInsertTagCommand(&m_undoState, targetItem, tags.first().data()));
        return;
    }
    // Each insert appends; run from the last copied tag to the first, the
    // set lands in the target in reverse clipboard order.
    auto* group = new NBTGroupCommand;
    for (int i = tags.size() - 1; i >= 0; --i)
        group->commands.append(new NBTInsertTagCommand(&m_undoState, targetItem, tags.at(i).data()));
    pushCommand(group);
}

void NBTEditorModule::findButton_clicked(bool checked)
{
    findLineEdit->setVisible(checked);
    findNextButton->setVisible(checked);
    findPrevButton->setVisible(checked);
    findSeparator->setVisible(checked);
    setCheckedProperty(findButton, checked);
    if (checked)
        findLineEdit->setFocus(Qt::ShortcutFocusReason);
}

void NBTEditorModule::findAction_triggered()
{
    findButton_clicked(true);
}

void NBTEditorModule::findNextButton_clicked()
{
    find(true);
}

void NBTEditorModule::findPrevButton_clicked()
{
    find(false);
}

void NBTEditorModule::find(bool forward)
{
    const QModelIndex found = NBTTreeFind::find(proxyModel, nbtTreeView->currentIndex(), findLineEdit->text(),
                                                forward, styleUpdater->styles);
    if (!found.isValid())
        return;
    nbtTreeView->setCurrentIndex(found);
    nbtTreeView->scrollTo(found);
}

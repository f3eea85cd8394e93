/*
 * Paints each tree row by hand and creates its in-place editor. paint combines fixed colours, the
 * extension styles from module->tagStyles and the undo state's tagStates. sizeHint and
 * updateEditorGeometry use the same indent formula as paint, (depth + 1) * indentStep +
 * indentMargin. The measured width, the painted content and the editor therefore all line up.
 */
#include "editor/nbtitemdelegate.h"

#include "conversion/blockdatabase.h"
#include "editor/multilineplaintextedit.h"
#include "editor/nbteditorinterface.h"
#include "editor/nbttreeview.h"
#include "editor/nbtundostate.h"
#include "editor/tagitems.h"
#include "editor/tagitemwidget.h"
#include "nbt/tagcontainer.h"
#include "scripting/extensionsmanager.h"
#include "widgets/iconstore.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QTimer>

// `measureWidget` is created without a parent, so the destructor has to delete it.
NBTItemDelegate::NBTItemDelegate(NBTEditorInterface* module, NBTTreeView* view)
    : measureWidget(new TagItemWidget()), module(module), view(view)
{
}

NBTItemDelegate::~NBTItemDelegate()
{
    delete measureWidget;
}

int NBTItemDelegate::depthOf(const QModelIndex& index)
{
    int depth = 0;
    // Counts parents until the invalid root index is reached, so a top-level row has depth 0 and a
    // grandchild has depth 2.
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        ++depth;
    return depth;
}

QPixmap NBTItemDelegate::styleIcon(int number)
{
    // Zero and negative numbers give a null pixmap, and so does the 0 that toInt returns for a
    // non-numeric style.
    if (number < 1)
        return QPixmap();
    if (number < ExtensionsManager::kFirstImageId)
        return BlockDatabase::instance()->icon(number);
    const QVector<QImage>& images = ExtensionsManager::instance()->images;
    // For example, a number of kFirstImageId + 2 picks images[2]; an index past the end of the
    // list gives a null pixmap.
    const int at = number - ExtensionsManager::kFirstImageId;
    return at < images.size() ? QPixmap::fromImage(images.at(at)) : QPixmap();
}

void NBTItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const float s = uiScale();
    // Selection outranks hover and the alternate colour, and a "BG-" colour from an extension is
    // ignored on a selected row.
    const bool selected = option.state & QStyle::State_Selected;
    QColor background(QStringLiteral("#1d2128"));
    if (option.features & QStyleOptionViewItem::Alternate)
        background = QColor(QStringLiteral("#20252c"));
    if (selected)
        background = QColor(QStringLiteral("#39689c"));
    else if (option.state & QStyle::State_MouseOver)
        background = QColor(QStringLiteral("#21272d"));

    Tag* tag = tagOf(index);
    const QStringList styles = tag ? module->tagStyles(tag) : QStringList();
    QPixmap icon;
    // Styles are applied in list order, so a later valid "BG-" or "IC-" entry overrides an earlier
    // one; invalid colours and icon numbers without an image are skipped.
    for (const QString& style : styles) {
        if (style.startsWith(QLatin1String("BG-"))) {
            QColor colour;
            colour.setNamedColor(style.mid(3));
            if (colour.isValid() && !selected)
                background = colour;
        } else if (style.startsWith(QLatin1String("IC-"))) {
            const QPixmap named = styleIcon(style.mid(3).toInt());
            if (!named.isNull())
                icon = named;
        }
    }

    QStyleOptionViewItem panel = option;
    panel.backgroundBrush = QBrush(background, Qt::SolidPattern);
    // The style paints a selected row with the highlight: make it ours.
    panel.palette.setBrush(QPalette::Highlight, panel.backgroundBrush);
    // Falls back to the application style when the option carries no widget.
    QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, option.widget);

    const int depth = depthOf(index);
    const QRect& row = option.rect;
    // Only rows that the view reports as having children get an arrow. It is drawn at 10 scaled
    // pixels in the indent slot for the row's own depth and centred vertically; selected rows use
    // the white variants.
    if (option.state & QStyle::State_Children) {
        const IconStore* icons = IconStore::instance();
        const bool open = option.state & QStyle::State_Open;
        const QPixmap& arrow = selected ? (open ? icons->arrowDownWhite : icons->arrowRightWhite)
                                        : (open ? icons->arrowDown : icons->arrowRight);
        const int side = int(10 * s);
        const int top = int(row.top() + (row.height() - 10 * s) / 2);
        painter->drawPixmap(depth * view->indentStep + view->indentMargin + row.left(), top,
                            arrow.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    // Content starts one indent step past the arrow slot; for example, depth 1 with indentStep 20
    // and indentMargin 4 gives 2 * 20 + 4 = 44 pixels.
    const int indent = (depth + 1) * view->indentStep + view->indentMargin;
    const QSize size(row.width() - indent, row.height());
    // A row no wider than its indent gets no content, so no empty pixmap is ever created or
    // rendered.
    if (size.width() > 0 && size.height() > 0) {
        // paint is const and shares one widget across all rows, so the widget is refilled with
        // this row's data before every render; it gets `false` where createEditor passes `true`.
        measureWidget->setItem(index, option, false, styles, icon);
        measureWidget->resize(size);
        QPixmap picture(size);
        // The transparent fill lets the panel background drawn above show through wherever the
        // widget paints nothing.
        picture.fill(Qt::transparent);
        measureWidget->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
        painter->drawPixmap(row.left() + indent, row.top(), picture);
    }

    // A tag with no entry in tagStates reads as 0 and gets no bar. The bar always starts at x 0,
    // whatever the depth; 2 is the mark that the insert command sets.
    const quint8 state = tag ? module->undoState()->tagStates.value(tag, 0) : 0;
    if (state == 1 || state == 2) {
        painter->fillRect(QRect(0, row.top(), int(3 * s), row.height()),
                          QColor(state == 1 ? QStringLiteral("#bd7f13") : QStringLiteral("#43a975")));
    }
}

QSize NBTItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Tag* tag = tagOf(index);
    // A row without a tag keeps the base width and gets a fixed height of 18 scaled pixels.
    if (!tag)
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), int(18 * uiScale()));
    QSize size = TagItemWidget::itemSize(index, module->tagStyles(tag));
    // Adds the same indent that paint uses, so the reported width covers both the arrow area and
    // the content.
    size.rwidth() += (depthOf(index) + 1) * view->indentStep + view->indentMargin;
    return size;
}

QWidget* NBTItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    Tag* tag = tagOf(index);
    if (!tag)
        return nullptr;
    // A compound or list element of a list gets no editor; returning null keeps the view from
    // opening one.
    const bool inList = tag->parent && tag->parent->type == Tag::LIST;
    if (inList && (tag->type == Tag::COMPOUND || tag->type == Tag::LIST))
        return nullptr;

    // The editor is a separate TagItemWidget from measureWidget; it is in edit mode and has no
    // extension styles or icon.
    auto* editor = new TagItemWidget();
    editor->setParent(parent);
    editor->setItem(index, option, true, QStringList(), QPixmap());
    connect(editor, &TagItemWidget::hexEditorRequested, view, &NBTTreeView::hexEditorRequest_handler);

    static const QHash<int, QByteArray> defaultNames = {
        {Tag::BYTE, "NewByte"},   {Tag::SHORT, "NewShort"},   {Tag::INT, "NewInt"},       {Tag::LONG, "NewLong"},
        {Tag::FLOAT, "NewFloat"}, {Tag::DOUBLE, "NewDouble"}, {Tag::STRING, "NewString"},
    };
    // Inside a list, focus goes to a value field. Containers, arrays and tags still named with
    // their type's default start on the name, so an INT named "NewInt" focuses the name. Other
    // tags, such as an INT named "x", start on the value.
    QWidget* field = nullptr;
    if (inList) {
        field = tag->type == Tag::STRING ? static_cast<QWidget*>(editor->tagValueStringTextEdit)
                                         : static_cast<QWidget*>(editor->tagValueLineEdit);
    } else if (tag->type == Tag::COMPOUND || tag->type == Tag::LIST || tag->type == Tag::BYTE_ARRAY
               || tag->type == Tag::INT_ARRAY || tag->type == Tag::LONG_ARRAY
               || (defaultNames.contains(tag->type) && tag->name == defaultNames.value(tag->type))) {
        field = editor->tagNameLineEdit;
    } else if (tag->type == Tag::STRING) {
        field = editor->tagValueStringTextEdit;
    } else {
        field = editor->tagValueLineEdit;
    }
    // Focus and select-all are queued with a zero timer, so they run once control is back in the
    // event loop, after the view has received and placed the editor.
    QTimer::singleShot(0, field, qOverload<>(&QWidget::setFocus));
    if (auto* line = qobject_cast<QLineEdit*>(field))
        QTimer::singleShot(0, line, &QLineEdit::selectAll);
    else if (auto* text = qobject_cast<MultilinePlainTextEdit*>(field))
        QTimer::singleShot(0, text, &QPlainTextEdit::selectAll);
    return editor;
}

void NBTItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                           const QModelIndex& index) const
{
    QRect rect = option.rect;
    // The left edge is set to the same indent offset that paint uses for content; the top, bottom
    // and right edges stay those of the row.
    rect.setLeft((depthOf(index) + 1) * view->indentStep + view->indentMargin);
    editor->setGeometry(rect);
}

void NBTItemDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

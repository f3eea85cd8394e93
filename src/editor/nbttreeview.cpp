#include "editor/nbttreeview.h"

#include "editor/multilineplaintextedit.h"
#include "editor/nbteditorinterface.h"
#include "editor/nbtitemdelegate.h"
#include "editor/tagitems.h"
#include "editor/tagitemwidget.h"
#include "nbt/tags.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyleOptionViewItem>

#include <cmath>
#include <limits>

NBTTreeView::NBTTreeView(NBTEditorInterface* module) : module(module)
{
    setStyleSheet(QStringLiteral(
        "NBTTreeView{border: none; background-color: #1d2128; alternate-background-color: #20252c;}"));
    setAlternatingRowColors(true);
    setHeaderHidden(true);
    setIndentation(0);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
    delegate = new NBTItemDelegate(module, this);
    setItemDelegate(delegate);
    indentMargin = int(5 * uiScale());
    indentStep = int(16 * uiScale());
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

NBTTreeView::~NBTTreeView()
{
    setItemDelegate(nullptr);
    delete delegate;
}

int NBTTreeView::depthOf(const QModelIndex& index) const
{
    return NBTItemDelegate::depthOf(index);
}

bool NBTTreeView::inExpanderZone(const QModelIndex& index, int x) const
{
    return model()->hasChildren(index) && x >= 0
        && x < (depthOf(index) + 1) * indentStep + indentMargin - 1;
}

bool NBTTreeView::inValueArea(const QModelIndex& index, int x) const
{
    const int contentStart = int(20 * uiScale() + ((depthOf(index) + 1) * indentStep + indentMargin - 1));
    TagItemWidget* measure = delegate->measureWidget;
    measure->setItem(index, QStyleOptionViewItem(), false, QStringList(), QPixmap());
    const int valueStart = contentStart + measure->nameWidth;
    return x > valueStart && x <= valueStart + measure->valueWidth;
}

void NBTTreeView::openEditor(const QModelIndex& index)
{
    setCurrentIndex(index);
    edit(index);
    emit editStartedOrStopped();
}

void NBTTreeView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) {
        QTreeView::mousePressEvent(event);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        if (inExpanderZone(index, event->pos().x()))
            return;
        if (inValueArea(index, event->pos().x()))
            openEditor(index);
        QTreeView::mousePressEvent(event);
    } else if (event->button() == Qt::RightButton) {
        QTreeView::mousePressEvent(event);
    }
}

void NBTTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (event->button() == Qt::LeftButton && index.isValid() && inExpanderZone(index, event->pos().x())) {
        setExpanded(index, !isExpanded(index));
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void NBTTreeView::mouseMoveEvent(QMouseEvent* event)
{
    if (indexAt(event->pos()).isValid())
        return;
    QTreeView::mouseMoveEvent(event);
}

void NBTTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) {
        QTreeView::mouseDoubleClickEvent(event);
        return;
    }
    if (inExpanderZone(index, event->pos().x()))
        return;
    const Tag* tag = tagOf(index);
    const bool containerInList = tag && tag->parent && tag->parent->type == Tag::LIST
        && (tag->type == Tag::COMPOUND || tag->type == Tag::LIST);
    if (tag && !containerInList)
        openEditor(index);
    QTreeView::mouseDoubleClickEvent(event);
}

void NBTTreeView::keyPressEvent(QKeyEvent* event)
{
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (returnKey && state() != QAbstractItemView::EditingState && selectionModel()
        && selectionModel()->selectedIndexes().size() == 1) {
        const QModelIndex index = selectionModel()->selectedIndexes().first();
        if (QApplication::keyboardModifiers() & Qt::ShiftModifier) {
            setCurrentIndex(index);
            emit insertTagMenuRequested();
        } else {
            openEditor(index);
        }
        event->accept();
        return;
    }
    QTreeView::keyPressEvent(event);
}

void NBTTreeView::resizeEvent(QResizeEvent* e)
{
    resizeColumnToContents(0);
    QTreeView::resizeEvent(e);
}

void NBTTreeView::hexEditorRequest_handler(QByteArray data)
{
    emit hexEditorRequested(data);
}

QByteArray NBTTreeView::decodeString(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    QByteArray out;
    out.reserve(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '%' && i + 2 < bytes.size() && isxdigit(uchar(bytes.at(i + 1)))
            && isxdigit(uchar(bytes.at(i + 2)))) {
            out.append(char(QByteArray::fromHex(bytes.mid(i + 1, 2)).at(0)));
            i += 2;
        } else {
            out.append(bytes.at(i));
        }
    }
    return out;
}

namespace {

// The integer of a number field: "," dropped, base 10, empty text 0.
bool parseInteger(const QString& text, qint64* value)
{
    QString digits = text;
    digits.remove(QLatin1Char(','));
    if (digits.isEmpty()) {
        *value = 0;
        return true;
    }
    bool ok = false;
    *value = digits.toLongLong(&ok, 10);
    return ok;
}

// Equal values, or both not a number: a value typed the same way twice is
// no change. Compares the numbers, never their texts.
template <typename F>
bool sameNumber(F a, F b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

template <typename T>
T clampTo(qint64 value)
{
    return T(qBound<qint64>(std::numeric_limits<T>::min(), value, std::numeric_limits<T>::max()));
}

// A new number tag of `tag`'s class holding the field's integer, clamped to
// the type's range; null when the text does not parse.
template <typename T, typename V>
Tag* integerDummy(const QString& text, Tag* tag, bool* ok, bool* changed)
{
    qint64 integer = 0;
    if (!(*ok = parseInteger(text, &integer)))
        return nullptr;
    const V value = clampTo<V>(integer);
    *changed = value != static_cast<T*>(tag)->value;
    return new T(tag->name, value);
}

} // namespace

Tag* NBTTreeView::dummyFromEditor(const TagItemWidget* editor, Tag* tag, bool* changed)
{
    *changed = false;
    Tag* dummy = nullptr;
    const QString valueText = editor->tagValueLineEdit->text();
    // A number field that still shows its text keeps the tag's own value:
    // the text may be a rounded form of it.
    const bool valueEdited = valueText != editor->shownValue;
    QString floatText = valueText;
    floatText.remove(QLatin1Char(','));
    bool ok = false;

    switch (tag->type) {
    case Tag::BYTE: dummy = integerDummy<TagByte, qint8>(valueText, tag, &ok, changed); break;
    case Tag::SHORT: dummy = integerDummy<TagShort, qint16>(valueText, tag, &ok, changed); break;
    case Tag::INT: dummy = integerDummy<TagInt, qint32>(valueText, tag, &ok, changed); break;
    case Tag::LONG: dummy = integerDummy<TagLong, qint64>(valueText, tag, &ok, changed); break;
    case Tag::FLOAT: {
        const float old = static_cast<TagFloat*>(tag)->value;
        const float value = valueEdited ? floatText.toFloat(&ok) : old;
        ok = ok || !valueEdited;
        if (ok) {
            dummy = new TagFloat(tag->name, value);
            *changed = !sameNumber(value, old);
        }
        break;
    }
    case Tag::DOUBLE: {
        const double old = static_cast<TagDouble*>(tag)->value;
        const double value = valueEdited ? floatText.toDouble(&ok) : old;
        ok = ok || !valueEdited;
        if (ok) {
            dummy = new TagDouble(tag->name, value);
            *changed = !sameNumber(value, old);
        }
        break;
    }
    case Tag::STRING: {
        const QString text = editor->tagValueStringTextEdit->toPlainText();
        // The text field turns CR and CRLF into LF: bytes stay unless the
        // user changed the text.
        const QByteArray value = text == editor->shownString ? static_cast<TagString*>(tag)->value : decodeString(text);
        dummy = new TagString(tag->name, value);
        *changed = value != static_cast<TagString*>(tag)->value;
        ok = true;
        break;
    }
    case Tag::BYTE_ARRAY:
    case Tag::INT_ARRAY:
    case Tag::LONG_ARRAY: {
        TagArray* array = tag->type == Tag::BYTE_ARRAY ? static_cast<TagArray*>(new TagByteArray(tag->name))
            : tag->type == Tag::INT_ARRAY              ? static_cast<TagArray*>(new TagIntArray(tag->name))
                                                       : static_cast<TagArray*>(new TagLongArray(tag->name));
        array->data = editor->hexData;
        *changed = array->data != static_cast<TagArray*>(tag)->data;
        dummy = array;
        ok = true;
        break;
    }
    case Tag::LIST:
        dummy = new TagList(tag->name);
        ok = true;
        break;
    case Tag::COMPOUND:
        dummy = new TagCompound(tag->name);
        ok = true;
        break;
    default:
        break;
    }
    if (!ok || !dummy) {
        delete dummy;
        *changed = false;
        return nullptr;
    }
    // A name that is no valid UTF-8 shows with replacement characters; it is
    // rewritten only when the user typed a new one.
    const QString nameText = editor->tagNameLineEdit->text();
    if (nameText != editor->shownName) {
        const QByteArray name = nameText.toUtf8();
        if (name != tag->name) {
            dummy->name = name;
            *changed = true;
        }
    }
    return dummy;
}

void NBTTreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    auto* row = qobject_cast<TagItemWidget*>(editor);
    Tag* tag = row ? tagOf(row->index) : nullptr;
    if (!tag
        || (hint != QAbstractItemDelegate::NoHint && hint != QAbstractItemDelegate::SubmitModelCache)) {
        QTreeView::closeEditor(editor, hint);
        setFocus(Qt::OtherFocusReason);
        emit editStartedOrStopped();
        return;
    }
    bool changed = false;
    Tag* dummy = dummyFromEditor(row, tag, &changed);
    QTreeView::closeEditor(editor, hint);
    if (dummy && changed) {
        emit tagEdited(tag, dummy);
        setFocus(Qt::OtherFocusReason);
    } else {
        setFocus(Qt::OtherFocusReason);
        delete dummy;
    }
    emit editStartedOrStopped();
}

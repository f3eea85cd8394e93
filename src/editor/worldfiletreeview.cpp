#include "editor/worldfiletreeview.h"

#include "editor/worldfileselectionmodule.h"
#include "nbt/worldfiletype.h"
#include "widgets/iconstore.h"
#include "widgets/uiscale.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QMouseEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStandardItemModel>

namespace {

int depthOf(const QModelIndex& index)
{
    int depth = 0;
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        ++depth;
    return depth;
}

} // namespace

WorldFileTreeView::WorldFileTreeView() : QTreeView(nullptr)
{
    connect(this, &QTreeView::expanded, this, [this] { updateGeometry(); });
    connect(this, &QTreeView::collapsed, this, [this] { updateGeometry(); });
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumHeight(0);
    setHeaderHidden(true);
    setIndentation(0);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
    setAttribute(Qt::WA_MouseTracking);
    m_delegate = new WorldFileItemDelegate(this);
    setItemDelegate(m_delegate);

    const int s = int(16 * uiScale());
    baseIndent = s;
    levelIndent = s;
    QFileIconProvider provider;
    fileIcon = provider.icon(QFileIconProvider::File).pixmap(s, s, QIcon::Normal, QIcon::Off);
    folderIcon = provider.icon(QFileIconProvider::Folder).pixmap(s, s, QIcon::Normal, QIcon::Off);
    nbtIcon = fileIcon;
    const IconStore* icons = IconStore::instance();
    playerIcon = icons->worldPlayer.scaled(s, s, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    mapIcon = icons->worldMap.scaled(s, s, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

WorldFileTreeView::~WorldFileTreeView()
{
    // The delegate has no parent; the view stops using it before it goes.
    setItemDelegate(nullptr);
    delete m_delegate;
}

QSize WorldFileTreeView::sizeHint() const
{
    const int width = QAbstractScrollArea::sizeHint().width();
    // Rows just expanded have no height until the pending item layout runs;
    // the hint is asked for right after expanded().
    const_cast<WorldFileTreeView*>(this)->executeDelayedItemsLayout();
    QAbstractItemModel* m = model();
    if (!m)
        return QSize(width, 0);
    const QByteArray className = m->metaObject()->className();
    if (className == "WorldFileProxyModel") {
        auto* proxy = static_cast<QSortFilterProxyModel*>(m);
        auto* source = qobject_cast<QStandardItemModel*>(proxy->sourceModel());
        return QSize(width, source ? visibleRowsHeight(source->invisibleRootItem(), false) : 0);
    }
    if (className == "QStandardItemModel")
        return QSize(width, visibleRowsHeight(static_cast<QStandardItemModel*>(m)->invisibleRootItem(), true));
    return QSize(width, 0);
}

QSize WorldFileTreeView::minimumSizeHint() const
{
    return QSize(QTreeView::minimumSizeHint().width(), 0);
}

int WorldFileTreeView::visibleRowsHeight(QStandardItem* item, bool direct) const
{
    int height = 0;
    QModelIndex index = item->index();
    if (!direct)
        index = static_cast<QSortFilterProxyModel*>(model())->mapFromSource(index);
    if (index.isValid())
        height += rowHeight(index);
    for (int row = 0; row < item->rowCount(); ++row) {
        if (QStandardItem* child = item->child(row))
            height += visibleRowsHeight(child, direct);
    }
    return height;
}

bool WorldFileTreeView::inExpanderArea(const QPoint& point, const QModelIndex& index) const
{
    if (!model() || !model()->hasChildren(index))
        return false;
    const int depth = depthOf(index);
    return point.x() >= 0 && point.x() < baseIndent + (depth + 1) * levelIndent - 1;
}

void WorldFileTreeView::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && inExpanderArea(event->pos(), index)) {
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

void WorldFileTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && inExpanderArea(event->pos(), index)) {
        setExpanded(index, !isExpanded(index));
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void WorldFileTreeView::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (index.isValid() && event->buttons() == Qt::LeftButton && inExpanderArea(event->pos(), index)) {
        event->accept();
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

QSize WorldFileTreeView::WorldFileItemDelegate::sizeHint(const QStyleOptionViewItem& option,
                                                         const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setHeight(int(24 * uiScale()));
    return size;
}

void WorldFileTreeView::WorldFileItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                                     const QModelIndex& index) const
{
    const float scale = uiScale();
    const int depth = depthOf(index);
    const bool selected = option.state & QStyle::State_Selected;

    QColor background(QStringLiteral("#1d2128"));
    if (selected)
        background = QColor(QStringLiteral("#39689c"));
    else if (option.state & QStyle::State_MouseOver)
        background = background.lighter(125);
    QStyleOptionViewItem panel(option);
    panel.rect.setLeft(0);
    panel.showDecorationSelected = false;
    panel.backgroundBrush = QBrush(background, Qt::SolidPattern);
    QStyle* style = m_view->style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, m_view);

    const QRect row = option.rect;
    if (option.state & QStyle::State_Children) {
        const int side = int(10 * scale);
        const QRect arrow(m_view->baseIndent + depth * m_view->levelIndent,
                          row.top() + int((row.height() - 10 * scale) / 2), side, side);
        const IconStore* icons = IconStore::instance();
        const bool open = option.state & QStyle::State_Open;
        const QPixmap& pixmap = selected ? (open ? icons->arrowDownWhite : icons->arrowRightWhite)
                                         : (open ? icons->arrowDown : icons->arrowRight);
        painter->drawPixmap(arrow, pixmap.scaled(arrow.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }

    const int kind = index.data(WorldFileSelectionModule::KindRole).toInt();
    QPixmap icon;
    if (kind & WorldFileType::Player)
        icon = m_view->playerIcon;
    else if (kind & WorldFileType::Map)
        icon = m_view->mapIcon;
    else if (kind & WorldFileType::Generic)
        icon = m_view->nbtIcon;
    else if (kind & WorldFileType::File)
        icon = m_view->fileIcon;
    else
        icon = m_view->folderIcon;
    const QVariant face = index.data(WorldFileSelectionModule::IconRole);
    if (face.canConvert<QPixmap>()) {
        const QPixmap p = face.value<QPixmap>();
        if (p.width() > 0 && p.height() > 0)
            icon = p;
    }
    const int iconSide = int(16 * scale);
    const QRect iconRect(m_view->baseIndent + (depth + 1) * m_view->levelIndent,
                         row.top() + int((row.height() - 16 * scale) / 2), iconSide, iconSide);
    int textLeft = iconRect.left();
    if (!icon.isNull()) {
        const QPixmap scaled = icon.scaled(iconRect.size(), Qt::KeepAspectRatio, Qt::FastTransformation);
        painter->drawPixmap(iconRect.topLeft(), scaled);
        textLeft += int(22 * scale);
    }

    painter->save();
    painter->setPen(selected ? QColor(Qt::white) : QColor(QStringLiteral("#bfbfbf")));
    painter->setFont(option.font);
    const QRect textRect(textLeft, row.top(), qMax(0, row.right() - textLeft + 1), row.height());
    // A name longer than the row (a player's UUID) loses its middle, so that
    // both ends show, a few pixels clear of the row's end; the whole name is
    // the row's tool tip.
    const QString text = QFontMetrics(option.font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                              textRect.width() - int(4 * scale));
    painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

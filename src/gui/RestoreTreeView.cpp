#include "gui/RestoreTreeView.h"

#include "gui/RestoreTreeModel.h"

#include <QMouseEvent>
#include <QPersistentModelIndex>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace quorvel {

RestoreTreeView::RestoreTreeView(QWidget* parent) : QTreeView(parent) {
    setHeaderHidden(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Every row is one line with a box and an icon: the view need not
    // measure a hundred thousand of them one by one.
    setUniformRowHeights(true);
}

QRect RestoreTreeView::CheckBoxRect(const QModelIndex& index) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = visualRect(index);
    option.index = index;
    option.features |= QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay |
                       QStyleOptionViewItem::HasDecoration;
    option.text = index.data(Qt::DisplayRole).toString();
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
}

void RestoreTreeView::mouseReleaseEvent(QMouseEvent* event) {
    // The box toggles when the button is released over it: compare before
    // and after, and take the nodes below along when it changed.
    const QPersistentModelIndex index(indexAt(event->position().toPoint()));
    const QVariant before = index.data(Qt::CheckStateRole);
    QTreeView::mouseReleaseEvent(event);
    if (!index.isValid())
        return;
    const QVariant after = index.data(Qt::CheckStateRole);
    if (after == before)
        return;
    if (auto* tree = qobject_cast<RestoreTreeModel*>(model()))
        tree->SetSubtreeChecked(index, Qt::CheckState(after.toInt()) != Qt::Unchecked);
}

} // namespace quorvel

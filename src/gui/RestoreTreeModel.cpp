/*
 * Presents a RestoreTree to Qt views. Each index carries its node id in internalId; NodeOf reads
 * it back and IndexOf builds an index from the node's stored row. Fill rebuilds the tree inside a
 * model reset and then computes one image per node. Check states live in the tree, so setData and
 * SetSubtreeChecked change the tree and then signal the rows concerned.
 */
#include "gui/RestoreTreeModel.h"

#include "gui/FileIconList.h"

#include <QScopeGuard>

namespace quorvel {

RestoreTreeModel::RestoreTreeModel(FileIconList& icons, QObject* parent)
    : QAbstractItemModel(parent), icons_(icons) {}

FillResult RestoreTreeModel::Fill(const std::function<FillResult(RestoreTree&)>& fill) {
    beginResetModel();
    // The view gets the tree as far as it was filled, whatever happens.
    const auto filled = qScopeGuard([this] {
        // Folders keep the folder image, and a file's image is looked up by its text.
        images_.assign(std::size_t(tree_.NodeCount()), FileIconList::kFolderImage);
        for (RestoreNodeId id = 0; id < tree_.NodeCount(); ++id)
            if (tree_.Node(id).isFile)
                images_[std::size_t(id)] = icons_.FileIconIndex(tree_.Node(id).text);
        endResetModel();
    });
    tree_.Clear();
    images_.clear();
    return fill(tree_);
}

RestoreNodeId RestoreTreeModel::NodeOf(const QModelIndex& index) const {
    // An index from another model, or the invalid root index, yields kNoRestoreNode.
    return index.isValid() && index.model() == this ? RestoreNodeId(index.internalId())
                                                    : kNoRestoreNode;
}

QModelIndex RestoreTreeModel::IndexOf(RestoreNodeId id) const {
    if (id == kNoRestoreNode)
        return {};
    return createIndex(tree_.Node(id).row, 0, quintptr(id));
}

void RestoreTreeModel::SetSubtreeChecked(const QModelIndex& index, bool checked) {
    const RestoreNodeId id = NodeOf(index);
    if (id == kNoRestoreNode)
        return;
    tree_.SetSubtreeChecked(id, checked);
    const QList<int> roles{Qt::CheckStateRole};
    Q_EMIT dataChanged(index, index, roles);
    // Every row below, one run of siblings at a time.
    tree_.ForEachInSubtree(id, [&](RestoreNodeId node) {
        // One signal goes out per node with children, spanning its first to last child, because
        // siblings share a parent and lie in consecutive rows.
        const QList<RestoreNodeId>& children = tree_.Children(node);
        if (!children.isEmpty())
            Q_EMIT dataChanged(IndexOf(children.first()), IndexOf(children.last()), roles);
    });
}

QModelIndex RestoreTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    // An invalid parent maps to kNoRestoreNode, whose children this model shows as the top-level
    // rows.
    const QList<RestoreNodeId>& children = tree_.Children(NodeOf(parent));
    if (row >= children.size())
        return {};
    return createIndex(row, 0, quintptr(children[row]));
}

QModelIndex RestoreTreeModel::parent(const QModelIndex& child) const {
    const RestoreNodeId id = NodeOf(child);
    return id == kNoRestoreNode ? QModelIndex() : IndexOf(tree_.Node(id).parent);
}

int RestoreTreeModel::rowCount(const QModelIndex& parent) const {
    // Only column 0 has children.
    if (parent.column() > 0)
        return 0;
    return int(tree_.Children(NodeOf(parent)).size());
}

int RestoreTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant RestoreTreeModel::data(const QModelIndex& index, int role) const {
    const RestoreNodeId id = NodeOf(index);
    if (id == kNoRestoreNode)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: // a long name cut at the view's edge is read whole here
        return tree_.DisplayText(id);
    case Qt::DecorationRole:
        return icons_.Icon(ImageOf(id));
    case Qt::CheckStateRole:
        return tree_.IsNodeChecked(id) ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool RestoreTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    const RestoreNodeId id = NodeOf(index);
    if (id == kNoRestoreNode || role != Qt::CheckStateRole)
        return false;
    // Any state but Unchecked, a partial one included, checks the node.
    tree_.SetNodeChecked(id, Qt::CheckState(value.toInt()) != Qt::Unchecked);
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags RestoreTreeModel::flags(const QModelIndex& index) const {
    if (NodeOf(index) == kNoRestoreNode)
        return Qt::NoItemFlags;
    // Labels cannot be edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

} // namespace quorvel

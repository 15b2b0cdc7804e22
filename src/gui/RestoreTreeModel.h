#pragma once

#include "restore/FillRestoreTree.h"
#include "restore/RestoreTree.h"

#include <QAbstractItemModel>

#include <functional>
#include <vector>

namespace quorvel {

class FileIconList;

// The restore tree as the tree view shows it: one item per node, its text,
// its image (the folder, or its file's icon) and its check box. The items
// are made only when the view asks for them, so a folder of a hundred
// thousand files costs nothing until it is opened.
class RestoreTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    RestoreTreeModel(FileIconList& icons, QObject* parent = nullptr);

    // Empties the tree and fills it anew with fill; each file gets its image.
    FillResult Fill(const std::function<FillResult(RestoreTree&)>& fill);

    const RestoreTree& Tree() const { return tree_; }
    RestoreNodeId NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(RestoreNodeId id) const;
    int ImageOf(RestoreNodeId id) const { return images_[std::size_t(id)]; }

    // The node's box and the boxes of every node below it.
    void SetSubtreeChecked(const QModelIndex& index, bool checked);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // A check box set here changes its own node only.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    FileIconList& icons_;
    RestoreTree tree_;
    std::vector<int> images_; // by node
};

} // namespace quorvel

#pragma once

#include <QTreeView>

namespace quorvel {

// The tree of the restore dialog. A check box ticked or cleared with the
// mouse takes every box below it along; one toggled from the keyboard
// changes only itself, and nothing ever changes the boxes above.
class RestoreTreeView final : public QTreeView {
    Q_OBJECT
public:
    explicit RestoreTreeView(QWidget* parent = nullptr);

    // Where the item's check box is drawn, in viewport coordinates.
    QRect CheckBoxRect(const QModelIndex& index) const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace quorvel

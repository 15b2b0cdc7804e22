#pragma once

#include "catalogue/CatalogueStore.h"
#include "gui/FileIconList.h"
#include "restore/FillRestoreTree.h"

#include <QDialog>
#include <QStringList>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;

namespace quorvel {

class RestoreTreeModel;
class RestoreTreeView;

// "选择恢复数据": every folder and file the catalogue has recorded, as a
// tree with a check box on each node. One dialog serves the whole run of
// the program; its tree is filled anew each time it is opened.
class TTreeSelectDlg final : public QDialog {
    Q_OBJECT
public:
    explicit TTreeSelectDlg(QWidget* parent = nullptr);

    // Empties the tree and fills it from the catalogue; a failed query is in
    // the debug log, and the nodes made before it stay.
    FillResult FillTree(const QString& connectionString = CatalogueConnectionString());
    // The same as it stood when the tasks that started at or before asOfNs
    // (UTC nanoseconds) had run; without it, everything.
    FillResult FillTree(std::optional<qint64> asOfNs,
                        const QString& connectionString = CatalogueConnectionString());
    // The paths of the ticked nodes that have no children, in tree order.
    QStringList CheckedPaths() const;

    // The box is an instruction only: it stays ticked.
    void CheckBoxTmpClick();

    QLabel* Label5() const { return label5_; }
    QCheckBox* CheckBoxTmp() const { return checkBoxTmp_; }
    RestoreTreeView* TreeViewSelect() const { return treeViewSelect_; }
    RestoreTreeModel* Model() const { return model_; }
    QPushButton* OKBtn() const { return okBtn_; }
    QPushButton* CancelBtn() const { return cancelBtn_; }
    const FileIconList& ImageList() const { return images_; }

private:
    FileIconList images_;
    RestoreTreeModel* model_;
    QLabel* label5_;
    QCheckBox* checkBoxTmp_;
    RestoreTreeView* treeViewSelect_;
    QPushButton* okBtn_;
    QPushButton* cancelBtn_;
};

} // namespace quorvel

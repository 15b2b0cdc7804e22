/*
 * Sets up the fixed-size selection dialog at scaled positions, centred on the primary screen, with
 * a RestoreTreeModel shown in a RestoreTreeView. FillTree hands the model a function that fills
 * its RestoreTree from the catalogue, either completely or as of a task start. After the dialog
 * closes, CheckedPaths reads the ticked leaves back out of that same tree.
 */
#include "gui/TreeSelectDlg.h"

#include "gui/Dpi.h"
#include "gui/GuiLook.h"
#include "gui/RestoreTreeModel.h"
#include "gui/RestoreTreeView.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace quorvel {

TTreeSelectDlg::TTreeSelectDlg(QWidget* parent)
    : QDialog(parent), model_(new RestoreTreeModel(images_, this)),
      label5_(new QLabel(QStringLiteral("选择需要恢复的数据"), this)),
      checkBoxTmp_(new QCheckBox(QStringLiteral("单击复选框，选择您想恢复的目录或者文件。"), this)),
      treeViewSelect_(new RestoreTreeView(this)),
      okBtn_(new QPushButton(QStringLiteral("确定"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("取消"), this)) {
    setObjectName(QStringLiteral("TTreeSelectDlg"));
    setWindowTitle(QStringLiteral("选择恢复数据"));
    SetUpFixedDialog(this, 412, 336);
    setFont(SongFont());

    label5_->setObjectName(QStringLiteral("Label5"));
    label5_->setGeometry(Scaled(17), Scaled(8), Scaled(377), Scaled(16));
    checkBoxTmp_->setObjectName(QStringLiteral("CheckBoxTmp"));
    checkBoxTmp_->setGeometry(Scaled(17), Scaled(26), Scaled(377), Scaled(20));
    checkBoxTmp_->setChecked(true);
    treeViewSelect_->setObjectName(QStringLiteral("TreeViewSelect"));
    treeViewSelect_->setGeometry(Scaled(17), Scaled(48), Scaled(377), Scaled(252));
    treeViewSelect_->setIndentation(Scaled(19));
    treeViewSelect_->setIconSize(QSize(Scaled(16), Scaled(16)));
    treeViewSelect_->setModel(model_);
    okBtn_->setObjectName(QStringLiteral("OKBtn"));
    okBtn_->setGeometry(Scaled(238), Scaled(305), Scaled(75), Scaled(25));
    okBtn_->setDefault(true);
    cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));
    cancelBtn_->setGeometry(Scaled(319), Scaled(305), Scaled(75), Scaled(25));

    connect(checkBoxTmp_, &QCheckBox::clicked, this, &TTreeSelectDlg::CheckBoxTmpClick);
    connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);

    // rect() already has the fixed size here, so the dialog's centre lands on the screen's centre.
    // Without a primary screen the dialog stays where Qt puts it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

FillResult TTreeSelectDlg::FillTree(const QString& connectionString) {
    return model_->Fill(
        [&connectionString](RestoreTree& tree) { return FillRestoreTree(tree, connectionString); });
}

FillResult TTreeSelectDlg::FillTree(std::optional<qint64> asOfNs, const QString& connectionString) {
    // No time means the unrestricted fill, the same as the single-argument overload.
    if (!asOfNs)
        return FillTree(connectionString);
    return model_->Fill([&connectionString, asOfNs](RestoreTree& tree) {
        return FillRestoreTreeAsOf(tree, *asOfNs, connectionString);
    });
}

QStringList TTreeSelectDlg::CheckedPaths() const {
    return model_->Tree().CheckedLeafPaths();
}

void TTreeSelectDlg::CheckBoxTmpClick() {
    // Qt emits clicked only for user clicks, so re-ticking here undoes each click without looping.
    checkBoxTmp_->setChecked(true);
}

} // namespace quorvel

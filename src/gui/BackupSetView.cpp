/*
 * Edits a copy of the backup settings and writes it back on apply. LoadSettingsView fills the
 * source list, target field and strategy text from properties_ and copies the strategy values into
 * the edit fields; the add, delete, target and strategy buttons change only the widgets and those
 * copies. ButtonApplyClick checks them, writes everything into properties_ with the target disk's
 * serial, and calls saveSettings. UpdateApplyButton keeps Apply on while the list has a row and a
 * target is set, and each button handler runs through RunHandler with prompts_.
 */
#include "gui/BackupSetView.h"

#include "config/BackupSetRules.h"
#include "engine/FolderChoice.h"
#include "engine/Prompts.h"
#include "engine/WindowStacking.h"
#include "gui/ErrorBox.h"
#include "gui/ModeSetDlg.h"
#include "gui/WholeFrame.h"
#include "platform/Volumes.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace quorvel {

TBackupSetView::TBackupSetView(BackupProperties& properties, Prompts& prompts,
                               WindowStacking& stacking, TModeSetDlg& strategyDialog,
                               const VolumeTable& volumes, QWidget* parent)
    : QWidget(parent), properties_(properties), prompts_(prompts), stacking_(stacking),
      strategyDialog_(strategyDialog), volumes_(volumes), listViewSource_(new QTreeWidget(this)),
      buttonAddDir_(new QPushButton(QStringLiteral("添加文件夹"), this)),
      buttonDelDir_(new QPushButton(QStringLiteral("删除文件夹"), this)),
      editSelectBackupPath_(new QLineEdit(this)),
      buttonSelectBackupPath_(new QPushButton(QStringLiteral("选择备份目标"), this)),
      memoSelectBackupMode_(new QPlainTextEdit(this)),
      buttonSetMode_(new QPushButton(QStringLiteral("设置备份策略"), this)),
      buttonApply_(new QPushButton(QStringLiteral("应用"), this)) {
    listViewSource_->setObjectName(QStringLiteral("ListViewSource"));
    listViewSource_->setHeaderLabels({QStringLiteral("源文件夹")});
    listViewSource_->setColumnWidth(0, 236);
    listViewSource_->setRootIsDecorated(false);
    listViewSource_->setSelectionBehavior(QAbstractItemView::SelectRows);
    listViewSource_->setSelectionMode(QAbstractItemView::SingleSelection);
    listViewSource_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listViewSource_->setAlternatingRowColors(false);
    editSelectBackupPath_->setObjectName(QStringLiteral("EditSelectBackupPath"));
    editSelectBackupPath_->setReadOnly(true);
    memoSelectBackupMode_->setObjectName(QStringLiteral("MemoSelectBackupMode"));
    memoSelectBackupMode_->setReadOnly(true);
    memoSelectBackupMode_->setMaximumHeight(56);
    KeepWholeFrame(listViewSource_);
    KeepWholeFrame(memoSelectBackupMode_);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("请选择需要备份的数据："), this), 0, 0, 1, 2);
    layout->addWidget(listViewSource_, 1, 0, 3, 1);
    layout->addWidget(buttonAddDir_, 1, 1);
    layout->addWidget(buttonDelDir_, 2, 1);
    layout->addWidget(new QLabel(QStringLiteral("请您选择备份的目标文件夹："), this), 4, 0, 1, 2);
    layout->addWidget(editSelectBackupPath_, 5, 0);
    layout->addWidget(buttonSelectBackupPath_, 5, 1);
    layout->addWidget(new QLabel(QStringLiteral("请您指定备份策略："), this), 6, 0, 1, 2);
    layout->addWidget(memoSelectBackupMode_, 7, 0);
    layout->addWidget(buttonSetMode_, 7, 1, Qt::AlignTop);
    layout->addWidget(buttonApply_, 8, 1);
    // The list spans rows 1 to 3 and row 3 takes the spare height, so the list grows while its two
    // buttons stay at the top.
    layout->setRowStretch(3, 1);
    // Tab goes top to bottom, left to right, as the view reads.
    QWidget* const order[] = {
        listViewSource_,         buttonAddDir_,         buttonDelDir_,  editSelectBackupPath_,
        buttonSelectBackupPath_, memoSelectBackupMode_, buttonSetMode_, buttonApply_};
    // Each pair links one widget to the next in the array, giving one chain from the list to
    // Apply.
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    // Every handler runs guarded: nothing it raises reaches the event loop.
    const auto bind = [this](QPushButton* button, void (TBackupSetView::*handler)()) {
        // The handler is a member pointer, so one lambda shape serves all five buttons; each click
        // runs it on this view.
        connect(button, &QPushButton::clicked, this,
                [this, handler] { RunHandler(prompts_, [this, handler] { (this->*handler)(); }); });
    };
    bind(buttonAddDir_, &TBackupSetView::ButtonAddDirClick);
    bind(buttonDelDir_, &TBackupSetView::ButtonDelDirClick);
    bind(buttonSelectBackupPath_, &TBackupSetView::ButtonSelectBackupPathClick);
    bind(buttonSetMode_, &TBackupSetView::ButtonSetModeClick);
    bind(buttonApply_, &TBackupSetView::ButtonApplyClick);
    connect(listViewSource_, &QTreeWidget::itemSelectionChanged, this, [this] {
        ListViewSourceClick();
        UpdateApplyButton();
    });
    // Ticking or clearing a row's box comes as itemChanged, so a change of the enabled set alone
    // can turn Apply back on.
    connect(listViewSource_, &QTreeWidget::itemChanged, this, [this] { UpdateApplyButton(); });
}

void TBackupSetView::AddRow(const SourceEntry& entry) {
    auto* item = new QTreeWidgetItem(listViewSource_, {entry.path});
    // Rows carry a check box for enabled and never an editor, so a path can only change by delete
    // and add.
    item->setFlags((item->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
    item->setCheckState(0, entry.enabled ? Qt::Checked : Qt::Unchecked);
}

QList<SourceEntry> TBackupSetView::Entries() const {
    QList<SourceEntry> entries;
    for (int i = 0; i < listViewSource_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = listViewSource_->topLevelItem(i);
        // Entries keep the list's order; a row counts as enabled only when fully checked.
        entries.append({item->text(0), item->checkState(0) == Qt::Checked});
    }
    return entries;
}

void TBackupSetView::LoadSettingsView() {
    listViewSource_->clear();
    for (const SourceEntry& entry : ParseSourceList(properties_.asSourceDirectory))
        AddRow(entry);
    editSelectBackupPath_->setText(properties_.asDestinationDirectory);
    memoSelectBackupMode_->setPlainText(DescribeStrategy(properties_.strategy));
    // Right after loading nothing is selected or changed, so Delete and Apply start off.
    buttonDelDir_->setEnabled(false);
    buttonApply_->setEnabled(false);
    // Reloading resets these copies to the stored values, so strategy changes not yet applied are
    // dropped.
    editStrategy = properties_.strategy;
    editDiskCheckDays = properties_.diskCheckDays;
    editKeepVersions = properties_.keepVersions;
    editBackupOnArrival = properties_.backupOnDiskArrival;
    editVersionDays = properties_.versionDays;
}

// The enabled count is not looked at here; a list with every box cleared is refused by Apply
// itself.
void TBackupSetView::UpdateApplyButton() {
    buttonApply_->setEnabled(listViewSource_->topLevelItemCount() > 0 &&
                             !editSelectBackupPath_->text().isEmpty());
}

void TBackupSetView::ListViewSourceClick() {
    buttonDelDir_->setEnabled(!listViewSource_->selectedItems().isEmpty());
}

void TBackupSetView::ButtonAddDirClick() {
    QString path;
    if (!ChooseFolder(prompts_, stacking_, QStringLiteral("选择源文件夹"), path))
        return;
    if (!IsStorableSourcePath(path)) {
        prompts_.Refuse(UnstorableSourceText(path.size() > 1 ? path.chopped(1) : path));
        return;
    }
    if (!ApplyDriveRule(prompts_, FolderPurpose::Source, path, volumes_))
        return;
    // A trailing slash is removed before the row is added: "/data/" becomes "/data".
    if (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1); // the root stays "/"
    AddRow({path, true});
    UpdateApplyButton();
}

void TBackupSetView::ButtonDelDirClick() {
    const QList<QTreeWidgetItem*> selected = listViewSource_->selectedItems();
    if (selected.isEmpty()) {
        prompts_.Inform(QStringLiteral("请选择要删除的项目!"));
        return;
    }
    QTreeWidgetItem* item = selected.first();
    // Yes is the default answer to the question.
    const PromptButton answer = prompts_.ShowMessage(
        {QStringLiteral("提示"),
         QStringLiteral("确实要删除备份文件夹 \"") + item->text(0) + QStringLiteral("\" ?"),
         PromptIcon::Question, Yes | No, Yes, true});
    if (answer != Yes)
        return;
    // Deleting the item takes it out of the list; Delete is turned off since no row stays
    // selected.
    delete item;
    UpdateApplyButton();
    buttonDelDir_->setEnabled(false);
}

void TBackupSetView::ButtonSelectBackupPathClick() {
    // The chooser starts at the current target; on cancel or a refused drive the field keeps its
    // text.
    QString path = editSelectBackupPath_->text();
    if (!ChooseFolder(prompts_, stacking_, QStringLiteral("请选择备份目标文件夹:"), path))
        return;
    if (!ApplyDriveRule(prompts_, FolderPurpose::Target, path, volumes_))
        return;
    editSelectBackupPath_->setText(path);
    UpdateApplyButton();
}

void TBackupSetView::ButtonSetModeClick() {
    // A click while the dialog is open does nothing, so exec is never entered twice.
    if (strategyDialog_.isVisible())
        return;
    // The dialog is loaded from the edit copies, not properties_, so it shows changes not yet
    // applied.
    strategyDialog_.LoadStrategy(editStrategy);
    strategyDialog_.LoadDiskCheckDays(editDiskCheckDays);
    strategyDialog_.LoadVersionKeeping(editKeepVersions, editVersionDays);
    strategyDialog_.CheckBoxBackupOnArrival()->setChecked(editBackupOnArrival);
    // The main window becomes a normal window for the modal run and gets its stay-on-top option
    // back whether the dialog was accepted or not.
    stacking_.MakeNormalWindow();
    // Only on accept do the copies and the strategy text change; a cancel leaves them as they
    // were.
    if (strategyDialog_.exec() == QDialog::Accepted) {
        editStrategy = strategyDialog_.ReadStrategy();
        editDiskCheckDays = strategyDialog_.ReadDiskCheckDays();
        editKeepVersions = strategyDialog_.ReadKeepVersions();
        editBackupOnArrival = strategyDialog_.CheckBoxBackupOnArrival()->isChecked();
        editVersionDays = strategyDialog_.ReadVersionDays();
        memoSelectBackupMode_->setPlainText(DescribeStrategy(editStrategy));
        UpdateApplyButton();
    }
    stacking_.RestoreStayOnTop();
}

void TBackupSetView::ButtonApplyClick() {
    const QList<SourceEntry> entries = Entries();
    const FormattedSourceList list = FormatSourceList(entries);
    // The checks run in order: at least one enabled folder, then CheckBackupSet over every listed
    // path, enabled or not, with the target; either refusal stops before properties_ changes.
    if (list.enabledCount == 0) {
        prompts_.Refuse(QStringLiteral("未选中的备份源!\n请重新选择备份源"));
        return;
    }
    QStringList captions;
    for (const SourceEntry& entry : entries)
        captions.append(entry.path);
    if (const int check = CheckBackupSet(captions, editSelectBackupPath_->text()); check != 0) {
        prompts_.Refuse(BackupSetCheckText(check));
        return;
    }
    properties_.asSourceDirectory = list.text;
    properties_.asDestinationDirectory = editSelectBackupPath_->text();
    properties_.strategy = editStrategy;
    properties_.diskCheckDays = editDiskCheckDays;
    properties_.keepVersions = editKeepVersions;
    properties_.backupOnDiskArrival = editBackupOnArrival;
    properties_.versionDays = editVersionDays;
    // A serial of 0 leaves the stored DestinationSerialNumber as it was.
    const quint32 serial = VolumeSerialOfPath(properties_.asDestinationDirectory, volumes_);
    if (serial != 0)
        properties_.DestinationSerialNumber = qint32(serial);
    bool stored = true;
    // With no saveSettings set the apply counts as stored; a save that raises counts as not
    // stored.
    if (saveSettings && !RunHandler(prompts_, [this, &stored] { stored = saveSettings(); }))
        stored = false;
    if (!stored)
        return; // "应用" stays on, so the user can try again
    // Apply goes off only after a successful save, and the serial warning comes after the save.
    buttonApply_->setEnabled(false);
    // The choice is kept, but a backup finds its target disk by the serial.
    if (serial == 0)
        prompts_.ShowMessage(
            {QStringLiteral("提示"), NoTargetSerialText(), PromptIcon::Warning, Ok, Ok, true});
}

} // namespace quorvel

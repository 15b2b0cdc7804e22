/*
 * Builds the restore page and keeps its controls consistent with each other. The time list, the
 * tree dialog and the shared queue are tied together. Choosing a time refills the tree and drops
 * the queue and the plan. Accepting the tree dialog passes its ticked paths, the queue, the clock,
 * the volumes and the chosen time to BuildRestoreSelection, whose lines fill the memo. Within this
 * view, "立即恢复" is turned on only by a selection result, and every other handler only turns it off.
 */
#include "gui/RestoreView.h"

#include "config/FolderRules.h"
#include "disks/CopyVersions.h"
#include "engine/FolderChoice.h"
#include "engine/Prompts.h"
#include "engine/WindowStacking.h"
#include "gui/ErrorBox.h"
#include "gui/GuiLook.h"
#include "gui/ReadOnlyMemo.h"
#include "gui/TreeSelectDlg.h"
#include "platform/Clock.h"
#include "restore/RestoreDestination.h"
#include "restore/RestoreSelection.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>

namespace quorvel {

namespace {

// The default clock; SetClock falls back to it, so clock_ is never null.
const SystemClock kSystemClock;

// The first entry of the time list: the state after the newest task.
constexpr char kNewestStateText[] = "最新的备份（默认）";

} // namespace

TRestoreView::TRestoreView(Prompts& prompts, WindowStacking& stacking, TTreeSelectDlg& treeDialog,
                           const VolumeTable& volumes, RestoreQueue& queue, QWidget* parent)
    : QWidget(parent), prompts_(prompts), stacking_(stacking), treeDialog_(treeDialog),
      volumes_(volumes), queue_(queue), clock_(&kSystemClock),
      comboRevertTime_(new QComboBox(this)),
      buttonSelectRevertFile_(new QPushButton(QStringLiteral("选择恢复源"), this)),
      memoRevertDisk_(new ReadOnlyMemo(this)),
      radioButtonRevert1_(new QRadioButton(QStringLiteral("恢复到原位置"), this)),
      radioButtonRevert2_(new QRadioButton(QStringLiteral("恢复到指定位置"), this)),
      buttonSelectRevertPath_(new QPushButton(QStringLiteral("浏览文件夹"), this)),
      editRevertPath_(new QLineEdit(this)),
      buttonRevert_(new QPushButton(QStringLiteral("立即恢复"), this)) {
    comboRevertTime_->setObjectName(QStringLiteral("ComboRevertTime"));
    comboRevertTime_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The list is filled from construction, so it is never empty before Prepare runs. This entry
    // carries no item data, which ChosenTime reads as the newest state.
    comboRevertTime_->addItem(QString::fromUtf8(kNewestStateText));
    buttonSelectRevertFile_->setObjectName(QStringLiteral("ButtonSelectRevertFile"));
    memoRevertDisk_->setObjectName(QStringLiteral("MemoRevertDisk"));
    memoRevertDisk_->DropFrame();
    memoRevertDisk_->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoRevertDisk_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memoRevertDisk_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The plan is always on white, whatever ground the view around it has.
    SetColour(memoRevertDisk_, QPalette::Base, Qt::white);
    // Filling the viewport makes the white Base colour actually paint behind the text.
    memoRevertDisk_->viewport()->setAutoFillBackground(true);
    radioButtonRevert1_->setObjectName(QStringLiteral("RadioButtonRevert1"));
    radioButtonRevert2_->setObjectName(QStringLiteral("RadioButtonRevert2"));
    buttonSelectRevertPath_->setObjectName(QStringLiteral("ButtonSelectRevertPath"));
    editRevertPath_->setObjectName(QStringLiteral("EditRevertPath"));
    // The folder only reaches this edit through the browse button, after its drive check.
    editRevertPath_->setReadOnly(true);
    buttonRevert_->setObjectName(QStringLiteral("ButtonRevert"));

    auto* layout = new QGridLayout(this);
    auto* time = new QHBoxLayout;
    auto* timeLabel = new QLabel(QStringLiteral("恢复到此时的状态："), this);
    timeLabel->setBuddy(comboRevertTime_);
    time->addWidget(timeLabel);
    time->addWidget(comboRevertTime_);
    time->addStretch(1);
    layout->addLayout(time, 0, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("请您选择需要恢复的数据："), this), 1, 0);
    layout->addWidget(buttonSelectRevertFile_, 1, 1);
    layout->addWidget(memoRevertDisk_, 2, 0, 1, 2);
    layout->addWidget(new QLabel(QStringLiteral("请您选择恢复的目的地："), this), 3, 0, 1, 2);
    auto* choices = new QHBoxLayout;
    choices->addWidget(radioButtonRevert1_);
    choices->addWidget(radioButtonRevert2_);
    choices->addStretch(1);
    layout->addLayout(choices, 4, 0, 1, 2);
    layout->addWidget(editRevertPath_, 5, 0);
    layout->addWidget(buttonSelectRevertPath_, 5, 1);
    layout->addWidget(buttonRevert_, 6, 1);
    // Row 2 holds the memo and column 0 holds the memo and the path edit, so those take any spare
    // space.
    layout->setRowStretch(2, 1);
    layout->setColumnStretch(0, 1);

    // A switch toggles both buttons, one off and one on. Reacting only to the one turned on runs
    // the handler once per switch.
    for (QRadioButton* choice : {radioButtonRevert1_, radioButtonRevert2_})
        connect(choice, &QRadioButton::toggled, this, [this](bool checked) {
            if (checked)
                RadioButtonRevert1Click();
        });
    // This emits toggled, so the folder controls start disabled to match the original-place
    // choice.
    radioButtonRevert1_->setChecked(true);

    // Every handler runs guarded: nothing it raises reaches the event loop.
    const auto bind = [this](QPushButton* button, void (TRestoreView::*handler)()) {
        connect(button, &QPushButton::clicked, this,
                [this, handler] { RunHandler(prompts_, [this, handler] { (this->*handler)(); }); });
    };
    bind(buttonSelectRevertFile_, &TRestoreView::ButtonSelectRevertFileClick);
    bind(buttonSelectRevertPath_, &TRestoreView::ButtonSelectRevertPathClick);
    // Qt emits activated only for user choices, so the clear and setCurrentIndex in Prepare do not
    // refill the tree.
    connect(comboRevertTime_, &QComboBox::activated, this,
            [this] { RunHandler(prompts_, [this] { ComboRevertTimeChange(); }); });
}

void TRestoreView::SetClock(const Clock* clock) {
    clock_ = clock ? clock : &kSystemClock;
}

QPlainTextEdit* TRestoreView::MemoRevertDisk() const {
    return memoRevertDisk_;
}

void TRestoreView::Prepare() {
    // setChecked emits nothing when radio 1 is already checked, so the handler is also called
    // directly to bring the folder controls into line.
    radioButtonRevert1_->setChecked(true);
    RadioButtonRevert1Click();
    buttonRevert_->setEnabled(false);
    memoRevertDisk_->clear();
    // The tasks a restore can go back to, newest first; a catalogue that
    // cannot be read leaves only the newest copies to choose.
    comboRevertTime_->clear();
    comboRevertTime_->addItem(QString::fromUtf8(kNewestStateText));
    for (const TaskStart& start : ReadTaskStarts().value_or(QList<TaskStart>{}))
        comboRevertTime_->addItem(start.text, QVariant::fromValue(start.startNs));
    comboRevertTime_->setCurrentIndex(0);
}

std::optional<qint64> TRestoreView::ChosenTime() const {
    const QVariant data = comboRevertTime_->currentData();
    // Index 0, the newest state, has no data, so its QVariant is invalid and no time is given.
    if (!data.isValid())
        return std::nullopt;
    return data.toLongLong();
}

void TRestoreView::ComboRevertTimeChange() {
    // The tree is refilled for the new time, and the queue and plan built for the old time are
    // dropped with it.
    treeDialog_.FillTree(ChosenTime());
    queue_.clear();
    memoRevertDisk_->clear();
    buttonRevert_->setEnabled(false);
}

void TRestoreView::RadioButtonRevert1Click() {
    // Either button's handler reads button 2 alone; checked means restoring to a chosen folder.
    const bool toChosenFolder = radioButtonRevert2_->isChecked();
    buttonSelectRevertPath_->setEnabled(toChosenFolder);
    editRevertPath_->setEnabled(toChosenFolder);
    // This only ever disables "立即恢复". Switching back to the original place leaves the button as it
    // is.
    if (toChosenFolder && editRevertPath_->text().isEmpty())
        buttonRevert_->setEnabled(false);
}

void TRestoreView::ButtonSelectRevertFileClick() {
    // A click while the dialog is open is ignored rather than refilling the tree beneath it.
    if (treeDialog_.isVisible())
        return;
    treeDialog_.FillTree(ChosenTime());
    // The console stops staying on top so the modal dialog can appear above it. The guard restores
    // stacking on every return, including a cancel or a raised exception.
    stacking_.MakeNormalWindow();
    const auto stackedAgain = qScopeGuard([this] { stacking_.RestoreStayOnTop(); });
    if (treeDialog_.exec() != QDialog::Accepted)
        return;
    const RestoreSelection selection =
        BuildRestoreSelection(treeDialog_.CheckedPaths(), queue_, *clock_, volumes_,
                              CatalogueConnectionString(), ChosenTime());
    memoRevertDisk_->setPlainText(selection.memoLines.join(QLatin1Char('\n')));
    // An empty restoreEnabled leaves the button in its current state.
    if (selection.restoreEnabled)
        buttonRevert_->setEnabled(*selection.restoreEnabled);
}

void TRestoreView::ButtonSelectRevertPathClick() {
    // The current text is where the chooser starts. folder is passed by reference, and its new
    // value is what gets checked and shown.
    QString folder = editRevertPath_->text();
    if (!ChooseFolder(prompts_, stacking_, QStringLiteral("选择恢复目的地："), folder))
        return;
    // If either the chooser or the drive rule declines, the edit keeps its previous text.
    if (!AnswerDriveRule(prompts_, RestoreDestinationRule(folder, volumes_)))
        return;
    editRevertPath_->setText(folder);
}

} // namespace quorvel

/*
 * Builds the fixed-size strategy dialog in code and moves values between its controls and a
 * BackupStrategy, a disk-check day count and the version-keeping settings. Callers load values
 * with the Load… methods before showing it and read them back with the Read… methods once it is
 * accepted. ApplyScheduleLayout decides which schedule controls show for the chosen mode, while
 * the retry and version controls are enabled from their radio button and check box. Each numeric
 * field has a NumericFieldRule that bounds its value, and done runs those rules on accept so the
 * Read… methods see clamped values.
 */
#include "gui/ModeSetDlg.h"

#include "gui/Dpi.h"
#include "gui/GuiLook.h"
#include "gui/NumericField.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

namespace quorvel {

namespace {

// Positions a widget in unscaled dialog units passed through Scaled; with no width it takes its
// size hint via adjustSize, so labels and check boxes fit their text. Returning the widget lets
// creating, placing and assigning fit in one expression.
template <typename W> W* Place(W* widget, int x, int y, int w = 0, int h = 0) {
    if (w > 0)
        widget->setGeometry(Scaled(x), Scaled(y), Scaled(w), Scaled(h));
    else {
        widget->move(Scaled(x), Scaled(y));
        widget->adjustSize();
    }
    return widget;
}

QLabel* Label(const QString& text, QWidget* parent, int x, int y) {
    return Place(new QLabel(text, parent), x, y);
}

} // namespace

TModeSetDlg::TModeSetDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TModeSetDlg"));
    setWindowTitle(QStringLiteral("备份策略"));
    SetUpFixedDialog(this, 332, 406, Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);

    auto* schedule = Place(new QGroupBox(QStringLiteral("设置备份计划"), this), 8, 6, 316, 128);
    Label(QStringLiteral("选择备份频次："), schedule, 14, 28);
    comboBoxMode_ = Place(new QComboBox(schedule), 110, 24, 120, 24);
    comboBoxMode_->addItems(ModeNames());
    comboBoxMode_->setEditable(false);

    // The date and weekday controls share one spot at (14, 62). ApplyScheduleLayout shows at most
    // one pair: mode 1 the date, mode 2 the weekday.
    labelDate_ = Label(QStringLiteral("日期："), schedule, 14, 62);
    spinDate_ = Place(new CSpinEdit(schedule), 62, 58, 60, 24);
    labelWeek_ = Label(QStringLiteral("星期："), schedule, 14, 62);
    comboBoxWeek_ = Place(new QComboBox(schedule), 62, 58, 90, 24);
    comboBoxWeek_->addItems(WeekdayNames());

    labelTime_ = Label(QStringLiteral("时间："), schedule, 14, 96);
    spinHour_ = Place(new CSpinEdit(schedule), 62, 92, 56, 24);
    labelHour_ = Label(QStringLiteral("时"), schedule, 122, 96);
    spinMinute_ = Place(new CSpinEdit(schedule), 142, 92, 56, 24);
    labelMinute_ = Label(QStringLiteral("分"), schedule, 202, 96);

    auto* policy =
        Place(new QGroupBox(QStringLiteral("指定问题策略（当本次备份失败时，系统如何处理）"), this),
              8, 142, 316, 100);
    radioButton1_ = Place(new QRadioButton(QStringLiteral("等待下一次"), policy), 14, 24);
    radioButton2_ = Place(new QRadioButton(QStringLiteral("延时备份："), policy), 14, 48);
    auto* every = Label(QStringLiteral("每隔"), policy, 110, 50);
    editDelaySecond_ = Place(new QLineEdit(policy), 142, 46, 44, 22);
    auto* perSecond = Label(QStringLiteral("秒尝试一次"), policy, 192, 50);
    auto* tries = Label(QStringLiteral("共试"), policy, 110, 74);
    editDelayTimes_ = Place(new QLineEdit(policy), 142, 70, 44, 22);
    auto* times = Label(QStringLiteral("次"), policy, 192, 74);
    // These six are enabled together, and only while the second radio button is checked.
    retryControls_ = {every, editDelaySecond_, perSecond, tries, editDelayTimes_, times};

    auto* versions = Place(new QGroupBox(QStringLiteral("旧版本"), this), 8, 250, 316, 60);
    checkKeepVersions_ = Place(new QCheckBox(QStringLiteral("保留旧版本"), versions), 14, 26);
    labelVersionDays_ = Label(QStringLiteral("旧版本最多保留"), versions, 110, 28);
    editVersionDays_ = Place(new QLineEdit(versions), 206, 24, 44, 22);
    labelVersionDaysUnit_ = Label(QStringLiteral("天"), versions, 256, 28);
    // Empty: the versions stay until their space is needed.
    editVersionDays_->setValidator(new QIntValidator(1, 36500, editVersionDays_));
    editVersionDays_->setToolTip(QStringLiteral("不填则保留到磁盘空间不足时"));
    connect(checkKeepVersions_, &QCheckBox::toggled, this, &TModeSetDlg::UpdateVersionControls);

    // The scheduled read check of the backup disk, off until chosen.
    checkDiskCheck_ = Place(new QCheckBox(QStringLiteral("每"), this), 14, 322);
    spinDiskCheckDays_ = Place(new CSpinEdit(this), 62, 318, 56, 24);
    Label(QStringLiteral("天检查一次备份磁盘"), this, 124, 322);
    // A due backup starts when the target's disk is mounted.
    checkArrival_ = Place(new QCheckBox(QStringLiteral("插入备份磁盘时自动备份"), this), 14, 348);
    checkArrival_->setToolTip(
        QStringLiteral("备份磁盘连接到系统时，如果按备份计划已经到了备份时间，立即开始备份"));

    buttonOk_ = Place(new QPushButton(QStringLiteral("确定"), this), 156, 376, 80, 26);
    buttonCancel_ = Place(new QPushButton(QStringLiteral("取消"), this), 244, 376, 80, 26);
    buttonOk_->setDefault(true);
    connect(buttonOk_, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttonCancel_, &QPushButton::clicked, this, &QDialog::reject);

    spinDate_->setObjectName(QStringLiteral("CSpinEditDate"));
    spinHour_->setObjectName(QStringLiteral("CSpinEditHour"));
    spinMinute_->setObjectName(QStringLiteral("CSpinEditMinute"));
    editDelaySecond_->setObjectName(QStringLiteral("EditDelaySecond"));
    editDelayTimes_->setObjectName(QStringLiteral("EditDelayTimes"));
    comboBoxMode_->setObjectName(QStringLiteral("ComboBoxMode"));
    comboBoxWeek_->setObjectName(QStringLiteral("ComboBoxWeek"));
    checkDiskCheck_->setObjectName(QStringLiteral("CheckBoxDiskCheck"));
    spinDiskCheckDays_->setObjectName(QStringLiteral("CSpinEditDiskCheckDays"));
    checkKeepVersions_->setObjectName(QStringLiteral("CheckKeepVersions"));
    editVersionDays_->setObjectName(QStringLiteral("EditVersionDays"));
    checkArrival_->setObjectName(QStringLiteral("CheckBoxBackupOnArrival"));

    // Each rule is parented to its field, so Qt deletes it with the field. For spin fields the
    // rule also sets the spin range, for example hour 0..23. The rules are made before any value
    // is loaded, so the setValue calls in LoadDiskCheckDays and LoadStrategy are clamped to these
    // ranges.
    rules_ = {new NumericFieldRule(editDelaySecond_, 10, 1, 120),
              new NumericFieldRule(editDelayTimes_, 3, 1, 10),
              new NumericFieldRule(spinDate_, 1, 1, 31),
              new NumericFieldRule(spinHour_, 0, 0, 23),
              new NumericFieldRule(spinMinute_, 1, 0, 59),
              new NumericFieldRule(spinDiskCheckDays_, 30, 1, 365)};

    connect(radioButton1_, &QRadioButton::clicked, this, &TModeSetDlg::UpdateRetryControls);
    connect(radioButton2_, &QRadioButton::clicked, this, &TModeSetDlg::UpdateRetryControls);
    // Mode changes, whether from the user or from setCurrentIndex, relay out the schedule group.
    // The connection comes after addItems, so filling the list does not trigger it.
    connect(comboBoxMode_, &QComboBox::currentIndexChanged, this,
            &TModeSetDlg::ApplyScheduleLayout);
    connect(checkDiskCheck_, &QCheckBox::toggled, spinDiskCheckDays_, &QWidget::setEnabled);
    // Defaults for a fresh dialog: the disk check is off with 30 days shown, the layout is for the
    // first mode, and versions are kept with no day limit. This first ApplyScheduleLayout call
    // also records where the minute field sits before anything moves it.
    LoadDiskCheckDays(0);
    ApplyScheduleLayout();
    LoadVersionKeeping(true, 0);

    // Centres the dialog on the primary screen; rect() is in local coordinates, so its centre is
    // half the dialog's size. Skipped when there is no screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void TModeSetDlg::UpdateRetryControls() {
    const bool retry = radioButton2_->isChecked();
    for (QWidget* control : retryControls_)
        control->setEnabled(retry);
}

void TModeSetDlg::UpdateVersionControls() {
    const bool keep = checkKeepVersions_->isChecked();
    labelVersionDays_->setEnabled(keep);
    editVersionDays_->setEnabled(keep);
    labelVersionDaysUnit_->setEnabled(keep);
}

void TModeSetDlg::LoadVersionKeeping(bool keep, int days) {
    checkKeepVersions_->setChecked(keep);
    editVersionDays_->setText(days > 0 ? QString::number(days) : QString());
    // Called directly because setChecked emits toggled only when the state changes, for example
    // when true is loaded into a box that is already checked.
    UpdateVersionControls();
}

bool TModeSetDlg::ReadKeepVersions() const {
    return checkKeepVersions_->isChecked();
}

int TModeSetDlg::ReadVersionDays() const {
    bool ok = false;
    const int days = editVersionDays_->text().trimmed().toInt(&ok);
    // Empty or non-numeric text, and any value not above zero, reads as 0, the no-limit value.
    return ok && days > 0 ? days : 0;
}

void TModeSetDlg::ApplyScheduleLayout() {
    // The minute controls' home positions are captured once, before any mode 4 layout has moved
    // them. Capturing on a later call could store the moved position and leave the minute field
    // stuck in the hour's place.
    if (!layoutRemembered_) {
        minuteHome_ = spinMinute_->pos();
        labelMinuteHome_ = labelMinute_->pos();
        layoutRemembered_ = true;
    }
    const int mode = comboBoxMode_->currentIndex();
    const bool any = mode != 0;
    labelDate_->setVisible(mode == 1);
    spinDate_->setVisible(mode == 1);
    labelWeek_->setVisible(mode == 2);
    comboBoxWeek_->setVisible(mode == 2);
    labelTime_->setVisible(any);
    spinHour_->setVisible(any && mode != 4);
    labelHour_->setVisible(any && mode != 4);
    spinMinute_->setVisible(any);
    labelMinute_->setVisible(any);
    // Mode 4 hides the hour controls and slides the minute spin and its label left to the hour's
    // x, keeping their own y; every other mode puts them back home.
    if (mode == 4) {
        spinMinute_->move(spinHour_->x(), minuteHome_.y());
        labelMinute_->move(labelHour_->x(), labelMinuteHome_.y());
    } else {
        spinMinute_->move(minuteHome_);
        labelMinute_->move(labelMinuteHome_);
    }
}

void TModeSetDlg::LoadStrategy(const BackupStrategy& strategy) {
    radioButton1_->setChecked(strategy.isWaitNext != 0);
    radioButton2_->setChecked(strategy.isWaitNext == 0);
    // Programmatic setChecked does not emit clicked, so the retry controls are updated here by
    // hand.
    UpdateRetryControls();
    editDelaySecond_->setText(QString::number(strategy.delaySecond));
    editDelayTimes_->setText(QString::number(strategy.delayTimes));
    // Stored indices out of range are clamped into the combo lists, for example week 9 becomes 6.
    comboBoxMode_->setCurrentIndex(qBound(0, strategy.mode, 4));
    spinDate_->setValue(strategy.date);
    comboBoxWeek_->setCurrentIndex(qBound(0, strategy.week, 6));
    spinHour_->setValue(strategy.hour);
    spinMinute_->setValue(strategy.minute);
    // Called again because setCurrentIndex emits no change signal when the index is already the
    // loaded one.
    ApplyScheduleLayout();
}

BackupStrategy TModeSetDlg::ReadStrategy() const {
    BackupStrategy strategy;
    // Wait-next is 1 whenever the second radio button is not checked, including when neither
    // button is.
    strategy.isWaitNext = radioButton2_->isChecked() ? 0 : 1;
    bool ok = false;
    // Text that is no number falls back to 10 seconds and 3 tries, the same defaults as the
    // fields' rules. Values are not clamped here; done does that on accept.
    strategy.delaySecond = editDelaySecond_->text().toInt(&ok);
    if (!ok)
        strategy.delaySecond = 10;
    strategy.delayTimes = editDelayTimes_->text().toInt(&ok);
    if (!ok)
        strategy.delayTimes = 3;
    strategy.mode = comboBoxMode_->currentIndex();
    strategy.date = spinDate_->value();
    strategy.week = comboBoxWeek_->currentIndex();
    strategy.hour = spinHour_->value();
    strategy.minute = spinMinute_->value();
    return strategy;
}

void TModeSetDlg::LoadDiskCheckDays(int days) {
    // Zero or a negative count means off, and the spin then shows 30 so turning the check on
    // starts there. Enabling is set directly, since setChecked(false) on an unchecked box emits no
    // toggled.
    checkDiskCheck_->setChecked(days > 0);
    spinDiskCheckDays_->setEnabled(days > 0);
    spinDiskCheckDays_->setValue(days > 0 ? days : 30);
}

int TModeSetDlg::ReadDiskCheckDays() const {
    // A checked box always yields at least 1, so 0 stays reserved for off.
    return checkDiskCheck_->isChecked() ? qMax(1, spinDiskCheckDays_->value()) : 0;
}

void TModeSetDlg::done(int result) {
    // Enter accepts without the field losing the focus: its leave rule runs here.
    if (result == QDialog::Accepted)
        for (NumericFieldRule* rule : rules_)
            rule->ApplyLeaveRule();
    // Rejecting skips the rules, so a cancelled dialog leaves its fields as typed. On accept, a
    // delay of "150" seconds becomes "120" and an empty delay field becomes its default 10 before
    // the caller reads it.
    QDialog::done(result);
}

} // namespace quorvel

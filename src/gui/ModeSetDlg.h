#pragma once

#include "config/BackupStrategy.h"

#include <QDialog>
#include <QPoint>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace quorvel {

class CSpinEdit;
class NumericFieldRule;

// The strategy dialog: the schedule, what to do with files that failed and
// how long older versions of changed files are kept.
class TModeSetDlg final : public QDialog {
    Q_OBJECT
public:
    explicit TModeSetDlg(QWidget* parent = nullptr);

    void LoadStrategy(const BackupStrategy& strategy);
    BackupStrategy ReadStrategy() const;
    // "每 N 天检查一次备份磁盘": 0 when off.
    void LoadDiskCheckDays(int days);
    int ReadDiskCheckDays() const;
    // Whether versions are kept, and for how many days (0: until their
    // space is needed, shown as an empty field).
    void LoadVersionKeeping(bool keep, int days);
    bool ReadKeepVersions() const;
    int ReadVersionDays() const;

    // Shows or hides the schedule controls for the chosen mode; hourly moves
    // the minute field and "分" into the hour field's place.
    void ApplyScheduleLayout();

    QComboBox* ComboBoxMode() const { return comboBoxMode_; }
    QComboBox* ComboBoxWeek() const { return comboBoxWeek_; }
    CSpinEdit* CSpinEditDate() const { return spinDate_; }
    CSpinEdit* CSpinEditHour() const { return spinHour_; }
    CSpinEdit* CSpinEditMinute() const { return spinMinute_; }
    QLineEdit* EditDelaySecond() const { return editDelaySecond_; }
    QLineEdit* EditDelayTimes() const { return editDelayTimes_; }
    QRadioButton* RadioButton1() const { return radioButton1_; }
    QRadioButton* RadioButton2() const { return radioButton2_; }
    QLabel* LabelMinute() const { return labelMinute_; }
    QLabel* LabelHour() const { return labelHour_; }
    QCheckBox* CheckBoxDiskCheck() const { return checkDiskCheck_; }
    CSpinEdit* CSpinEditDiskCheckDays() const { return spinDiskCheckDays_; }
    // "插入备份磁盘时自动备份".
    QCheckBox* CheckBoxBackupOnArrival() const { return checkArrival_; }
    QCheckBox* CheckKeepVersions() const { return checkKeepVersions_; }
    QLineEdit* EditVersionDays() const { return editVersionDays_; }
    QPushButton* ButtonOk() const { return buttonOk_; }
    QPushButton* ButtonCancel() const { return buttonCancel_; }

    void done(int result) override;

private:
    void UpdateRetryControls();
    void UpdateVersionControls();

    QComboBox* comboBoxMode_;
    QComboBox* comboBoxWeek_;
    QLabel* labelDate_;
    QLabel* labelWeek_;
    QLabel* labelTime_;
    QLabel* labelHour_;
    QLabel* labelMinute_;
    CSpinEdit* spinDate_;
    CSpinEdit* spinHour_;
    CSpinEdit* spinMinute_;
    QRadioButton* radioButton1_;
    QRadioButton* radioButton2_;
    QLineEdit* editDelaySecond_;
    QLineEdit* editDelayTimes_;
    QList<QWidget*> retryControls_;
    QCheckBox* checkDiskCheck_;
    CSpinEdit* spinDiskCheckDays_;
    QCheckBox* checkArrival_;
    QCheckBox* checkKeepVersions_;
    QLabel* labelVersionDays_;
    QLineEdit* editVersionDays_;
    QLabel* labelVersionDaysUnit_;
    QList<NumericFieldRule*> rules_;
    QPushButton* buttonOk_;
    QPushButton* buttonCancel_;
    bool layoutRemembered_ = false;
    QPoint minuteHome_;
    QPoint labelMinuteHome_;
};

} // namespace quorvel

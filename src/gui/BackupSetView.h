#pragma once

#include "config/BackupProperties.h"
#include "config/BackupStrategy.h"
#include "config/SourceList.h"

#include <QWidget>

#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvel {

class Prompts;
class TModeSetDlg;
class VolumeTable;
class WindowStacking;

// The backup-set view: source folders, target folder and strategy, edited as
// a copy and stored together by "应用".
class TBackupSetView final : public QWidget {
    Q_OBJECT
public:
    TBackupSetView(BackupProperties& properties, Prompts& prompts, WindowStacking& stacking,
                   TModeSetDlg& strategyDialog, const VolumeTable& volumes,
                   QWidget* parent = nullptr);

    // Stores the settings record; the main window saves it to the catalogue
    // and answers whether it did.
    std::function<bool()> saveSettings;

    BackupStrategy editStrategy;
    int editDiskCheckDays = 0; // the scheduled check of the backup disk, 0 off
    bool editKeepVersions = true;
    bool editBackupOnArrival = false; // "插入备份磁盘时自动备份"
    int editVersionDays = 0;

    void LoadSettingsView();
    void UpdateApplyButton();
    QList<SourceEntry> Entries() const;

    void ButtonAddDirClick();
    void ButtonDelDirClick();
    void ButtonSelectBackupPathClick();
    void ButtonSetModeClick();
    void ButtonApplyClick();

    QTreeWidget* ListViewSource() const { return listViewSource_; }
    QLineEdit* EditSelectBackupPath() const { return editSelectBackupPath_; }
    QPlainTextEdit* MemoSelectBackupMode() const { return memoSelectBackupMode_; }
    QPushButton* ButtonAddDir() const { return buttonAddDir_; }
    QPushButton* ButtonDelDir() const { return buttonDelDir_; }
    QPushButton* ButtonApply() const { return buttonApply_; }
    QPushButton* ButtonSetMode() const { return buttonSetMode_; }

private:
    void ListViewSourceClick();
    void AddRow(const SourceEntry& entry);

    BackupProperties& properties_;
    Prompts& prompts_;
    WindowStacking& stacking_;
    TModeSetDlg& strategyDialog_;
    const VolumeTable& volumes_;
    QTreeWidget* listViewSource_;
    QPushButton* buttonAddDir_;
    QPushButton* buttonDelDir_;
    QLineEdit* editSelectBackupPath_;
    QPushButton* buttonSelectBackupPath_;
    QPlainTextEdit* memoSelectBackupMode_;
    QPushButton* buttonSetMode_;
    QPushButton* buttonApply_;
};

} // namespace quorvel

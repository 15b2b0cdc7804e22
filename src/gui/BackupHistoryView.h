#pragma once

#include "engine/TaskHistory.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QPushButton;
class QTableWidget;

namespace quorvel {

class WorkLogDialog;

// "备份历史": every backup task of the catalogue, newest first, with its disks,
// source folders, the files and bytes it copied and its failures; "查看工作日志"
// opens the work log at the chosen task.
class BackupHistoryView final : public QDialog {
    Q_OBJECT
public:
    // tasks as ReadTaskHistory gives them (nothing: the catalogue could not be
    // read), their line numbers in workLog.
    BackupHistoryView(const std::optional<QList<TaskHistoryEntry>>& tasks,
                      const QStringList& workLog, QWidget* parent);

    // Reads the catalogue and the work log now.
    static BackupHistoryView* Read(QWidget* parent);

    QTableWidget* Table() const { return table_; }
    QPushButton* ButtonWorkLog() const { return workLogButton_; }
    // The work log at the chosen task, shown window-modal over this view.
    WorkLogDialog* OpenWorkLog();

private:
    void Fill();
    void ChoiceChanged();

    QList<TaskHistoryEntry> tasks_;
    QStringList workLog_;
    QTableWidget* table_ = nullptr;
    QPushButton* workLogButton_ = nullptr;
};

} // namespace quorvel

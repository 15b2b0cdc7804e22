/*
 * Shows the catalogue's backup tasks in a read-only table and opens the work log at the chosen
 * one. The constructor fills the table once; ChoiceChanged enables the work-log button only for a
 * row whose task has a first log line, and OpenWorkLog hands the same log lines and that task's
 * line range to a WorkLogDialog. Read loads the log once and passes it both to the history and to
 * the view, so the ranges point into the lines shown.
 */
#include "gui/BackupHistoryView.h"

#include "catalogue/CatalogueStore.h"
#include "engine/TextForms.h"
#include "gui/GuiLook.h"
#include "gui/WorkLogDialog.h"
#include "platform/LogFiles.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace quorvel {

namespace {

// The column order matches the header labels set in the constructor.
enum Column { StartColumn, DiskColumn, SourceColumn, FilesColumn, SizeColumn, FailedColumn };

QTableWidgetItem* Cell(const QString& text, Qt::Alignment alignment = Qt::AlignLeft) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(alignment | Qt::AlignVCenter);
    // No edit flag: cells can be selected but never edited in place.
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    return item;
}

// The tip appears only when the task copied more files than the catalogue still holds; 120 copied
// with 100 held reads 120 and 20, while 100 and 100 give no tip.
QString FilesTip(const TaskHistoryEntry& task) {
    if (task.copiedAtTheTime <= task.files)
        return {};
    return QStringLiteral("本次备份复制了 %1 个文件，其中 %2 个的副本已被更新的副本替换"
                          "或作为旧版本清理")
        .arg(task.copiedAtTheTime)
        .arg(task.copiedAtTheTime - task.files);
}

} // namespace

BackupHistoryView::BackupHistoryView(const std::optional<QList<TaskHistoryEntry>>& tasks,
                                     const QStringList& workLog, QWidget* parent)
    : QDialog(parent), tasks_(tasks.value_or(QList<TaskHistoryEntry>{})), workLog_(workLog) {
    setObjectName(QStringLiteral("BackupHistoryView"));
    setWindowTitle(QStringLiteral("备份历史"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    resize(Scaled(640), Scaled(360));
    FillCream(this);

    auto* layout = new QVBoxLayout(this);
    // A missing list, meaning an unreadable catalogue, becomes an empty table under this maroon
    // notice.
    if (!tasks) {
        QLabel* unreadable = MaroonLabel(QStringLiteral("备份记录无法读取"), this);
        unreadable->setObjectName(QStringLiteral("LabelUnreadable"));
        layout->addWidget(unreadable);
    }
    table_ = new QTableWidget(0, 6, this);
    table_->setObjectName(QStringLiteral("TableHistory"));
    table_->setHorizontalHeaderLabels({QStringLiteral("开始时间"), QStringLiteral("磁盘"),
                                       QStringLiteral("源文件夹"), QStringLiteral("文件数"),
                                       QStringLiteral("大小"), QStringLiteral("失败")});
    table_->horizontalHeaderItem(FilesColumn)
        ->setToolTip(QStringLiteral("备份记录中仍保存的本次备份的副本"));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setWordWrap(false);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(false);
    table_->horizontalHeader()->setSectionResizeMode(SourceColumn, QHeaderView::Stretch);
    layout->addWidget(table_);

    auto* buttons = new QDialogButtonBox(this);
    workLogButton_ =
        buttons->addButton(QStringLiteral("查看工作日志"), QDialogButtonBox::ActionRole);
    workLogButton_->setObjectName(QStringLiteral("ButtonWorkLog"));
    QPushButton* close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("ButtonClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(workLogButton_, &QPushButton::clicked, this, [this] { OpenWorkLog(); });
    // A double-click opens the log only when the button would, so a task without log lines opens
    // nothing.
    connect(table_, &QTableWidget::cellDoubleClicked, this, [this] {
        if (workLogButton_->isEnabled())
            OpenWorkLog();
    });
    layout->addWidget(buttons);

    Fill();
    // The selection handler is connected after the rows are set; selecting row 0 fires it, and the
    // direct call below covers an empty table, where no selection change comes.
    connect(table_, &QTableWidget::itemSelectionChanged, this, &BackupHistoryView::ChoiceChanged);
    if (!tasks_.isEmpty())
        table_->selectRow(0);
    ChoiceChanged();
}

BackupHistoryView* BackupHistoryView::Read(QWidget* parent) {
    // The lines are read once, so that the line numbers the history finds
    // are those the log view shows.
    const QStringList workLog = ReadWorkLogLines();
    return new BackupHistoryView(ReadTaskHistory(CatalogueConnectionString(), workLog), workLog,
                                 parent);
}

void BackupHistoryView::Fill() {
    table_->setRowCount(int(tasks_.size()));
    const Qt::Alignment right = Qt::AlignRight;
    for (int row = 0; row < tasks_.size(); ++row) {
        const TaskHistoryEntry& task = tasks_.at(row);
        table_->setItem(row, StartColumn, Cell(task.startText));
        table_->setItem(row, DiskColumn, Cell(task.disks.join(QStringLiteral(", "))));
        QStringList folders;
        // Folders are shown in their LogText form, as the work log writes paths.
        for (const QString& folder : task.sourceFolders)
            folders.append(LogText(folder));
        QTableWidgetItem* source = Cell(folders.join(QStringLiteral("; ")));
        // The tip lists one folder per line, since the stretched column may cut the joined text.
        source->setToolTip(folders.join(QLatin1Char('\n')));
        table_->setItem(row, SourceColumn, source);
        QTableWidgetItem* files = Cell(QString::number(task.files), right);
        files->setToolTip(FilesTip(task));
        table_->setItem(row, FilesColumn, files);
        table_->setItem(row, SizeColumn, Cell(SizeText(task.bytes), right));
        table_->setItem(row, FailedColumn, Cell(QString::number(task.failures), right));
    }
    table_->resizeColumnToContents(StartColumn);
    table_->resizeColumnToContents(DiskColumn);
    for (int column : {FilesColumn, SizeColumn, FailedColumn})
        table_->resizeColumnToContents(column);
}

void BackupHistoryView::ChoiceChanged() {
    const int row = table_->currentRow();
    // currentRow is -1 with nothing chosen; the tip only explains a disabled button for a chosen
    // row.
    const bool inLog = row >= 0 && row < tasks_.size() && tasks_.at(row).logFirstLine >= 0;
    workLogButton_->setEnabled(inLog);
    workLogButton_->setToolTip(row >= 0 && !inLog ? QStringLiteral("工作日志中没有这次备份的记录")
                                                  : QString());
}

WorkLogDialog* BackupHistoryView::OpenWorkLog() {
    const int row = table_->currentRow();
    // No row chosen yields no dialog and a null result.
    if (row < 0 || row >= tasks_.size())
        return nullptr;
    const TaskHistoryEntry& task = tasks_.at(row);
    // The dialog deletes itself when closed; open shows it window-modal over this view and returns
    // at once, without waiting for it to close.
    auto* dialog = new WorkLogDialog(workLog_, task.logFirstLine, task.logLastLine, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace quorvel

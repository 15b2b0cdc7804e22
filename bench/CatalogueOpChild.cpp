/*
 * Runs one named catalogue operation in a child process and times it. The child sets the program
 * folder from arguments.home, registers the catalogue, loads the settings and opens a connection.
 * Only then does the clock start around the single operation, either engine code or the restore
 * dialog's fill. After the clock stops, the child writes seconds and a count into the result. For
 * disk statistics the count is read back from DiskInfo outside the timed span.
 */
#include "CatalogueOpChild.h"

#include "BenchArguments.h"
#include "ChildResult.h"
#include "PhaseTimingView.h"
#include "ProgramRunChild.h"
#include "RecordingNotifier.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueStore.h"
#include "config/SettingsStore.h"
#include "engine/BackupRecords.h"
#include "engine/NewestByPath.h"
#include "engine/TextForms.h"
#include "gui/RestoreTreeModel.h"
#include "gui/TreeSelectDlg.h"
#include "platform/ProgramFolder.h"
#include "platform/Volumes.h"
#include "restore/FillRestoreTree.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <stdexcept>

namespace quorvel::bench {

namespace {

// These are the names arguments.op carries. Unknown has no entry, so CatalogueOpName answers empty
// text for it.
const QList<QPair<CatalogueOp, QString>>& OpNames() {
    static const QList<QPair<CatalogueOp, QString>> names{
        {CatalogueOp::LoadTimes, QStringLiteral("load")},
        {CatalogueOp::DiskStatistics, QStringLiteral("statistics")},
        {CatalogueOp::RunSummary, QStringLiteral("summary")},
        {CatalogueOp::TreeFolders, QStringLiteral("tree-folders")},
        {CatalogueOp::TreeFiles, QStringLiteral("tree-files")},
        {CatalogueOp::TreeFill, QStringLiteral("tree-fill")},
    };
    return names;
}

// Opens a statement and reads every row's columns as the tree would.
qint64 ReadAllRows(CatalogueQuery& query, const QString& sql, int columns) {
    // The character total makes every field actually be read. It also means a result whose fields
    // are all empty reports 0 rows.
    query.SetSql(sql);
    query.Open();
    qint64 rows = 0;
    qint64 characters = 0;
    for (query.First(); !query.Eof(); query.Next()) {
        for (int i = 0; i < columns; ++i)
            characters += query.FieldAsString(i).size();
        ++rows;
    }
    query.Close();
    return characters > 0 ? rows : 0;
}

} // namespace

CatalogueOp CatalogueOpNamed(const QString& name) {
    for (const auto& entry : OpNames())
        if (entry.second == name)
            return entry.first;
    return CatalogueOp::Unknown;
}

QString CatalogueOpName(CatalogueOp op) {
    for (const auto& entry : OpNames())
        if (entry.first == op)
            return entry.second;
    return QString();
}

int RunCatalogueOpChild(const BenchArguments& arguments, ChildResult& result) {
    // An unknown name throws before the program folder or catalogue is touched.
    const CatalogueOp op = CatalogueOpNamed(arguments.op);
    if (op == CatalogueOp::Unknown)
        throw std::runtime_error("unknown catalogue operation " + arguments.op.toStdString());
    SetProgramFolder(arguments.home);
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    BackupProperties properties;
    LoadSettings(properties);
    // The disk serial from the settings selects the DiskInfo row that statistics update and that
    // is read back below.
    const QString vol = SerialText(quint32(properties.DestinationSerialNumber));

    QElapsedTimer clock;
    PhaseTimingView view(clock);
    test::RecordingNotifier notifier;
    // The connection is open before the clock starts, as it is in a run by
    // the time these steps come; the summary opens its own, as in a run.
    CatalogueQuery query(CatalogueConnectionString());
    // This throwaway query opens the connection so that connecting is not timed.
    query.SetSql(QStringLiteral("SELECT COUNT(*) FROM DiskInfo"));
    query.Open();
    query.Close();

    qint64 count = 0;
    clock.start();
    switch (op) {
    case CatalogueOp::LoadTimes: {
        NewestByPath times;
        LoadBackedUpTimes(query, view, times);
        count = times.size();
        break;
    }
    case CatalogueOp::DiskStatistics:
        UpdateDiskStatistics(query, vol, properties.asDestinationDirectory, SystemVolumes(), view);
        break;
    case CatalogueOp::RunSummary:
        // arguments.start is seconds since the epoch, the start of the task whose summary is
        // shown.
        ShowRunSummary(QDateTime::fromSecsSinceEpoch(arguments.start), view, notifier);
        // The count is the copied-file figure taken from the summary the notifier captured.
        count = CopiedFromSummary(notifier.shown);
        break;
    case CatalogueOp::TreeFolders:
        count = ReadAllRows(query, QString::fromUtf8(kRestoreTreeFolderSql), 1);
        break;
    case CatalogueOp::TreeFiles:
        count = ReadAllRows(query, QString::fromUtf8(kRestoreTreeFileSql), 2);
        break;
    case CatalogueOp::TreeFill: {
        // The restore dialog's own fill, with its model and view, drawn once.
        TTreeSelectDlg dialog;
        // Anything short of Filled throws, so a failed fill never reports a time.
        if (dialog.FillTree() != FillResult::Filled)
            throw std::runtime_error("the restore tree could not be filled");
        // Processing events lets the view draw once inside the timed span.
        QCoreApplication::processEvents();
        // This counts the model's top-level rows only.
        count = dialog.Model()->rowCount();
        break;
    }
    case CatalogueOp::Unknown:
        break;
    }
    // The time is taken before the statistics read-back, so that check is not measured.
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    // For statistics the count is the stored BackupFileNumber of this disk, or -1 when there is no
    // row for it.
    if (op == CatalogueOp::DiskStatistics) {
        query.SetSql(QStringLiteral("SELECT BackupFileNumber FROM DiskInfo WHERE DiskVol='") + vol +
                     QStringLiteral("'"));
        query.Open();
        count = query.Eof() ? -1 : query.FieldAsInteger(0);
        query.Close();
    }
    query.Release();
    result.Set(QStringLiteral("seconds"), seconds);
    result.Set(QStringLiteral("count"), count);
    return 0;
}

} // namespace quorvel::bench

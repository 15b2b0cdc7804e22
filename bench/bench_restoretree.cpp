// Times the restore dialog's tree with many files in one folder: filling it
// from the catalogue, opening the folder and drawing it, and ticking the
// folder with the mouse. Usage: bench_restoretree [files]
// Runs without a display: QT_QPA_PLATFORM=offscreen.
#include "CatalogueRows.h"
#include "catalogue/CatalogueStore.h"
#include "gui/RestoreTreeModel.h"
#include "gui/RestoreTreeView.h"
#include "gui/TreeSelectDlg.h"
#include "platform/ProgramFolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>

using namespace quorvel;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The default is 100000 files.
    const int files = argc > 1 ? QString(argv[1]).toInt() : 100000;
    QTemporaryDir work;
    SetProgramFolder(work.filePath("program"));
    QDir().mkpath(work.filePath("program"));
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    PrepareCatalogue();
    const test::CatalogueRows rows;
    // Task 1 has the source /home/u/big. The statement below gives every file the relative path
    // "/", so all of them sit in one folder. For file 7, 7 % 5 = 2, and substr from position 2*4+1
    // = 9 takes four characters, giving ".pdf".
    rows.AddTask(1, "2024-01-01 10:00:00", 0x11111111u, "/home/u/big", "/m/b/");
    // "-(-1)": every + in a catalogue statement joins text. Five extensions.
    rows.Exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i-(-1) FROM n "
                             "WHERE i < %1) INSERT INTO BackupLog(TaskNumber,FileName,"
                             "RelativePath,FileSize,FileTime) SELECT 1, 'file' || i || "
                             "substr('.txt.doc.pdf.jpg.xls', (i % 5) * 4 + 1, 4), '/', "
                             "'0000000000000001', '2024-01-02 03:04:05' FROM n")
                  .arg(files));

    TTreeSelectDlg dialog;
    dialog.show();
    // The program ends with 1 if the dialog is never exposed, since nothing can be drawn or
    // clicked without it.
    if (!QTest::qWaitForWindowExposed(&dialog))
        return 1;
    RestoreTreeView* view = dialog.TreeViewSelect();
    QTextStream out(stdout);
    QElapsedTimer timer;

    timer.start();
    // The fill time includes the events the fill queued.
    dialog.FillTree();
    QCoreApplication::processEvents();
    const qint64 fill = timer.elapsed();

    timer.restart();
    const RestoreTreeModel& model = *dialog.Model();
    // The helper scans a parent's rows in order for one whose text matches. It returns an invalid
    // index when no row matches.
    auto child = [&](const QModelIndex& parent, const QString& text) {
        for (int row = 0; row < model.rowCount(parent); ++row)
            if (model.index(row, 0, parent).data().toString() == text)
                return model.index(row, 0, parent);
        return QModelIndex();
    };
    // The first top-level row is the root, and the loop below follows home, u and big, opening
    // each folder on the way.
    QModelIndex folder = model.index(0, 0); // "/"
    view->expand(folder);
    for (const QString& name :
         {QStringLiteral("home"), QStringLiteral("u"), QStringLiteral("big")}) {
        folder = child(folder, name);
        view->expand(folder);
    }
    // Scrolling to the middle row and repainting makes the view lay out and draw rows deep inside
    // the big folder, so the open time covers more than its first screen.
    view->scrollTo(model.index(files / 2, 0, folder));
    view->viewport()->repaint();
    QCoreApplication::processEvents();
    const qint64 open = timer.elapsed();

    timer.restart();
    view->scrollTo(folder);
    // The folder is scrolled back into view first, because the click lands on the centre of its
    // visible checkbox.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->CheckBoxRect(folder).center());
    view->viewport()->repaint();
    const QStringList chosen = dialog.CheckedPaths();
    const qint64 tick = timer.elapsed();

    out << files << " files in one folder: filled in " << fill << " ms, opened and drawn in "
        << open << " ms, ticked with the mouse and collected (" << chosen.size() << ") in " << tick
        << " ms\n";
    // The run succeeds only if ticking the folder collected exactly one path per file.
    return chosen.size() == files ? 0 : 1;
}

/*
 * Writes catalogue rows straight through SQL inside one transaction, which the constructor opens.
 * BeginTask adds a TaskLog row and must come before any Add, because Add files BackupLog rows
 * under the task begun last. The BackupLog insert is prepared once and reused for every Add, while
 * the TaskLog insert is prepared for each task. Commit ends the transaction; otherwise the
 * destructor rolls it back.
 */
#include "BulkRecorder.h"

#include "catalogue/BackupPaths.h"
#include "catalogue/CatalogueError.h"
#include "catalogue/CataloguePassword.h"
#include "engine/TextForms.h"
#include "platform/PathCodec.h"

#include <sqlite3.h>

namespace quorvel::bench {

namespace {

// Texts reach the catalogue as the path codec's bytes, as in the engine's
// statements.
void BindText(SqlStatement& statement, int index, const QString& text) {
    // Every text goes through EncodePath, so names that are not UTF-8 keep their original bytes.
    statement.Bind(index, EncodePath(text));
}

} // namespace

// open_ is set only once BEGIN has succeeded, and it marks a transaction the destructor must roll
// back.
BulkRecorder::BulkRecorder(const QString& catalogueFile)
    : db_(catalogueFile, CataloguePassword(), SqlCipherDatabase::Mode::OpenExisting, true) {
    db_.Execute("BEGIN TRANSACTION;");
    open_ = true;
    insertFile_ = std::make_unique<SqlStatement>(
        db_.handle(), QByteArrayLiteral("INSERT INTO BackupLog(TaskNumber,FileName,RelativePath,"
                                        "FileSize,FileTime) VALUES(?1,?2,?3,?4,?5)"));
}

BulkRecorder::~BulkRecorder() {
    // The prepared insert is finalized before ROLLBACK runs on the connection.
    insertFile_.reset();
    if (open_) {
        // A destructor must not throw, so a failed rollback is ignored.
        try {
            db_.Execute("ROLLBACK;");
        } catch (...) {
        }
    }
}

void BulkRecorder::BeginTask(const QDateTime& start, const QString& vol, const FolderPair& pair) {
    // The new number is the highest in TaskLog plus one, or 1 when MAX gives NULL on an empty
    // table. Rows added earlier in this transaction count, so two BeginTasks give n+1 and n+2.
    qint64 number = 1;
    {
        SqlStatement highest(db_.handle(),
                             QByteArrayLiteral("SELECT MAX(TaskNumber) FROM TaskLog"));
        if (highest.Step() && sqlite3_column_type(highest.get(), 0) != SQLITE_NULL)
            number = sqlite3_column_int64(highest.get(), 0) + 1;
    }
    SqlStatement insert(db_.handle(),
                        QByteArrayLiteral("INSERT INTO TaskLog(TaskNumber,BackupTime,DiskVol,"
                                          "SourDir,DestDir) VALUES(?1,?2,?3,?4,?5)"));
    insert.BindInteger(1, number);
    BindText(insert, 2, CatalogueTimeText(start));
    BindText(insert, 3, vol);
    BindText(insert, 4, pair.sourceFolder);
    BindText(insert, 5, pair.targetFolder);
    insert.Run();
    // The pair and number are kept for the Add calls that follow.
    pair_ = pair;
    taskNumber_ = number;
}

void BulkRecorder::Add(const QString& sourcePath, qint64 size, const QDateTime& writeTime) {
    // taskNumber_ stays -1 until a task is begun.
    if (taskNumber_ < 0)
        throw CatalogueError(QStringLiteral("no task begun"));
    // Name and relative path are cut from the source path as the engine does.
    const QString fileName = LastComponent(sourcePath);
    // The path is taken to begin with the source folder. With folder "/home/u/docs" (12
    // characters) and path "/home/u/docs/sub/a.txt" (22), the name is "a.txt" and relative is
    // mid(12, 5) = "/sub/".
    const QString relative = sourcePath.mid(
        pair_.sourceFolder.size(), sourcePath.size() - pair_.sourceFolder.size() - fileName.size());
    SqlStatement& insert = *insertFile_;
    insert.Reset(); // every value is bound again below
    insert.BindInteger(1, taskNumber_);
    BindText(insert, 2, fileName);
    BindText(insert, 3, relative);
    // The size is stored as text in the engine's form, not as an integer.
    BindText(insert, 4, Size64Text(size));
    BindText(insert, 5, CatalogueTimeText(writeTime));
    insert.Run();
}

void BulkRecorder::Commit() {
    // The statement is finalized before COMMIT, and clearing open_ keeps the destructor from
    // rolling back.
    insertFile_.reset();
    db_.Execute("COMMIT;");
    open_ = false;
}

} // namespace quorvel::bench

/*
 * Checks that BulkRecorder writes byte-for-byte the rows the engine writes. A fixed list of tasks
 * with awkward names and sizes is recorded twice: once file by file through RecordBackupFile with
 * a shared task-number cache, and once through a BulkRecorder transaction. Each way writes into a
 * new catalogue in the same program folder. Both catalogues are then dumped table by table, with
 * each value given as its SQLite type and hex bytes, and the dumps are compared line by line.
 */
#include "BulkIdentityCheck.h"

#include "BulkRecorder.h"
#include "catalogue/CataloguePassword.h"
#include "catalogue/CatalogueQuery.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/SqlCipherDatabase.h"
#include "engine/BackupRecords.h"
#include "platform/PathCodec.h"
#include "platform/ProgramFolder.h"

#include <QDir>
#include <QList>
#include <QStringList>

#include <sqlite3.h>

namespace quorvel::bench {

namespace {

// One file as a task recorded it: its full source path, size and last write time.
struct RecordedFile {
    QString sourcePath;
    qint64 size;
    QDateTime writeTime;
};

// One backup task: start time, disk serial, folder pair and the files it copied, kept in recording
// order.
struct RecordedTask {
    QDateTime start;
    QString vol;
    FolderPair pair;
    QList<RecordedFile> files;
};

// The cases cover a zero-size file, apostrophes and a backtick in names, a size above 32 bits, a
// digits-only name and a name whose bytes are not UTF-8. A second source is recorded at the same
// start, the same path again a day later, and the same path on another disk.
QList<RecordedTask> Tasks() {
    const QDateTime first(QDate(2024, 5, 6), QTime(9, 30, 0));
    const QDateTime second = first.addDays(1);
    const QDateTime written(QDate(2024, 5, 1), QTime(23, 59, 58));
    const QString docs = QStringLiteral("/home/用户/资料");
    const QString data = QStringLiteral("/data/it's here");
    // A GBK name from an old archive: bytes that are not UTF-8.
    const QString gbk = DecodePath(QByteArray("\xb2\xe2\xca\xd4.txt"));
    const FolderPair docsPair{docs, QStringLiteral("/mnt/备份盘/backup/")};
    const FolderPair dataPair{data, QStringLiteral("/mnt/备份盘/backup/")};
    return {
        {first,
         QStringLiteral("1A2B3C4D"),
         docsPair,
         {{docs + "/a.txt", 0, written},
          {docs + "/sub/it's.txt", 4096, written.addSecs(1)},
          {docs + "/sub/深/back`tick.doc", 123456789012LL, written.addSecs(-86400)},
          {docs + "/0012", 12, written},
          {docs + "/sub/" + gbk, 7, written}}},
        {first, QStringLiteral("1A2B3C4D"), dataPair, {{data + "/a'b/c.txt", 1, written}}},
        {second, QStringLiteral("1A2B3C4D"), docsPair, {{docs + "/a.txt", 5, written.addSecs(60)}}},
        {second, QStringLiteral("00FF00FF"), docsPair, {{docs + "/a.txt", 5, written.addSecs(60)}}},
    };
}

// The program folder must already be set: the file is created there, and its tables are made
// through a connection to the full path, which is what the function answers.
QString NewCatalogue(const QString& fileName) {
    CreateCatalogueFile(fileName);
    const QString path = ProgramFolder() + fileName;
    CreateCatalogueTables(CatalogueFileConnectionString(path));
    return path;
}

// Every row of the tables the recording writes, each value as its type and
// its bytes.
QStringList Dump(const QString& path) {
    // The dump opens the existing file with the installation's catalogue password, as both writers
    // did.
    SqlCipherDatabase db(path, CataloguePassword(), SqlCipherDatabase::Mode::OpenExisting);
    QStringList lines;
    // sqlite_sequence is dumped too, so the IDs each way handed out must agree, not only the rows.
    for (const char* sql :
         {"SELECT * FROM TaskLog ORDER BY ID", "SELECT * FROM BackupLog ORDER BY ID",
          "SELECT * FROM sqlite_sequence ORDER BY name"}) {
        SqlStatement statement(db.handle(), QByteArray(sql));
        while (statement.Step()) {
            QStringList values;
            for (int i = 0; i < sqlite3_column_count(statement.get()); ++i) {
                // The type number keeps values of equal bytes apart: an integer 5 dumps as 1:35
                // and the text 5 as 3:35.
                const int type = sqlite3_column_type(statement.get(), i);
                const auto* bytes =
                    static_cast<const char*>(sqlite3_column_blob(statement.get(), i));
                const QByteArray value(bytes, sqlite3_column_bytes(statement.get(), i));
                values.append(QString::number(type) + QLatin1Char(':') +
                              QString::fromLatin1(value.toHex()));
            }
            // Word 3 of the query is its table name, so each line reads like "TaskLog 1:01,3:…".
            lines.append(QString::fromLatin1(sql).section(QLatin1Char(' '), 3, 3) +
                         QLatin1Char(' ') + values.join(QLatin1Char(',')));
        }
    }
    return lines;
}

} // namespace

QString CompareBulkWithEngine(const QString& folder) {
    // The folder is made and set as the program folder before NewCatalogue, which creates its
    // files there.
    QDir().mkpath(folder);
    SetProgramFolder(folder);
    const QList<RecordedTask> tasks = Tasks();

    const QString engineFile = NewCatalogue(QStringLiteral("engine.mdb"));
    {
        // One query and one TaskNumberCache serve every file, so it is the engine that decides
        // when a file starts a new TaskLog row. The query is released before the bulk catalogue is
        // written.
        CatalogueQuery query(CatalogueFileConnectionString(engineFile));
        TaskNumberCache cache;
        for (const RecordedTask& task : tasks)
            for (const RecordedFile& file : task.files)
                RecordBackupFile(query, cache, task.pair, file.sourcePath, file.size,
                                 file.writeTime, task.start, task.vol);
        query.Release();
    }
    const QString bulkFile = NewCatalogue(QStringLiteral("bulk.mdb"));
    {
        // The bulk side begins each task itself, before adding that task's files.
        BulkRecorder recorder(bulkFile);
        for (const RecordedTask& task : tasks) {
            recorder.BeginTask(task.start, task.vol, task.pair);
            for (const RecordedFile& file : task.files)
                recorder.Add(file.sourcePath, file.size, file.writeTime);
        }
        recorder.Commit();
    }

    const QStringList engine = Dump(engineFile);
    const QStringList bulk = Dump(bulkFile);
    // The loop runs to the longer dump, and value() gives empty text past the end, so a row on one
    // side only is reported as a difference.
    for (int i = 0; i < qMax(engine.size(), bulk.size()); ++i)
        if (engine.value(i) != bulk.value(i))
            return QStringLiteral("row %1 differs: engine \"%2\", bulk \"%3\"")
                .arg(i)
                .arg(engine.value(i), bulk.value(i));
    // A check against a near-empty dump would prove nothing, so fewer than ten lines counts as a
    // failure even when both sides match.
    if (engine.size() < 10)
        return QStringLiteral("only %1 rows were written").arg(engine.size());
    return QString();
}

} // namespace quorvel::bench

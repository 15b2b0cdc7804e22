#include "StaleLog.h"

#include "TestFolder.h"
#include "catalogue/SqlCipherDatabase.h"

#include <QFile>

namespace quorvel::test {

bool LeaveStaleWriteAheadLog(const QString& path, const QString& password, const char* statement) {
    const QString log = path + QStringLiteral("-wal");
    QByteArray captured;
    {
        SqlCipherDatabase db(path, password, SqlCipherDatabase::Mode::OpenExisting, true);
        db.Execute(statement);
        captured = ReadAll(log); // the connection is still open: the log holds the change
    }                            // the last connection folds the log and removes it
    if (captured.isEmpty() || QFile::exists(log))
        return false;
    WriteAll(log, captured);
    return true;
}

} // namespace quorvel::test

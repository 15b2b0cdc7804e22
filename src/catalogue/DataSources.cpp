/*
 * A process-wide map from lowercased data source name to file path, guarded by one mutex; adding a
 * name again replaces its path, and an unknown name looks up as the empty text.
 */
#include "catalogue/DataSources.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace quorvel {

namespace {

QMutex tableMutex;
QHash<QString, QString>& Table() {
    static QHash<QString, QString> table;
    return table;
}

} // namespace

bool AddDataSource(const QString& name, const QString& path) {
    if (name.isEmpty() || path.isEmpty())
        return false;
    QMutexLocker lock(&tableMutex);
    // Data source names are not case-sensitive, as with ODBC.
    Table().insert(name.toLower(), path);
    return true;
}

QString LookupDataSource(const QString& name) {
    QMutexLocker lock(&tableMutex);
    return Table().value(name.toLower());
}

} // namespace quorvel

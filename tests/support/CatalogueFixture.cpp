/*
 * Creates and queries encrypted catalogues for tests. MakeCatalogue builds a fresh file and runs
 * setup statements on it, and Column reads one column of a query. PreparedCatalogue registers a
 * current, empty catalogue in its own program folder and runs statements and queries on it.
 */
#include "CatalogueFixture.h"

#include "catalogue/CataloguePassword.h"
#include "catalogue/CatalogueStore.h"
#include "catalogue/ConnectionString.h"
#include "catalogue/SqlCipherDatabase.h"
#include "platform/FileOps.h"
#include "platform/ProgramFolder.h"

namespace quorvel::test {

QString MakeCatalogue(const QString& fileName, const QStringList& statements,
                      const QString& password) {
    const QString path = ProgramFolder() + fileName;
    const QString key = password.isEmpty() ? CataloguePassword() : password;
    // Any earlier file is removed so that Create starts from an empty catalogue.
    RemoveFile(path);
    {
        SqlCipherDatabase db(path, key, SqlCipherDatabase::Mode::Create);
        db.Execute("PRAGMA user_version = 0;");
    }
    const QString connection = FileConnectionString(path, key);
    CatalogueQuery query(connection);
    for (const QString& statement : statements) {
        query.SetSql(statement);
        query.ExecSql();
    }
    return connection;
}

QStringList Column(const QString& connectionString, const QString& sql) {
    CatalogueQuery query(connectionString);
    query.SetSql(sql);
    query.Open();
    QStringList values;
    // An empty result gives an empty list.
    for (query.First(); !query.Eof(); query.Next())
        values.append(query.FieldAsString(0));
    return values;
}

PreparedCatalogue::PreparedCatalogue() {
    RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
    PrepareCatalogue();
}

void PreparedCatalogue::Exec(const QString& sql) const {
    CatalogueQuery query(CatalogueConnectionString());
    query.SetSql(sql);
    query.ExecSql();
}

QStringList PreparedCatalogue::Rows(const QString& sql) const {
    return Column(CatalogueConnectionString(), sql);
}

QString PreparedCatalogue::DebugLog() const {
    return QString::fromUtf8(ReadAll(folder.file(QStringLiteral("QuorvelDebug.log"))));
}

} // namespace quorvel::test

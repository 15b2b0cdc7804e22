#pragma once

#include "TestFolder.h"
#include "catalogue/CatalogueQuery.h"

#include <QString>
#include <QStringList>

namespace quorvel::test {

// Creates program folder + fileName as an encrypted catalogue holding the
// given statements (in the catalogue's dialect), and answers its file
// connection string. The default password is used unless one is given.
QString MakeCatalogue(const QString& fileName, const QStringList& statements,
                      const QString& password = QString());

// Runs one SELECT and answers the first column of every row as text.
QStringList Column(const QString& connectionString, const QString& sql);

// A program folder of its own holding a current, empty catalogue, registered
// as the program's data source.
struct PreparedCatalogue {
    PreparedCatalogue();
    TestProgramFolder folder;
    // One statement on the catalogue, and the first column of a SELECT.
    void Exec(const QString& sql) const;
    QStringList Rows(const QString& sql) const;
    QString DebugLog() const;
};

} // namespace quorvel::test

#pragma once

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

} // namespace quorvel::test

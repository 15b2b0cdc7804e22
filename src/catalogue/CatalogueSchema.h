#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace quorvel {

// The four creation statements, in the order they run.
QStringList CatalogueCreationStatements();

// Table name -> its column names in order, as the current schema has them.
QMap<QString, QStringList> CurrentCatalogueLayout();

// Runs the creation statements through one query object. Throws.
void CreateCatalogueTables(const QString& connectionString);

// True when the catalogue holds exactly the four tables with their columns
// in order (names compared exactly; types are not compared). A catalogue that
// cannot be opened answers false after two debug-log lines.
bool IsCurrentCatalogue(const QString& connectionString);

// The layout of a catalogue's user tables; nullopt-like empty result with
// opened=false when it cannot be opened (the two debug-log lines are written).
struct CatalogueLayout {
    bool opened = false;
    QMap<QString, QStringList> tables;
};
CatalogueLayout ReadCatalogueLayout(const QString& connectionString);

} // namespace quorvel

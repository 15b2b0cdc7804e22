#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace quorvel {

// The four creation statements, in the order they run.
QStringList CatalogueCreationStatements();

// Table name -> its column names in order, as the current schema has them.
QMap<QString, QStringList> CurrentCatalogueLayout();

// The tables added beside the four, each keyed by the ID of the row it adds
// to: CopyDetail (a BackupLog row's exact file time, UTC nanoseconds, and
// the digest of its copy's content, see platform/ContentDigest.h) and
// TaskDetail (a TaskLog row's start, UTC nanoseconds). A catalogue without
// them reads as before; they are made where missing ("IF NOT EXISTS").
QStringList AddedTableStatements();
QMap<QString, QStringList> AddedCatalogueLayout();

// Runs the creation statements and the added tables' through one query
// object. Throws.
void CreateCatalogueTables(const QString& connectionString);

// Makes the added tables where they are missing, and adds the columns added
// since to those an earlier release made. Throws.
void AddMissingTables(const QString& connectionString);

// True when the catalogue holds exactly the four tables with their columns
// in order (names compared exactly; types are not compared), and besides
// them at most the added tables, each with its columns or, as an earlier
// release made it, the leading part of them. A catalogue
// that cannot be opened answers false after two debug-log lines; one that
// cannot be read at all (an I/O error, no permission) throws CatalogueIoError.
bool IsCurrentCatalogue(const QString& connectionString);

// The layout of a catalogue's user tables; nullopt-like empty result with
// opened=false when it cannot be opened (the two debug-log lines are written).
// A file that cannot be read at all throws CatalogueIoError instead: that
// says nothing of what it holds.
struct CatalogueLayout {
    bool opened = false;
    QMap<QString, QStringList> tables;
};
CatalogueLayout ReadCatalogueLayout(const QString& connectionString);

// The rule of IsCurrentCatalogue for a layout already read.
bool IsCurrentLayout(const QMap<QString, QStringList>& tables);
class CatalogueQuery;
// Whether the catalogue a query works on holds the table name (one of our
// own names). Throws.
bool HasTable(CatalogueQuery& query, const QString& name);
// The columns of the table name (one of our own names), in order; none
// where it is missing. Throws.
QStringList TableColumns(CatalogueQuery& query, const QString& table);
// Whether the catalogue a query works on holds TaskDetail. Throws.
bool HasTaskDetail(CatalogueQuery& query);

// What puts the rows of one path newest task first in a statement joining
// BackupLog and TaskLog: the join of TaskDetail (empty without it) and the
// ORDER BY term. A task is ordered by its UTC start where TaskDetail holds
// it, else by its local-time text read as local time.
QString NewestTaskJoin(bool taskDetail);
QString NewestTaskFirst(bool taskDetail);

// Whether the catalogue a query works on holds CopyDetail with its Digest
// column (a catalogue of an earlier release may lack it). Throws.
bool HasCopyDigest(CatalogueQuery& query);

// Whether every added table is there with its columns.
bool HasAddedTables(const QMap<QString, QStringList>& tables);

} // namespace quorvel

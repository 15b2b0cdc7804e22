#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

namespace quorvel {

class CatalogueQuery;

// A BackupLog row taken out into HeldCopy while its copy moves on the disk.
struct HeldRow {
    qint64 id = 0;
    qint64 taskNumber = 0;
    QString fileName;
    QString relativePath;
    QString fileSize;
    QString fileTime;
};

// Moves the BackupLog rows of ids into HeldCopy within the caller's
// transaction; their CopyDetail rows stay, unread while no BackupLog row has
// their ID. Only rows move: no stored text ever becomes part of a statement.
// Raises on a failed statement.
void HoldRows(CatalogueQuery& query, const QList<qint64>& ids);

// Puts held rows back into BackupLog under their own IDs (with the CopyDetail
// rows an earlier version of the program held in HeldCopyDetail) and forgets
// them in HeldCopy and HeldCopyDetail, within the caller's transaction.
void PutBackRows(CatalogueQuery& query, const QList<qint64>& ids);

// Forgets the BackupLog rows of ids with their CopyDetail and OlderCopy
// rows, within the caller's transaction: by the rows' own identity, which
// the primary key finds at once.
void ForgetRows(CatalogueQuery& query, const QList<qint64>& ids);

// Forgets held rows for good, their CopyDetail rows with them.
void DropHeldRows(CatalogueQuery& query, const QList<qint64>& ids);

// Every held row (none where the table is missing).
QList<HeldRow> ReadHeldRows(CatalogueQuery& query);

// The ids as a list for IN (…).
QString IdList(const QList<qint64>& ids);

} // namespace quorvel

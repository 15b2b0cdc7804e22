#pragma once

#include "cli/ExitCode.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace quorvel {

// The version of every JSON document quorvel-cli writes; raised only when a
// field changes its meaning or goes, never for a field added.
inline constexpr int kJsonSchemaVersion = 1;

// How a command's results reach standard output: as text, as one JSON
// document, or (--quiet) not at all. Errors always go to standard error.
struct OutputOptions {
    bool quiet = false;
    bool json = false;
};
const OutputOptions& Output();
// Silences standard output's text for --quiet and --json.
void SetOutput(const OutputOptions& options);

// A line for the user on standard error that is not an error (a hand-over,
// a note): dropped with --quiet.
void Notice(const QString& line);

// The command's own JSON document, with "schema" added to an object; it
// replaces the common result document written at the end.
void WriteJsonDocument(QJsonObject document);
// A list a command wrote as a plain array before the schema field (disks,
// versions): each object in it gets "schema" instead.
void WriteJsonList(const QJsonArray& list);
// Fields added to the common result document ({"schema", "command",
// "state", "exitCode"}).
QJsonObject& JsonResultFields();
// Writes the common result document unless the command wrote its own.
void FinishJsonOutput(const QString& command, ExitCode code, const QString& error);

// A stable English word for an exit status, for JSON.
QString ExitStateName(ExitCode code);

// RFC 3339 with the local offset ("2026-12-14T08:30:00+08:00"), or null.
QJsonValue TimeJson(const QDateTime& time);

} // namespace quorvel

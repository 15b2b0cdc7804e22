/*
 * Keeps the process-wide output mode and routes a command's results to standard output, either as
 * text or as one JSON document. SetOutput records the options, forgets any earlier JSON and
 * silences standard output's text for --quiet or --json, so it has to come before a command writes
 * anything. A command may write its own document with WriteJsonDocument or WriteJsonList, or only
 * add fields to JsonResultFields. FinishJsonOutput then writes the common result document, but
 * only under --json and only if nothing was written yet.
 */
#include "cli/CommandOutput.h"

#include "platform/ConsoleStreams.h"
#include "restore/RestoreTime.h"

#include <QJsonDocument>

namespace quorvel {

namespace {

OutputOptions& Options() {
    static OutputOptions options;
    return options;
}

bool& JsonWritten() {
    static bool written = false;
    return written;
}

void WriteJson(const QJsonDocument& document) {
    // Standard output is silenced whenever --json is set, so it has to be opened for the document
    // itself.
    SilenceStream(ConsoleStream::Out, false);
    WriteBytes(ConsoleStream::Out, document.toJson(QJsonDocument::Indented));
    // Silencing is restored from the options, so text the command writes afterwards stays hidden.
    SilenceStream(ConsoleStream::Out, Options().quiet || Options().json);
    JsonWritten() = true;
}

} // namespace

const OutputOptions& Output() {
    return Options();
}

void SetOutput(const OutputOptions& options) {
    Options() = options;
    JsonWritten() = false;
    JsonResultFields() = QJsonObject();
    SilenceStream(ConsoleStream::Out, options.quiet || options.json);
}

void Notice(const QString& line) {
    if (!Options().quiet)
        WriteLine(ConsoleStream::Err, line);
}

void WriteJsonDocument(QJsonObject document) {
    document.insert(QStringLiteral("schema"), kJsonSchemaVersion);
    WriteJson(QJsonDocument(document));
}

void WriteJsonList(const QJsonArray& list) {
    QJsonArray marked;
    for (const QJsonValue& value : list) {
        QJsonObject object = value.toObject();
        object.insert(QStringLiteral("schema"), kJsonSchemaVersion);
        marked.append(object);
    }
    WriteJson(QJsonDocument(marked));
}

QJsonObject& JsonResultFields() {
    static QJsonObject fields;
    return fields;
}

void FinishJsonOutput(const QString& command, ExitCode code, const QString& error) {
    // The flag set by WriteJson makes a command's own document take the place of the common one,
    // so at most one of them is written per run.
    if (!Options().json || JsonWritten())
        return;
    QJsonObject document = JsonResultFields();
    document.insert(QStringLiteral("schema"), kJsonSchemaVersion);
    document.insert(QStringLiteral("command"), command);
    document.insert(QStringLiteral("state"), ExitStateName(code));
    document.insert(QStringLiteral("exitCode"), int(code));
    if (!error.isEmpty())
        document.insert(QStringLiteral("error"), error);
    WriteJson(QJsonDocument(document));
}

QString ExitStateName(ExitCode code) {
    switch (code) {
    case ExitCode::Success:
        return QStringLiteral("success");
    case ExitCode::SomeFailed:
        return QStringLiteral("partial");
    case ExitCode::NothingDone:
        return QStringLiteral("nothingDone");
    case ExitCode::Stopped:
        return QStringLiteral("stopped");
    case ExitCode::CannotRun:
        // Falling out of the switch means CannotRun, and any value not listed, all give
        // "cannotRun".
        break;
    }
    return QStringLiteral("cannotRun");
}

QJsonValue TimeJson(const QDateTime& time) {
    if (!time.isValid())
        return QJsonValue();
    // An invalid time gives JSON null. IsoLocalText is passed the milliseconds multiplied by
    // 1,000,000, so 1 ms becomes 1000000.
    return IsoLocalText(time.toMSecsSinceEpoch() * 1000000);
}

} // namespace quorvel

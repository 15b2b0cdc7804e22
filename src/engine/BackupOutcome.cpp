/*
 * Turns a BackupOutcome into one line of compact JSON and back, and gives the popup text for the
 * endings that stop a pass before it starts. Each text field goes through EncodePath and then
 * Base64, so its path bytes survive the JSON. Each list goes out as an array of such values, and
 * the failed files go out as objects with a path and a reason. Reading rejects any text that is
 * not a JSON object or whose ending is outside the enum's range; other missing fields fall back to
 * zero, false or empty. The start time is never written, so it is left default after a round trip.
 */
#include "engine/BackupOutcome.h"

#include "platform/PathCodec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace quorvel {

// Only four endings have popup text; every other ending, Completed included, falls to the default
// and gives an empty QString.
QString TaskEndingText(TaskEnding ending) {
    switch (ending) {
    case TaskEnding::TargetNotSet:
        return QStringLiteral("目标文件夹未设置!!!");
    case TaskEnding::TargetNotFound:
        return QStringLiteral("未搜索到目标磁盘，无法备份!!!");
    case TaskEnding::NothingToBackUp:
        return QStringLiteral("源文件夹未设置或源文件夹无文件");
    case TaskEnding::ForeignCopy:
        return QStringLiteral("备份目标上的备份记录副本不属于本机的备份记录，为了不覆盖它，"
                              "本次备份没有进行");
    default:
        return {};
    }
}

namespace {

// Texts travel as the Base64 of their bytes: a name that is not UTF-8 would
// not survive JSON's own text.
QJsonValue TextValue(const QString& text) {
    // Base64 output is plain ASCII, so fromLatin1 carries it into the JSON string without loss.
    return QString::fromLatin1(EncodePath(text).toBase64());
}

QString ValueText(const QJsonValue& value) {
    // The reverse of TextValue: toLatin1 gets the Base64 ASCII back, and DecodePath turns the raw
    // bytes into the path text.
    return DecodePath(QByteArray::fromBase64(value.toString().toLatin1()));
}

QJsonArray TextArray(const QStringList& texts) {
    QJsonArray array;
    for (const QString& text : texts)
        array.append(TextValue(text));
    return array;
}

QStringList ArrayTexts(const QJsonValue& value) {
    QStringList texts;
    for (const QJsonValue& item : value.toArray())
        texts.append(ValueText(item));
    return texts;
}

} // namespace

// The start field is left out, so BackupOutcomeFromJson returns an outcome whose start is a
// default QDateTime.
QByteArray BackupOutcomeToJson(const BackupOutcome& outcome) {
    QJsonArray failed;
    for (const FailedFile& file : outcome.failedFiles)
        failed.append(QJsonObject{{QStringLiteral("path"), TextValue(file.path)},
                                  {QStringLiteral("reason"), TextValue(file.reason)}});
    // The ending is stored as its enum number, so the numbers in TaskEnding are the stored format;
    // renumbering them would misread JSON already written.
    const QJsonObject object{
        {QStringLiteral("passes"), outcome.passes},
        {QStringLiteral("ending"), int(outcome.ending)},
        {QStringLiteral("stopped"), outcome.stopped},
        {QStringLiteral("filesCopied"), outcome.filesCopied},
        {QStringLiteral("failedFiles"), failed},
        {QStringLiteral("abandonedSources"), TextArray(outcome.abandonedSources)},
        {QStringLiteral("specialSkipped"), outcome.specialSkipped},
        {QStringLiteral("roundedTimes"), outcome.roundedTimes},
        {QStringLiteral("summary"), TextArray(outcome.summary)},
        {QStringLiteral("error"), TextValue(outcome.error)},
        {QStringLiteral("foreignCopyFolder"), TextValue(outcome.foreignCopyFolder)},
    };
    // Compact output has no newlines, which keeps one outcome to one line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<BackupOutcome> BackupOutcomeFromJson(const QByteArray& json) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Both a parse error and a valid document whose top level is an array give nothing.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    // A missing or non-numeric ending reads as -1. The range test relies on Completed (0) and
    // ForeignCopy (8) being the lowest and highest values, so 9 or -1 gives nothing.
    const int ending = object.value(QStringLiteral("ending")).toInt(-1);
    if (ending < int(TaskEnding::Completed) || ending > int(TaskEnding::ForeignCopy))
        return std::nullopt;
    BackupOutcome outcome;
    // The remaining fields are read leniently: a missing number reads 0 and a missing bool reads
    // false.
    outcome.passes = object.value(QStringLiteral("passes")).toInt();
    outcome.ending = TaskEnding(ending);
    outcome.stopped = object.value(QStringLiteral("stopped")).toBool();
    outcome.filesCopied = object.value(QStringLiteral("filesCopied")).toInt();
    // An item that is not an object reads as an empty object, so its path and reason come from
    // missing values.
    for (const QJsonValue& item : object.value(QStringLiteral("failedFiles")).toArray()) {
        const QJsonObject file = item.toObject();
        outcome.failedFiles.append({ValueText(file.value(QStringLiteral("path"))),
                                    ValueText(file.value(QStringLiteral("reason")))});
    }
    outcome.abandonedSources = ArrayTexts(object.value(QStringLiteral("abandonedSources")));
    outcome.specialSkipped = object.value(QStringLiteral("specialSkipped")).toInt();
    outcome.roundedTimes = object.value(QStringLiteral("roundedTimes")).toInt();
    outcome.summary = ArrayTexts(object.value(QStringLiteral("summary")));
    outcome.error = ValueText(object.value(QStringLiteral("error")));
    outcome.foreignCopyFolder = ValueText(object.value(QStringLiteral("foreignCopyFolder")));
    return outcome;
}

} // namespace quorvel

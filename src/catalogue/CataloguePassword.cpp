/*
 * Finds the catalogue password in a fixed order: the environment variable when it is set,
 * otherwise the CataloguePassword entry of the config file in the program folder, otherwise the
 * built-in default. A setting that exists but cannot be used throws CataloguePasswordError with a
 * message pointing at the place to change, rather than falling back to the default. Values pass
 * through the path codec, and CatalogueKeyBytes turns a password back into those same bytes.
 */
#include "catalogue/CataloguePassword.h"

#include "catalogue/CatalogueError.h"
#include "platform/InstallationConfig.h"
#include "platform/PathCodec.h"
#include "platform/ProgramFolder.h"

namespace quorvel {

namespace {

// An empty password would leave the catalogue unencrypted.
const QString kEmptyHint = QStringLiteral("备份记录不能不加密。");

// Each state of the config entry yields either a password or an error. Only an absent key gives
// the default. An unreadable file leaves the switch and reaches the throw below, which reports the
// read error.
QString FromConfigFile() {
    const QString path = ProgramFolder() + QLatin1String(kConfigFileName);
    const ConfigEntry entry = ReadConfigEntry(path, QByteArray(kPasswordKey));
    switch (entry.state) {
    case ConfigEntry::State::Absent:
        return QString::fromLatin1(kDefaultCataloguePassword);
    case ConfigEntry::State::Set:
        if (entry.value.isEmpty())
            throw CataloguePasswordError(
                QStringLiteral("设置文件“%1”第 %2 行的 CataloguePassword 是空的。")
                    .arg(path)
                    .arg(entry.line) +
                kEmptyHint +
                QStringLiteral("请在等号后面写上密码，或者删除这一行以使用默认密码。"));
        return DecodePath(entry.value);
    case ConfigEntry::State::Repeated:
        throw CataloguePasswordError(
            QStringLiteral("设置文件“%1”的第 %2 行和第 %3 行都设置了 CataloguePassword，"
                           "请只保留一行。")
                .arg(path)
                .arg(entry.line)
                .arg(entry.otherLine));
    case ConfigEntry::State::Misspelt:
        throw CataloguePasswordError(
            QStringLiteral("设置文件“%1”第 %2 行的 CataloguePassword 写法不对：请顶格写成"
                           "“CataloguePassword=密码”，等号前不要加空格。")
                .arg(path)
                .arg(entry.line));
    case ConfigEntry::State::Unreadable:
        break;
    }
    throw CataloguePasswordError(
        QStringLiteral("无法读取设置文件“%1”（%2），因此不知道备份记录的密码。")
            .arg(path, entry.error));
}

} // namespace

QString CataloguePassword() {
    // The test is whether the variable is set, not whether it is empty. An empty variable
    // therefore throws instead of quietly falling through to the config file.
    if (qEnvironmentVariableIsSet(kPasswordVariable)) {
        const QByteArray value = qgetenv(kPasswordVariable);
        if (value.isEmpty())
            throw CataloguePasswordError(
                QStringLiteral("环境变量 QUORVEL_CATALOGUE_PASSWORD 是空的。") + kEmptyHint +
                QStringLiteral("请给它设置密码，或者删除这个环境变量。"));
        return DecodePath(value);
    }
    return FromConfigFile();
}

QByteArray CatalogueKeyBytes(const QString& password) {
    // The inverse of the decoding above: the bytes the user wrote. For a
    // UTF-8 password these are the same bytes as toUtf8().
    return EncodePath(password);
}

} // namespace quorvel

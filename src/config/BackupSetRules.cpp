/*
 * Builds the refusal texts the command line shows when a backup-set change is rejected: a source
 * name containing "|", a CheckBackupSet answer, and a target disk whose serial cannot be read.
 */
#include "config/BackupSetRules.h"

namespace quorvel {

QString UnstorableSourceText(const QString& folder) {
    return QStringLiteral("文件夹“%1”的名称中含有字符“|”，不能作为备份源。\n"
                          "请先给这个文件夹改名，再添加它。")
        .arg(folder);
}

// Only the answers 1 and 2 have a text; 0 and any other value give an empty string.
QString BackupSetCheckText(int check) {
    switch (check) {
    case 1:
        return QStringLiteral("备份源包含备份目标!\n请重新选择备份源或备份目标");
    case 2:
        return QStringLiteral("备份源相互包含!\n请重新选择备份源");
    default:
        return {};
    }
}

QString NoTargetSerialText() {
    return QStringLiteral("无法读出备份目标所在磁盘的序列号，备份时将找不到这个磁盘，"
                          "请改选其他磁盘上的文件夹作为备份目标。");
}

} // namespace quorvel

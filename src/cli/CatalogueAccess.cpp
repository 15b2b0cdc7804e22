/*
 * Opens the program folder, the catalogue and the settings for commands. Every failure becomes a
 * CommandError whose message tells the user what to do. UseProgramFolder must run first, because
 * every later step reads ProgramFolder() or CatalogueFilePath(). After it, commands that write
 * call PrepareCatalogueForRun, and commands that only read call OpenCatalogueForReading and then
 * RefuseDamagedCatalogue. LoadStoredSettings comes after either path. Catalogue exceptions are
 * caught by type, with the password and I/O handlers ahead of the general CatalogueError handler,
 * so each keeps its own message.
 */
#include "cli/CatalogueAccess.h"

#include "catalogue/CatalogueCheck.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/CatalogueStore.h"
#include "cli/ExitCode.h"
#include "config/ProgramStartup.h"
#include "config/SettingsStore.h"
#include "engine/TextForms.h"
#include "platform/FileSystem.h"
#include "platform/FolderAccess.h"
#include "platform/ProgramFolder.h"

#include <exception>

namespace quorvel {

namespace {

QString UnreadableText(const QString& path, const QString& message) {
    return QStringLiteral("无法打开备份记录数据库 %1：%2。可能文件已损坏，或者数据库密码已被更改；"
                          "请启动Quorvel文件快备来处理这个文件。")
        .arg(LogText(path), message);
}

QString FolderNotWritableText(const QString& folder, int error) {
    return QStringLiteral("程序文件夹不能写入：%1，原因：%2。程序在这个文件夹中"
                          "保存备份记录和日志；可以用环境变量 QUORVEL_HOME "
                          "指定一个可以写入的文件夹。")
        .arg(LogText(folder), SystemErrorText(error));
}

} // namespace

QString NotReadableNowText(const QString& path, const CatalogueIoError& error) {
    // A system error code, when there is one, is told in the system's words; otherwise the
    // catalogue's own message is used.
    const QString reason =
        error.systemError() != 0 ? SystemErrorText(error.systemError()) : error.message();
    return QStringLiteral("备份记录数据库 %1 现在无法读取：%2。文件没有被改动；请检查磁盘和"
                          "文件的权限后再试。")
        .arg(LogText(path), reason);
}

QString NoCatalogueText(const QString& path) {
    return QStringLiteral("找不到备份记录数据库 %1：请先运行 quorvel-cli init"
                          "（程序文件夹可以用环境变量 QUORVEL_HOME 指定）。")
        .arg(LogText(path));
}

void UseProgramFolder(bool forWriting, bool create) {
    const QString located = LocateProgramFolder();
    // Without create, a missing folder stops the command before any program folder is set, and the
    // message names the catalogue path inside it.
    if (!create && !PathExists(located))
        throw CommandError(NoCatalogueText(located + QLatin1String(kCatalogueFileName)));
    // With create, the folder comes from ResolveProgramFolder rather than from the located path.
    SetProgramFolder(create ? ResolveProgramFolder() : located);
    if (!forWriting)
        return;
    const QString folder = ProgramFolder();
    // Checked only for writing commands, and checked here before any catalogue or lock work
    // starts, so a read-only folder is reported on its own.
    if (const Result<void> writable = CheckFolderWritable(folder); !writable)
        throw CommandError(FolderNotWritableText(folder, writable.error().code()));
}

void RequireCatalogue() {
    // A conversion finished but not yet put in place is the catalogue too.
    if (!PathExists(CatalogueFilePath()) &&
        !PathExists(ProgramFolder() + QLatin1String(kMigrationFileName)))
        throw CommandError(NoCatalogueText(CatalogueFilePath()));
}

void PrepareCatalogueForRun(CatalogueNeed need) {
    // MayCreate skips the existence check, letting a run that makes the catalogue get through.
    if (need == CatalogueNeed::MustExist)
        RequireCatalogue();
    // Tried once: a command reports at once what the window would ask about.
    const StartupAnswer answer = PrepareProgramData(1);
    switch (answer.state) {
    case StartupState::Ready:
        return;
    case StartupState::FolderNotWritable:
        throw CommandError(FolderNotWritableText(answer.path, answer.error));
    case StartupState::CatalogueUnreadable:
        throw CommandError(UnreadableText(answer.path, answer.message));
    case StartupState::Failed:
        break;
    }
    // Only the catalogue's own failures become messages; anything else
    // reaches the command's last line of defence as it was raised.
    try {
        // Reached only for the Failed state, with answer.failure holding what PrepareProgramData
        // caught.
        std::rethrow_exception(answer.failure);
    } catch (const CataloguePasswordError& error) {
        throw CommandError(error.message());
    } catch (const CatalogueIoError& error) {
        throw CommandError(NotReadableNowText(CatalogueFilePath(), error));
    } catch (const CatalogueError& error) {
        throw CommandError(QStringLiteral("备份记录数据库无法准备好：%1：%2")
                               .arg(LogText(CatalogueFilePath()), error.message()));
    }
}

void OpenCatalogueForReading() {
    const QString path = CatalogueFilePath();
    if (!IsRegularFile(path))
        throw CommandError(NoCatalogueText(path));
    try {
        // The data source is registered before the layout is read, since the layout read goes
        // through CatalogueConnectionString().
        RegisterDataSource(CatalogueFilePath(), QLatin1String(kCatalogueDataSource));
        const CatalogueLayout layout = ReadCatalogueLayout(CatalogueConnectionString());
        // A file that does not open gives the generic unreadable message; an outdated layout gets
        // its own message below, telling how to convert it.
        if (!layout.opened)
            throw CommandError(UnreadableText(path, QStringLiteral("无法读取")));
        if (!IsCurrentLayout(layout.tables))
            throw CommandError(QStringLiteral("备份记录数据库 %1 不是当前的格式，需要先转换：请启动"
                                              "Quorvel文件快备，或者运行一次 quorvel-cli backup。")
                                   .arg(LogText(path)));
    } catch (const CataloguePasswordError& error) {
        throw CommandError(error.message());
    } catch (const CatalogueIoError& error) {
        throw CommandError(NotReadableNowText(path, error));
    } catch (const CatalogueError& error) {
        throw CommandError(UnreadableText(path, error.message()));
    }
}

void RefuseDamagedCatalogue(const std::function<bool()>& check) {
    bool sound = false;
    try {
        // A given check is used as it is, for example the one CatalogueCheckMeanwhile runs on
        // another thread; otherwise the quick check runs here. Only an I/O failure becomes a
        // message; other exceptions propagate.
        sound = check ? check() : PassesQuickCheck(CatalogueFilePath());
    } catch (const CatalogueIoError& error) {
        throw CommandError(NotReadableNowText(CatalogueFilePath(), error));
    }
    // A failed check refuses the whole command rather than reading around the damage.
    if (!sound)
        throw CommandError(QStringLiteral("备份记录数据库 %1 已损坏（检查未通过），不能完整地读出。"
                                          "下次备份时它会被移到一边；之后可以用备份目标上的备份"
                                          "记录副本重建备份系统（quorvel-cli rebuild 文件夹）。")
                               .arg(LogText(CatalogueFilePath())));
}

BackupProperties LoadStoredSettings(bool storeDefaults) {
    BackupProperties properties = DefaultBackupProperties();
    // The save callback writes the defaults only when storeDefaults is set, so read-only commands
    // never write settings.
    const SettingsAnswer answer = LoadProgramSettings(properties, LoadSettings, [&] {
        if (storeDefaults)
            SaveSettings(properties);
    });
    if (answer.loaded)
        return properties;
    try {
        // Only catalogue failures become a message; any other exception escapes unchanged.
        std::rethrow_exception(answer.failure);
    } catch (const CatalogueError& error) {
        throw CommandError(QStringLiteral("读取备份设置失败：%1").arg(error.message()));
    }
}

} // namespace quorvel

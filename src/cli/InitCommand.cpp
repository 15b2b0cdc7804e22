/*
 * Sets up the program folder and the catalogue in it for the command line. A missing folder is
 * created and limited to its owner. The folder lock then keeps a command-line backup out while the
 * catalogue is either opened, to prove it reads with this password, or created with its settings
 * stored. The result goes to standard output and into the extra JSON result fields.
 */
#include "cli/InitCommand.h"

#include "catalogue/CatalogueStore.h"
#include "cli/CatalogueAccess.h"
#include "cli/CommandOutput.h"
#include "config/SettingsStore.h"
#include "engine/TextForms.h"
#include "platform/ConsoleStreams.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "platform/ProgramFolderLock.h"

namespace quorvel {

ExitCode RunInitCommand() {
    const QString folder = LocateProgramFolder();
    // Only a folder made here has its mode set; the permissions of an existing folder are left as
    // they are.
    const bool madeFolder = !PathExists(folder);
    if (madeFolder) {
        if (const Result<void> made = MakeFolders(folder); !made)
            throw CommandError(QStringLiteral("无法建立程序文件夹 %1：%2")
                                   .arg(LogText(folder), SystemErrorText(made.error().code())));
        // The catalogue, its password file and the logs are the user's alone.
        (void)SetMode(folder, 0700); // some filesystems keep no modes
    }
    UseProgramFolder(true);
    ProgramFolderLock folderLock;
    // If the lock cannot be acquired, init stops before touching any catalogue.
    if (!folderLock.Acquire(ProgramFolder()))
        throw CommandError(QStringLiteral("另一个命令行备份任务（quorvel-cli backup）正在进行，"
                                          "请等它结束后再试。"));

    const QString catalogue = CatalogueFilePath();
    const bool existed = PathExists(catalogue);
    if (existed) {
        // Left as it is; it must open with this password.
        OpenCatalogueForReading();
    } else {
        // Creation is allowed only here, when no catalogue file exists; the settings step runs
        // after it, on the catalogue just prepared.
        PrepareCatalogueForRun(CatalogueNeed::MayCreate);
        LoadStoredSettings(true);
    }
    JsonResultFields().insert(QStringLiteral("programFolder"), ProgramFolder());
    JsonResultFields().insert(QStringLiteral("catalogue"), catalogue);
    // created is true only when this run made the catalogue; a second init reports false and
    // changes nothing.
    JsonResultFields().insert(QStringLiteral("created"), !existed);
    WriteLine(ConsoleStream::Out,
              existed ? QStringLiteral("程序文件夹 %1 中已经有备份记录数据库，没有改动。")
                            .arg(LogText(ProgramFolder()))
                      : QStringLiteral("已建立备份记录数据库 %1。下一步：用 quorvel-cli config "
                                       "add-source 和 quorvel-cli config target 设置备份源和"
                                       "备份目标。")
                            .arg(LogText(catalogue)));
    return ExitCode::Success;
}

} // namespace quorvel

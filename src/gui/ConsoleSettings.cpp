/*
 * Prepares the program data and the settings record at start-up, and guards saving. Prepare checks
 * the program data, may offer to set an unreadable catalogue aside and start a new one, and then
 * Load reads the record. The loaded_ flag that Load sets is what Store checks before writing, so
 * Store refuses to write a record that could not be read.
 */
#include "gui/ConsoleSettings.h"

#include "catalogue/CatalogueStore.h"
#include "config/ProgramStartup.h"
#include "config/SettingsStore.h"
#include "engine/Prompts.h"
#include "engine/TextForms.h"
#include "gui/ErrorBox.h"

#include <utility>

namespace quorvel {

ConsoleSettings::ConsoleSettings(Prompts& prompts, Loader load, QObject* parent)
    : QObject(parent), prompts_(prompts), load_(std::move(load)),
      record_(DefaultBackupProperties()) {
    setObjectName(QStringLiteral("ConsoleSettings"));
}

bool ConsoleSettings::Prepare() {
    const StartupAnswer answer = PrepareProgramData();
    // Each state other than Ready either ends start-up with a box or, for an unreadable catalogue,
    // asks the user. Only Ready or a successful set-aside reaches Load.
    switch (answer.state) {
    case StartupState::Ready:
        break;
    case StartupState::FolderNotWritable:
        ShowErrorBox(prompts_,
                     QStringLiteral("程序文件夹不能写入：\n%1\n原因：%2。\n\n"
                                    "程序在这个文件夹中保存备份记录和日志。请检查它是否存在、"
                                    "是否可以写入，或用环境变量 QUORVEL_HOME "
                                    "指定一个可以写入的文件夹。")
                         .arg(answer.path, SystemErrorText(answer.error)));
        return false;
    case StartupState::CatalogueUnreadable:
        if (!SetUnreadableCatalogueAside(answer.path))
            return false;
        break;
    case StartupState::Failed:
        ShowErrorBox(prompts_, QStringLiteral("备份记录数据库无法准备好，程序将退出。\n%1\n%2")
                                   .arg(CatalogueFilePath(), answer.message));
        return false;
    }
    // A failed load does not stop start-up: Prepare still returns true, and the program runs with
    // settings that Store will not save.
    Load();
    return true;
}

bool ConsoleSettings::SetUnreadableCatalogueAside(const QString& path) {
    const PromptButton answer = prompts_.ShowMessage(
        {QStringLiteral("提示"),
         QStringLiteral("无法打开备份记录数据库：\n%1\n\n"
                        "可能的原因：文件已损坏或不完整，不是本程序的数据库，"
                        "或者数据库密码已被更改。\n\n"
                        "是否将这个文件改名为 qvdb_other.mdb（如已存在则加上编号）保留下来，"
                        "不删除它，并用一个新的数据库启动？启动后可以用“文件”菜单中的"
                        "“恢复备份系统”从备份磁盘找回备份记录。\n"
                        "选择“否”将退出程序。")
             .arg(path),
         PromptIcon::Question, Yes | No, No, true});
    if (answer != Yes)
        return false;
    // Reached only after a Yes. A new catalogue that does not become Ready ends start-up with its
    // message.
    const StartupAnswer started = StartNewCatalogue();
    if (started.state == StartupState::Ready)
        return true;
    ShowErrorBox(
        prompts_,
        QStringLiteral("无法建立新的备份记录数据库，程序将退出。\n%1").arg(started.message));
    return false;
}

void ConsoleSettings::Load() {
    // Cleared first, so a failed reload, such as one after a rebuild, also blocks Store until a
    // later load succeeds.
    loaded_ = false;
    // Nothing stored yet (a first start) or a key unreadable: the record is
    // stored as it stands, with a new catalogue key.
    const SettingsAnswer answer = LoadProgramSettings(record_, load_, [this] { SaveNow(); });
    if (!answer.loaded) {
        ShowErrorBox(prompts_, QStringLiteral("读取备份设置失败：%1\n\n"
                                              "为了不覆盖数据库中保存的设置，这次运行中"
                                              "对设置的修改都不会保存。")
                                   .arg(answer.message));
        return;
    }
    loaded_ = true;
}

bool ConsoleSettings::Store() {
    if (!loaded_) {
        ShowErrorBox(prompts_, QStringLiteral("启动时未能读出备份设置，为了不覆盖数据库中"
                                              "保存的设置，这次修改没有保存。\n"
                                              "请重新启动程序后再修改设置。"));
        return false;
    }
    return SaveNow();
}

bool ConsoleSettings::SaveNow() {
    // The save runs through RunHandler with prompts_, and RunHandler's boolean is returned as is.
    return RunHandler(prompts_, [this] { SaveSettings(record_); });
}

} // namespace quorvel

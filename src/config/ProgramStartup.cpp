/*
 * Brings the program folder, the catalogue and the settings into a usable state, and reports each
 * outcome as a value rather than an exception. PrepareProgramData checks that the folder is
 * writable, then registers, prepares and hides the catalogue. StartNewCatalogue sets an unreadable
 * catalogue aside and starts a fresh one. LoadProgramSettings runs the caller's load and
 * store-defaults callbacks.
 */
#include "config/ProgramStartup.h"

#include "catalogue/CatalogueError.h"
#include "catalogue/CatalogueStore.h"
#include "platform/ErrorText.h"
#include "platform/FolderAccess.h"
#include "platform/LogFiles.h"
#include "platform/ProgramFolder.h"

namespace quorvel {

namespace {

void OpenCatalogueFile() {
    RegisterDataSource(CatalogueFilePath(), QLatin1StringView(kCatalogueDataSource));
    PrepareCatalogue();
}

StartupAnswer FailedWith(const std::exception& error) {
    StartupAnswer answer;
    answer.state = StartupState::Failed;
    answer.message = ErrorText(error);
    // current_exception captures the exception being handled, so FailedWith must be called only
    // inside a catch block, as it is here.
    answer.failure = std::current_exception();
    return answer;
}

} // namespace

StartupAnswer PrepareProgramData(int attempts) {
    StartupAnswer answer;
    const QString folder = ProgramFolder();
    // A folder that is not writable ends at once with its errno; the catalogue is not attempted.
    if (const Result<void> writable = CheckFolderWritable(folder); !writable) {
        answer.state = StartupState::FolderNotWritable;
        answer.path = folder;
        answer.error = writable.error().code();
        return answer;
    }
    // Each attempt starts again from registration, and the answer keeps only the last failure.
    // With attempts at 0 or less the loop is skipped and the untouched answer reads Ready.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        try {
            OpenCatalogueFile();
            HideCatalogueFile();
            return StartupAnswer{};
        } catch (const CatalogueUnreadable& error) {
            answer = FailedWith(error);
            answer.state = StartupState::CatalogueUnreadable;
            answer.path = error.path();
        } catch (const std::exception& error) {
            answer = FailedWith(error);
        }
    }
    return answer;
}

StartupAnswer StartNewCatalogue() {
    try {
        StartupAnswer answer;
        // The new name is recorded before the fresh catalogue is opened, so it is logged even if
        // opening then fails.
        answer.path = SetCatalogueAside();
        WriteDebugLog(QStringLiteral("无法打开的数据库已改名为：") + answer.path);
        OpenCatalogueFile();
        HideCatalogueFile();
        return answer;
    } catch (const std::exception& error) {
        return FailedWith(error);
    }
}

SettingsAnswer LoadProgramSettings(BackupProperties& properties,
                                   const std::function<bool(BackupProperties&)>& load,
                                   const std::function<void()>& storeDefaults) {
    SettingsAnswer answer;
    try {
        // A false result from load means the record is incomplete, and the current properties are
        // stored as they stand.
        if (!load(properties))
            storeDefaults();
        // loaded is set only when neither callback raised.
        answer.loaded = true;
    } catch (const std::exception& error) {
        answer.message = ErrorText(error);
        answer.failure = std::current_exception();
        WriteDebugLog(answer.message);
    }
    return answer;
}

} // namespace quorvel

#pragma once

#include "config/BackupProperties.h"

#include <QString>

#include <exception>
#include <functional>

namespace quorvel {

// The program data both programs need before any work: the program folder,
// the catalogue in it and the settings record stored there. Each step answers
// what happened; the window and the command line word it for their users.

enum class StartupState {
    Ready,
    FolderNotWritable,   // path: the program folder; error: the errno
    CatalogueUnreadable, // path: the catalogue file; message: the engine's
    Failed,              // message and failure: what was raised last
};

struct StartupAnswer {
    StartupState state = StartupState::Ready;
    QString path;
    int error = 0;
    QString message;
    std::exception_ptr failure;
};

// The program folder writable, the catalogue registered and prepared (made,
// or converted from an older form; tried from the beginning up to attempts
// times), then its file hidden.
StartupAnswer PrepareProgramData(int attempts = 2);

// An unreadable catalogue renamed aside (kept, never deleted) and a new one
// started in its place. Ready with path the name it was given, or Failed.
StartupAnswer StartNewCatalogue();

struct SettingsAnswer {
    bool loaded = false;
    QString message; // why not, written to the debug log already
    std::exception_ptr failure;
};

// The stored settings read into properties by load; when they are incomplete
// (a first start, or a key unreadable) storeDefaults stores the record as it
// stands. A failure of either is answered, not raised.
SettingsAnswer LoadProgramSettings(BackupProperties& properties,
                                   const std::function<bool(BackupProperties&)>& load,
                                   const std::function<void()>& storeDefaults);

} // namespace quorvel

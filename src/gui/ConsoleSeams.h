#pragma once

#include "config/BackupProperties.h"
#include "engine/FileCopy.h"

#include <QString>
#include <QUrl>

#include <functional>

namespace quorvel {

class Clock;
class Notifier;

// What the console takes from the world around it, each with the real
// program's choice when left empty: the clock the scheduler reads, where
// popups go, how the catalogue is rebuilt and the settings loaded, how the
// help file is opened, whether a tray host is there, and how a task lets
// events run and waits (empty: the engine's own).
struct ConsoleSeams {
    const Clock* clock = nullptr;
    Notifier* notifier = nullptr;
    std::function<bool(const QString& folder, BackupProperties&)> rebuildCatalogue;
    std::function<bool(BackupProperties&)> loadSettings;
    std::function<bool(const QUrl&)> openUrl;
    std::function<bool()> trayAvailable;
    EventPump pump;
    Sleeper sleep;
};

// seams with the real program's choice for each left empty; clock and
// notifier are the program's own.
ConsoleSeams FilledSeams(ConsoleSeams seams, const Clock& clock, Notifier& notifier);

} // namespace quorvel

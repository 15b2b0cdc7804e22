#pragma once

#include "config/CatalogueRebuild.h"
#include "config/SettingsStore.h"
#include "gui/ConsoleSeams.h"

#include <QDesktopServices>
#include <QSystemTrayIcon>

#include <functional>

namespace quorvel::test {

// The real program's seams but for the clock and where popups go.
inline ConsoleSeams SeamsWith(const Clock* clock, Notifier* notifier) {
    ConsoleSeams seams;
    seams.clock = clock;
    seams.notifier = notifier;
    return seams;
}

// The console's seams as a test sets them, before or while it runs: each
// seam asks the member as it is at that moment, and one left empty does what
// the real program does.
struct ConsoleHooks {
    std::function<bool()> trayAvailable;
    std::function<bool(const QUrl&)> openUrl;
    std::function<bool(const QString& folder, BackupProperties&)> rebuildCatalogue;
    std::function<bool(BackupProperties&)> loadSettings;

    ConsoleSeams Seams(const Clock* clock = nullptr, Notifier* notifier = nullptr) {
        ConsoleSeams seams;
        seams.clock = clock;
        seams.notifier = notifier;
        seams.trayAvailable = [this] {
            return trayAvailable ? trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
        };
        seams.openUrl = [this](const QUrl& url) {
            return openUrl ? openUrl(url) : QDesktopServices::openUrl(url);
        };
        seams.rebuildCatalogue = [this](const QString& folder, BackupProperties& properties) {
            return rebuildCatalogue ? rebuildCatalogue(folder, properties)
                                    : RebuildCatalogue(folder, properties);
        };
        seams.loadSettings = [this](BackupProperties& properties) {
            return loadSettings ? loadSettings(properties) : LoadSettings(properties);
        };
        return seams;
    }
};

} // namespace quorvel::test

/*
 * Completes a ConsoleSeams value by filling each empty hook with the program's real
 * implementation, and leaves every hook a caller has set untouched.
 */
#include "gui/ConsoleSeams.h"

#include "config/CatalogueRebuild.h"
#include "config/SettingsStore.h"

#include <QDesktopServices>
#include <QSystemTrayIcon>

#include <utility>

namespace quorvel {

// seams is taken by value and returned, so the caller's copy is unchanged. pump and sleep are not
// filled here. clock and notifier are kept as pointers and must outlive the result.
ConsoleSeams FilledSeams(ConsoleSeams seams, const Clock& clock, Notifier& notifier) {
    if (!seams.clock)
        seams.clock = &clock;
    if (!seams.notifier)
        seams.notifier = &notifier;
    if (!seams.rebuildCatalogue)
        seams.rebuildCatalogue = [](const QString& folder, BackupProperties& properties) {
            return RebuildCatalogue(folder, properties);
        };
    if (!seams.loadSettings)
        seams.loadSettings = LoadSettings;
    if (!seams.openUrl)
        seams.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    if (!seams.trayAvailable)
        seams.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return seams;
}

} // namespace quorvel

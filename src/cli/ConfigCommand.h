#pragma once

#include "cli/ExitCode.h"
#include "config/BackupProperties.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace quorvel {

// quorvel-cli config: shows the backup settings, or changes one of them with
// the rules of the backup set view and the strategy dialog, stored as they
// store it (action: show, add-source, remove-source, target, schedule,
// retry). yes answers Yes where the window would ask.
ExitCode RunConfigCommand(const QString& action, const QStringList& arguments, bool yes);

// The settings as JSON: sources, target, its serial, schedule and retry in
// stable English words.
QJsonObject SettingsJson(const BackupProperties& properties);

} // namespace quorvel

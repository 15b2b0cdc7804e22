#include "catalogue/CataloguePassword.h"

#include "platform/ProgramFolder.h"

#include <QSettings>

namespace quorvel {

QString CataloguePassword() {
    // An empty password would leave the catalogue unencrypted: not an option.
    const QString fromEnvironment = qEnvironmentVariable("QUORVEL_CATALOGUE_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const QSettings config(ProgramFolder() + QLatin1String(kConfigFileName), QSettings::IniFormat);
    const QString configured = config.value(QStringLiteral("CataloguePassword")).toString();
    return configured.isEmpty() ? QString::fromLatin1(kDefaultCataloguePassword) : configured;
}

} // namespace quorvel

#include "platform/UserUnitState.h"

#include "platform/PathCodec.h"

#include <QProcess>
#include <QStandardPaths>

#include <sys/stat.h>

namespace quorvel {

namespace {

UserUnitState FromLinks(const QString& unit, const QString& wants) {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return UserUnitState::Unknown;
    const QString folder = config + QStringLiteral("/systemd/user/") + wants;
    struct stat st {};
    if (::lstat(EncodePath(folder + QLatin1Char('/') + unit).constData(), &st) == 0)
        return UserUnitState::Enabled;
    if (::lstat(EncodePath(config + QStringLiteral("/systemd/user")).constData(), &st) == 0)
        return UserUnitState::Disabled;
    return UserUnitState::Unknown;
}

} // namespace

UserUnitState QueryUserUnit(const QString& unit, const QString& wants, int timeoutMs) {
    QProcess systemctl;
    systemctl.setProcessChannelMode(QProcess::SeparateChannels);
    // The catalogue password may come through the environment; it is no
    // business of the child's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QUORVEL_CATALOGUE_PASSWORD"));
    systemctl.setProcessEnvironment(environment);
    systemctl.start(QStringLiteral("systemctl"),
                    {QStringLiteral("--user"), QStringLiteral("is-enabled"), unit});
    if (systemctl.waitForFinished(timeoutMs) && systemctl.exitStatus() == QProcess::NormalExit) {
        const QByteArray answer = systemctl.readAllStandardOutput().trimmed();
        // "enabled", "enabled-runtime", "linked" … run the timer; "disabled",
        // "static", "not-found" and the like do not.
        if (answer == "enabled" || answer == "enabled-runtime")
            return UserUnitState::Enabled;
        if (!answer.isEmpty() && systemctl.exitCode() != 0)
            return UserUnitState::Disabled;
        if (answer == "disabled")
            return UserUnitState::Disabled;
    } else if (systemctl.state() != QProcess::NotRunning) {
        systemctl.kill();
        systemctl.waitForFinished(500);
    }
    // No user manager to ask (no session bus, or no systemd at all).
    return FromLinks(unit, wants);
}

} // namespace quorvel

#pragma once

#include "engine/Notifier.h"

#include <QObject>

namespace quorvel {

// The Notifier the console hands to the engine. On X the sliding popup
// (TPushForm) announces each event in the corner of the screen. A Wayland
// client cannot put a window there, so on Wayland the same texts go to the
// desktop's notification service, the failure urgent; where that service is
// missing or turns the message away, the popup shows them after all.
class SessionNotifier final : public QObject, public Notifier {
    Q_OBJECT
public:
    explicit SessionNotifier(QObject* parent = nullptr);

    void ShowNotification(const QString& line1, const QString& line2, const QString& text) override;

    // Whether events go to the desktop's notification service; by default
    // on a Wayland session.
    bool UsesDesktopNotifications() const { return desktop_; }
    void SetUsesDesktopNotifications(bool desktop) { desktop_ = desktop; }

private:
    bool desktop_;
};

} // namespace quorvel

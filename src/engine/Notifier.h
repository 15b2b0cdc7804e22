#pragma once

#include <QString>

namespace quorvel {

// How the engine announces an event with a sliding popup of three texts; the
// widget side shows a TPushForm, tests record the calls.
class Notifier {
public:
    Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;
    virtual ~Notifier() = default;
    virtual void ShowNotification(const QString& line1, const QString& line2,
                                  const QString& text) = 0;
};

} // namespace quorvel

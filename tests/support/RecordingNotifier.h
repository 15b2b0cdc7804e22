#pragma once

#include "engine/Notifier.h"

#include <QList>
#include <QStringList>

namespace quorvel::test {

// Remembers every popup the engine asked for.
class RecordingNotifier final : public Notifier {
public:
    void ShowNotification(const QString& line1, const QString& line2,
                          const QString& text) override {
        shown.append(QStringList{line1, line2, text});
    }
    QList<QStringList> shown;
};

} // namespace quorvel::test

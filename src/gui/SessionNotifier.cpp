#include "gui/SessionNotifier.h"

#include "gui/DesktopNotification.h"
#include "gui/PushForm.h"
#include "gui/WaylandSession.h"

#include <QStringList>

namespace quorvel {

namespace {

// The first text of the engine's report of a run that failed to start.
const QString kFailureLine = QStringLiteral("错误提示:");

// The popup's second and third texts, one below the other; an empty one
// (the failure's second text) takes no line.
QString BodyOf(const QString& line2, const QString& text) {
    QStringList lines;
    for (const QString& part : {line2, text})
        if (!part.isEmpty())
            lines << part;
    return lines.join(QLatin1Char('\n'));
}

} // namespace

SessionNotifier::SessionNotifier(QObject* parent) : QObject(parent), desktop_(IsWaylandSession()) {}

void SessionNotifier::ShowNotification(const QString& line1, const QString& line2,
                                       const QString& text) {
    if (!desktop_) {
        quorvel::ShowNotification(line1, line2, text);
        return;
    }
    const DesktopNotification message(line1, BodyOf(line2, text),
                                      line1 == kFailureLine ? DesktopNotification::Urgency::Critical
                                                            : DesktopNotification::Urgency::Normal);
    message.Send(this, [line1, line2, text](const QString&) {
        quorvel::ShowNotification(line1, line2, text);
    });
}

} // namespace quorvel

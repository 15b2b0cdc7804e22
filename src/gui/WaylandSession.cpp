#include "gui/WaylandSession.h"

#include <QGuiApplication>

namespace quorvel {

bool IsWaylandSession() {
    // "wayland", "wayland-egl", "wayland-generic" and the like.
    return QGuiApplication::platformName().startsWith(QLatin1StringView("wayland"));
}

} // namespace quorvel

/*
 * Scales 96-dpi design sizes to the primary screen's logical dpi, taking 96 when there is no
 * screen.
 */
#include "gui/Dpi.h"

#include <QGuiApplication>
#include <QScreen>

namespace quorvel {

int PixelsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? qRound(screen->logicalDotsPerInch()) : 96;
}

int Scaled(int pixels) {
    const int ppi = PixelsPerInch();
    // Integer division truncates: at 144 ppi, 75 becomes 10800 / 96 = 112.
    return ppi == 96 ? pixels : ppi * pixels / 96;
}

} // namespace quorvel

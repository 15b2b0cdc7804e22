#pragma once

namespace quorvel {

// Window sizes are designed for 96 pixels per inch and scaled by the screen's
// pixels per inch / 96, in integer arithmetic.
int PixelsPerInch();
int Scaled(int pixels);

} // namespace quorvel

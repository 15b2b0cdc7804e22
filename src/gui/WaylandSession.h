#pragma once

namespace quorvel {

// Whether the program runs as a client of a Wayland compositor. There a
// client cannot place its own windows: the compositor puts them where it
// wants, and a window that asks to move gets a warning, not a new place.
bool IsWaylandSession();

} // namespace quorvel

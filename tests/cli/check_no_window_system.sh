#!/bin/bash
# Fails when the command-line program would load Qt Gui, Qt Widgets or any
# library of a window system (X11, xcb, Wayland, OpenGL, fonts).
set -uo pipefail
program=${1:?usage: check_no_window_system.sh PROGRAM}
libraries=$(ldd "$program") || { echo "ldd failed on $program" >&2; exit 1; }
echo "$libraries"
found=$(grep -E 'libQt6(Gui|Widgets|OpenGL|XcbQpa|WaylandClient)|libX[a-zA-Z0-9]*\.so|libxcb|libxkb|libwayland|libGL(X)?\.so|libOpenGL|libEGL|libfontconfig|libfreetype' <<<"$libraries")
if [[ -n $found ]]; then
    echo "$(basename "$program") loads libraries of a window system:" >&2
    echo "$found" >&2
    exit 1
fi
# And it really starts without a display.
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$program" --help >/dev/null || {
    echo "quorvel-cli --help failed without a display" >&2
    exit 1
}
echo "no window-system library"

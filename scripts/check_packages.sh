#!/bin/bash
# Checks the two Debian packages: lintian finds no error or warning, the
# command line's package pulls in no window system, Qt Gui, Widgets or font,
# and the desktop program's package needs the command line of its own
# version. Exits 77 (skipped) when lintian is not installed.
#   scripts/check_packages.sh QUORVEL-CLI.deb QUORVEL-BACKUP.deb
set -uo pipefail
cli=${1:?usage: check_packages.sh QUORVEL-CLI.deb QUORVEL-BACKUP.deb}
desktop=${2:?usage: check_packages.sh QUORVEL-CLI.deb QUORVEL-BACKUP.deb}
if ! command -v lintian >/dev/null; then
  echo "lintian is not installed" >&2
  exit 77
fi
status=0
echo "lintian --fail-on error,warning $(basename "$cli") $(basename "$desktop")"
lintian --fail-on error,warning "$cli" "$desktop" || status=1

depends=$(dpkg-deb -f "$cli" Depends)
echo "quorvel-cli Depends: $depends"
if grep -Eiq 'libqt6(gui|widgets|opengl|xcb|wayland)|libx11|libxcb|libwayland|libgl1|libglx|libegl|fontconfig|freetype|fonts-' <<<"$depends"; then
  echo "quorvel-cli depends on a window system, Qt Gui/Widgets or fonts" >&2
  status=1
fi
version=$(dpkg-deb -f "$cli" Version)
desktop_depends=$(dpkg-deb -f "$desktop" Depends)
echo "quorvel-backup Depends: $desktop_depends"
if ! grep -Fq "quorvel-cli (= $version)" <<<"$desktop_depends"; then
  echo "quorvel-backup does not depend on quorvel-cli (= $version)" >&2
  status=1
fi
for package in "$cli" "$desktop"; do
  echo "$(dpkg-deb -f "$package" Package) Built-Using: $(dpkg-deb -f "$package" Built-Using)"
done
exit $status

#!/bin/bash
# Installs the Debian packages the program, its tests and its benchmarks need.
# Runs apt-get only when something is missing. Needs root (or sudo).
set -euo pipefail

PACKAGES=(
  # build
  cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libsqlcipher-dev libssl-dev libblkid-dev
  libxxhash-dev
  # run: a real X server without a display, a CJK font, Qt's Chinese texts, the catalogue's own
  # command-line tool
  xvfb xauth fonts-wqy-microhei qt6-translations-l10n sqlcipher
  # the pictures of the windows: a window manager with a tray, and xprop to read captions
  icewm x11-utils
  # an icon theme for the file icons in the picture of the restore tree
  adwaita-icon-theme
  # the tray on real desktops: an XEmbed tray and a session bus for StatusNotifierItem
  trayer dbus-daemon dbus-bin
  # clicks on the tray icon in the tests of the windows on a real X server
  xdotool
  # installing: icons rendered from the drawing, the checks of the desktop entry, the
  # AppStream file and the manual pages, and what CPack needs for the Debian package
  librsvg2-bin desktop-file-utils appstream man-db file dpkg-dev
  # test volumes and the benchmark baseline
  e2fsprogs dosfstools fusefat exfatprogs exfat-fuse ntfs-3g fuse3 util-linux rsync
  # the shells whose completion of quorvel-cli is loaded by the tests
  bash-completion zsh
)

missing=()
for package in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

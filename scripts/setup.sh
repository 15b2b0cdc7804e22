#!/bin/bash
# Installs the Debian packages the program, its tests and its benchmarks need;
# with --package only those that building the Debian packages needs.
# Runs apt-get only when something is missing. Needs root (or sudo).
#   scripts/setup.sh [--package]
set -euo pipefail

PACKAGE_BUILD=(
  # build
  cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libsqlcipher-dev libssl-dev libblkid-dev
  libxxhash-dev
  # the icons rendered from the drawing, and what CPack and the check of the packages need
  librsvg2-bin file dpkg-dev lintian
)

PACKAGES=(
  "${PACKAGE_BUILD[@]}"
  # run: a real X server without a display, a CJK font, Qt's Chinese texts, the catalogue's own
  # command-line tool
  xvfb xauth fonts-wqy-microhei qt6-translations-l10n sqlcipher
  # the pictures of the windows: a window manager with a tray, and xprop to read captions
  icewm x11-utils
  # an icon theme for the file icons in the picture of the restore tree
  adwaita-icon-theme
  # the tray on real desktops: an XEmbed tray and a session bus for StatusNotifierItem
  trayer dbus-daemon dbus-bin
  # installing: the checks of the desktop entry, the AppStream file and the manual pages
  desktop-file-utils appstream man-db
  # Wayland sessions: Qt's platform plugin, and a compositor without a screen for the test
  # (the session bus above carries the desktop notifications)
  qt6-wayland weston
  # clicks on the tray icon in the tests of the windows on a real X server
  xdotool
  # test volumes and the benchmark baseline
  e2fsprogs dosfstools fusefat exfatprogs exfat-fuse ntfs-3g fuse3 util-linux rsync
  # the shells whose completion of quorvel-cli is loaded by the tests
  bash-completion zsh
  # the fuzz targets (the fuzz preset and scripts/fuzz.sh): clang with libFuzzer
  clang-14
  # I/O faults injected into the command line by scripts/faults.sh
  fiu-utils libfiu-dev
)

if [[ ${1:-} == --package ]]; then
  PACKAGES=("${PACKAGE_BUILD[@]}")
fi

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

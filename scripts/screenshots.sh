#!/bin/bash
# Takes and checks the pictures of every window (tests/gui/tst_screenshots)
# on a real X server: Xvfb with IceWM as window manager and tray host, once at
# 96 and once at 144 pixels per inch.
#   scripts/screenshots.sh TEST_PROGRAM OUTPUT_FOLDER
# The pictures go to OUTPUT_FOLDER as <window>-96.png and <window>-144.png;
# docs/screenshots/ holds the set taken last.
set -euo pipefail

if [[ ${1:-} == --inside ]]; then
  # Inside the X server: start the window manager, wait for it, run the test.
  shift
  dpi=$1 program=$2 out=$3 config=$4
  ICEWM_PRIVCFG=$config icewm >/dev/null 2>&1 &
  wm=$!
  trap 'kill $wm 2>/dev/null; wait $wm 2>/dev/null || true' EXIT
  for _ in $(seq 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.1
  done
  QT_QPA_PLATFORM=xcb QT_FONT_DPI=$dpi QUORVEL_SCREENSHOT_DIR=$out QUORVEL_SCREENSHOT_TAG=$dpi \
    "$program"
  exit
fi

program=$(realpath "$1")
out=$(realpath -m "$2")
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# IceWM draws captions and the task bar with a font that has Chinese.
mkdir -p "$work/icewm"
cat >"$work/icewm/preferences" <<'PREFS'
TitleFontNameXft="WenQuanYi Micro Hei:size=10"
NormalTaskBarFontNameXft="WenQuanYi Micro Hei:size=10"
ActiveTaskBarFontNameXft="WenQuanYi Micro Hei:size=10:bold"
TaskBarShowClock=0
TaskBarShowAPMStatus=0
TaskBarShowCPUStatus=0
TaskBarShowNetStatus=0
TaskBarShowMailboxStatus=0
TaskBarShowWorkspaces=0
PREFS
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime LC_ALL=C.UTF-8

status=0
for dpi in 96 144; do
  xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" \
    bash "$0" --inside "$dpi" "$program" "$out" "$work/icewm" || status=1
done
exit $status

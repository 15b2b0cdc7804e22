#!/bin/bash
# Runs the tray tests (tests/gui/tst_tray) on a real X server: Xvfb with IceWM
# as window manager (its own tray switched off), once in each kind of desktop:
#   xembed  trayer, an XEmbed system tray;
#   sni     a StatusNotifierWatcher on a private session bus, as KDE and GNOME
#           with the AppIndicator extension offer it;
#   none    no tray host.
#   scripts/tray.sh TEST_PROGRAM WATCHER_PROGRAM
# QUORVEL_TRAY_HOSTS names the desktops to run in (all three when unset).
set -euo pipefail

wait_for() { # command, tenths of a second
  local i
  for ((i = 0; i < $2; i++)); do
    eval "$1" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

if [[ ${1:-} == --desktop ]]; then
  # Inside the X server: window manager, tray host, then the test.
  shift
  host=$1 program=$2 watcher=$3 config=$4
  pids=()
  stop_all() {
    set +e
    for p in "${pids[@]}"; do
      kill "$p" 2>/dev/null
      wait "$p" 2>/dev/null
    done
  }
  trap stop_all EXIT
  ICEWM_PRIVCFG=$config icewm >/dev/null 2>&1 &
  pids+=($!)
  wait_for "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" 100 ||
    { echo "tray.sh: IceWM did not start" >&2; exit 1; }
  case $host in
    xembed)
      trayer --edge bottom --align right --widthtype request --height 24 \
        --transparent false >/dev/null 2>&1 &
      pids+=($!)
      # The test itself waits until the tray selection is taken.
      export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
      ;;
    sni)
      # dbus-run-session has set up the bus this desktop uses.
      "$watcher" &
      pids+=($!)
      wait_for "dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
        org.freedesktop.DBus.NameHasOwner string:org.kde.StatusNotifierWatcher | grep -q 'boolean true'" 100 ||
        { echo "tray.sh: the StatusNotifierWatcher did not start" >&2; exit 1; }
      ;;
    none)
      export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
      ;;
  esac
  rc=0
  QT_QPA_PLATFORM=xcb QUORVEL_TRAY_HOST=$host "$program" || rc=$?
  exit $rc
fi

program=$(realpath "$1")
watcher=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# IceWM as a plain window manager: no task bar, so no tray of its own.
mkdir -p "$work/icewm"
cat >"$work/icewm/preferences" <<'PREFS'
ShowTaskBar=0
TaskBarEnableSystemTray=0
TitleFontNameXft="WenQuanYi Micro Hei:size=10"
PREFS
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime LC_ALL=C.UTF-8
unset DBUS_SESSION_BUS_ADDRESS

status=0
for host in ${QUORVEL_TRAY_HOSTS:-xembed sni none}; do
  echo "=== tray host: $host"
  inner=(bash "$0" --desktop "$host" "$program" "$watcher" "$work/icewm")
  [[ $host == sni ]] && inner=(dbus-run-session -- "${inner[@]}")
  xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "${inner[@]}" || status=1
done
exit $status

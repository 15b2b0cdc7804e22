#!/bin/bash
# The desktop program without any display: --version and --help print and
# end with 0; any other start says so in Chinese on standard error and ends
# with 1, also when the display it is given cannot be opened (no abort).
set -uo pipefail
program=${1:?usage: check_no_display.sh QUORVEL-BACKUP}
runtime=$(mktemp -d)
trap 'rm -rf "$runtime"' EXIT
bare=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$runtime"
      QUORVEL_HOME="$runtime/home")
status=0
fail() { echo "$*" >&2; status=1; }

for option in --version -v; do
  out=$("${bare[@]}" "$program" "$option" 2>&1); code=$?
  [[ $code == 0 && $out =~ ^quorvel-backup\ [0-9]+\.[0-9]+\.[0-9]+$ ]] ||
    fail "$option: exit $code, said: $out"
done
for option in --help -h; do
  out=$("${bare[@]}" "$program" "$option" 2>&1); code=$?
  [[ $code == 0 && $out == *用法：quorvel-backup* && $out == *--version* ]] ||
    fail "$option: exit $code, said: $out"
done
for display in none :97; do
  if [[ $display == none ]]; then
    run=("${bare[@]}")
  else
    run=("${bare[@]}" DISPLAY="$display")
  fi
  err=$("${run[@]}" "$program" 2>&1 >/dev/null); code=$?
  [[ $code == 1 && $err == *图形界面* ]] || fail "display $display: exit $code, said: $err"
done
[[ ! -e $runtime/home ]] || fail "a start without a display made the program folder"
((status == 0)) && echo "quorvel-backup without a display: as expected"
exit $status

#!/bin/bash
# Checks manual pages as man shows them: groff must not warn (a line it
# cannot break or adjust, an unknown request) and the NAME line must parse
# for whatis and apropos.
#   scripts/check_manpages.sh PAGE...
set -uo pipefail
export LC_ALL=C.UTF-8 MANWIDTH=80
status=0
for page in "$@"; do
  warnings=$(man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
  if [[ -n $warnings ]]; then
    echo "$page: groff warns:" >&2
    echo "$warnings" >&2
    status=1
  fi
  if ! lexgrog "$page" >/dev/null 2>&1; then
    echo "$page: no NAME line that whatis can read" >&2
    status=1
  fi
done
((status == 0)) && echo "manual pages: $# checked"
exit $status

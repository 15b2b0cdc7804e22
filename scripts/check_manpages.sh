#!/bin/bash
# Checks manual pages as man shows them: groff must not warn (a line it
# cannot break or adjust, an unknown request, a character the terminal
# cannot show), the NAME line must parse for whatis and apropos, and every
# page has examples. A page under a zh_CN folder is shown in UTF-8; any other
# is the English page man shows with LANG unset, so it must be plain ASCII.
#   scripts/check_manpages.sh PAGE...
set -uo pipefail
export MANWIDTH=80
status=0
for page in "$@"; do
  if [[ $page == */zh_CN/* ]]; then
    warnings=$(LC_ALL=C.UTF-8 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    examples='^\.SH 示例'
  else
    warnings=$(env -u LANG -u LC_ALL -u LC_CTYPE -u LC_MESSAGES -u LANGUAGE \
      man --warnings -l "$page" 2>&1 >/dev/null)
    examples='^\.SH EXAMPLES'
    if LC_ALL=C grep -n '[^[:print:][:space:]]' "$page" >&2; then
      echo "$page: an English page holds characters outside ASCII" >&2
      status=1
    fi
  fi
  if [[ -n $warnings ]]; then
    echo "$page: groff warns:" >&2
    echo "$warnings" >&2
    status=1
  fi
  if ! grep -q "$examples" "$page"; then
    echo "$page: no examples" >&2
    status=1
  fi
  if ! LC_ALL=C.UTF-8 lexgrog "$page" >/dev/null 2>&1; then
    echo "$page: no NAME line that whatis can read" >&2
    status=1
  fi
done
((status == 0)) && echo "manual pages: $# checked"
exit $status

#!/bin/bash
# Counts the system calls of one whole command (with its threads and
# children), by kind, per file it handles: how restore and verify are
# profiled. The catalogue's reads at the start are counted too.
# usage: syscalls_of_command.sh FILES COMMAND [ARGUMENTS...]
set -euo pipefail
files=$1
shift
log=$(mktemp)
trap 'rm -f "$log"' EXIT
strace -f -qq -c -o "$log" "$@" >/dev/null
awk -v files="$files" '
    $1 ~ /^[0-9.]+$/ && NF >= 5 {
        name = $NF
        calls = $4
        errors = (NF == 6) ? $5 : 0
        if (name == "total") next
        total += calls
        printf "%10.2f %-16s %s\n", calls / files, name,
               errors ? sprintf("(%.2f failed)", errors / files) : "" | "sort -rn"
    }
    END {
        close("sort -rn")
        printf "%10.2f total per file (%d calls, %d files)\n", total / files, total, files
    }' "$log"

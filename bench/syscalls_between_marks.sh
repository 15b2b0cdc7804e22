#!/bin/bash
# Counts the system calls a program makes between two marks it leaves as
# failing access() calls (see bench_versions), by kind, from an strace log
# written with `strace -f -o LOG`.
# usage: syscalls_between_marks.sh LOG START-MARK END-MARK [FILES]
set -euo pipefail
log=$1 start=$2 end=$3 files=${4:-}
awk -v start="$start" -v end="$end" -v files="$files" '
    index($0, "\"" start "\"") { inside = 1; next }
    index($0, "\"" end "\"") { inside = 0 }
    inside {
        line = $0
        sub(/^[0-9]+ +/, "", line)
        if (line ~ /^[a-z_0-9]+\(/) {
            name = line
            sub(/\(.*/, "", name)
            n[name]++
            total++
        }
    }
    END {
        for (k in n) printf "%8d %s\n", n[k], k | "sort -rn"
        close("sort -rn")
        printf "%8d total", total
        if (files) printf " (%.2f per file)", total / files
        printf "\n"
    }' "$log"

#!/bin/bash
# Builds the fuzz targets (the fuzz preset: clang 14, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs them one after another, sharing
# MINUTES between them: each target runs MINUTES * 60 / <number of targets>
# seconds (at least 10). Every target starts from a fresh copy of its seed
# corpus fuzz/corpus/<target>/ in a working folder outside the repository;
# crashing inputs are saved under fuzz/crashes/<target>/ (not tracked).
# Exits non-zero when any target found a crash.
#   scripts/fuzz.sh MINUTES [TARGET…]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

if [[ $# -lt 1 || ! $1 =~ ^[0-9]+$ || $1 -lt 1 ]]; then
  echo "usage: scripts/fuzz.sh MINUTES [TARGET...]" >&2
  exit 2
fi
minutes=$1
shift

if [[ ! -x /usr/bin/clang++-14 ]]; then
  bash scripts/setup.sh
fi
if [[ -f /etc/profile.d/zz-ccache.sh ]]; then
  # shellcheck disable=SC1091
  source /etc/profile.d/zz-ccache.sh
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

if [[ $# -gt 0 ]]; then
  targets=("$@")
else
  targets=()
  for folder in fuzz/corpus/*/; do
    targets+=("$(basename "$folder")")
  done
fi
seconds=$((minutes * 60 / ${#targets[@]}))
((seconds < 10)) && seconds=10

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
unset QUORVEL_CATALOGUE_PASSWORD QUORVEL_HOME

failed=()
for target in "${targets[@]}"; do
  binary=build/fuzz/fuzz/$target
  crashes=$root/fuzz/crashes/$target
  mkdir -p "$work/$target" "$crashes"
  cp -r "fuzz/corpus/$target/." "$work/$target/"
  echo "== $target: ${seconds} s"
  before=$(find "$crashes" -type f | wc -l)
  status=0
  "$binary" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$crashes/" "$work/$target" \
    >"$work/$target.log" 2>&1 || status=$?
  after=$(find "$crashes" -type f | wc -l)
  tail -n 12 "$work/$target.log"
  if ((status != 0 || after > before)); then
    failed+=("$target")
    cp "$work/$target.log" "$crashes/last-run.log"
    echo "!! $target found a fault (exit $status); the run is in $crashes/last-run.log."
    echo "   Once the code is mended, add the input to the seed corpus as a regression test:"
    for input in "$crashes"/*; do
      [[ $input == */last-run.log ]] && continue
      echo "   cp $input fuzz/corpus/$target/"
    done
  fi
done

if ((${#failed[@]} > 0)); then
  echo "Faults found by: ${failed[*]}"
  exit 1
fi
echo "No faults found in ${minutes} minute(s)."

#!/bin/bash
# Builds the benchmark (optimised) and runs it in full: D1, D2 and the
# catalogue at scale, three rounds, against cp -a and rsync -a on a loop-mounted
# ext4 volume. Prints the tables and writes them, with the date, commit and
# machine, to bench/RESULTS.md. Needs root for the loop volume and for
# dropping the page cache before the read checks. Extra
# arguments go to bench_backup (for example --sets D2 --rounds 5, or --smoke).
set -euo pipefail
cd "$(dirname "$0")/.."

if [[ $(id -u) -ne 0 ]]; then
  echo "bench.sh: the benchmark mounts a loop volume and needs root" >&2
  exit 1
fi
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target bench_backup -- -j2
export LC_ALL=C.UTF-8
unset QUORVEL_HOME QUORVEL_CATALOGUE_PASSWORD
if (($# == 0)); then
  set -- --results bench/RESULTS.md
fi
exec build/release/bench/bench_backup "$@"

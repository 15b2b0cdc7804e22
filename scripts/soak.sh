#!/bin/bash
# The long test mode: for HOURS hours, round after round on fresh loop
# volumes, drives quorvel-cli the way a hard life would and checks after
# every round that nothing was lost or recorded falsely:
#   kill    a backup killed (SIGKILL) at a random moment, the sources changed,
#           killed again, then a clean backup;
#   span    a backup that fills an ext4 disk, goes on on an exFAT disk, then on
#           a FAT disk, with a kill at a random moment on the way;
#   faults  I/O calls failing under libfiu (scripts/faults.sh);
#   fuzz    every fuzz target for a few minutes (scripts/fuzz.sh).
# After kill and span rounds: the catalogue passes PRAGMA integrity_check,
# "verify --read" finds every copy whole, no temporary copy is left on a
# target, and "restore --to" gives back every source file byte for byte.
# Writes docs/soak/RESULTS.md and stops at the first broken rule (exit 1),
# keeping that round's folder.
#   scripts/soak.sh HOURS
# QUORVEL_CLI names the program (default: the asan build if there is one,
# else the debug build); QUORVEL_SOAK_ROUNDS the kinds of round to run.
# Needs root (loop devices, mounts).
set -uo pipefail

hours=${1:?usage: scripts/soak.sh HOURS}
root=$(cd "$(dirname "$0")/.." && pwd)
source "$root/scripts/lib/volumes.sh"

if [[ $(id -u) != 0 ]]; then
  echo "soak.sh: needs root for loop volumes" >&2
  exit 2
fi
cli=${QUORVEL_CLI:-}
if [[ -z $cli ]]; then
  for candidate in "$root/build/asan/quorvel-cli" "$root/build/debug/quorvel-cli"; do
    [[ -x $candidate ]] && { cli=$candidate; break; }
  done
fi
[[ -x ${cli:-} ]] || { echo "soak.sh: build quorvel-cli first (cmake --build --preset asan)" >&2; exit 2; }
kinds=(${QUORVEL_SOAK_ROUNDS:-kill span faults fuzz})

results=$root/docs/soak/RESULTS.md
work=$(mktemp -d /tmp/quorvel-soak.XXXXXX)
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
export QUORVEL_HOME=$work/home
unset QUORVEL_CATALOGUE_PASSWORD
started=$(date -u +%s)
deadline=$((started + $(awk -v h="$hours" 'BEGIN { printf "%d", h * 3600 }')))
declare -A ran passed skipped
programs=() # each build of the program used, with the round it was first used in
findings=()
round=0 round_dir= broken=

cleanup() {
  pkill -KILL -f -- "$cli" 2>/dev/null
  drop_all_volumes
  [[ -n $broken ]] || rm -rf "$work"
}
trap cleanup EXIT
trap 'broken="stopped by a signal"; write_results; exit 3' INT TERM

log() { echo "[$(date -u +%H:%M:%S)] $*"; }

# A broken rule: recorded, the round's folder kept, the run ends.
fail() {
  broken="round $round (${kind:-?}): $*"
  findings+=("$broken")
  log "BROKEN: $*"
  write_results
  echo "soak.sh: kept $round_dir" >&2
  exit 1
}

# Runs the program with the round's password; stdout and stderr to files.
run_cli() {
  local name=$1
  shift
  "$cli" "$@" --password-file "$round_dir/password" >"$round_dir/$name.out" 2>"$round_dir/$name.err"
}

sanitizer_clean() {
  ! grep -qE 'ERROR: AddressSanitizer|runtime error:|LeakSanitizer' "$round_dir"/*.err 2>/dev/null
}

# A source tree of random files: nested folders, empty files and files up to
# the largest size; with "wide" names also Chinese names and a tab in one
# (the FAT driver here, fusefat, takes neither: plain names for FAT disks).
fill_tree() { # folder, number of files, largest size in bytes, wide|plain
  local dir=$1 count=$2 largest=$3 names=$4 i folder size sub=子 file=文件
  [[ $names == plain ]] && sub=sub file=file
  for ((i = 0; i < count; i++)); do
    folder=$dir/d$((RANDOM % 6))/$sub$((RANDOM % 4))
    mkdir -p "$folder"
    size=$((RANDOM % 5 == 0 ? 0 : (RANDOM * 32768 + RANDOM) % largest))
    head -c "$size" /dev/urandom >"$folder/$file $i.bin"
  done
  mkdir -p "$dir/d0"
  [[ $names == plain ]] || printf 'x' >"$dir/d0/"$'\t'"tab"
}

# Some files changed, some new, one removed: the next backup has work.
change_tree() {
  local dir=$1 file
  while IFS= read -r file; do
    head -c $(((RANDOM * 7) % 200000)) /dev/urandom >"$file"
  done < <(find "$dir" -type f | shuf -n 5)
  mkdir -p "$dir/d1"
  head -c 50000 /dev/urandom >"$dir/d1/new $RANDOM.bin"
  find "$dir" -type f | shuf -n 1 | xargs -r -d '\n' rm -f
}

# A backup started and killed after a random moment (0 to 1.5 s).
killed_backup() {
  "$cli" backup --password-file "$round_dir/password" >>"$round_dir/killed.out" 2>>"$round_dir/killed.err" &
  local pid=$!
  sleep "0.$((RANDOM % 1500))"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  sanitizer_clean || fail "sanitizer report in a killed backup"
}

# The catalogue whole, every copy readable and as recorded, no temporaries,
# every source file restored as it is.
check_round() {
  local sources=$1 targets=$2 status missing
  printf "PRAGMA key = '%s';\nPRAGMA integrity_check;\n" "$(cat "$round_dir/password")" |
    sqlcipher "$QUORVEL_HOME/qvdb.mdb" >"$round_dir/integrity.out" 2>&1
  grep -qx ok "$round_dir/integrity.out" || fail "catalogue integrity_check: $(head -3 "$round_dir/integrity.out")"
  run_cli verify verify --read
  status=$?
  ((status == 0)) || fail "verify --read exit $status: $(head -5 "$round_dir/verify.out")"
  for target in $targets; do
    if find "$target" -regextype posix-extended -regex '.*/\.qv[a-z0-9]{8,}' | grep -q .; then
      fail "a temporary copy left on $target"
    fi
  done
  rm -rf "$round_dir/restored"
  run_cli restore restore --to "$round_dir/restored" --overwrite always
  status=$?
  ((status == 0)) || fail "restore --to exit $status: $(head -5 "$round_dir/restore.err")"
  # Every source file back as it is (a file removed since may come back too;
  # empty folders are not backed up).
  (cd "$sources" && find . -type f -print0) | while IFS= read -r -d '' file; do
    cmp -s "$sources/$file" "$round_dir/restored/Disk$sources/$file" || echo "$file"
  done >"$round_dir/diff.out"
  [[ ! -s $round_dir/diff.out ]] ||
    fail "restored files differ from the sources: $(head -5 "$round_dir/diff.out")"
  sanitizer_clean || fail "sanitizer report"
}

# The program may be replaced by a newer build while the run goes on (a
# mended one): each build is listed with the round it came in.
note_program() {
  local sum
  sum=$(sha256sum "$cli" | cut -c1-12)
  [[ ${#programs[@]} -gt 0 && ${programs[-1]} == "$sum "* ]] ||
    programs+=("$sum from round $round ($(date -u -r "$cli" '+%Y-%m-%d %H:%M') UTC build)")
}

new_round() {
  round=$((round + 1))
  note_program
  round_dir=$work/round-$round
  mkdir -p "$round_dir"
  rm -rf "$QUORVEL_HOME"
  head -c 12 /dev/urandom | base64 | tr -d '/+=' >"$round_dir/password"
  run_cli init init --quiet || fail "init failed: $(cat "$round_dir/init.err")"
}

use_target() { # folder
  mkdir -p "$1"
  run_cli config config --quiet target "$1" || fail "config target failed: $(cat "$round_dir/config.err")"
}

round_kill() {
  local sources=$round_dir/src status
  make_volume ext4 96 "$round_dir" || fail "could not make an ext4 volume"
  fill_tree "$sources" $((40 + RANDOM % 80)) 400000 wide
  run_cli config config --quiet add-source "$sources" || fail "config add-source failed"
  use_target "$VOLUME_POINT/backup"
  killed_backup
  change_tree "$sources"
  killed_backup
  run_cli backup backup
  status=$?
  ((status == 0)) || fail "clean backup after kills exit $status: $(head -5 "$round_dir/backup.err")"
  check_round "$sources" "$VOLUME_POINT"
}

round_span() {
  local sources=$round_dir/src status disk targets=() kill_at=$((RANDOM % 3)) exits=
  fill_tree "$sources" $((60 + RANDOM % 40)) 1200000 plain
  run_cli config config --quiet add-source "$sources" || fail "config add-source failed"
  # Each disk smaller than the sources: the backup goes on on the next one.
  for disk in ext4:16 exfat:16 vfat:64; do
    make_volume "${disk%%:*}" "${disk##*:}" "$round_dir" || fail "could not make a ${disk%%:*} volume"
    targets+=("$VOLUME_POINT")
    use_target "$VOLUME_POINT/backup"
    ((${#targets[@]} - 1 == kill_at)) && killed_backup
    run_cli backup backup
    status=$?
    ((status <= 2)) || fail "backup on ${disk%%:*} exit $status: $(head -5 "$round_dir/backup.err")"
    exits+=" ${disk%%:*} $status"
  done
  log "  backups:$exits (1: disk full, the rest on the next disk)"
  ((status == 0)) || fail "the last disk did not take the rest (exit $status): $(head -5 "$round_dir/backup.out")"
  check_round "$sources" "${targets[*]}"
}

# Rounds whose script is not there yet are counted as skipped (return 99).
round_faults() {
  [[ -x $root/scripts/faults.sh ]] || return 99
  QUORVEL_CLI=$cli "$root/scripts/faults.sh" 2 >"$round_dir/faults.log" 2>&1
  case $? in
    0) ;;
    77) return 99 ;; # it cannot run here (its own message says why)
    *) fail "fault injection: $(tail -5 "$round_dir/faults.log")" ;;
  esac
}

round_fuzz() {
  [[ -x $root/scripts/fuzz.sh ]] || return 99
  "$root/scripts/fuzz.sh" 3 >"$round_dir/fuzz.log" 2>&1 || fail "fuzzing: $(tail -5 "$round_dir/fuzz.log")"
}

write_results() {
  local now elapsed k
  now=$(date -u +%s)
  elapsed=$((now - started))
  mkdir -p "$(dirname "$results")"
  {
    echo "# Long test run"
    echo
    echo "scripts/soak.sh $hours on $(nproc) cores, $(awk '/MemTotal/ { printf "%.0f GiB", $2 / 1048576 }' /proc/meminfo), $(uname -sr)."
    echo "Program: \`${cli#"$root/"}\`. From $(date -u -d "@$started" '+%Y-%m-%d %H:%M') to $(date -u -d "@$now" '+%H:%M') UTC: $((elapsed / 3600)) h $((elapsed % 3600 / 60)) min."
    echo
    echo "| round | what it does | runs | passed | skipped (script not there yet) |"
    echo "|---|---|---|---|---|"
    for k in "${kinds[@]}"; do
      case $k in
        kill) what="backup killed twice at random moments, sources changed between, clean backup" ;;
        span) what="backup spanning ext4 → exFAT → FAT disks, a kill on the way" ;;
        faults) what="libfiu: I/O calls failing in backup, restore and verify" ;;
        fuzz) what="every fuzz target, ASan/UBSan" ;;
      esac
      echo "| $k | $what | ${ran[$k]:-0} | ${passed[$k]:-0} | ${skipped[$k]:-0} |"
    done
    echo
    echo "Builds of the program used (sha256 prefix): ${programs[*]/%/;}"
    echo
    echo "Checked after each kill and span round: catalogue \`integrity_check\`, \`verify --read\`,"
    echo "no temporary copy on any target, \`restore --to\` equal to the sources (\`cmp\` of every file),"
    echo "no sanitizer report."
    echo
    if ((${#findings[@]} == 0)); then
      echo "Found: nothing broken."
    else
      echo "Found:"
      for k in "${findings[@]}"; do echo "- $k"; done
    fi
  } >"$results"
}

log "soak for $hours h with $cli in $work"
while (($(date -u +%s) < deadline)); do
  for kind in "${kinds[@]}"; do
    (($(date -u +%s) < deadline)) || break
    new_round
    log "round $round: $kind"
    ran[$kind]=$((${ran[$kind]:-0} + 1))
    "round_$kind"
    if (($? == 99)); then
      ran[$kind]=$((${ran[$kind]} - 1))
      skipped[$kind]=$((${skipped[$kind]:-0} + 1))
    else
      passed[$kind]=$((${passed[$kind]:-0} + 1))
    fi
    drop_all_volumes
    rm -rf "$round_dir"
  done
  write_results
done
write_results
log "done: $round rounds, nothing broken"

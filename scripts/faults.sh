#!/bin/bash
# Runs quorvel-cli backup, restore and verify with one kind of I/O call failing
# now and then (libfiu's fiu-run), on a fresh ext4 loop volume, and checks what
# every faulted run leaves behind: an exit status of 0 to 4, a sound catalogue,
# and a clean run after it that finds every newest copy on the disk, whole.
#   scripts/faults.sh [SEEDS]        (default 3; needs root and loop devices)
# QUORVEL_CLI names the quorvel-cli to use (default build/debug/quorvel-cli);
# QUORVEL_FIU_AT the preload library with the openat/mkdirat/renameat/syncfs
# failure points (default FiuAtPreload.so beside the tests of that build);
# QUORVEL_FAULTS_BUDGET stops starting new seeds after that many seconds.
# Exit 0 when every rule held, 1 on the first broken one (its folder is kept
# and named), 77 when the machine cannot run it.
set -uo pipefail

SEEDS=${1:-3}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
CLI=${QUORVEL_CLI:-$ROOT/build/debug/quorvel-cli}
AT_PRELOAD=${QUORVEL_FIU_AT:-$(dirname "$CLI")/tests/FiuAtPreload.so}
BUDGET=${QUORVEL_FAULTS_BUDGET:-0}
PASSWORD='fault words 7'

skip() { echo "faults.sh: skipped: $*"; exit 77; }
[[ $(id -u) == 0 ]] || skip "needs root to mount a test volume"
[[ -e /dev/loop-control ]] || skip "no loop devices"
command -v fiu-run >/dev/null || skip "fiu-run is not installed (fiu-utils)"
# Where fiu-run finds its preload libraries.
FIU_LIBS=$(sed -n 's/^PLIBPATH="\(.*\)"$/\1/p' "$(command -v fiu-run)")
[[ -f $FIU_LIBS/fiu_posix_preload.so ]] || skip "no fiu_posix_preload.so in '$FIU_LIBS'"
command -v sqlcipher >/dev/null || skip "sqlcipher is not installed"
[[ -x $CLI ]] || { echo "faults.sh: no quorvel-cli at $CLI (build it first)"; exit 2; }
[[ -f $AT_PRELOAD ]] || { echo "faults.sh: no $AT_PRELOAD; openat, mkdirat, renameat and syncfs are not failed"; AT_PRELOAD=; }

WORK=$(mktemp -d /tmp/quorvel-faults.XXXXXX)
DISK=$WORK/disk
LOOP=
KEEP=0
cleanup() {
    if mountpoint -q "$DISK"; then
        ((KEEP)) && cp -a "$DISK" "$WORK/disk-saved" 2>/dev/null
        umount "$DISK" || umount -l "$DISK"
    fi
    [[ -n $LOOP ]] && losetup -d "$LOOP" 2>/dev/null
    if ((KEEP)); then
        echo "faults.sh: the run's folder is kept: $WORK"
    else
        rm -rf "$WORK"
    fi
}
trap cleanup EXIT

export QUORVEL_HOME=$WORK/home/
export XDG_RUNTIME_DIR=$WORK/run
export LC_ALL=C.UTF-8
# libfiu's own preload keeps a string for the whole run: no leak report.
export ASAN_OPTIONS=${ASAN_OPTIONS:-}${ASAN_OPTIONS:+:}verify_asan_link_order=0:detect_leaks=0
# A sanitizer build's runtime must come before libfiu's wrappers, or their
# first dlsym runs before the runtime is set up and the program crashes at
# start.
SANITIZER_RUNTIME=$(ldd "$CLI" 2>/dev/null | awk '/libasan\.so/ { print $3; exit }')
unset QUORVEL_CATALOGUE_PASSWORD
mkdir -m 700 "$XDG_RUNTIME_DIR"
printf '%s\n' "$PASSWORD" >"$WORK/password"
CATALOGUE=$QUORVEL_HOME/qvdb.mdb
SOURCE=$WORK/src
TARGET=$DISK/backup

# The volume: ext4 with a fresh UUID, so it never meets another one mounted.
truncate -s 64M "$WORK/volume.img"
mkfs.ext4 -q -F -U "$(cat /proc/sys/kernel/random/uuid)" -m 0 "$WORK/volume.img" || exit 2
LOOP=$(losetup -f --show "$WORK/volume.img") || exit 2
mkdir "$DISK" && mount "$LOOP" "$DISK" || exit 2
mkdir "$TARGET"

# The copies of SOURCE's files lie below the target at their whole path.
MIRROR=$TARGET/BackupDisk$SOURCE

RUN=0
LAST=$WORK/last
cli() { "$CLI" "$@" --password-file "$WORK/password"; }

fail() {
    echo "FAULT FOUND: $*"
    echo "  the run's output: $LAST.out, $LAST.err"
    KEEP=1
    exit 1
}

# One small file, one of several reads and one that spans many writes.
write_file() { # path bytes seed
    mkdir -p "$(dirname "$1")"
    head -c "$2" <(yes "$3 $1" | tr -d '\n') >"$1"
}
for i in 1 2 3 4 5 6; do write_file "$SOURCE/f$i.txt" $((i * 700)) "$i"; done
write_file "$SOURCE/sub/big.bin" 3000000 big
write_file "$SOURCE/sub/deep/文件.txt" 12000 deep
write_file "$SOURCE/sub/deep/g.dat" 300000 g

cli init --quiet >/dev/null || fail "init failed"
cli config add-source "$SOURCE/" --quiet || fail "config add-source failed"
cli config target "$TARGET" --quiet || fail "config target failed"
# Retry failed files at once, twice: a passing fault is retried away in the run.
cli config retry 1 2 --quiet || fail "config retry failed"
cli backup --progress=none --quiet || fail "the first backup failed"

# run [enable commands] -- arguments...: one run of quorvel-cli, its status in RC.
run() {
    local options=()
    while [[ $1 != -- ]]; do options+=("$1"); shift; done
    shift
    ((++RUN))
    LAST=$WORK/run$RUN
    if ((${#options[@]})); then
        # What fiu-run -x sets up (its preload libraries and the enable
        # commands), with the failure points of the folder-relative calls
        # loaded after them; only the program runs with them, not timeout.
        local enable
        enable=$(printf '%s\n' "${options[@]}")
        timeout -s KILL 120 env FIU_ENABLE="$enable" FIU_CTRL_FIFO= \
            LD_PRELOAD="${SANITIZER_RUNTIME:+$SANITIZER_RUNTIME }$FIU_LIBS/fiu_run_preload.so $FIU_LIBS/fiu_posix_preload.so${AT_PRELOAD:+ }$AT_PRELOAD" \
            "$CLI" "$@" --password-file "$WORK/password" >"$LAST.out" 2>"$LAST.err"
    else
        timeout -s KILL 120 "$CLI" "$@" --password-file "$WORK/password" >"$LAST.out" 2>"$LAST.err"
    fi
    RC=$?
}

check_status() { # what
    ((RC <= 4)) || fail "$1: exit status $RC (a signal, a crash or a hang)"
    if grep -qE 'AddressSanitizer|LeakSanitizer|runtime error:|Assertion .* failed' "$LAST.err"; then
        fail "$1: a sanitizer or assertion report on standard error"
    fi
}

check_catalogue() { # what
    local result
    result=$(printf "PRAGMA key='%s';\nPRAGMA integrity_check;\n" "${PASSWORD//\'/\'\'}" |
        sqlcipher "$CATALOGUE" 2>&1 | grep -v '^ok$' | grep -v '^$')
    [[ -z $result ]] || fail "$1: the catalogue fails its integrity check: $result"
}

check_no_temporaries() { # what folder
    local left
    left=$(find "$2" \( -regextype posix-extended -regex '.*/\.qv[a-z0-9]{8}' -o -name '*.part' \) -print -quit)
    [[ -z $left ]] || fail "$1: a temporary file is left behind: $left"
}

check_copies() { # what: every source file has its copy on the disk, whole
    local file
    while IFS= read -r -d '' file; do
        cmp -s "$file" "$MIRROR/${file#"$SOURCE"/}" || fail "$1: the copy of $file differs or is missing"
    done < <(find "$SOURCE" -type f -print0)
}

# The fault kinds: the failure points each one enables.
KINDS=(read write pwrite fsync rename mkdir open)
declare -A POINTS=(
    [read]="posix/io/rw/read posix/io/rw/pread posix/io/rw/readv"
    [write]="posix/io/rw/write posix/io/rw/writev"
    [pwrite]="posix/io/rw/pwrite"
    [fsync]="posix/io/sync/fsync posix/io/sync/fdatasync posix/io/sync/syncfs"
    [rename]="posix/io/dir/rename posix/io/dir/renameat"
    [mkdir]="posix/io/dir/mkdirat"
    [open]="posix/io/oc/open posix/io/oc/openat"
)
ERRNOS=(5 28 30 13) # EIO ENOSPC EROFS EACCES
PROBABILITIES=(0.3 0.05 0.01 0.002 0.1)

started=$SECONDS
runs=0
for ((seed = 1; seed <= SEEDS; ++seed)); do
    if ((BUDGET > 0 && SECONDS - started > BUDGET)); then
        echo "faults.sh: time budget spent after $((seed - 1)) seeds"
        break
    fi
    for k in "${!KINDS[@]}"; do
        kind=${KINDS[k]}
        errno=${ERRNOS[(seed + k) % ${#ERRNOS[@]}]}
        probability=${PROBABILITIES[(seed * 3 + k) % ${#PROBABILITIES[@]}]}
        options=()
        for point in ${POINTS[$kind]}; do
            options+=("enable_random name=$point,probability=$probability,failinfo=$errno")
        done
        export FIU_PRNG_SEED=$((seed * 100 + k))

        # Something new and something changed for the backup to copy.
        write_file "$SOURCE/new/s$seed-$kind.txt" $((seed * 1000 + k * 300)) "$seed$kind"
        write_file "$SOURCE/f$((k % 6 + 1)).txt" $((seed * 900 + k)) "changed$seed$kind"
        write_file "$SOURCE/sub/deep/g.dat" $((200000 + seed * 1000 + k)) "g$seed$kind"

        for command in backup restore verify; do
            what="seed $seed $kind errno $errno p $probability: $command"
            case $command in
            backup) arguments=(backup --progress=none) ;;
            restore)
                rm -rf "$WORK/restored"
                arguments=(restore --to "$WORK/restored" --overwrite always --progress=none)
                ;;
            verify) arguments=(verify --read --progress=none) ;;
            esac
            log_before=$(stat -c %s "$QUORVEL_HOME/QuorvelBackup.log" 2>/dev/null || echo 0)
            run "${options[@]}" -- "${arguments[@]}"
            faulted=$RC
            check_status "$what (faulted)"
            check_catalogue "$what (faulted)"
            if [[ $command == backup && $faulted == 0 ]]; then
                # A run that ends well after a failed copy has retried it.
                logged=$(tail -c +$((log_before + 1)) "$QUORVEL_HOME/QuorvelBackup.log")
                if grep -q '失败' <<<"$logged" && ! grep -q '重试' <<<"$logged"; then
                    fail "$what: exit 0 after a failure the work log does not show retried"
                fi
            fi
            faulted_out=$LAST

            # The same command once more, without faults.
            case $command in
            backup)
                run -- backup --progress=none
                check_status "$what (clean)"
                ((RC == 0 || RC == 2)) || fail "$what: the clean backup after it ended with $RC"
                ;;
            restore)
                rm -rf "$WORK/restored"
                run -- restore --to "$WORK/restored" --overwrite always --progress=none
                check_status "$what (clean)"
                ((RC == 0)) || fail "$what: the clean restore after it ended with $RC"
                restored=$(find "$WORK/restored" -type d -path "*${SOURCE}" -print -quit)
                [[ -n $restored ]] || fail "$what: nothing restored"
                diff -r "$SOURCE" "$restored" >/dev/null || fail "$what: the restored files differ from the source"
                check_no_temporaries "$what" "$WORK/restored"
                ;;
            verify) ;;
            esac
            check_catalogue "$what (clean)"
            if [[ $command == verify ]]; then
                # A copy a faulted verify --read found unreadable is set aside
                # with its record; the next backup copies the file again.
                run -- backup --progress=none
                ((RC == 0 || RC == 2)) || fail "$what: the backup after it ended with $RC"
            fi
            run -- verify --read --progress=none
            ((RC == 0)) || {
                # verify --read sets damaged copies aside; a backup copies them again.
                run -- backup --progress=none
                run -- verify --read --progress=none
                ((RC == 0)) || fail "$what: verify --read after a clean run ended with $RC"
            }
            check_copies "$what"
            check_no_temporaries "$what" "$TARGET"
            ((++runs))
            printf 'ok   %-48s faulted exit %d\n' "$what" "$faulted"
            rm -f "$faulted_out".* "$WORK"/run*.out "$WORK"/run*.err
        done
    done
done
echo "faults.sh: $runs faulted runs, every rule held"

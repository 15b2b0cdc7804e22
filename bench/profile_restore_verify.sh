#!/bin/bash
# System calls per file of quorvel-cli restore --to, verify and verify --read
# over a small tree (FILES files in 4 levels of folders) backed up first.
# The target is a fresh ext4 loop volume (a backup needs a disk with a
# serial); needs root.
# usage: profile_restore_verify.sh QUORVEL-CLI [FILES]
set -euo pipefail
cli=$(realpath "$1")
files=${2:-2000}
here=$(dirname "$(realpath "$0")")
work=$(mktemp -d)
# shellcheck source=../scripts/lib/volumes.sh
source "$here/../scripts/lib/volumes.sh"
cleanup() {
    drop_all_volumes
    rm -rf "$work"
}
trap cleanup EXIT
export QUORVEL_HOME=$work/home
python3 - "$work/source" "$files" <<'PY'
import os, random, sys
root, count = sys.argv[1], int(sys.argv[2])
random.seed(27)
for i in range(count):
    folder = os.path.join(root, "a%d" % (i % 5), "b%d" % (i % 20), "c%d" % (i % 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%05d.dat" % i), "wb") as f:
        f.write(os.urandom(random.randint(1024, 8192)))
PY
make_volume ext4 512 "$work"
volume=$VOLUME_POINT
mkdir -p "$volume/target"
"$cli" init --quiet
"$cli" config add-source "$work/source" --quiet
"$cli" config target "$volume/target" --quiet
"$cli" backup --progress=none --quiet
for command in "restore --to $volume/restored --progress=none --quiet" "verify --progress=none" \
               "verify --read --progress=none"; do
    rm -rf "$volume/restored"
    mkdir -p "$volume/restored"
    echo "== quorvel-cli $command"
    # shellcheck disable=SC2086
    "$here/syscalls_of_command.sh" "$files" "$cli" $command
done

#!/bin/bash
# System calls per file of quorvel-cli backup over a tree of FILES files (in
# 4 levels of folders): the run that finds nothing changed, and the daily
# run (1 % of the files changed, 0.5 % new). The target is a fresh ext4 loop
# volume; needs root.
# usage: profile_backup.sh QUORVEL-CLI [FILES]
set -euo pipefail
cli=$(realpath "$1")
files=${2:-20000}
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
make_files() { # root first count seed
    python3 - "$@" <<'PY'
import os, random, sys
root, first, count, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
random.seed(seed)
for i in range(first, first + count):
    folder = os.path.join(root, "a%d" % (i % 5), "b%d" % (i % 20), "c%d" % (i % 100))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "f%06d.dat" % i), "wb") as f:
        f.write(os.urandom(random.randint(1024, 4096)))
PY
}
make_files "$work/source" 0 "$files" 27
make_volume ext4 1024 "$work"
volume=$VOLUME_POINT
mkdir -p "$volume/target"
"$cli" init --quiet
"$cli" config add-source "$work/source" --quiet
"$cli" config target "$volume/target" --quiet
"$cli" backup --progress=none --quiet
sync -f "$volume"
echo "== no change"
"$here/syscalls_of_command.sh" "$files" "$cli" backup --progress=none --quiet
# The daily run: 1 % of the files rewritten, 0.5 % new ones.
python3 - "$work/source" "$files" <<'PY'
import os, sys
root, count = sys.argv[1], int(sys.argv[2])
for i in range(0, count, 100):
    path = os.path.join(root, "a%d" % (i % 5), "b%d" % (i % 20), "c%d" % (i % 100), "f%06d.dat" % i)
    with open(path, "r+b") as f:
        f.write(os.urandom(64))
PY
make_files "$work/source" "$files" $((files / 200)) 28
sync -f "$volume"
echo "== daily: 1 % changed, 0.5 % new"
"$here/syscalls_of_command.sh" "$files" "$cli" backup --progress=none --quiet

#!/bin/bash
# Installs the two Debian packages into a fresh Debian 12 root and shows what
# a user gets: what quorvel-cli alone pulls in (no X, Qt Gui/Widgets or
# fonts), quorvel-cli --help, the manual pages with LANG unset and in
# Chinese, the desktop program added, and a purge that leaves a user's data.
# Needs root and the Debian mirror; not part of the test run. The root is
# made with debootstrap (or given, fresh, as ROOT) and removed at the end.
#   scripts/check_package_root.sh [ROOT]
set -euo pipefail
cd "$(dirname "$0")/.."

cli=$(ls -1 build/package/quorvel-cli_*.deb | tail -1)
desktop=$(ls -1 build/package/quorvel-backup_*.deb | tail -1)
made=""
if [[ -n ${1:-} ]]; then
  root=$1
else
  made=$(mktemp -d /var/tmp/quorvel-root.XXXXXX)
  root=$made/root
fi
mirror=$(sed -n 's/^URIs: *\(http[^ ]*debian\)$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null |
         head -1)
mirror=${mirror:-http://deb.debian.org/debian}

if [[ ! -x $root/bin/sh ]]; then
  command -v debootstrap >/dev/null ||
    DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq debootstrap
  echo "\$ debootstrap --variant=minbase bookworm $root $mirror"
  debootstrap --variant=minbase bookworm "$root" "$mirror" >/dev/null
fi
mount -t proc proc "$root/proc"
cleanup() {
  umount "$root/proc" 2>/dev/null || true
  rm -rf "$root"
  if [[ -n $made ]]; then
    rmdir "$made" 2>/dev/null || true
  fi
}
trap cleanup EXIT
cp "$cli" "$desktop" "$root/tmp/"
cli=/tmp/$(basename "$cli")
desktop=/tmp/$(basename "$desktop")

# A command in the root, shown with its output.
in_root() {
  echo "\$ $*"
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive \
    bash -c "$*" 2>&1
  echo
}
# What apt would newly install, one package a line.
new_packages() {
  chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin apt-get install -s "$@" 2>/dev/null |
    sed -n 's/^Inst \([^ ]*\) .*/\1/p'
}

chroot "$root" apt-get update -qq
status=0
echo "== quorvel-cli alone"
pulled=$(new_packages "$cli")
echo "apt-get install $cli would install $(wc -l <<<"$pulled") packages:"
echo $pulled
echo
if grep -Eq '^(libqt6(gui|widgets|opengl|xcb|wayland)|libx11|libxcb|libwayland|libgl1|libglx|libegl|libopengl|fontconfig|libfreetype|fonts-|x11-|xserver)' <<<"$pulled"; then
  echo "quorvel-cli pulls in a window system, Qt Gui/Widgets or fonts" >&2
  status=1
fi
in_root "apt-get install -y -qq $cli >/dev/null && dpkg-query -W quorvel-cli"
in_root "quorvel-cli --version; quorvel-cli --help | head -n 5"

echo "== manual pages"
in_root "apt-get install -y -qq man-db locales >/dev/null; echo zh_CN.UTF-8 UTF-8 >/etc/locale.gen; locale-gen >/dev/null; mandb -q"
in_root "whatis quorvel-cli"
in_root "LANG= MANWIDTH=80 man --warnings quorvel-cli 2>&1 >/dev/null | wc -l; LANG= MANWIDTH=80 man quorvel-cli | head -n 8"
in_root "LANG=zh_CN.UTF-8 MANWIDTH=80 man --warnings quorvel-cli 2>&1 >/dev/null | wc -l; LANG=zh_CN.UTF-8 MANWIDTH=80 man quorvel-cli | head -n 8"
for lang in "" zh_CN.UTF-8; do
  warnings=$(chroot "$root" env -i PATH=/usr/bin:/bin LANG=$lang MANWIDTH=80 man --warnings quorvel-cli 2>&1 >/dev/null)
  [[ -z $warnings ]] || { echo "man quorvel-cli with LANG=$lang warns" >&2; status=1; }
done

echo "== and quorvel-backup"
pulled=$(new_packages "$desktop")
echo "apt-get install $desktop would add $(wc -l <<<"$pulled") packages, among them:"
grep -E '^(libqt6(gui|widgets)|libx11-6|fonts-|qt6-translations)' <<<"$pulled" | tr '\n' ' '
echo
in_root "apt-get install -y -qq $desktop >/dev/null && dpkg-query -W quorvel-cli quorvel-backup"
in_root "quorvel-backup --version; quorvel-backup; echo exit status \$?"

echo "== purge keeps a user's data"
in_root "useradd -m user && su user -c 'quorvel-cli init --quiet' && stat -c '%a %U %n' /home/user/.local/share/QuorvelBackup /home/user/.local/share/QuorvelBackup/qvdb.mdb"
in_root "apt-get purge -y -qq quorvel-backup quorvel-cli >/dev/null; dpkg-query -W quorvel-cli quorvel-backup; ls /home/user/.local/share/QuorvelBackup"
[[ -f $root/home/user/.local/share/QuorvelBackup/qvdb.mdb ]] ||
  { echo "the purge removed the user's catalogue" >&2; status=1; }
((status == 0)) && echo "package root check: as expected"
exit $status

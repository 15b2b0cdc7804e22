#!/bin/bash
# Makes the Debian packages of a build with CPack in a folder of its own and
# checks them with scripts/check_packages.sh.
#   check_debian_packages.sh BUILD_DIR CHECK_PACKAGES_SCRIPT
set -uo pipefail
build=${1:?usage: check_debian_packages.sh BUILD_DIR CHECK_PACKAGES_SCRIPT}
check=${2:?usage: check_debian_packages.sh BUILD_DIR CHECK_PACKAGES_SCRIPT}
command -v lintian >/dev/null || { echo "lintian is not installed" >&2; exit 77; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; exit 1; }
bash "$check" "$out"/quorvel-cli_*.deb "$out"/quorvel-backup_*.deb

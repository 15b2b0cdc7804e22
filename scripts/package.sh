#!/bin/bash
# Builds the two Debian packages, quorvel-cli and quorvel-backup: installs
# only what building them needs, configures a fresh release build for the
# prefix /usr without tests, builds it, packs it with CPack and checks both
# packages with lintian. The packages land in build/package/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh --package
cmake --workflow --preset package --fresh
packages=("$PWD"/build/package/quorvel-cli_*.deb "$PWD"/build/package/quorvel-backup_*.deb)
lintian --fail-on error,warning "${packages[@]}"
ls -1 "${packages[@]}"

#!/bin/bash
# Builds the Debian package: installs what is missing, then configures a fresh
# release build for the prefix /usr without tests, builds it and packs it with
# CPack. The package lands in build/package/.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --workflow --preset package --fresh
ls -1 "$PWD"/build/package/*.deb

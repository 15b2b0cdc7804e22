#!/bin/bash
# Installs what is missing, builds everything (debug) and runs every test.
# CI sets QUORVEL_WERROR=ON so that any warning fails the build.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
bash scripts/check_layers.sh
python3 scripts/check_connect_context.py
cmake --preset debug >/dev/null
cmake --build --preset debug
ctest --preset debug --parallel 2 "$@"

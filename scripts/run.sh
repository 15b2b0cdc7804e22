#!/bin/bash
# Installs what is missing, builds the program (release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target quorvel-backup

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "No display found: starting the program under Xvfb (a virtual X server)."
  exec xvfb-run -a -s "-screen 0 1280x800x24" build/release/quorvel-backup
fi
exec build/release/quorvel-backup

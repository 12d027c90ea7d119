#!/usr/bin/env bash
# Builds, then starts the desktop app (under Xvfb when there is no display).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  exec xvfb-run -a -s "-screen 0 1440x900x24" ./build/vorn-plix "$@"
fi
exec ./build/vorn-plix "$@"

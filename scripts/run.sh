#!/usr/bin/env bash
# Builds the app (only the app and what it links), then starts it; under Xvfb when there
# is no display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh vorn-plix

# A DISPLAY left over from a closed session (its X socket gone) counts as no display.
display_usable() {
  [[ -n "${WAYLAND_DISPLAY:-}" || -n "${QT_QPA_PLATFORM:-}" ]] && return 0
  [[ -n "${DISPLAY:-}" ]] || return 1
  if [[ "$DISPLAY" =~ ^:([0-9]+) ]]; then
    [[ -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ]] && return 0
    return 1
  fi
  return 0  # a remote display: let the app try it
}

status=0
if display_usable; then
  ./build/vorn-plix "$@" || status=$?
else
  echo "[run] no display found: Vorn Plix runs on a virtual screen (Xvfb) and shows no window; stop it with Ctrl+C"
  env -u DISPLAY xvfb-run -a -s "-screen 0 1440x900x24" ./build/vorn-plix "$@" || status=$?
fi
if ((status != 0 && status != 130)); then
  echo "[run] Vorn Plix stopped with status $status (a display that went away ends it too)" >&2
fi
exit "$status"

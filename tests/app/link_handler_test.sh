#!/usr/bin/env bash
# A mailed sign-in link opened as the desktop opens it (xdg-open, gio open) reaches the
# running program, through the handler scripts/run.sh registers. Everything it writes goes
# to a folder of its own (home, data and config folders). Arguments: the program, the
# source folder.
set -euo pipefail
binary="$1"
source_dir="$2"
for tool in xdg-open gio update-desktop-database; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "FAIL: $tool is missing: run scripts/setup.sh" >&2
    exit 1
  fi
done
scratch="$(mktemp -d)"
first_pid=""
cleanup() {
  [[ -n "$first_pid" ]] && kill "$first_pid" 2>/dev/null && wait "$first_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config"
export VORN_PLIX_HOME="$scratch/vorn plix home" QT_QPA_PLATFORM=offscreen VORN_PLIX_DEBUG=1
unset BROWSER XDG_CURRENT_DESKTOP
mkdir -p "$HOME" "$VORN_PLIX_HOME"

bash "$source_dir/scripts/run.sh" --register-link-handler "$binary"

"$binary" 2>"$scratch/first.log" &
first_pid=$!
received() { grep -c '^\[Links\] ignored a link: no backend is configured' "$scratch/first.log" || true; }
# The handler's second start hands the link over once the running one listens.
for opener in "xdg-open" "gio open"; do
  before="$(received)"
  handed=0
  for _ in $(seq 1 40); do
    if DISPLAY="${DISPLAY:-:0}" $opener 'io.supabase.vornplix://login-callback?token_hash=abc&type=recovery' \
      >>"$scratch/opener.log" 2>&1 && (("$(received)" > before)); then
      handed=1
      break
    fi
    for _ in $(seq 1 20); do
      (("$(received)" > before)) && { handed=1; break; }
      sleep 0.1
    done
    ((handed)) && break
    kill -0 "$first_pid" 2>/dev/null || break
  done
  if ((!handed)); then
    echo "FAIL: a link opened with $opener did not reach the running program" >&2
    cat "$scratch/opener.log" "$scratch/first.log" >&2
    exit 1
  fi
  echo "ok: $opener reached the running program"
done
kill -TERM "$first_pid"
wait "$first_pid"
first_pid=""

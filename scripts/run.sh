#!/usr/bin/env bash
# Builds the app (only the app and what it links), then starts it; under Xvfb when there
# is no display.
#
# It also registers the program, for this user only, as the handler of its sign-in links
# (io.supabase.vornplix://, where the server's mailed links lead): a desktop entry in
# ~/.local/share/applications, written only when it changed. `scripts/run.sh
# --remove-link-handler` takes it away again.
set -euo pipefail
cd "$(dirname "$0")/.."

scheme="io.supabase.vornplix"
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
entry="$apps/vorn-plix-url-handler.desktop"
mimeapps="${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list"

# Drops our handler's lines from mimeapps.list, leaving every other line as it was.
drop_handler_lines() {
  [[ -f "$mimeapps" ]] || return 0
  local kept
  kept="$(grep -v "^x-scheme-handler/$scheme=vorn-plix-url-handler.desktop\$" "$mimeapps" || true)"
  printf '%s\n' "$kept" >"$mimeapps.tmp" && mv "$mimeapps.tmp" "$mimeapps"
}

if [[ "${1:-}" == "--remove-link-handler" ]]; then
  rm -f "$entry"
  drop_handler_lines
  command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database "$apps" >/dev/null 2>&1 || true
  echo "[run] the sign-in link handler is removed"
  exit 0
fi

bash scripts/build.sh vorn-plix

register_link_handler() {
  local binary exec wanted
  binary="$(pwd)/build/vorn-plix"
  # A second start opened for a link finds the running one by its data folder.
  exec="\"${binary//\"/\\\"}\" %u"
  if [[ -n "${VORN_PLIX_HOME:-}" ]]; then exec="env \"VORN_PLIX_HOME=${VORN_PLIX_HOME//\"/\\\"}\" $exec"; fi
  wanted="[Desktop Entry]
Type=Application
Name=Vorn Plix
Exec=$exec
NoDisplay=true
MimeType=x-scheme-handler/$scheme;"
  mkdir -p "$apps"
  if [[ ! -f "$entry" || "$(cat "$entry")" != "$wanted" ]]; then
    printf '%s\n' "$wanted" >"$entry.tmp" && mv "$entry.tmp" "$entry"
    command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database "$apps" >/dev/null 2>&1 || true
  fi
  if command -v xdg-mime >/dev/null 2>&1; then
    [[ "$(xdg-mime query default "x-scheme-handler/$scheme" 2>/dev/null)" == "vorn-plix-url-handler.desktop" ]] ||
      xdg-mime default vorn-plix-url-handler.desktop "x-scheme-handler/$scheme" 2>/dev/null || true
  elif ! grep -qx "x-scheme-handler/$scheme=vorn-plix-url-handler.desktop" "$mimeapps" 2>/dev/null; then
    mkdir -p "$(dirname "$mimeapps")"
    if grep -q '^\[Default Applications\]' "$mimeapps" 2>/dev/null; then
      sed -i "/^\[Default Applications\]/a x-scheme-handler/$scheme=vorn-plix-url-handler.desktop" "$mimeapps"
    else
      printf '[Default Applications]\nx-scheme-handler/%s=vorn-plix-url-handler.desktop\n' "$scheme" >>"$mimeapps"
    fi
  fi
}
register_link_handler || echo "[run] the sign-in link handler could not be registered" >&2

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

#!/usr/bin/env bash
# Builds the app (only the app and what it links), then starts it; under Xvfb when there
# is no display.
#
# It also registers the program, for this user only, as the handler of its sign-in links
# (io.supabase.vornplix://, where the server's mailed links lead): a desktop entry in
# ~/.local/share/applications that runs a small launcher in ~/.local/share/vorn-plix, and
# the scheme's default in ~/.config/mimeapps.list; then it opens a test link to check that
# both `xdg-open` and `gio open` reach the launcher. A handler of another program is left
# as it is (and named). `scripts/run.sh --register-link-handler` only registers and checks;
# `scripts/run.sh --remove-link-handler` takes it all away again.
set -euo pipefail
cd "$(dirname "$0")/.."

scheme="io.supabase.vornplix"
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
entry_name="vorn-plix-url-handler.desktop"
entry="$apps/$entry_name"
launcher_dir="${XDG_DATA_HOME:-$HOME/.local/share}/vorn-plix"
launcher="$launcher_dir/open-link"
mimeapps="${XDG_CONFIG_HOME:-$HOME/.config}/mimeapps.list"
check_link="$scheme://vorn-plix-check"

# Drops our handler's lines from mimeapps.list, leaving every other line as it was.
drop_handler_lines() {
  [[ -f "$mimeapps" ]] || return 0
  local kept
  kept="$(grep -v "^x-scheme-handler/$scheme=$entry_name;\?\$" "$mimeapps" || true)"
  printf '%s\n' "$kept" >"$mimeapps.tmp" && mv "$mimeapps.tmp" "$mimeapps"
}

remove_link_handler() {
  rm -f "$entry" "$launcher" "$launcher_dir/link-check.seen"
  rmdir "$launcher_dir" 2>/dev/null || true
  drop_handler_lines
  command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database "$apps" >/dev/null 2>&1 || true
  echo "[run] the sign-in link handler is removed"
}

if [[ "${1:-}" == "--remove-link-handler" ]]; then
  remove_link_handler
  exit 0
fi

# Quoted for sh: every ' becomes '\''.
sh_quote() { printf "'%s'" "${1//\'/\'\\\'\'}"; }

# The scheme's default in mimeapps.list: ours added, another program's named and kept.
set_default_handler() {
  mkdir -p "$(dirname "$mimeapps")"
  local current
  current="$(sed -n '/^\[Default Applications\]/,/^\[/{s/^x-scheme-handler\/'"$scheme"'=\(.*\)$/\1/p}' "$mimeapps" 2>/dev/null | head -n1)"
  current="${current%;}"
  if [[ -n "$current" && "$current" != "$entry_name" ]]; then
    echo "[run] sign-in links ($scheme://) are opened by $current, as $mimeapps says; it is left as it is." >&2
    echo "[run] To have Vorn Plix open them: xdg-mime default $entry_name x-scheme-handler/$scheme" >&2
    return 1
  fi
  [[ "$current" == "$entry_name" ]] && return 0
  if grep -q '^\[Default Applications\]' "$mimeapps" 2>/dev/null; then
    sed -i "/^\[Default Applications\]/a x-scheme-handler/$scheme=$entry_name" "$mimeapps"
  else
    printf '[Default Applications]\nx-scheme-handler/%s=%s\n' "$scheme" "$entry_name" >>"$mimeapps"
  fi
}

# Opens the test link with `opener` and waits for the launcher to have seen it.
link_reaches_launcher() {
  local seen="$launcher_dir/link-check.seen"
  rm -f "$seen"
  # xdg-open hands a link to the desktop's handlers only where a display is named (where a
  # mail's link is clicked); it never draws on it.
  if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    DISPLAY=:0 "$@" "$check_link" >/dev/null 2>&1 || return 1
  else
    "$@" "$check_link" >/dev/null 2>&1 || return 1
  fi
  for _ in $(seq 1 50); do
    [[ -f "$seen" ]] && return 0
    sleep 0.1
  done
  return 1
}

register_link_handler() {
  local binary="$1"
  # xdg-open runs the entry's first word as it stands (no quotes, no spaces), so the entry
  # names the launcher, and the launcher holds the program's path and data folder quoted.
  if [[ "$launcher" =~ [[:space:]\"\'\\\`\$%] ]]; then
    echo "[run] the sign-in link handler cannot be registered: its path ($launcher) holds a space or quote" >&2
    return 1
  fi
  mkdir -p "$launcher_dir" "$apps"
  local home_line=""
  # A second start opened for a link finds the running one by its data folder.
  [[ -n "${VORN_PLIX_HOME:-}" ]] && home_line="export VORN_PLIX_HOME=$(sh_quote "$VORN_PLIX_HOME")"
  local wanted_launcher
  wanted_launcher="#!/bin/sh
# Written by scripts/run.sh: opens Vorn Plix's sign-in links. scripts/run.sh --remove-link-handler removes it.
if [ \"\${1:-}\" = $(sh_quote "$check_link") ]; then
  : >$(sh_quote "$launcher_dir/link-check.seen")
  exit 0
fi
$home_line
exec $(sh_quote "$binary") \"\$@\""
  if [[ ! -f "$launcher" || "$(cat "$launcher")" != "$wanted_launcher" ]]; then
    printf '%s\n' "$wanted_launcher" >"$launcher.tmp" && chmod 700 "$launcher.tmp" && mv "$launcher.tmp" "$launcher"
  fi
  local wanted="[Desktop Entry]
Type=Application
Name=Vorn Plix
Exec=$launcher %u
NoDisplay=true
MimeType=x-scheme-handler/$scheme;"
  if [[ ! -f "$entry" || "$(cat "$entry")" != "$wanted" ]]; then
    printf '%s\n' "$wanted" >"$entry.tmp" && mv "$entry.tmp" "$entry"
  fi
  command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database "$apps" >/dev/null 2>&1 || true
  set_default_handler || return 1
  local failed=0
  if ! command -v xdg-open >/dev/null 2>&1; then
    echo "[run] xdg-open is missing (package xdg-utils; scripts/setup.sh installs it)" >&2
    failed=1
  elif ! link_reaches_launcher xdg-open; then
    echo "[run] a test link opened with xdg-open did not reach Vorn Plix's link handler ($entry)" >&2
    failed=1
  fi
  if ! command -v gio >/dev/null 2>&1; then
    echo "[run] gio is missing (package libglib2.0-bin)" >&2
    failed=1
  elif ! link_reaches_launcher gio open; then
    echo "[run] a test link opened with gio open did not reach Vorn Plix's link handler ($entry)" >&2
    failed=1
  fi
  rm -f "$launcher_dir/link-check.seen"
  return "$failed"
}

# (The tests name the program they built.)
if [[ "${1:-}" == "--register-link-handler" ]]; then
  register_link_handler "${2:-$(pwd)/build/vorn-plix}" && echo "[run] the sign-in link handler is registered and answers"
  exit $?
fi

# Configured as scripts/test.sh configures (warnings are errors), so a test run after this
# one rebuilds nothing for a switch.
VORN_PLIX_WERROR="${VORN_PLIX_WERROR:-ON}" bash scripts/build.sh vorn-plix

register_link_handler "$(pwd)/build/vorn-plix" || echo "[run] sign-in links from mails may not reach Vorn Plix; a link given as an argument still does (./build/vorn-plix '<link>')" >&2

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

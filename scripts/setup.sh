#!/usr/bin/env bash
# Installs what the build needs, only what is missing. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  build-essential cmake ninja-build ccache mold pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libsqlite3-dev sqlite3 nlohmann-json3-dev libhowardhinnant-date-dev tzdata libutf8proc-dev
  qt6-base-dev libqt6opengl6-dev qt6-websockets-dev qt6-httpserver-dev
  qt6-svg-dev qt6-image-formats-plugins qtkeychain-qt6-dev libgl-dev
  libssl-dev libzip-dev zlib1g-dev libgumbo-dev
  nodejs npm python3 python3-fonttools xvfb xauth fonts-dejavu-core
  fonts-urw-base35 fonts-liberation2 poppler-utils
  python3-openpyxl
  libqrencode-dev zbar-tools
  postgresql-15 libpq-dev
)

# The cloud server's tests and scripts/cloud.sh run PostgreSQL in folders of their own; the
# distribution's cluster and service are not wanted, so they are turned off before the
# packages that would make them arrive.
if ! dpkg-query -W -f='${Status}' postgresql-15 2>/dev/null | grep -q "install ok installed"; then
  SUDO=""; [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  conf=/etc/postgresql-common/createcluster.conf
  if ! grep -qs '^create_main_cluster *= *false' "$conf"; then
    $SUDO mkdir -p /etc/postgresql-common
    if [[ -f "$conf" ]] && grep -qs '^#\? *create_main_cluster' "$conf"; then
      $SUDO sed -i 's/^#\? *create_main_cluster.*/create_main_cluster = false/' "$conf"
    else
      echo 'create_main_cluster = false' | $SUDO tee -a "$conf" >/dev/null
    fi
  fi
fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# node and npm may come from outside Debian's packages; the commands are what matters.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p"); done
  missing=("${filtered[@]}")
fi
if ((${#missing[@]})); then
  SUDO=""; [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  echo "[setup] installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# A German locale lets the tests check that display texts ignore the machine's locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  SUDO=""; [[ $(id -u) -eq 0 ]] || SUDO="sudo"
  if [[ ! -d /usr/share/i18n/locales ]] || [[ ! -f /usr/share/i18n/locales/de_DE ]]; then
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends locales
  fi
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "[setup] de_DE.UTF-8 not made; the locale test is skipped"
fi

# Geist font files from the npm package, unpacked into the build tree (never committed).
# The version is pinned so every checkout draws the same faces; the marker file holds it.
GEIST_VERSION="1.10.0"
FONT_DIR="build/fonts"
if [[ "$(cat "$FONT_DIR/.done" 2>/dev/null)" != "$GEIST_VERSION" ]]; then
  mkdir -p "$FONT_DIR"
  rm -f "$FONT_DIR"/Geist-*.ttf "$FONT_DIR"/GeistTabular-*.ttf "$FONT_DIR/.done"
  tmp=$(mktemp -d)
  if (cd "$tmp" && npm pack "geist@$GEIST_VERSION" --silent >/dev/null 2>&1); then
    tar -xzf "$tmp"/geist-*.tgz -C "$tmp"
    # Only the static faces the package has (it holds no upright ExtraBold); the variable
    # font would register a second "Geist" beside them, so it stays out.
    find "$tmp/package" -path '*geist-sans/*' -name 'Geist-*.ttf' ! -name '*Variable*' ! -name '*\[*' \
      -exec cp {} "$FONT_DIR/" \; || true
    if ls "$FONT_DIR"/Geist-*.ttf >/dev/null 2>&1; then
      /usr/bin/python3 scripts/make_tabular_font.py "$FONT_DIR" || echo "[setup] tabular face not made; plain Geist digits are used"
      echo "$GEIST_VERSION" >"$FONT_DIR/.done"
    fi
  else
    echo "[setup] the geist package could not be fetched; the system sans is used"
  fi
  rm -rf "$tmp"
fi

# Material icon glyphs (SVG) from the npm package, unpacked into the build tree like the
# fonts (never committed); VORN_PLIX_ICON_DIR points the app at another folder.
MATERIAL_ICONS_VERSION="0.14.15"
ICON_DIR="build/icons"
if [[ "$(cat "$ICON_DIR/.done" 2>/dev/null)" != "$MATERIAL_ICONS_VERSION" ]]; then
  rm -rf "$ICON_DIR"
  mkdir -p "$ICON_DIR"
  tmp=$(mktemp -d)
  if (cd "$tmp" && npm pack "@material-design-icons/svg@$MATERIAL_ICONS_VERSION" --silent >/dev/null 2>&1); then
    tar -xzf "$tmp"/material-design-icons-svg-*.tgz -C "$tmp"
    cp -r "$tmp/package/filled" "$tmp/package/outlined" "$ICON_DIR/" && cp "$tmp/package/LICENSE" "$ICON_DIR/" &&
      echo "$MATERIAL_ICONS_VERSION" >"$ICON_DIR/.done"
  else
    echo "[setup] the Material icon package could not be fetched; the editor's icons stay empty"
  fi
  rm -rf "$tmp"
fi

# The tests' outside clients (npm packages pinned by a package.json and its lockfile), each
# folder installed again only when its lockfile changed; tests that need them skip without.
install_locked_npm() {
  local dir="$1"
  [[ -f "$dir/package-lock.json" ]] && command -v npm >/dev/null || return 0
  cmp -s "$dir/package-lock.json" "$dir/node_modules/.vp-lock" 2>/dev/null && return 0
  if (cd "$dir" && npm ci --no-audit --no-fund --silent >/dev/null 2>&1); then
    cp "$dir/package-lock.json" "$dir/node_modules/.vp-lock"
  else
    echo "[setup] the npm packages of $dir could not be installed; their tests are skipped"
  fi
}
install_locked_npm tests
install_locked_npm tests/mcp_client
install_locked_npm tests/js_client

#!/usr/bin/env bash
# Configures (once) and builds the tree in build/: the given targets, or everything.
set -euo pipefail
cd "$(dirname "$0")/.."
# Say plainly when the build folder cannot be written, before set-up trips over it.
if [[ -e build && ! -w build ]] || [[ ! -e build && ! -w . ]]; then
  echo "[build] cannot write to $(pwd)/build: make it writable (or remove it) and run again" >&2
  exit 1
fi
bash scripts/setup.sh
# VP_BUILD_TYPE=RelWithDebInfo (or Debug) gives a build with debug information.
build_type="${VP_BUILD_TYPE:-Release}"
# VORN_PLIX_WERROR=ON (as the tests' run sets it) makes warnings in src/ and server/ errors;
# unset, the folder keeps what it was configured with.
werror=()
[[ -n "${VORN_PLIX_WERROR:-}" ]] && werror=(-DVORN_PLIX_WERROR="$VORN_PLIX_WERROR")
# A build folder made by another generator or build type is configured again in place.
if [[ ! -f build/build.ninja ]] || ! grep -qx "CMAKE_BUILD_TYPE:STRING=$build_type" build/CMakeCache.txt 2>/dev/null ||
   { [[ -n "${VORN_PLIX_WERROR:-}" ]] && ! grep -qx "VORN_PLIX_WERROR:BOOL=$VORN_PLIX_WERROR" build/CMakeCache.txt; }; then
  if [[ -f build/CMakeCache.txt ]] && ! grep -qx 'CMAKE_GENERATOR:INTERNAL=Ninja' build/CMakeCache.txt; then
    rm -f build/CMakeCache.txt
    rm -rf build/CMakeFiles
  fi
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${werror[@]}"
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j"$(nproc)" "${targets[@]}"

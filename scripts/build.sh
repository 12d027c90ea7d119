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
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build build -j"$(nproc)" "${targets[@]}"

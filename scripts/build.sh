#!/usr/bin/env bash
# Configures (once) and builds the tree in build/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if [[ ! -f build/build.ninja ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# A header added since the last build can be missed by the moc step's time stamp; a
# fresh scan costs little and moc itself still runs only for changed headers.
find build -path '*_autogen/timestamp' -delete 2>/dev/null || true
cmake --build build -j"$(nproc)"

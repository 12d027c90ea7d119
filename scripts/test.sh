#!/usr/bin/env bash
# Builds everything (tests and benchmarks), then runs every test (GUI tests offscreen).
# Benchmarks are built, not run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 300

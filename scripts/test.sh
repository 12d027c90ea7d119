#!/usr/bin/env bash
# Builds everything (tests and benchmarks), then runs every test (GUI tests offscreen).
# Benchmarks are built, not run.
set -euo pipefail
cd "$(dirname "$0")/.."
# A new compiler warning in the app or the server fails the run.
VORN_PLIX_WERROR=ON bash scripts/build.sh
export QT_QPA_PLATFORM=offscreen
# The tests' scratch files (databases, statements, server clusters) go to memory when the
# machine has a tmpfs: on disk most of the test run was waiting for fsync.
# A small one (a container's 64 MB) would fill up, so the scratch stays on disk then.
shm_free_mb="$(df --output=avail -BM /dev/shm 2>/dev/null | tail -n 1 | tr -dc '0-9')"
if [[ -d /dev/shm && -w /dev/shm && "${shm_free_mb:-0}" -ge 4096 ]]; then
  scratch="$(mktemp -d /dev/shm/vorn-plix-tests.XXXXXX)"
  # The cloud tests' PostgreSQL runs as its own user and must reach its folder in here.
  chmod 755 "$scratch"
  trap 'rm -rf "$scratch"' EXIT
  export TMPDIR="$scratch"
fi
# Freed memory stays with a test process for its next allocation rather than going back to
# the kernel: fresh pages' faults were most of the large import tests' time (the services
# suites took 137 s on two cores without this, 83 s with it).
export GLIBC_TUNABLES="${GLIBC_TUNABLES:+$GLIBC_TUNABLES:}glibc.malloc.mmap_threshold=4294967296:glibc.malloc.trim_threshold=4294967296"
cd build
# No retry: a test that fails once is a fault, in the test or in the product, to be found.
ctest --output-on-failure -j"$(nproc)" --timeout 300

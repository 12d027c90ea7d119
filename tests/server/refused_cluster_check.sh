#!/usr/bin/env bash
# A cloud test whose PostgreSQL refuses to start fails with PostgreSQL's own reason: here a
# scratch folder so deep that the cluster's socket path passes the system's limit.
set -euo pipefail
bin="$1"
base="$(mktemp -d "${TMPDIR:-/tmp}/vp-deep.XXXXXX")"
trap 'rm -rf "$base"' EXIT
deep="$base/$(printf 'd%.0s' {1..110})"
mkdir -p "$deep"
chmod 755 "$base" "$deep"
TMPDIR="$deep" bash "$(dirname "$0")/../support/fails_saying.sh" "is too long" \
  "$bin" --gtest_filter=ServerCore.PublishableKeyAloneReadsAsAnon

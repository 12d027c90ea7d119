#!/usr/bin/env bash
# fails_saying.sh PATTERN COMMAND [ARGS...]: passes when COMMAND fails and its output has PATTERN
# (a fixed string), so a run that should refuse cannot pass by ending with 0 or by failing mute.
pattern="$1"
shift
out="$("$@" 2>&1)"
rc=$?
printf '%s\n' "$out" | tail -n 20
if [[ $rc -eq 0 ]]; then
  echo "ended with 0; expected a failure saying: $pattern"
  exit 1
fi
printf '%s\n' "$out" | grep -qF -- "$pattern" || { echo "failed ($rc) without saying: $pattern"; exit 1; }

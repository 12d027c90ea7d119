#!/usr/bin/env bash
# A benchmark binary given a filter that names no case must fail and say so.
bin="$1"
out="$("$bin" --benchmark_filter='^no such case$' 2>&1)"
rc=$?
printf '%s\n' "$out"
if [[ $rc -eq 0 ]]; then
  echo "the run measured nothing and still ended with 0"
  exit 1
fi
grep -q 'no benchmark matches the filter "^no such case$"' <<<"$out" || { echo "no word of the empty filter"; exit 1; }

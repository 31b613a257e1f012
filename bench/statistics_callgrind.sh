#!/usr/bin/env bash
# Instructions of one call of score_lambda_statistics (or of the plain series
# of bench/plain_sigma.hpp) under callgrind, for one case of
# bench/statistics_bench.cpp: BLOSUM62, BLOSUM30, PAM500 (Robinson
# frequencies) or SCHNEIDER (uniform).
#
#   bench/statistics_callgrind.sh BUILD_DIR CASE [plain] [CALLS]
set -euo pipefail

build=${1:?usage: bench/statistics_callgrind.sh BUILD_DIR CASE [plain] [CALLS]}
case=${2:?usage: bench/statistics_callgrind.sh BUILD_DIR CASE [plain] [CALLS]}
request=$case
function=score_lambda_statistics
if [ "${3:-}" = plain ]; then
  request="$case,plain"
  function='score_lambda_bench::plain_figures*'
  shift
fi
calls=${3:-3}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect="$function" \
  "$build/bench/statistics_bench" --driver="$request" "$calls" >/dev/null 2>&1
total=$(callgrind_annotate "$out" 2>/dev/null |
  awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
printf 'callgrind: %s%s, %d calls: %.0f instructions per call\n' "$case" \
  "$([ "$request" != "$case" ] && echo ' (plain series)')" "$calls" "$((total / calls))"

#!/usr/bin/env bash
# The machine's ceiling for the gapped kernel's thread scaling: cells per
# second of one single-thread copy of the AVX2 kernel alone, then of COPIES
# copies at once (separate processes, so nothing is shared but the chip),
# ROUNDS times; prints each copy's rate and the mean ratio to the one alone.
#
#   bench/gapped_processes.sh BUILD_DIR [COPIES] [ROUNDS] [BATCHES]
set -euo pipefail

build=${1:?usage: bench/gapped_processes.sh BUILD_DIR [COPIES] [ROUNDS] [BATCHES]}
copies=${2:-8}
rounds=${3:-2}
batches=${4:-40}
bench="$build/bench/gapped_bench"
source "$(dirname "$0")/alone_and_together.sh"

for round in $(seq "$rounds"); do
  alone_and_together "$copies" "$bench" --rate avx2 1 "$batches"
  echo "round $round: alone $alone cells/s; $copies at once: $together"
  echo "$alone $together" | awk -v n="$copies" \
    '{ s = 0; for (k = 2; k <= NF; k++) s += $k; printf "  mean of the %d: %.3g cells/s, %.2f of the one alone\n", n, s / n, s / n / $1 }'
done

#!/usr/bin/env bash
# The machine's ceiling for the batch rows' scaling: the seconds of one
# single-thread batch (score_lambda_solve_many on 1 thread) alone, then of
# COPIES such batches at once (separate processes, so nothing is shared but
# the chip), then of the same batch on COPIES threads of one process,
# ROUNDS times; prints each and the figures per copy and per thread against
# the one alone.
#
#   bench/batch_processes.sh BUILD_DIR [COPIES] [ROUNDS] [MATRICES]
set -euo pipefail

build=${1:?usage: bench/batch_processes.sh BUILD_DIR [COPIES] [ROUNDS] [MATRICES]}
copies=${2:-8}
rounds=${3:-2}
matrices=${4:-1000}
bench="$build/bench/score_lambda_bench"
source "$(dirname "$0")/alone_and_together.sh"

for round in $(seq "$rounds"); do
  alone_and_together "$copies" "$bench" --batch="$matrices" --batch-seconds=1
  threads=$("$bench" --batch="$matrices" --batch-seconds="$copies")
  echo "round $round: alone $alone s; $copies at once: $together s; on $copies threads: $threads s"
  echo "$alone $threads $together" | awk -v n="$copies" '{
    s = 0; w = 0
    for (k = 3; k <= NF; k++) { s += $k; if ($k > w) w = $k }
    printf "  %d processes: %.2f of the one alone on average, %.2f for the slowest; %d threads: %.2f per thread\n",
           n, $1 / (s / n), $1 / w, n, $1 / $2 / n
  }'
done

#!/usr/bin/env bash
# Instruction count of process_array under callgrind, per call, split into
# the exponential, the allocator, the LU decomposition, the back-substitution
# and the rest (exclusive counts of the functions in each group).
#
#   bench/callgrind.sh BUILD_DIR [MATRIX_FILE] [CALLS]
#
# BUILD_DIR holds bench/callgrind_driver; the matrix defaults to BLOSUM62.
set -euo pipefail

build=${1:?usage: bench/callgrind.sh BUILD_DIR [MATRIX_FILE] [CALLS]}
matrix=${2:-"$(dirname "$0")/../data/matrices/BLOSUM62"}
calls=${3:-3}
out=$(mktemp)
trap 'rm -f "$out"' EXIT

valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect=process_array \
  "$build/bench/callgrind_driver" "$matrix" "$calls" >/dev/null 2>&1

callgrind_annotate --inclusive=no --threshold=100 "$out" 2>/dev/null | awk -v calls="$calls" \
  -v matrix="$(basename "$matrix")" '
  /PROGRAM TOTALS/ { gsub(",", "", $1); total = $1; next }
  /^ *[0-9,]+ +\(/ {
    ir = $1; gsub(",", "", ir)
    if ($0 ~ /exp/ && $0 ~ /libm/ || $0 ~ /e_exp\.c|w_exp/) group["exp"] += ir
    else if ($0 ~ /malloc\.c|malloc\/|:free|:malloc/) group["allocator"] += ir
    else if ($0 ~ /ludcmp|lu_factor/) group["LU decomposition"] += ir
    else if ($0 ~ /lubksb|inverse_columns/) group["back-substitution"] += ir
    else group["other"] += ir
  }
  END {
    printf "callgrind: %s, %d calls of process_array\n", matrix, calls
    printf "  %-20s %14.0f\n", "Ir per call", total / calls
    n = split("exp,allocator,LU decomposition,back-substitution,other", names, ",")
    for (k = 1; k <= n; k++)
      printf "  %-20s %14.0f  %5.1f%%\n", names[k], group[names[k]] / calls,
             100 * group[names[k]] / total
  }'

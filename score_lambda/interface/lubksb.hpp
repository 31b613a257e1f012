// Forward and back substitution with the factors of ludcmp.
#pragma once

#include "interface/export.hpp"

// Solves A x = b for one right-hand side b[1..n], in place, with `a` and
// `indx` as ludcmp left them (both only read; `indx` is declared without
// const as its callers declare it). Leading zeros of the permuted
// right-hand side are skipped in the forward pass.
SCORE_LAMBDA_STAGE void lubksb(double **a, int n, int *indx, double b[]);

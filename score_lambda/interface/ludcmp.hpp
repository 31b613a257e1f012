// LU decomposition with Crout's method and implicit partial pivoting.
#pragma once

#include "interface/export.hpp"

// Replaces a[1..n][1..n] by the LU factors of its row-permuted self: L's
// multipliers below the diagonal (unit diagonal not stored), U on and above.
// indx[j] is the row exchanged with row j at column j; *d is +1.0 or -1.0 by
// the parity of the exchanges, so det A = d * a[1][1] * ... * a[n][n].
// A pivot of exactly 0 becomes 1e-20, so a singular matrix gives a tiny
// determinant, not zero. A row with no non-zero magnitude ends the process
// through nrerror(kSingularRowText) ("Singular matrix in routine LUDCMP").
SCORE_LAMBDA_STAGE void ludcmp(double **a, int n, int *indx, double *d);

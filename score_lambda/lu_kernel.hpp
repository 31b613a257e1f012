// LU decomposition with Crout's method and implicit partial pivoting, written
// once over the lane type V (lanes.hpp): V = double is ludcmp itself; a
// vector type factorises 2 or 4 matrices side by side, each lane with its own
// pivot rows, in exactly the scalar sequence of operations.
#pragma once

#include "lanes.hpp"
#include "nrutil.hpp"

// Stands in for a pivot that comes out exactly zero.
const double kTinyPivot = 1.0e-20;

// Replaces a[1..n][1..n] (each entry holding the lanes' matrices) by the LU
// factors of each lane's row-permuted matrix. indx[(j - 1) * L + l + 1] is
// the row exchanged with row j at column j in lane l (L lanes); *d is +1.0 or
// -1.0 per lane by the parity of its exchanges. vv[1..n] and col[1..n] are
// scratch. A pivot of exactly 0 becomes 1e-20. A row with no non-zero
// magnitude in some lane ends the process through nrerror.
template <class V>
__attribute__((always_inline)) inline void lu_factor(V **a, int n, int *indx, V *d, V *vv,
                                                      V *col) {
  const int L = Lanes<V>::kCount;
  const V zero = broadcast<V>(0.0);
  *d = broadcast<V>(1.0);

  // vv[i] = 1 / largest magnitude of row i; a NaN is never taken.
  for (int i = 1; i <= n; i++) {
    const V *row = a[i];
    V big = zero;
    for (int j = 1; j <= n; j++) {
      V temp = magnitude(row[j]);
      big = temp > big ? temp : big;
    }
    if (any_lane(big == zero)) nrerror("Singular matrix in routine LUDCMP");
    vv[i] = 1.0 / big;
  }

  // col[k] = a[k][j] for k < j once the upper part of column j is done, so
  // that the inner products read two arrays in memory order.
  for (int j = 1; j <= n; j++) {
    // Upper part: a[i][j] -= sum over k < i of a[i][k] * a[k][j]. Rows go
    // in pairs that share the loads of col[k]; row i + 1 takes its last
    // term, k = i, once row i is done. Each sum keeps its own order.
    int i = 1;
    for (; i + 1 < j; i += 2) {
      V *row0 = a[i];
      V *row1 = a[i + 1];
      V sum0 = row0[j], sum1 = row1[j];
#pragma GCC unroll 2
      for (int k = 1; k < i; k++) {
        sum0 -= row0[k] * col[k];
        sum1 -= row1[k] * col[k];
      }
      col[i] = sum0;
      row0[j] = sum0;
      sum1 -= row1[i] * sum0;
      col[i + 1] = sum1;
      row1[j] = sum1;
    }
    for (; i < j; i++) {
      V *row = a[i];
      V sum = row[j];
      for (int k = 1; k < i; k++) sum -= row[k] * col[k];
      col[i] = sum;
      row[j] = sum;
    }

    // Diagonal and lower part: a[i][j] -= sum over k < j of a[i][k] *
    // a[k][j], rows in pairs as above, then the pivot search in row order.
    // Ties go to the last row; when no scaled magnitude qualifies (all NaN),
    // row j itself stays the pivot row.
    V big = zero;
    V imax = broadcast<V>(j);
    for (i = j; i <= n; i += 2) {
      V *row0 = a[i];
      V *row1 = i < n ? a[i + 1] : row0;  // odd count: row i twice
      V sum0 = row0[j], sum1 = row1[j];
#pragma GCC unroll 2
      for (int k = 1; k < j; k++) {
        sum0 -= row0[k] * col[k];
        sum1 -= row1[k] * col[k];
      }
      row0[j] = sum0;
      V dum = vv[i] * magnitude(sum0);
      imax = dum >= big ? broadcast<V>(i) : imax;
      big = dum >= big ? dum : big;
      if (i == n) break;
      row1[j] = sum1;
      dum = vv[i + 1] * magnitude(sum1);
      imax = dum >= big ? broadcast<V>(i + 1) : imax;
      big = dum >= big ? dum : big;
    }

    // Row exchange, per lane: rows j and imax swap entry by entry over all
    // columns, d changes sign, and row j's scale factor moves to row imax.
    V *pivot_row = a[j];
    for (int l = 0; l < L; l++) {
      int r = static_cast<int>(lane(imax, l));
      indx[(j - 1) * L + l + 1] = r;
      bool seen = r == j;  // nothing to exchange, or done with a lower lane
      for (int m = 0; m < l && !seen; m++) seen = static_cast<int>(lane(imax, m)) == r;
      if (seen) continue;
      const auto in_lane = imax == broadcast<V>(r);
      V *other = a[r];
      for (int k = 1; k <= n; k++) {
        V upper = pivot_row[k], lower = other[k];
        pivot_row[k] = in_lane ? lower : upper;
        other[k] = in_lane ? upper : lower;
      }
      vv[r] = in_lane ? vv[j] : vv[r];
    }
    *d = imax != broadcast<V>(j) ? -*d : *d;

    pivot_row[j] = pivot_row[j] == zero ? broadcast<V>(kTinyPivot) : pivot_row[j];

    if (j != n) {
      V dum = 1.0 / pivot_row[j];
      for (int i2 = j + 1; i2 <= n; i2++) a[i2][j] *= dum;
    }
  }
}

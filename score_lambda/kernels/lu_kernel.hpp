// LU decomposition with Crout's method and implicit partial pivoting, written
// once over the lane type V (lanes.hpp): V = double is ludcmp itself; a
// vector type factorises 2 or 4 matrices side by side, each lane with its own
// pivot rows, in exactly the scalar sequence of operations.
#pragma once

#include <limits>

#include "kernels/lanes.hpp"

// Stands in for a pivot that comes out exactly zero.
const double kTinyPivot = 1.0e-20;
// Middle line of the fatal report of a row with no non-zero magnitude, which
// the decomposition cannot scale.
inline constexpr char kSingularRowText[] = "Singular matrix in routine LUDCMP";

// Rows of a factorisation step side by side: sum[r] = rows[r][j] minus
// rows[r][k] * col[k] over k = 1..k_end-1, each in order k = 1.., the R rows
// sharing the loads of col[k].
template <class V, int R>
__attribute__((always_inline)) inline void subtract_products(V *const *rows, int j, int k_end,
                                                              const V *col, V *sum) {
#pragma GCC unroll 8
  for (int r = 0; r < R; r++) sum[r] = rows[r][j];
#pragma GCC unroll 2
  for (int k = 1; k < k_end; k++) {
    const V c = col[k];
#pragma GCC unroll 8
    for (int r = 0; r < R; r++) sum[r] -= rows[r][k] * c;
  }
}

// Rows i..i+R-1 (all above row j) of the upper part of column j:
// a[i + r][j] -= sum over k < i + r of a[i + r][k] * a[k][j]. Row i + r
// takes its last r terms, k = i..i+r-1, once the rows before it are done.
// Each result also goes to col[i + r].
template <class V, int R>
__attribute__((always_inline)) inline void upper_rows(V **a, int i, int j, V *col) {
  V *rows[R];
  V sum[R];
#pragma GCC unroll 8
  for (int r = 0; r < R; r++) rows[r] = a[i + r];
  subtract_products<V, R>(rows, j, i, col, sum);
#pragma GCC unroll 8
  for (int r = 0; r < R; r++) {
#pragma GCC unroll 8
    for (int m = 0; m < r; m++) sum[r] -= rows[r][i + m] * col[i + m];
    col[i + r] = sum[r];
    rows[r][j] = sum[r];
  }
}

// Rows i..i+R-1 (row j or below) of column j: first their multipliers of
// column j - 1 are scaled by `scale` (1 / the pivot of column j - 1; skipped
// for j = 1), then a[i + r][j] -= sum over k < j of a[i + r][k] * a[k][j],
// then the pivot search goes on through these rows in order: the scaled
// magnitude vv[i + r] * |a[i + r][j]| becomes the largest, *big, when at
// least as large, and its row *imax (numbers[r] is r in every lane).
template <class V, int R>
__attribute__((always_inline)) inline void lower_rows(V **a, int i, int j, const V *col,
                                                       const V *vv, const V *numbers, V scale,
                                                       V *big, V *imax) {
  V *rows[R];
  V sum[R];
#pragma GCC unroll 8
  for (int r = 0; r < R; r++) {
    rows[r] = a[i + r];
    if (j > 1) rows[r][j - 1] *= scale;
  }
  subtract_products<V, R>(rows, j, j, col, sum);
#pragma GCC unroll 8
  for (int r = 0; r < R; r++) {
    rows[r][j] = sum[r];
    V dum = vv[i + r] * magnitude(sum[r]);
    *imax = dum >= *big ? numbers[i + r] : *imax;
    *big = dum >= *big ? dum : *big;
  }
}

// Rows that go through the inner products side by side, above and below the
// diagonal (powers of 2; the rows left over go in blocks of half as many, and
// so on down to 1).
const int kUpperRowsPerBlock = 4;
const int kLowerRowsPerBlock = 8;

// Upper part of column j for rows i..j-1, fewer than 2 R of them: a block of
// R rows where they fit, then the rest in blocks of R / 2, ..., 1.
template <class V, int R>
__attribute__((always_inline)) inline void upper_rest(V **a, int i, int j, V *col) {
  if (i + R - 1 < j) {
    upper_rows<V, R>(a, i, j, col);
    i += R;
  }
  if constexpr (R > 1) upper_rest<V, R / 2>(a, i, j, col);
}

// Rows i..n (fewer than 2 R of them) of column j as lower_rows takes them,
// in row order: a block of R rows where they fit, then blocks of R / 2, ..., 1.
template <class V, int R>
__attribute__((always_inline)) inline void lower_rest(V **a, int i, int n, int j, const V *col,
                                                       const V *vv, const V *numbers, V scale,
                                                       V *big, V *imax) {
  if (i + R - 1 <= n) {
    lower_rows<V, R>(a, i, j, col, vv, numbers, scale, big, imax);
    i += R;
  }
  if constexpr (R > 1) lower_rest<V, R / 2>(a, i, n, j, col, vv, numbers, scale, big, imax);
}

// Replaces a[1..n][1..n] (each entry holding the lanes' matrices) by the LU
// factors of each lane's row-permuted matrix. indx[(j - 1) * L + l + 1] is
// the row exchanged with row j at column j in lane l (L lanes); *d is +1.0 or
// -1.0 per lane by the parity of its exchanges. vv[1..n] and col[1..n] are
// scratch, and n + 1 lane values on the stack. A pivot of exactly 0 becomes
// 1e-20. Returns false, before any elimination, when some row of some lane
// has no non-zero magnitude (all 0 or NaN; kSingularRowText); else true.
template <class V>
__attribute__((always_inline)) inline bool lu_factor(V **a, int n, int *indx, V *d, V *vv,
                                                      V *col) {
  const int L = Lanes<V>::kCount;
  const V zero = broadcast<V>(0.0);
  *d = broadcast<V>(1.0);

  // numbers[i] = i in every lane: the rows the pivot search records.
  V *numbers = static_cast<V *>(__builtin_alloca_with_align((n + 1) * sizeof(V), 8 * sizeof(V)));

  // vv[i] = 1 / largest magnitude of row i; a NaN is never taken. The
  // smallest of those magnitudes tells, once all rows are seen, whether some
  // row of some lane has none that is non-zero.
  V least = broadcast<V>(std::numeric_limits<double>::infinity());
  for (int i = 1; i <= n; i++) {
    numbers[i] = broadcast<V>(i);
    const V *row = a[i];
    V big = zero;
#pragma GCC unroll 4
    for (int j = 1; j <= n; j++) {
      V temp = magnitude(row[j]);
      big = temp > big ? temp : big;
    }
    least = big < least ? big : least;
    vv[i] = 1.0 / big;
  }
  if (any_lane(least == zero)) return false;

  // col[k] = a[k][j] for k < j once the upper part of column j is done, so
  // that the inner products read two arrays in memory order. The multipliers
  // of column j are scaled by 1 / pivot while column j + 1 is worked, just
  // before its inner products first read them.
  V scale = zero;
  for (int j = 1; j <= n; j++) {
    const int up = kUpperRowsPerBlock, low = kLowerRowsPerBlock;
    int i = 1;
    for (; i + up - 1 < j; i += up) upper_rows<V, up>(a, i, j, col);
    upper_rest<V, up / 2>(a, i, j, col);

    // Diagonal and lower part, then the pivot search in row order. Ties go
    // to the last row; when no scaled magnitude qualifies (all NaN), row j
    // itself stays the pivot row.
    V big = zero;
    V imax = broadcast<V>(j);
    for (i = j; i + low - 1 <= n; i += low)
      lower_rows<V, low>(a, i, j, col, vv, numbers, scale, &big, &imax);
    lower_rest<V, low / 2>(a, i, n, j, col, vv, numbers, scale, &big, &imax);

    // Row exchange, per lane: rows j and imax swap entry by entry over all
    // columns, d changes sign, and row j's scale factor moves to row imax.
    V *pivot_row = a[j];
    const bool exchanges = any_lane(imax != broadcast<V>(j));
    for (int l = 0; l < L && !exchanges; l++) indx[(j - 1) * L + l + 1] = j;
    for (int l = 0; l < L && exchanges; l++) {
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
    if (exchanges) *d = imax != broadcast<V>(j) ? -*d : *d;

    pivot_row[j] = pivot_row[j] == zero ? broadcast<V>(kTinyPivot) : pivot_row[j];
    if (j != n) scale = 1.0 / pivot_row[j];
  }
  return true;
}

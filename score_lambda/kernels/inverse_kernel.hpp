// The inverse of LU factors column by column and its sums, written once over
// the lane type V (lanes.hpp), each lane performing exactly the scalar
// sequence: for column j, lubksb on the unit vector e_j (the permutation
// applied first, no subtraction before its first non-zero entry, then the
// forward and the back substitution), followed by the running sums. Several
// columns go through the substitutions side by side, sharing the loads of
// each row of the factors; every sum of every column keeps its own order.
#pragma once

#include "kernels/lanes.hpp"

// Columns of the inverse that one pass of the substitutions carries (a power
// of 2: the columns left over go in passes of half as many, and so on).
const int kColumnsPerPass = 8;

// True when v is finite in every lane.
template <class V>
__attribute__((always_inline)) inline bool finite_in_every_lane(V v) {
  V zero_if_finite = v - v;  // NaN for an infinite or NaN v
  return !any_lane(zero_if_finite != zero_if_finite);
}

// Forward then back substitution of C columns side by side, in place: column
// c is the permuted unit vector with its 1 at row first[c] of each lane, and
// w[c][1..n] receives its solution. No lane of any of the C columns has its
// 1 above row `lo`. Masked, term k of a forward row counts only in the lanes
// whose 1 is at or above row k, as lubksb starts subtracting at the first
// non-zero entry. Unmasked, every term from lo on counts, which gives the
// same bits when the multipliers are finite: above the 1 each product is a
// zero, and the running sum there is +0, which stays +0 when a zero of
// either sign is subtracted. A multiplier that is not finite makes a NaN of
// such a product instead, and the NaN reaches the column's solution and so
// the total of the sums: a total that is finite in every lane proves that
// the unmasked pass gave the masked pass's bits.
//
// Staggered, column c has its 1 at row lo + c in every lane (and row
// lo + C - 1 is within n). Every row then takes, masked or not, exactly the
// terms from each column's 1 on: of the terms k = lo..lo+C-1 a triangle,
// column c from k = lo + c, and the terms after those in all columns
// together; rows lo..lo+C-1 leave each column after theirs at 0.
template <class V, int C, bool kMasked>
__attribute__((always_inline)) inline void substitute_columns(V *const *a, int n, V *const *w,
                                                               const V *first, int lo,
                                                               bool staggered) {
  const V zero = broadcast<V>(0.0), one = broadcast<V>(1.0);
  V sum[C];
  // Above row lo every column is 0 in every lane.
  V here = zero;  // the row number, in every lane
  int i = 1;
  for (; i < lo; i++) {
    here += one;
#pragma GCC unroll 8
    for (int c = 0; c < C; c++) w[c][i] = zero;
  }
  const V *from_lo[C];  // from_lo[c][m] = w[c][lo + m]
#pragma GCC unroll 8
  for (int c = 0; c < C; c++) from_lo[c] = w[c] + lo;
  if (staggered) {  // row lo + r holds the 1 of column r; the columns after r are still 0
#pragma GCC unroll 8
    for (int r = 0; r < C; r++, i++) {
      const V *row = a[i] + lo;
#pragma GCC unroll 8
      for (int c = 0; c < C; c++) sum[c] = c == r ? one : zero;
#pragma GCC unroll 8
      for (int m = 0; m < r; m++) {
        const V factor = row[m];
#pragma GCC unroll 8
        for (int c = 0; c <= m; c++) sum[c] -= factor * from_lo[c][m];
      }
#pragma GCC unroll 8
      for (int c = 0; c < C; c++) w[c][i] = sum[c];
    }
    for (; i <= n; i++) {  // below every 1
      const V *row = a[i] + lo;
#pragma GCC unroll 8
      for (int c = 0; c < C; c++) sum[c] = zero;
#pragma GCC unroll 8
      for (int m = 0; m < C; m++) {
        const V factor = row[m];
#pragma GCC unroll 8
        for (int c = 0; c <= m; c++) sum[c] -= factor * from_lo[c][m];
      }
#pragma GCC unroll 2
      for (int m = C; m < i - lo; m++) {
        const V factor = row[m];
#pragma GCC unroll 8
        for (int c = 0; c < C; c++) sum[c] -= factor * from_lo[c][m];
      }
#pragma GCC unroll 8
      for (int c = 0; c < C; c++) w[c][i] = sum[c];
    }
  } else {
    for (; i <= n; i++) {
      const V *row = a[i];
      here += one;
#pragma GCC unroll 8
      for (int c = 0; c < C; c++) sum[c] = here == first[c] ? one : zero;
#pragma GCC unroll 2
      for (int k = lo; k < i; k++) {
        const V factor = row[k];
#pragma GCC unroll 8
        for (int c = 0; c < C; c++) {
          if (kMasked) {
            V next = sum[c] - factor * w[c][k];
            sum[c] = broadcast<V>(k) >= first[c] ? next : sum[c];
          } else {
            sum[c] -= factor * w[c][k];
          }
        }
      }
#pragma GCC unroll 8
      for (int c = 0; c < C; c++) w[c][i] = sum[c];
    }
  }

  for (int i = n; i >= 1; i--) {
    const V *row = a[i];
#pragma GCC unroll 8
    for (int c = 0; c < C; c++) sum[c] = w[c][i];
#pragma GCC unroll 2
    for (int k = i + 1; k <= n; k++) {
      const V factor = row[k];
#pragma GCC unroll 8
      for (int c = 0; c < C; c++) sum[c] -= factor * w[c][k];
    }
    const V pivot = row[i];
#pragma GCC unroll 8
    for (int c = 0; c < C; c++) w[c][i] = sum[c] / pivot;
  }
}

// Columns j..j+C-1 of the inverse into y[j..j+C-1][1..n], and their part of
// the sums: *total and q[1..n] carried on, p[j..j+C-1] set. start is laid
// out as in inverse_sums; staggered when no lane interchanged a row, so that
// column j + c has its 1 at row j + c. first[1..C] is scratch.
template <class V, int C>
__attribute__((always_inline)) inline void inverse_pass(V *const *a, int n, const int *start,
                                                         int j, bool finite, bool staggered,
                                                         V *const *y, V *p, V *q, V *first,
                                                         V *total) {
  const int L = Lanes<V>::kCount;
  const V zero = broadcast<V>(0.0);
  V *w[C];
  int lo = n;
#pragma GCC unroll 8
  for (int c = 0; c < C; c++) {
    w[c] = y[j + c];
    for (int l = 0; l < L; l++) {
      int r = start[(j + c - 1) * L + l + 1];
      set_lane(first[c + 1], l, r);
      lo = r < lo ? r : lo;
    }
  }

  if (finite)
    substitute_columns<V, C, false>(a, n, w, first + 1, lo, staggered);
  else
    substitute_columns<V, C, true>(a, n, w, first + 1, lo, staggered);

  V sum_all = *total;
#pragma GCC unroll 8
  for (int c = 0; c < C; c++) {
    const V *x = w[c];
#pragma GCC unroll 4
    for (int i = 1; i <= n; i++) sum_all += x[i];
  }
  *total = sum_all;
  V p_j[C];
#pragma GCC unroll 8
  for (int c = 0; c < C; c++) p_j[c] = zero;
  for (int i = 1; i <= n; i++) {
    V q_i = q[i];
#pragma GCC unroll 8
    for (int c = 0; c < C; c++) {
      p_j[c] += w[c][i];
      q_i += w[c][i];
    }
    q[i] = q_i;
  }
#pragma GCC unroll 8
  for (int c = 0; c < C; c++) p[j + c] = p_j[c];
}

// The passes over columns *j.. in groups of C, then of C / 2, ..., 1 while
// columns remain; C is a power of 2.
template <class V, int C>
__attribute__((always_inline)) inline void inverse_passes(V *const *a, int n, const int *start,
                                                           int *j, bool finite, bool staggered,
                                                           V *const *y, V *p, V *q, V *first,
                                                           V *total) {
  for (; *j + C - 1 <= n; *j += C)
    inverse_pass<V, C>(a, n, start, *j, finite, staggered, y, p, q, first, total);
  if constexpr (C > 1)
    inverse_passes<V, C / 2>(a, n, start, j, finite, staggered, y, p, q, first, total);
}

// Given the factors a[1..n][1..n] and interchange record indx (layout of
// lu_factor) of each lane, writes column j of each lane's inverse to
// y[j][1..n] (y's entries hold the lanes; y is the substitutions' working
// storage), the column sums to p[1..n], the row sums to q[1..n], and the
// total to *total. The total runs column after column, each column from its
// first row to its last; p[j] down column j; q[i] across row i in column
// order. b[1..n], start[1..n * L] and holds[1..n] are scratch.
template <class V>
__attribute__((always_inline)) inline void inverse_sums(V **a, int n, const int *indx, V **y,
                                                         V *p, V *q, V *b, int *start,
                                                         int *holds, V *total) {
  const int L = Lanes<V>::kCount;
  const V zero = broadcast<V>(0.0);

  // start[(j - 1) * L + l + 1]: the row at which lane l's interchanges put
  // the 1 of e_j. The forward pass exchanges b[i] and b[indx[i]] at step i
  // and only then computes b[i], so it solves with the permuted e_j, whose
  // first (and only) non-zero entry is there. With no interchange in any
  // lane each 1 stays where it is, and indx itself reads as that table.
  bool exchanged = false;
  for (int r = 1; r <= n; r++)
#pragma GCC unroll 4
    for (int l = 0; l < L; l++) exchanged |= indx[(r - 1) * L + l + 1] != r;
  const int *starts = indx;
  if (exchanged) {
    starts = start;
    for (int l = 0; l < L; l++) {
      int first_exchange = 1;  // no interchange before this step
      while (first_exchange <= n && indx[(first_exchange - 1) * L + l + 1] == first_exchange)
        first_exchange++;
      if (first_exchange > n) {  // none at all: each 1 stays where it is
        for (int r = 1; r <= n; r++) start[(r - 1) * L + l + 1] = r;
        continue;
      }
      for (int r = 1; r <= n; r++) holds[r] = r;  // holds[r]: whose entry is at row r
      for (int i = first_exchange; i <= n; i++) {
        int ip = indx[(i - 1) * L + l + 1];
        if (ip == i) continue;
        int t = holds[i];
        holds[i] = holds[ip];
        holds[ip] = t;
      }
      for (int r = 1; r <= n; r++) start[(holds[r] - 1) * L + l + 1] = r;
    }
  }

  // Unmasked first; should the total come out not finite in some lane, a
  // multiplier may have met a zero above a column's 1, and the masked passes
  // are done over from the start (they give the right bits in any case).
  // With no interchange the passes are staggered, which take exactly the
  // masked terms either way: the first pass's bits are already the masked
  // ones, and a second would repeat them.
  V sum_all;
  for (int masked = 0; masked <= 1; masked++) {
    sum_all = zero;
    for (int i = 1; i <= n; i++) q[i] = zero;
    int j = 1;
    inverse_passes<V, kColumnsPerPass>(a, n, starts, &j, masked == 0, !exchanged, y, p, q, b,
                                       &sum_all);
    if (!exchanged || finite_in_every_lane(sum_all)) break;
  }
  *total = sum_all;
}

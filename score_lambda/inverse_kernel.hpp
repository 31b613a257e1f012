// The inverse of LU factors column by column and its sums, written once over
// the lane type V (lanes.hpp), each lane performing exactly the scalar
// sequence: for column j, lubksb on the unit vector e_j (the permutation
// applied first, no subtraction before its first non-zero entry, then the
// forward and the back substitution), followed by the running sums.
#pragma once

#include "lanes.hpp"

// Given the factors a[1..n][1..n] and interchange record indx (layout of
// lu_factor) of each lane, writes column j of each lane's inverse to
// y[1..n][j] (y's entries hold the lanes), the column sums to p[1..n], the
// row sums to q[1..n], and the total to *total. The total runs column after
// column, each column from its first row to its last; p[j] down column j;
// q[i] across row i in column order. b[1..n], start[1..n * L] and
// holds[1..n] are scratch.
template <class V>
__attribute__((always_inline)) inline void inverse_sums(V **a, int n, const int *indx, V **y,
                                                         V *p, V *q, V *b, int *start,
                                                         int *holds, V *total) {
  const int L = Lanes<V>::kCount;
  const V zero = broadcast<V>(0.0), one = broadcast<V>(1.0);

  // start[(j - 1) * L + l + 1]: the row at which lane l's interchanges put
  // the 1 of e_j. The forward pass exchanges b[i] and b[indx[i]] at step i
  // and only then computes b[i], so it solves with the permuted e_j, whose
  // first (and only) non-zero entry is there.
  for (int l = 0; l < L; l++) {
    for (int r = 1; r <= n; r++) holds[r] = r;  // holds[r]: whose entry is at row r
    for (int i = 1; i <= n; i++) {
      int ip = indx[(i - 1) * L + l + 1];
      int t = holds[i];
      holds[i] = holds[ip];
      holds[ip] = t;
    }
    for (int r = 1; r <= n; r++) start[(holds[r] - 1) * L + l + 1] = r;
  }

  V sum_all = zero;
  for (int i = 1; i <= n; i++) q[i] = zero;
  for (int j = 1; j <= n; j++) {
    V first = zero;  // per lane, the row of the 1, as a double
    int lo = n, hi = 1;
    for (int l = 0; l < L; l++) {
      int r = start[(j - 1) * L + l + 1];
      set_lane(first, l, r);
      lo = r < lo ? r : lo;
      hi = r > hi ? r : hi;
    }

    // Forward substitution: rows above the 1 stay 0, the row of the 1 is
    // 1, and each later row subtracts over the columns from the 1 on.
    for (int i = 1; i < lo; i++) b[i] = zero;
    for (int i = lo; i <= n; i++) {
      const V *row = a[i];
      const V here = broadcast<V>(i);
      V sum = here == first ? one : zero;
      int k = lo;
      for (; k < i && k < hi; k++) {  // lanes whose 1 is above k subtract
        V next = sum - row[k] * b[k];
        sum = broadcast<V>(k) >= first ? next : sum;
      }
#pragma GCC unroll 2
      for (; k < i; k++) sum -= row[k] * b[k];
      b[i] = sum;
    }

    // Back substitution.
    for (int i = n; i >= 1; i--) {
      const V *row = a[i];
      V sum = b[i];
#pragma GCC unroll 2
      for (int k = i + 1; k <= n; k++) sum -= row[k] * b[k];
      b[i] = sum / row[i];
    }

    V p_j = zero;
    for (int i = 1; i <= n; i++) {
      V x = b[i];
      y[i][j] = x;
      sum_all += x;
      p_j += x;
      q[i] += x;
    }
    p[j] = p_j;
  }
  *total = sum_all;
}

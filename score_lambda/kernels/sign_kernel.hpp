// The sign of (inverse sum - 1) from LU factors without the inverse, where
// a rigorous error bound proves it, written once over the lane type V
// (lanes.hpp). The inverse kernel (inverse_kernel.hpp) makes the inverse
// sum S' of the factors column by column; a root scan only reads the sign
// of S' - 1 at most of its grid points. Here one solve of the factors with
// the all-ones vector gives a sum S~ of the same exact quantity, and a
// bound B >= |S~ - S'| made alongside, from the factors alone; where
// |S~ - 1| > B, S' - 1 has the sign of S~ - 1 and is neither 0 nor NaN.
//
// The bound. The factors are fixed doubles: a unit lower L, an upper U
// (its pivots as stored, 1e-20 included) and the interchanges P, with
// exact value T = 1' U^-1 L^-1 P 1 = 1' U^-1 L^-1 1 (P 1 = 1), where
// 1' is the row of ones. u = 2^-53 is the unit roundoff.
//
//  - Substitutions. Each row of a forward or back substitution is one
//    inner product finished by at most one division, at most n operations
//    of each kind in any order, so the computed solution of T z = r
//    satisfies (T + dT) z = r + h with |dT| <= gamma_n |T| entrywise,
//    gamma_k = k u / (1 - k u) (Higham, Accuracy and Stability of
//    Numerical Algorithms, 2nd ed., Lemma 8.4 and Theorem 8.5). h holds
//    what underflow adds: at most 2^-1074 per product or quotient, the
//    quotient's times |u_ii|, so |h_i| <= 2 n 2^-1074 (n + |u_ii|).
//    The terms the inverse kernel leaves out before a column's first
//    non-zero are exact zeros either way. We take eps = 2 n u >= gamma_n
//    (n u <= 1/2).
//  - Comparison matrices. For triangular T, |T^-1| <= M(T)^-1 (Higham
//    Theorem 8.12), where M(T) keeps |t_ii| and negates |t_ik|; and
//    M(T + dT) >= M_eps(T), the matrix with diagonal (1 - eps)|t_ii| and
//    off-diagonal -(1 + eps)|t_ik|, both triangular M-matrices, so
//    |(T + dT)^-1| <= M_eps(T)^-1, and M(T)^-1 <= M_eps(T)^-1.
//  - The inverse's columns. Column j solves L y_j = P e_j, then
//    U x_j = y_j; summed over j the right-hand sides make 1. So, with
//      a = M_eps(L)^-1 1,   b = M_eps(U)^-1 a,
//    sum_j |y_j| <= a and sum_j |x_j| <= b, and the terms
//    -U^-1 dU_j x_j - U^-1 L^-1 dL_j y_j of x_j - U^-1 L^-1 P e_j sum to
//    at most eps M_eps(U)^-1 (|U| b + M_eps(L)^-1 |L| a). From the
//    equations of a and b, |L| a <= 2 a and |U| b <= 2 D b (D = diag
//    |u_ii|), so with
//      d = M_eps(L)^-1 (2 a),   c = M_eps(U)^-1 (2 D b + d),
//    the entries of the inverse add up to within eps 1'c of T, and their
//    sum in any order n^2 terms long adds gamma_{n^2} 1'b. The one solve
//    with 1 has the same a, b and c, and its sum of n terms adds
//    gamma_n 1'b.
//  - Underflow. With every |u_ii| <= kPivotCeiling, the h above are below
//    u times the right-hand sides' entries (all at least 1 in a, d, and
//    a >= 1 in b's), so they add at most 2 u 1'b to each of the two
//    errors and grow a, b, c by a factor below 1 + 4 u.
//  So |S~ - S'| <= (1 + 4 u) (2 eps 1'c + (gamma_{n^2} + gamma_n + 4 u) 1'b)
//  <= (1 + 4 u) B0 with B0 = 2 eps 1'c + 2 u (n^2 + n + 4) 1'b.
//  - No overflow, no NaN. Every partial sum and product of the substitutions
//    is at most the numerator of its row's a, b or c (times 1 + 4 u), each
//    entry of the inverse at most b_i, every running total at most 1'b;
//    numerators of c and 1'c at most kMagnitudeCeiling keep all of them
//    finite, and finite factors are implied (an infinite or NaN factor
//    makes a NaN or infinite c).
//  - The bound's own rounding. a, b, d, c and B0 are made of sums,
//    products and quotients of non-negative numbers only; each operation
//    has a relative error of at most u, or of far less than u when it
//    underflows (every sum there is at least 1, every quotient is at
//    least kPivotCeiling^-1, and with every |u_ii| >= kPivotFloor every
//    product (1 - eps) |u_ii| is a normal number). No path through the
//    computation takes more than 3 n (n + 4) + 2 n + 8 operations, so the
//    computed B0 is below the exact one by a factor of at most
//    (1 - 2 u)^-(3 n (n + 4) + 2 n + 8), under 1 + 2e-8 for
//    n <= kMaxSignAlphabet.
//  The sign is taken when the computed |S~ - 1| exceeds kSignSafety times
//  the computed B0: the exact |S~ - 1| is at least the computed one over
//  1 + u, and 2 / (1 + u) covers (1 + 4 u)(1 + 2e-8) with room to spare.
#pragma once

#include "kernels/lanes.hpp"

// Alphabets the bound is derived for (its rounding allowance holds below).
const int kMaxSignAlphabet = 4096;
// Pivot magnitudes the bound takes, and its largest numerator of c (see
// above).
const double kPivotFloor = 0x1p-500;
const double kPivotCeiling = 0x1p500;
const double kMagnitudeCeiling = 0x1p1000;
// The unit roundoff of double.
const double kUnitRoundoff = 0x1p-53;
// The computed |S~ - 1| must exceed this many times the computed bound.
const double kSignSafety = 2.0;

// Given the LU factors a[1..n][1..n] of each lane (lu_factor's layout),
// sets *sign_out per lane to +1 or -1 where the bound proves that the
// inverse kernel's sum minus 1 has that sign (and is not 0 and not NaN),
// else to 0; *cheap receives S~, whose S~ - 1 has that sign wherever one is
// proven. x, s and t [1..n] are scratch. (Results go through pointers: a
// vector passed by value between code built for different instruction sets
// would change the calling convention.)
template <class V>
__attribute__((always_inline)) inline void inverse_sum_signs(V *const *a, int n, V *x, V *s, V *t,
                                                              V *cheap_sum, V *sign_out) {
  const V zero = broadcast<V>(0.0), one = broadcast<V>(1.0), two = broadcast<V>(2.0);
  *cheap_sum = zero;
  *sign_out = zero;
  if (n > kMaxSignAlphabet) return;
  const double eps = static_cast<double>(n) * (2 * kUnitRoundoff);  // exact: n < 2^52
  const V up = broadcast<V>(1.0 + eps), down = broadcast<V>(1.0 - eps);  // both exact

  // Forward: x = L^-1 1 (no division: L has a unit diagonal), s = a, t = d.
  for (int i = 1; i <= n; i++) {
    const V *row = a[i];
    V sx = one, sa = zero, sd = zero;
#pragma GCC unroll 2
    for (int k = 1; k < i; k++) {
      const V l = row[k], m = magnitude(l);
      sx -= l * x[k];
      sa += m * s[k];
      sd += m * t[k];
    }
    x[i] = sx;
    s[i] = (one + up * sa) / down;
    t[i] = (two * s[i] + up * sd) / down;
  }

  // Back: x = U^-1 x, s = b, t = c; `fits` stays true in a lane while every
  // pivot keeps within its floor and ceiling and every numerator of c to
  // its ceiling (false for NaN).
  auto fits = broadcast<V>(1.0) == one;
  const V pivot_floor = broadcast<V>(kPivotFloor), pivot_ceiling = broadcast<V>(kPivotCeiling);
  const V ceiling = broadcast<V>(kMagnitudeCeiling);
  for (int i = n; i >= 1; i--) {
    const V *row = a[i];
    V sx = x[i], sb = zero, sc = zero;
#pragma GCC unroll 2
    for (int k = i + 1; k <= n; k++) {
      const V r = row[k], m = magnitude(r);
      sx -= r * x[k];
      sb += m * s[k];
      sc += m * t[k];
    }
    const V pivot = row[i], size = magnitude(pivot);
    const V across = down * size;
    x[i] = sx / pivot;
    s[i] = (s[i] + up * sb) / across;
    const V c_top = two * size * s[i] + t[i] + up * sc;
    t[i] = c_top / across;
    fits = fits & (size >= pivot_floor) & (size <= pivot_ceiling) & (c_top <= ceiling);
  }

  V cheap = zero, sum_b = zero, sum_c = zero;
  for (int i = 1; i <= n; i++) {
    cheap += x[i];
    sum_b += s[i];
    sum_c += t[i];
  }
  fits = fits & (sum_c <= ceiling);
  *cheap_sum = cheap;
  const double nn = static_cast<double>(n);
  const V bound = broadcast<V>(2 * eps) * sum_c +
                  broadcast<V>(2 * kUnitRoundoff * (nn * nn + nn + 4)) * sum_b;
  const V diff = cheap - one;
  const auto clear = fits & (magnitude(diff) > broadcast<V>(kSignSafety) * bound);
  const V sign = diff > zero ? one : -one;
  *sign_out = clear ? sign : zero;
}

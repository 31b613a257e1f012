// The sign of (inverse sum - 1) from the inverses of the two LU factors,
// where the comparison matrices of sign_kernel.hpp overstate them too much
// (from about 32 letters, at small lambda, by 10^7 and more), written once
// over the lane type V (lanes.hpp). The inverses of the factors take
// n^3 / 3 multiply-adds, half of what the whole inverse takes, and bound
// the errors with their own magnitudes instead.
//
// Notation as in sign_kernel.hpp: factors L (unit lower), U, eps = 2 n u,
// S~ the sum of the one solve with 1, S' the inverse kernel's sum, T the
// exact value for the factors, y_j and x_j the inverse kernel's solutions
// of column j. ||.|| is the largest row sum.
//
//  - The factors' inverses, computed row by row (each entry one inner
//    product, ended by a division by u_ii for U): X_L and X_U, with
//    X = |X_L|, Y = |X_U|. Each column is a substitution, so (Lemma 8.4,
//    as there) Z_L = |L^-1| <= X + Z_L F_L with F_L = eps |L| X + S, where
//    S (every entry kUnderflowSlack) takes what underflow adds; likewise
//    Z_U = |U^-1| <= Y + Z_U F_U. With phi_L = ||F_L||, computed as
//    eps ||(|L| X 1)|| + n kUnderflowSlack, and kappa_L = ||X||:
//    ||Z_L|| <= kappa_L / (1 - phi_L) <= 2 kappa_L when phi_L <= 1/2, and
//    for any v >= 0,
//      Z_L v <= X v + c_L ||v||_max 1,   c_L = 2 kappa_L phi_L,
//    (Z_L F_L v is at most ||Z_L|| ||F_L v||_max in every entry); the same
//    for U with Y, kappa_U, phi_U, c_U.
//  - Sum of |y_j|: y_j = L^-1 (P e_j + h_j) - L^-1 dL_j y_j, so
//    A = sum_j |y_j| <= Z_L 1 + Z_L eps |L| A; with
//    psi_L = 2 kappa_L eps || |L| || <= 1/2, ||A||_max <= 2 ||Z_L 1||_max and
//      A <= alpha = X 1 + theta_L 1,
//      theta_L = c_L + 2 psi_L (kappa_L + c_L)
//    (underflow in h_j only scales the right-hand side by 1 + 4 u, as
//    there). Likewise B = sum_j |x_j| <= beta = z + 2 psi_U ||z||_max 1,
//    z = Y alpha + c_U ||alpha||_max 1, psi_U = 2 kappa_U eps || |U| ||.
//  - As in sign_kernel.hpp, the entries of the inverse add up to within
//    1' Z_U (eps |U| beta + Z_L eps |L| alpha) of T, at most
//      E = 1' Y g + n c_U ||g||_max,
//      g = eps |U| beta + eps X (|L| alpha) + eps c_L || |L| alpha ||_max 1,
//    and the one solve with 1 has the same a-priori bound. So
//    |S~ - S'| <= (1 + 4 u) (2 E + 2 u (n^2 + n + 4) 1' beta).
//  - No overflow, no NaN: every partial sum of the substitutions is at
//    most twice an entry of |L| alpha or of alpha + |U| beta; with those
//    and kappa_L, kappa_U, 1' beta and E at most kMagnitudeCeiling, and
//    every pivot magnitude between kPivotFloor and kPivotCeiling, nothing
//    overflows (a NaN anywhere fails the comparisons).
//  - Rounding of the bound: only sums, products and quotients of
//    non-negative numbers, each sum at least 2^-60 where it can underflow,
//    along paths of at most 12 n + 40 operations; the conditions on phi
//    and psi are taken at 1/4 for the 1/2 they need. kSignSafety covers
//    the rest as there.
#pragma once

#include "kernels/lanes.hpp"
#include "kernels/sign_kernel.hpp"

// Alphabets from which the evaluations try this kernel where the one of
// sign_kernel.hpp leaves a sign open.
const int kTriangleSignAlphabet = 40;
// What underflow in the factors' inverses adds to each entry of F_L and F_U
// (at most 2 n 2^-1074 (n + kPivotCeiling), far below this).
const double kUnderflowSlack = 0x1p-500;
// Largest phi and psi taken (they need at most 1/2).
const double kNeumannLimit = 0.25;

// Given the LU factors a[1..n][1..n] of each lane and the sum S~ of the
// one solve with 1 (cheap, from inverse_sum_signs), returns per lane +1 or
// -1 where the bound proves that the inverse kernel's sum minus 1 has that
// sign (and is not 0 and not NaN), else 0. w[1..n][1..n] (rows of V) and
// r, q, v[1..n] are scratch; w is left holding both factors' inverses.
template <class V>
__attribute__((always_inline)) inline V inverse_sum_signs_by_triangles(V *const *a, int n,
                                                                        V *const *w, V cheap,
                                                                        V *r, V *q, V *v) {
  const V zero = broadcast<V>(0.0), one = broadcast<V>(1.0), two = broadcast<V>(2.0);
  if (n > kMaxSignAlphabet) return zero;
  const double eps_d = static_cast<double>(n) * (2 * kUnitRoundoff);
  const V eps = broadcast<V>(eps_d);
  const V ceiling = broadcast<V>(kMagnitudeCeiling);
  const V pivot_floor = broadcast<V>(kPivotFloor), pivot_ceiling = broadcast<V>(kPivotCeiling);

  // X_L below the diagonal of w, row by row: w[i][j] = -sum over k = j..i-1
  // of l_ik x_kj (x_kk = 1), terms in order of k.
  for (int i = 2; i <= n; i++) {
    V *row = w[i];
    const V *l_row = a[i];
    for (int j = 1; j < i; j++) row[j] = zero;
    for (int k = 1; k < i; k++) {
      const V f = l_row[k];
      const V *above = w[k];
#pragma GCC unroll 4
      for (int j = 1; j < k; j++) row[j] -= f * above[j];
      row[k] -= f;
    }
  }
  // X_U on and above the diagonal, rows from the last:
  // w[i][j] = -(sum over k = i+1..j of u_ik x_kj) / u_ii, w[i][i] = 1 / u_ii.
  auto fits = one == one;
  for (int i = n; i >= 1; i--) {
    V *row = w[i];
    const V *u_row = a[i];
    for (int j = i + 1; j <= n; j++) row[j] = zero;
    for (int k = i + 1; k <= n; k++) {
      const V f = u_row[k];
      const V *below = w[k];
#pragma GCC unroll 4
      for (int j = k; j <= n; j++) row[j] += f * below[j];
    }
    const V pivot = u_row[i], size = magnitude(pivot);
    fits = fits & (size >= pivot_floor) & (size <= pivot_ceiling);
    for (int j = i + 1; j <= n; j++) row[j] = -row[j] / pivot;
    row[i] = one / pivot;
  }

  // r = X 1, kappa_L, ||(|L| r)|| and || |L| ||, in one pass down L.
  V kappa_l = zero, lx_l = zero, norm_l = zero;
  for (int i = 1; i <= n; i++) {
    const V *row = w[i], *l_row = a[i];
    V sr = one, slr = zero, sl = one;
    for (int j = 1; j < i; j++) {
      const V m = magnitude(l_row[j]);
      sr += magnitude(row[j]);
      slr += m * r[j];
      sl += m;
    }
    r[i] = sr;
    slr += sr;
    fits = fits & (sr <= ceiling);
    kappa_l = sr > kappa_l ? sr : kappa_l;
    lx_l = slr > lx_l ? slr : lx_l;
    norm_l = sl > norm_l ? sl : norm_l;
  }
  // q = Y 1, kappa_U, ||(|U| q)|| and || |U| ||, in one pass up U.
  V kappa_u = zero, ux_u = zero, norm_u = zero;
  for (int i = n; i >= 1; i--) {
    const V *row = w[i], *u_row = a[i];
    V sq = zero;
    for (int j = i; j <= n; j++) sq += magnitude(row[j]);
    q[i] = sq;
    V suq = zero, su = zero;
    for (int k = i; k <= n; k++) {
      const V m = magnitude(u_row[k]);
      suq += m * q[k];
      su += m;
    }
    fits = fits & (sq <= ceiling);
    kappa_u = sq > kappa_u ? sq : kappa_u;
    ux_u = suq > ux_u ? suq : ux_u;
    norm_u = su > norm_u ? su : norm_u;
  }
  const V slack = broadcast<V>(static_cast<double>(n) * kUnderflowSlack);
  const V phi_l = eps * lx_l + slack, phi_u = eps * ux_u + slack;
  const V psi_l = two * kappa_l * eps * norm_l, psi_u = two * kappa_u * eps * norm_u;
  const V limit = broadcast<V>(kNeumannLimit);
  fits = fits & (phi_l <= limit) & (phi_u <= limit) & (psi_l <= limit) & (psi_u <= limit);
  const V c_l = two * kappa_l * phi_l, c_u = two * kappa_u * phi_u;

  // alpha = r + theta_L (into r); z = Y alpha + c_U ||alpha|| (into q).
  const V theta_l = c_l + two * psi_l * (kappa_l + c_l);
  V alpha_max = zero;
  for (int i = 1; i <= n; i++) {
    r[i] = r[i] + theta_l;
    alpha_max = r[i] > alpha_max ? r[i] : alpha_max;
  }
  V z_max = zero;
  for (int i = 1; i <= n; i++) {
    const V *row = w[i];
    V sz = zero;
    for (int j = i; j <= n; j++) sz += magnitude(row[j]) * r[j];
    q[i] = sz + c_u * alpha_max;
    z_max = q[i] > z_max ? q[i] : z_max;
  }
  // beta = z + 2 psi_U ||z|| (into q), 1' beta; v = |L| alpha.
  const V lift = two * psi_u * z_max;
  V sum_beta = zero, la_max = zero;
  for (int i = 1; i <= n; i++) {
    q[i] = q[i] + lift;
    sum_beta += q[i];
    const V *l_row = a[i];
    V sv = r[i];
    for (int k = 1; k < i; k++) sv += magnitude(l_row[k]) * r[k];
    v[i] = sv;
    la_max = sv > la_max ? sv : la_max;
  }
  // g = eps |U| beta + eps X v + eps c_L ||v|| (into r, alpha done with).
  V g_max = zero, ub_max = zero;
  const V g_lift = eps * c_l * la_max;
  for (int i = 1; i <= n; i++) {
    const V *row = w[i], *u_row = a[i];
    V su = zero, sx = v[i];
    for (int k = i; k <= n; k++) su += magnitude(u_row[k]) * q[k];
    for (int j = 1; j < i; j++) sx += magnitude(row[j]) * v[j];
    r[i] = eps * su + eps * sx + g_lift;
    ub_max = su > ub_max ? su : ub_max;
    g_max = r[i] > g_max ? r[i] : g_max;
  }
  // E = 1' Y g + n c_U ||g||.
  V e = zero;
  for (int i = 1; i <= n; i++) {
    const V *row = w[i];
    V sy = zero;
    for (int j = i; j <= n; j++) sy += magnitude(row[j]) * r[j];
    e += sy;
  }
  const double nn = static_cast<double>(n);
  e = e + broadcast<V>(nn) * c_u * g_max;
  fits = fits & (la_max <= ceiling) & (ub_max <= ceiling) & (sum_beta <= ceiling) &
         (e <= ceiling) & (kappa_l <= ceiling) & (kappa_u <= ceiling);
  const V bound = two * e + broadcast<V>(2 * kUnitRoundoff * (nn * nn + nn + 4)) * sum_beta;
  const V diff = cheap - one;
  const auto clear = fits & (magnitude(diff) > broadcast<V>(kSignSafety) * bound);
  const V sign = diff > zero ? one : -one;
  return clear ? sign : zero;
}

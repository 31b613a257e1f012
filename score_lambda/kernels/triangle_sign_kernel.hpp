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
//  - The factors' inverses, computed column by column (each entry one
//    inner product, ended by a division by u_ii for U; a few columns side
//    by side sharing the loads of the factors): X_L and X_U, with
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
// Columns of the factors' inverses made side by side.
const int kTriangleColumns = 8;

// Given the LU factors a[1..n][1..n] of each lane and the sum S~ of the
// one solve with 1 (*cheap_sum, from inverse_sum_signs), sets *sign_out
// per lane to +1 or -1 where the bound proves that the inverse kernel's sum
// minus 1 has that sign (and is not 0 and not NaN), else to 0. w[1..n][1..n] (rows of V) and
// r, q, v, o[1..n] are scratch; w[j] is left holding column j of both
// factors' inverses, X_U's in w[j][1..j] and X_L's below.
template <class V>
__attribute__((always_inline)) inline void inverse_sum_signs_by_triangles(
    V *const *a, int n, V *const *w, const V *cheap_sum, V *r, V *q, V *v, V *o, V *sign_out) {
  const int C = kTriangleColumns;
  const V zero = broadcast<V>(0.0), one = broadcast<V>(1.0), two = broadcast<V>(2.0);
  const V cheap = *cheap_sum;
  *sign_out = zero;
  if (n > kMaxSignAlphabet) return;
  const double eps_d = static_cast<double>(n) * (2 * kUnitRoundoff);
  const V eps = broadcast<V>(eps_d);
  const V ceiling = broadcast<V>(kMagnitudeCeiling);
  const V pivot_floor = broadcast<V>(kPivotFloor), pivot_ceiling = broadcast<V>(kPivotCeiling);

  // X_L, columns j0..j0+C-1 at a time: w[j][i] = -sum over k = j..i-1 of
  // l_ik x_kj for i > j, with x_jj = 1 and 0 above it while the block is
  // made (the zeros' products add nothing).
  for (int j0 = 1; j0 <= n; j0 += C) {
    const int cs = n - j0 + 1 < C ? n - j0 + 1 : C;
    V *col[C];
    for (int c = 0; c < C; c++) col[c] = w[c < cs ? j0 + c : j0];
    for (int i = j0; i <= n; i++) {
      const V *l_row = a[i];
      V sum[C];
#pragma GCC unroll 8
      for (int c = 0; c < C; c++) sum[c] = i == j0 + c ? one : zero;
#pragma GCC unroll 2
      for (int k = j0; k < i; k++) {
        const V f = l_row[k];
#pragma GCC unroll 8
        for (int c = 0; c < C; c++) sum[c] -= f * col[c][k];
      }
      for (int c = 0; c < cs; c++) col[c][i] = sum[c];
    }
  }
  // X_U, columns j0..j0+C-1 at a time, from the diagonal up:
  // w[j][i] = -(sum over k = i+1..j of u_ik x_kj) / u_ii, w[j][j] = 1 / u_jj.
  // Rows of the block's own triangle go column by column; above it the
  // terms k = j0..j, a triangle, then k = i+1..j0-1 for all columns.
  auto fits = one == one;
  for (int i = 1; i <= n; i++) {
    const V size = magnitude(a[i][i]);
    fits = fits & (size >= pivot_floor) & (size <= pivot_ceiling);
  }
  for (int j0 = 1; j0 <= n; j0 += C) {
    const int cs = n - j0 + 1 < C ? n - j0 + 1 : C;
    for (int c = 0; c < cs; c++) {
      const int j = j0 + c;
      V *x = w[j];
      x[j] = one / a[j][j];
      for (int i = j - 1; i >= j0; i--) {
        const V *u_row = a[i];
        V sum = zero;
        for (int k = i + 1; k <= j; k++) sum += u_row[k] * x[k];
        x[i] = -sum / u_row[i];
      }
    }
    if (cs < C) {  // the last columns: one at a time above the block too
      for (int c = 0; c < cs; c++) {
        const int j = j0 + c;
        V *x = w[j];
        for (int i = j0 - 1; i >= 1; i--) {
          const V *u_row = a[i];
          V sum = zero;
          for (int k = i + 1; k <= j; k++) sum += u_row[k] * x[k];
          x[i] = -sum / u_row[i];
        }
      }
      continue;
    }
    V *col[C];
    for (int c = 0; c < C; c++) col[c] = w[j0 + c];
    for (int i = j0 - 1; i >= 1; i--) {
      const V *u_row = a[i];
      V sum[C];
#pragma GCC unroll 8
      for (int c = 0; c < C; c++) sum[c] = zero;
#pragma GCC unroll 8
      for (int m = 0; m < C; m++) {
        const V f = u_row[j0 + m];
#pragma GCC unroll 8
        for (int c = m; c < C; c++) sum[c] += f * col[c][j0 + m];
      }
#pragma GCC unroll 2
      for (int k = i + 1; k < j0; k++) {
        const V f = u_row[k];
#pragma GCC unroll 8
        for (int c = 0; c < C; c++) sum[c] += f * col[c][k];
      }
      const V pivot = u_row[i];
#pragma GCC unroll 8
      for (int c = 0; c < C; c++) col[c][i] = -sum[c] / pivot;
    }
  }

  // r = X 1 and q = Y 1 (X's unit diagonal included), column by column.
  for (int i = 1; i <= n; i++) {
    r[i] = one;
    q[i] = zero;
  }
  for (int j = 1; j <= n; j++) {
    const V *x = w[j];
    for (int i = 1; i <= j; i++) q[i] += magnitude(x[i]);
    for (int i = j + 1; i <= n; i++) r[i] += magnitude(x[i]);
  }
  // kappa_L, ||(|L| r)||, || |L| ||, kappa_U, ||(|U| q)||, || |U| ||.
  V kappa_l = zero, lx_l = zero, norm_l = zero;
  V kappa_u = zero, ux_u = zero, norm_u = zero;
  for (int i = 1; i <= n; i++) {
    const V *row = a[i];
    V slr = r[i], sl = one, suq = zero, su = zero;
    for (int k = 1; k < i; k++) {
      const V m = magnitude(row[k]);
      slr += m * r[k];
      sl += m;
    }
    for (int k = i; k <= n; k++) {
      const V m = magnitude(row[k]);
      suq += m * q[k];
      su += m;
    }
    fits = fits & (r[i] <= ceiling) & (q[i] <= ceiling);
    kappa_l = r[i] > kappa_l ? r[i] : kappa_l;
    lx_l = slr > lx_l ? slr : lx_l;
    norm_l = sl > norm_l ? sl : norm_l;
    kappa_u = q[i] > kappa_u ? q[i] : kappa_u;
    ux_u = suq > ux_u ? suq : ux_u;
    norm_u = su > norm_u ? su : norm_u;
  }
  const V slack = broadcast<V>(static_cast<double>(n) * kUnderflowSlack);
  const V phi_l = eps * lx_l + slack, phi_u = eps * ux_u + slack;
  const V psi_l = two * kappa_l * eps * norm_l, psi_u = two * kappa_u * eps * norm_u;
  const V limit = broadcast<V>(kNeumannLimit);
  fits = fits & (phi_l <= limit) & (phi_u <= limit) & (psi_l <= limit) & (psi_u <= limit);
  const V c_l = two * kappa_l * phi_l, c_u = two * kappa_u * phi_u;

  // alpha = r + theta_L (into r); Y alpha (into q, column by column).
  const V theta_l = c_l + two * psi_l * (kappa_l + c_l);
  V alpha_max = zero;
  for (int i = 1; i <= n; i++) {
    r[i] = r[i] + theta_l;
    alpha_max = r[i] > alpha_max ? r[i] : alpha_max;
    q[i] = zero;
  }
  for (int j = 1; j <= n; j++) {
    const V *x = w[j];
    const V alpha_j = r[j];
    for (int i = 1; i <= j; i++) q[i] += magnitude(x[i]) * alpha_j;
  }
  // z = Y alpha + c_U ||alpha||, beta = z + 2 psi_U ||z|| (into q), 1' beta;
  // v = |L| alpha, and o = X v begun with v (X's unit diagonal).
  V z_max = zero;
  for (int i = 1; i <= n; i++) {
    q[i] = q[i] + c_u * alpha_max;
    z_max = q[i] > z_max ? q[i] : z_max;
  }
  const V lift = two * psi_u * z_max;
  V sum_beta = zero, la_max = zero;
  for (int i = 1; i <= n; i++) {
    q[i] = q[i] + lift;
    sum_beta += q[i];
    const V *l_row = a[i];
    V sv = r[i];
    for (int k = 1; k < i; k++) sv += magnitude(l_row[k]) * r[k];
    v[i] = sv;
    o[i] = sv;
    la_max = sv > la_max ? sv : la_max;
  }
  for (int j = 1; j <= n; j++) {
    const V *x = w[j];
    const V v_j = v[j];
    for (int i = j + 1; i <= n; i++) o[i] += magnitude(x[i]) * v_j;
  }
  // g = eps |U| beta + eps X v + eps c_L ||v|| (into r, alpha done with).
  V g_max = zero, ub_max = zero;
  const V g_lift = eps * c_l * la_max;
  for (int i = 1; i <= n; i++) {
    const V *u_row = a[i];
    V su = zero;
    for (int k = i; k <= n; k++) su += magnitude(u_row[k]) * q[k];
    r[i] = eps * su + eps * o[i] + g_lift;
    ub_max = su > ub_max ? su : ub_max;
    g_max = r[i] > g_max ? r[i] : g_max;
  }
  // E = 1' Y g + n c_U ||g||: column j of Y summed, times g_j.
  V e = zero;
  for (int j = 1; j <= n; j++) {
    const V *x = w[j];
    V sy = zero;
    for (int i = 1; i <= j; i++) sy += magnitude(x[i]);
    e += sy * r[j];
  }
  const double nn = static_cast<double>(n);
  e = e + broadcast<V>(nn) * c_u * g_max;
  fits = fits & (la_max <= ceiling) & (ub_max <= ceiling) & (sum_beta <= ceiling) &
         (e <= ceiling) & (kappa_l <= ceiling) & (kappa_u <= ceiling);
  const V bound = two * e + broadcast<V>(2 * kUnitRoundoff * (nn * nn + nn + 4)) * sum_beta;
  const V diff = cheap - one;
  const auto clear = fits & (magnitude(diff) > broadcast<V>(kSignSafety) * bound);
  const V sign = diff > zero ? one : -one;
  *sign_out = clear ? sign : zero;
}

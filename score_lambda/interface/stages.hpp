// The lambda solver: screening and bound, the exponentiated matrix and its
// determinant, the determinant's zeros, the inverse-sum root function and
// the root search in one interval, tied together by calculate_lambda.
//
// Matrices and vectors are 1-based (subscripts 1..Alphsize) and made by the
// allocators of nrutil. The size of every stage comes from the global
// Alphsize, which calculate_lambda sets, and the bounds from the globals
// below, so these entries must not overlap within one process. Each is a
// thin layer over the per-solve core (plan.hpp), which keeps its size and
// bounds in a context of its own.
#pragma once

#include "interface/export.hpp"
#include "interface/records.hpp"

// Alphabet size of the current solve.
SCORE_LAMBDA_STAGE extern int Alphsize;
// Upper end of the lambda search; written when Check_range accepts.
SCORE_LAMBDA_STAGE extern double Lambda_UB;
// min(1e11, smallest positive row maximum), and the same for columns.
SCORE_LAMBDA_STAGE extern double r_max_m;
SCORE_LAMBDA_STAGE extern double c_max_m;

// Count that Locate_det_zero reports, with no list, when its grid cannot be
// laid out (width not finite, count beyond an int, storage refused) or the
// block for its zeros is refused.
const int kDetScanGaveUp = -1;

// Whole solve for mat_b[1..alpha_size][1..alpha_size]. Returns lambda, or -1
// when the matrix is rejected, the determinant has too many zeros, or no
// interval yields an acceptable root. `p` and `q` are neither read nor
// written. Ends the process on the fatal conditions of the stages.
SCORE_LAMBDA_STAGE double calculate_lambda(const double **mat_b, int alpha_size, double *p, double *q);

// Screens mat_b: 0 when some letter's row or column lacks a positive or a
// negative score and neither that row nor that column is all zero; else 1
// and Lambda_UB set. r_max_m and c_max_m are written on every call.
SCORE_LAMBDA_STAGE int Check_range(const double **mat_b);

// a[i][j] = exp(mat_b[i][j] * lambda) for i, j = 1..Alphsize.
SCORE_LAMBDA_STAGE void makematrix(const double **mat_b, double **a, double lambda);

// Determinant of exp(lambda * S), through the LU factors left in `a`.
// `a` is caller-owned scratch (1..n); its contents are replaced by the factors.
// May underflow to 0 or overflow to +-inf for large lambda; returned as is.
SCORE_LAMBDA_STAGE double Check_det(const double **mat_b, double **a, double lambda);

// Lambdas in (0, Lambda_UB] where exp(lambda * S) becomes singular, in
// non-decreasing order, in a malloc'd block the caller frees; the count goes
// to *N_root_add. Too many zeros: null with a positive count. A grid that
// cannot be laid out, or a zero block refused: null with count
// kDetScanGaveUp.
SCORE_LAMBDA_STAGE double *Locate_det_zero(const double **mat_b, int *N_root_add);

// Bisects a sign change of the determinant on (lambda_min, lambda_max);
// flag_sign is its sign at lambda_min. Returns the midpoint where
// |det| <= 1e-12, or where the bracket cannot be narrowed further.
SCORE_LAMBDA_STAGE double Nail_det(const double **mat_b, int flag_sign, double lambda_min, double lambda_max);

// Inverse sum of exp(lambda * S); leaves the column sums of the inverse in
// p[1..n], its row sums in q[1..n], and the LU factors in `a`.
SCORE_LAMBDA_STAGE Sum Check_root(const double **mat_b, double **a, double lambda, double *p, double *q);

// First root in (la_min, la_max] of (inverse sum - 1) whose letter
// probabilities are non-negative: {root, root, 1}, with JP[i][j] =
// p[i] exp(root S[i][j]) q[j]; else {0, 1000000, -1} and JP untouched.
// Ends the process, silently, when the first grid value is exactly 0 and no
// probe settles its sign.
SCORE_LAMBDA_STAGE Lambda Find_JP(const double **mat_b, double la_min, double la_max, double **JP, double *p_in,
               double *q_in);

// Bisects a sign change of (inverse sum - 1) on (lambda_min, lambda_max);
// flag_sign is its sign at lambda_min. Writes the last evaluated lambda to
// *lam_add and returns the inverse sum there with Check_root's flag, or -1
// when the bracket stalled or the sum is not a number.
SCORE_LAMBDA_STAGE Sum Nail_lambda(const double **mat_b, int flag_sign, double lambda_min, double lambda_max,
                double *p, double *q, double *lam_add);


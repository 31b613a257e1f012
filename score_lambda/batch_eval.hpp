// Determinants and inverse sums of exp(lambda * S) at several lambdas side
// by side in SIMD lanes (4 with AVX2, else 2), each lane giving the same bits
// as the scalar evaluation at its lambda (Check_det, Check_root). The width
// is chosen at run time; the kernels are those of ludcmp (lu_kernel.hpp)
// and of the inverse (inverse_kernel.hpp) over a vector lane type.
#pragma once

#include "score_classes.hpp"
#include "score_lambda.hpp"

// Most lambdas one batch call takes.
const int kMaxLanes = 4;

// Lanes of the widest path this processor runs: 4 with AVX2, else 2.
int batch_lanes();

// Columns of the scratch matrix a batch works in (kMaxLanes lanes of n
// entries, and room to align them).
int batch_columns(int n);

// dets[l] = the determinant of exp(lambdas[l] * S), l < count <= kMaxLanes,
// in groups of `lanes` (1, 2 or 4; 4 only where batch_lanes() is 4). `a` is
// scratch from dmatrix(1, n, 1, batch_columns(n)), n = classes.n. Ends the
// process where Check_det would.
void batch_determinants(const double **mat_b, const ScoreClasses &classes, double **a,
                        const double *lambdas, int count, double *dets, int lanes);

// sums[l] = Check_root's result at lambdas[l]; p[l] and q[l], where not
// null, receive its column and row sums (1..n). Same scratch and lanes as
// batch_determinants.
void batch_inverse_sums(const double **mat_b, const ScoreClasses &classes, double **a,
                        const double *lambdas, int count, Sum *sums, double *const *p,
                        double *const *q, int lanes);

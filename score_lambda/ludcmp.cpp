#include "ludcmp.hpp"

#include <alloca.h>

#include <cmath>

#include "nrutil.hpp"

namespace {
// Stands in for a pivot that comes out exactly zero.
const double kTinyPivot = 1.0e-20;
}  // namespace

void ludcmp(double **a, int n, int *indx, double *d) {
  double *vv = dvector(1, n);  // 1 / largest magnitude of each row
  // col[k] = a[k][j] for k < j once the upper part of column j is done, so
  // that the inner products below read two arrays in memory order.
  double *col = static_cast<double *>(alloca((n + 1) * sizeof(double)));
  *d = 1.0;

  for (int i = 1; i <= n; i++) {
    const double *row = a[i];
    double big = 0.0;
    for (int j = 1; j <= n; j++) {
      double temp = std::fabs(row[j]);
      if (temp > big) big = temp;  // a NaN is never taken
    }
    if (big == 0.0) nrerror("Singular matrix in routine LUDCMP");
    vv[i] = 1.0 / big;
  }

  for (int j = 1; j <= n; j++) {
    // Upper part: a[i][j] -= sum over k < i of a[i][k] * a[k][j]. Rows go
    // in pairs that share the loads of col[k]; row i + 1 takes its last
    // term, k = i, once row i is done. Each sum keeps its own order.
    int i = 1;
    for (; i + 1 < j; i += 2) {
      const double *row0 = a[i];
      const double *row1 = a[i + 1];
      double sum0 = row0[j], sum1 = row1[j];
#pragma GCC unroll 2
      for (int k = 1; k < i; k++) {
        sum0 -= row0[k] * col[k];
        sum1 -= row1[k] * col[k];
      }
      col[i] = sum0;
      a[i][j] = sum0;
      sum1 -= row1[i] * sum0;
      col[i + 1] = sum1;
      a[i + 1][j] = sum1;
    }
    for (; i < j; i++) {
      const double *row = a[i];
      double sum = row[j];
      for (int k = 1; k < i; k++) sum -= row[k] * col[k];
      col[i] = sum;
      a[i][j] = sum;
    }

    // Diagonal and lower part: a[i][j] -= sum over k < j of a[i][k] *
    // a[k][j], rows in pairs as above, then the pivot search in row order.
    // Ties go to the last row; when no scaled magnitude qualifies (all NaN),
    // row j itself stays the pivot row.
    double big = 0.0;
    int imax = j;
    for (i = j; i <= n; i += 2) {
      double *row0 = a[i];
      double *row1 = i < n ? a[i + 1] : row0;  // odd count: row i twice
      double sum0 = row0[j], sum1 = row1[j];
#pragma GCC unroll 2
      for (int k = 1; k < j; k++) {
        sum0 -= row0[k] * col[k];
        sum1 -= row1[k] * col[k];
      }
      row0[j] = sum0;
      double dum = vv[i] * std::fabs(sum0);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
      if (i == n) break;
      row1[j] = sum1;
      dum = vv[i + 1] * std::fabs(sum1);
      if (dum >= big) {
        big = dum;
        imax = i + 1;
      }
    }

    double *pivot_row = a[j];
    if (imax != j) {
      double *other = a[imax];
      for (int k = 1; k <= n; k++) {
        double dum = other[k];
        other[k] = pivot_row[k];
        pivot_row[k] = dum;
      }
      *d = -(*d);
      vv[imax] = vv[j];
    }
    indx[j] = imax;

    if (pivot_row[j] == 0.0) pivot_row[j] = kTinyPivot;

    if (j != n) {
      double dum = 1.0 / pivot_row[j];
      for (int i = j + 1; i <= n; i++) a[i][j] *= dum;
    }
  }

  free_dvector(vv, 1, n);
}

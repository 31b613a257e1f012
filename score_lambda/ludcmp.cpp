#include "ludcmp.hpp"

#include <cmath>

#include "nrutil.hpp"

namespace {
// Stands in for a pivot that comes out exactly zero.
const double kTinyPivot = 1.0e-20;
}  // namespace

void ludcmp(double **a, int n, int *indx, double *d) {
  double *vv = dvector(1, n);  // 1 / largest magnitude of each row
  *d = 1.0;

  for (int i = 1; i <= n; i++) {
    double big = 0.0;
    for (int j = 1; j <= n; j++) {
      double temp = std::fabs(a[i][j]);
      if (temp > big) big = temp;  // a NaN is never taken
    }
    if (big == 0.0) nrerror("Singular matrix in routine LUDCMP");
    vv[i] = 1.0 / big;
  }

  for (int j = 1; j <= n; j++) {
    for (int i = 1; i < j; i++) {
      double sum = a[i][j];
      for (int k = 1; k < i; k++) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }

    // Pivot search. Ties go to the last row; when no scaled magnitude
    // qualifies (all NaN), row j itself stays the pivot row.
    double big = 0.0;
    int imax = j;
    for (int i = j; i <= n; i++) {
      double sum = a[i][j];
      for (int k = 1; k < j; k++) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      double dum = vv[i] * std::fabs(sum);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }

    if (imax != j) {
      for (int k = 1; k <= n; k++) {
        double dum = a[imax][k];
        a[imax][k] = a[j][k];
        a[j][k] = dum;
      }
      *d = -(*d);
      vv[imax] = vv[j];
    }
    indx[j] = imax;

    if (a[j][j] == 0.0) a[j][j] = kTinyPivot;

    if (j != n) {
      double dum = 1.0 / a[j][j];
      for (int i = j + 1; i <= n; i++) a[i][j] *= dum;
    }
  }

  free_dvector(vv, 1, n);
}

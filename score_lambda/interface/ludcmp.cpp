/*
 * Lends lu_factor a heap vector and a stack buffer as scratch, and ends the process when it
 * returns false.
 */
#include "interface/ludcmp.hpp"

#include <alloca.h>

#include "kernels/lu_kernel.hpp"
#include "interface/nrutil.hpp"

void ludcmp(double **a, int n, int *indx, double *d) {
  double *vv = dvector(1, n);  // 1 / largest magnitude of each row
  double *col = static_cast<double *>(alloca((n + 1) * sizeof(double)));
  if (!lu_factor(a, n, indx, d, vv, col)) nrerror(kSingularRowText);
  free_dvector(vv, 1, n);
}

#include "interface/lubksb.hpp"

void lubksb(double **a, int n, int *indx, double b[]) {
  int ii = 0;  // subscript of the first non-zero entry met, 0 before

  for (int i = 1; i <= n; i++) {
    int ip = indx[i];
    double sum = b[ip];
    b[ip] = b[i];
    if (ii != 0) {
      const double *row = a[i];
#pragma GCC unroll 2
      for (int j = ii; j <= i - 1; j++) sum -= row[j] * b[j];
    } else if (sum != 0.0) {  // a NaN counts as non-zero
      ii = i;
    }
    b[i] = sum;
  }

  for (int i = n; i >= 1; i--) {
    const double *row = a[i];
    double sum = b[i];
#pragma GCC unroll 2
    for (int j = i + 1; j <= n; j++) sum -= row[j] * b[j];
    b[i] = sum / row[i];
  }
}

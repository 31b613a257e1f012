/*
 * Saves exp calls when a score matrix is exponentiated for many lambdas: classify_scores finds the
 * distinct scores once, and fill_exponentiated then computes one exp per distinct score and looks
 * up each entry. A count of 0 means no classes, and each entry gets its own exp.
 */
#include "score_classes.hpp"

#include <cmath>
#include <cstring>

namespace {

// Comparing bits keeps 0.0 and -0.0 apart and lets a NaN match itself.
std::uint64_t bits_of(double x) {
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

}  // namespace

void classify_scores(const double **mat_b, int n, ScoreClasses *classes) {
  classes->n = n;
  classes->count = 0;
  if (n > kMaxClassifiedAlphabet) return;
  std::uint64_t class_bits[kMaxScoreClasses];
  int count = 0;
  for (int i = 1; i <= n; i++)
    for (int j = 1; j <= n; j++) {
      std::uint64_t bits = bits_of(mat_b[i][j]);
      int k = 0;
      while (k < count && class_bits[k] != bits) k++;
      if (k == count) {
        if (count == kMaxScoreClasses) return;  // too many: count stays 0
        class_bits[count] = bits;
        classes->value[count] = mat_b[i][j];
        count++;
      }
      // Row-major from 0: with n = 20, score [2][3] is at 22.
      classes->class_of[(i - 1) * n + (j - 1)] = static_cast<std::uint8_t>(k);
    }
  classes->count = count;
}

void fill_exponentiated(const double **mat_b, const ScoreClasses &classes, double **a,
                        double lambda) {
  const int n = classes.n;
  if (classes.count == 0) {
    for (int i = 1; i <= n; i++)
      for (int j = 1; j <= n; j++) a[i][j] = std::exp(mat_b[i][j] * lambda);
    return;
  }
  double e[kMaxScoreClasses];
  for (int k = 0; k < classes.count; k++) e[k] = std::exp(classes.value[k] * lambda);
  for (int i = 1; i <= n; i++) {
    double *row = a[i];
    const std::uint8_t *row_class = &classes.class_of[(i - 1) * n];
#pragma GCC unroll 4
    for (int j = 1; j <= n; j++) row[j] = e[row_class[j - 1]];
  }
}

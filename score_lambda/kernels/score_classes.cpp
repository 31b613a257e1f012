/*
 * Numbers a matrix's distinct scores in order of first appearance, row by row, by linear search
 * over the bit patterns seen so far.
 */
#include "kernels/score_classes.hpp"

#include <cmath>
#include <cstring>

namespace {

// Compared as bits, 0.0 and -0.0 stay separate classes and identical NaNs share one.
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
  for (int i = 1; i <= n; i++) {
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
      classes->class_of[(i - 1) * n + (j - 1)] = static_cast<std::uint8_t>(k);
    }
  }
  // Published last: after an early return value and class_of may be partly filled, with count
  // still 0.
  classes->count = count;
}

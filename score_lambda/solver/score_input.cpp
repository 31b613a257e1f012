// The score matrix rule of score_input.hpp.
#include "solver/score_input.hpp"

#include <cmath>
#include <cstdio>
#include <limits>

#include "score_lambda/score_lambda.h"

bool valid_shape(const double *scores, int n, char *why, std::size_t size) {
  if (scores == nullptr) {
    std::snprintf(why, size, "score matrix pointer is null");
    return false;
  }
  if (n < 1 || n > SCORE_LAMBDA_MAX_ALPHABET) {
    std::snprintf(why, size, "alphabet size %d is outside 1..%d", n, SCORE_LAMBDA_MAX_ALPHABET);
    return false;
  }
  return true;
}

bool valid_input(const double *scores, int n, char *why, std::size_t size) {
  // The shape goes first, because the loops below rely on a non-null pointer and an n within
  // range.
  if (!valid_shape(scores, n, why, size)) return false;
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      // Rows are contiguous and 0-based here: with n = 3, row 1, column 2 is scores[5], and the
      // message reports those same indices.
      double s = scores[i * n + j];
      // Infinity is compared by sign, so -inf passes.
      if (std::isnan(s) || s == std::numeric_limits<double>::infinity()) {
        std::snprintf(why, size, "score at row %d, column %d is %s", i, j,
                      std::isnan(s) ? "not a number" : "+inf");
        return false;
      }
    }
  return true;
}

// Bit scores and E-values of raw scores, from lambda and K.
#include <cmath>
#include <limits>

#include "score_lambda/score_lambda.h"

namespace {

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

bool positive_finite(double x) { return std::isfinite(x) && x > 0; }

}  // namespace

extern "C" double score_lambda_bit_score(double lambda, double k, double score) {
  // A lambda of -1, which score_lambda_statistics leaves when it finds none, comes out as NaN
  // here.
  if (!positive_finite(lambda) || !positive_finite(k) || !std::isfinite(score)) return kNotANumber;
  return (lambda * score - std::log(k)) / std::log(2.0);
}

extern "C" double score_lambda_evalue(double lambda, double k, double score, double m, double n) {
  if (!positive_finite(lambda) || !positive_finite(k) || !std::isfinite(score) ||
      !positive_finite(m) || !positive_finite(n))
    return kNotANumber;
  // Equals m * n * 2^-bits with the bit score above: lambda = ln 2, k = 1, score = 10 and m = n =
  // 1024 give about 1024. A very large lambda * score underflows to 0.
  return k * m * n * std::exp(-lambda * score);
}

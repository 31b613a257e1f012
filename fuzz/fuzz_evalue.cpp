// Fuzz target: score_lambda_bit_score and score_lambda_evalue on arbitrary
// doubles. Each gives NaN exactly for the inputs it documents as bad, and
// otherwise its formula, bit for bit.
//
//   bytes 0..39  lambda, K, score, m, n (8 bytes each, little-endian
//                doubles); missing ones are 0

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "score_lambda/score_lambda.h"

namespace {

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "fuzz_evalue: %s\n", what);
  std::abort();
}

double double_at(const std::uint8_t *data, std::size_t size, std::size_t k) {
  if (8 * k + 8 > size) return 0;
  double v;
  std::memcpy(&v, data + 8 * k, sizeof v);
  return v;
}

bool positive_finite(double x) { return std::isfinite(x) && x > 0; }

bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const double lambda = double_at(data, size, 0), k = double_at(data, size, 1),
               score = double_at(data, size, 2), m = double_at(data, size, 3),
               n = double_at(data, size, 4);
  const bool bits_ok = positive_finite(lambda) && positive_finite(k) && std::isfinite(score);
  const bool evalue_ok = bits_ok && positive_finite(m) && positive_finite(n);

  const double bits = score_lambda_bit_score(lambda, k, score);
  if (!bits_ok) {
    if (!std::isnan(bits)) fail("bit score of a bad input is not NaN");
  } else if (!same_bits(bits, (lambda * score - std::log(k)) / std::log(2.0))) {
    fail("bit score differs from (lambda S - ln K) / ln 2");
  }
  const double e = score_lambda_evalue(lambda, k, score, m, n);
  if (!evalue_ok) {
    if (!std::isnan(e)) fail("E-value of a bad input is not NaN");
  } else if (!same_bits(e, k * m * n * std::exp(-lambda * score))) {
    fail("E-value differs from K m n exp(-lambda S)");
  }
  return 0;
}

// Fuzz target: score_lambda_joint on arbitrary sizes, lambdas, scores and
// probabilities. It must refuse exactly the inputs it documents as bad,
// write nothing then, and otherwise give each entry as the stated product.
//
//   byte 0    size: n = byte - 2 (so -2..253: out-of-range sizes included)
//   byte 1    bit 0: null scores, bit 1: null p, bit 2: null q, bit 3: null output
//   bytes 2.. lambda (8 bytes, little-endian double), then doubles for the
//             scores, p and q in that order; missing ones are 0

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "score_lambda/score_lambda.h"

namespace {

[[noreturn]] void fail(const char *what) {
  std::fprintf(stderr, "fuzz_joint: %s\n", what);
  std::abort();
}

// The k-th double of the input after the header bytes, or 0 past its end.
double double_at(const std::uint8_t *data, std::size_t size, std::size_t k) {
  const std::size_t at = 2 + 8 * k;
  if (at + 8 > size) return 0;
  double v;
  std::memcpy(&v, data + at, sizeof v);
  return v;
}

bool same_bits(double x, double y) { return std::memcmp(&x, &y, sizeof x) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 2) return 0;
  const int n = static_cast<int>(data[0]) - 2;
  const unsigned nulls = data[1];
  const double lambda = double_at(data, size, 0);
  const int cells = n >= 1 && n <= SCORE_LAMBDA_MAX_ALPHABET ? n : 1;
  std::vector<double> scores(static_cast<std::size_t>(cells) * cells), p(cells), q(cells);
  std::size_t k = 1;
  for (double &s : scores) s = double_at(data, size, k++);
  for (double &v : p) v = double_at(data, size, k++);
  for (double &v : q) v = double_at(data, size, k++);
  const double kUnwritten = -7.25;
  std::vector<double> joint(scores.size(), kUnwritten);

  score_lambda_status status = score_lambda_joint(
      (nulls & 1) ? nullptr : scores.data(), n, lambda, (nulls & 2) ? nullptr : p.data(),
      (nulls & 4) ? nullptr : q.data(), (nulls & 8) ? nullptr : joint.data());

  bool bad = (nulls & 15) != 0 || n < 1 || n > SCORE_LAMBDA_MAX_ALPHABET || !std::isfinite(lambda);
  // As the solver: NaN and +inf are refused, -inf (a forbidden pair) is taken.
  for (std::size_t c = 0; !bad && c < scores.size(); c++)
    bad = std::isnan(scores[c]) || scores[c] == HUGE_VAL;
  if (bad) {
    if (status != SCORE_LAMBDA_BAD_INPUT) fail("bad input accepted");
    for (double v : joint)
      if (!same_bits(v, kUnwritten)) fail("output written for bad input");
    return 0;
  }
  if (status != SCORE_LAMBDA_OK) fail("good input refused");
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      double expected = (std::exp(scores[i * n + j] * lambda) * p[i]) * q[j];
      double got = joint[i * n + j];
      if (!same_bits(got, expected) && !(std::isnan(got) && std::isnan(expected)))
        fail("entry differs from (exp(s * lambda) * p[i]) * q[j]");
    }
  return 0;
}

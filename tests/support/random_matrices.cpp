#include "support/random_matrices.hpp"

#include <cstddef>

#include "bench/synthetic_matrix.hpp"

namespace test_support {

namespace {

// The largest r of the integer matrices' range [-r, r].
const int kLargestIntegerRange = 4;
// The log-odds matrices' scale: a multiple of this step, up to 8 steps.
const double kScaleStep = 0.25;
const int kScaleSteps = 8;

}  // namespace

std::vector<RandomMatrix> random_matrices(int count, int smallest, int largest,
                                          std::mt19937_64::result_type seed) {
  std::mt19937_64 rng(seed);
  std::vector<RandomMatrix> all;
  for (int k = 0; k < count; k++) {
    int n = smallest + static_cast<int>(rng() % (largest - smallest + 1));
    RandomMatrix m{"random " + std::to_string(k) + " (n = " + std::to_string(n) + ")", n, {}};
    if (k % 2 == 0) {
      m.scores = score_lambda_bench::log_odds_scores(n, rng());
      double scale = kScaleStep * static_cast<double>(1 + rng() % kScaleSteps);
      for (double &s : m.scores) s *= scale;
    } else {
      int range = 1 + static_cast<int>(rng() % kLargestIntegerRange);
      m.scores.resize(static_cast<std::size_t>(n) * n);
      for (double &s : m.scores)
        s = static_cast<double>(static_cast<int>(rng() % (2 * range + 1)) - range);
    }
    all.push_back(m);
  }
  return all;
}

}  // namespace test_support

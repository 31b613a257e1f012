// Synthetic score matrices for the benchmark and the speed tests. Scores are
// made the way real ones are: twice the base-2 logarithm of a random joint
// distribution of letter pairs over the product of its marginals, rounded to
// integers (so lambda is near ln(2) / 2 and the implied letter
// probabilities are positive), then multiplied by a scale. The random
// numbers come from integer arithmetic, so a seed gives the same matrix
// everywhere.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace score_lambda_bench {

// 64-bit linear congruential generator; next() gives the high 32 bits.
class Lcg {
 public:
  explicit Lcg(std::uint64_t seed) : state_(seed * 2 + 1) {}
  std::uint32_t next() {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(state_ >> 32);
  }
  // Uniform integer in lo..hi.
  int between(int lo, int hi) {
    return lo + static_cast<int>(next() % static_cast<std::uint32_t>(hi - lo + 1));
  }

 private:
  std::uint64_t state_;
};

// Row-major n x n integer log-odds scores (n >= 2). Background weights 1..4;
// pair weights 4..12 on the diagonal and 0.1..1.2 off it, the same for (i, j)
// and (j, i) unless `symmetric` is false.
inline std::vector<double> log_odds_scores(int n, std::uint64_t seed, bool symmetric = true) {
  Lcg rng(seed);
  std::vector<double> background(n), joint(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; i++) background[i] = rng.between(1, 4);
  for (int i = 0; i < n; i++)
    for (int j = symmetric ? i : 0; j < n; j++) {
      double w = i == j ? rng.between(4, 12) : rng.between(1, 12) / 10.0;
      joint[i * n + j] = background[i] * background[j] * w;
      if (symmetric) joint[j * n + i] = joint[i * n + j];
    }
  double total = 0;
  for (double x : joint) total += x;
  std::vector<double> row(n, 0.0), column(n, 0.0);
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++) {
      joint[i * n + j] /= total;
      row[i] += joint[i * n + j];
      column[j] += joint[i * n + j];
    }
  std::vector<double> scores(joint.size());
  for (int i = 0; i < n; i++)
    for (int j = 0; j < n; j++)
      scores[i * n + j] = std::round(2 * std::log2(joint[i * n + j] / (row[i] * column[j])));
  return scores;
}

// The upper bound of the lambda search for `scores` (n x n, row-major):
// ln(n) * 1.1 over the larger of the smallest positive row maximum and the
// smallest positive column maximum, for a matrix with no all-zero line.
inline double search_bound(const std::vector<double> &scores, int n) {
  double row_min = 1e11, column_min = 1e11;
  for (int i = 0; i < n; i++) {
    double row_max = 0, column_max = 0;
    for (int j = 0; j < n; j++) {
      row_max = std::fmax(row_max, scores[i * n + j]);
      column_max = std::fmax(column_max, scores[j * n + i]);
    }
    if (row_max > 0) row_min = std::fmin(row_min, row_max);
    if (column_max > 0) column_min = std::fmin(column_min, column_max);
  }
  return std::log(static_cast<double>(n)) * 1.1 / std::fmax(row_min, column_min);
}

// log_odds_scores(n, seed) scaled so that the search bound is `bound` (up to
// rounding): scale = search_bound(integer scores) / bound.
inline std::vector<double> scores_with_bound(int n, double bound, std::uint64_t seed,
                                             bool symmetric = true) {
  std::vector<double> scores = log_odds_scores(n, seed, symmetric);
  double scale = search_bound(scores, n) / bound;
  for (double &s : scores) s *= scale;
  return scores;
}

}  // namespace score_lambda_bench

// One solve on several threads (config.threads) against the same solve on
// one: random matrices of several sizes and outcomes, solved with 1, 2, 3
// and 8 threads, must give the same result in every field, hear the same
// progress calls, and stop at the same evaluation under a limit or a
// cancel. .ci/tsan runs this under ThreadSanitizer.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench/synthetic_matrix.hpp"
#include "score_lambda/score_lambda.h"
#include "support/bundled_matrix.hpp"
#include "support/random_matrices.hpp"
#include "support/result_difference.hpp"

namespace {

const int kThreadCounts[] = {2, 3, 8};
// Random matrices, and the sizes they are drawn from (the published
// matrices below give solves of 20 letters).
const int kRandomMatrices = 8;
const int kSmallestRandom = 24;
const int kLargestRandom = 30;
const unsigned kSeed = 20261222;
// A size well past 40 letters, from which a bisection's batch takes two
// groups of lanes that the threads evaluate side by side.
const int kDeepBatches = 48;

using Matrix = test_support::RandomMatrix;

// Published matrices (a lambda; refused roots: one thread at this size),
// then random log-odds
// matrices at random scales (mostly a lambda) and random small integer
// ones (often rejected or without a root), of random sizes, and one whose
// bisections take two groups of lanes per batch.
std::vector<Matrix> matrices() {
  std::vector<Matrix> all = {
      {"BLOSUM62", 20, test_support::read_matrix_file("BLOSUM62", test_support::kAminoOrder)},
      {"PAM250", 20, test_support::read_matrix_file("PAM250", test_support::kAminoOrder)},
      {"random log-odds, n = 48", kDeepBatches,
       score_lambda_bench::log_odds_scores(kDeepBatches, 2)},
  };
  for (const Matrix &m :
       test_support::random_matrices(kRandomMatrices, kSmallestRandom, kLargestRandom, kSeed))
    all.push_back(m);
  return all;
}

// Every progress call of one solve, and where it cancels (-1: never).
struct Progress {
  std::vector<std::pair<long long, long long>> calls;
  long long cancel_at_call = -1;
};

int record(long long done, long long total, void *data) {
  Progress &p = *static_cast<Progress *>(data);
  p.calls.push_back({done, total});
  return static_cast<long long>(p.calls.size()) - 1 == p.cancel_at_call ? 1 : 0;
}

struct Solve {
  score_lambda_result result;
  Progress progress;
};

Solve solve(const Matrix &m, int threads, long long limit, long long cancel_at_call) {
  Solve s;
  s.progress.cancel_at_call = cancel_at_call;
  score_lambda_config config;
  score_lambda_config_init(&config);
  config.threads = threads;
  config.max_evaluations = limit;
  config.progress = record;
  config.progress_data = &s.progress;
  score_lambda_solve_with(m.scores.data(), m.n, &config, &s.result);
  return s;
}

TEST(SolveThreads, EveryResultIsTheOneThreadResultBitForBit) {
  // Each matrix three ways: to its end; under a limit that stops it part
  // way (in a grid or a bisection, wherever the draw puts it); and
  // cancelled by the progress callback part way.
  std::mt19937_64 rng(7);
  int stopped = 0, cancelled = 0, outcomes_seen = 0;
  bool seen[SCORE_LAMBDA_CANCELLED + 1] = {};
  for (const Matrix &m : matrices()) {
    SCOPED_TRACE(m.label);
    Solve whole = solve(m, 1, 0, -1);
    const long long made = whole.progress.calls.empty() ? 0 : whole.progress.calls.back().first;
    const long long calls = static_cast<long long>(whole.progress.calls.size());
    struct Variant {
      const char *label;
      long long limit, cancel_at_call;
    };
    const Variant variants[] = {
        {"whole", 0, -1},
        {"limited", made > 1 ? 1 + static_cast<long long>(rng() % (made - 1)) : 0, -1},
        {"cancelled", 0, calls > 1 ? static_cast<long long>(rng() % calls) : -1},
    };
    for (const Variant &v : variants) {
      SCOPED_TRACE(v.label);
      Solve one = solve(m, 1, v.limit, v.cancel_at_call);
      stopped += one.result.status == SCORE_LAMBDA_TOO_EXPENSIVE && v.limit > 0;
      cancelled += one.result.status == SCORE_LAMBDA_CANCELLED;
      outcomes_seen += !seen[one.result.status];
      seen[one.result.status] = true;
      for (int threads : kThreadCounts) {
        SCOPED_TRACE(threads);
        Solve many = solve(m, threads, v.limit, v.cancel_at_call);
        EXPECT_EQ(test_support::first_difference(many.result, one.result), "") << many.result.message;
        EXPECT_EQ(many.progress.calls, one.progress.calls);
      }
    }
  }
  // The draw reaches the paths that matter.
  EXPECT_GT(stopped, 5);
  EXPECT_GT(cancelled, 5);
  EXPECT_GE(outcomes_seen, 4);
}

}  // namespace

// score_lambda_solve_many against single solves: a batch of random
// matrices of mixed sizes and outcomes, solved with 1, 2, 3 and 8 threads,
// must give each matrix exactly the result score_lambda_solve_with gives it
// alone, in every field. Also the progress callback's contract and the
// batch's own input checks. .ci/tsan runs this under ThreadSanitizer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "score_lambda/score_lambda.h"
#include "support/bundled_matrix.hpp"
#include "support/random_matrices.hpp"
#include "support/result_difference.hpp"

namespace {

// Evaluation limit of every solve here: low enough that a matrix with a
// very long grid is refused on its estimate (TOO_EXPENSIVE before any grid
// is built), high enough that no solve that starts is stopped by it.
const long long kMaxEvaluations = 200000;
// Random matrices in the batch, and the sizes they are drawn from.
const int kRandomMatrices = 60;
const int kSmallestRandom = 2;
const int kLargestRandom = 16;
const unsigned kSeed = 20261222;

struct Matrix {
  std::string label;
  int n;
  std::vector<double> scores;  // empty with `null`
  bool null = false;           // handed over as a null pointer
  bool fatal = false;          // ends in FATAL
  const double *data() const { return null ? nullptr : scores.data(); }
};

// Fixed matrices for the outcomes a random draw seldom gives, then random
// ones: log-odds matrices (mostly OK) at random scales, and integer
// matrices with small entries (often REJECTED or NO_ROOT).
std::vector<Matrix> batch_matrices() {
  std::vector<double> blosum62 = test_support::read_matrix_file("BLOSUM62",
                                                               test_support::kAminoOrder);
  std::vector<double> tiny = blosum62;
  for (double &s : tiny) s *= 1e-6;
  std::vector<double> with_nan = {1, -1, -1, std::nan("")};
  std::vector<Matrix> all = {
      {"BLOSUM62", 20, blosum62},
      {"null pointer", 3, {}, true},
      {"size 0", 0, {1}},
      {"size 65", 65, std::vector<double>(65 * 65, 1.0)},
      {"NaN", 2, with_nan},
      {"rejected", 3, {2, -1, -1, 1, 2, 3, -1, -2, -1}},
      {"too expensive", 20, tiny},
      {"fatal n = 1", 1, {0}, false, true},
      {"2 x 2", 2, {1, -2, -2, 1}},
  };
  for (const test_support::RandomMatrix &m :
       test_support::random_matrices(kRandomMatrices, kSmallestRandom, kLargestRandom, kSeed))
    all.push_back({m.label, m.n, m.scores});
  return all;
}

score_lambda_config limited_config(int threads) {
  score_lambda_config config;
  score_lambda_config_init(&config);
  config.max_evaluations = kMaxEvaluations;
  config.threads = threads;
  return config;
}

TEST(SolveMany, EachResultIsTheSingleSolveBitForBit) {
  const std::vector<Matrix> all = batch_matrices();
  const score_lambda_config single = limited_config(1);
  std::vector<score_lambda_result> alone(all.size());
  for (std::size_t k = 0; k < all.size(); k++)
    score_lambda_solve_with(all[k].data(), all[k].n, &single, &alone[k]);
  // The batch holds every kind of outcome, and no solve stopped midway.
  int seen[SCORE_LAMBDA_CANCELLED + 1] = {};
  for (std::size_t k = 0; k < all.size(); k++) {
    seen[alone[k].status]++;
    EXPECT_EQ(all[k].fatal, alone[k].status == SCORE_LAMBDA_FATAL) << all[k].label;
    EXPECT_NE(std::strncmp(alone[k].message, "stopped after", 13), 0) << all[k].label;
  }
  for (score_lambda_status s : {SCORE_LAMBDA_OK, SCORE_LAMBDA_REJECTED, SCORE_LAMBDA_NO_ROOT,
                                SCORE_LAMBDA_BAD_INPUT, SCORE_LAMBDA_TOO_EXPENSIVE})
    EXPECT_GT(seen[s], 0) << "no matrix with status " << s;

  for (int threads : {1, 2, 3, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    std::vector<const double *> matrices;
    std::vector<int> sizes;
    for (std::size_t k = 0; k < all.size(); k++) {
      matrices.push_back(all[k].data());
      sizes.push_back(all[k].n);
    }
    // Poison, so that a result the batch forgets to write shows.
    std::vector<score_lambda_result> results(all.size());
    std::memset(results.data(), 0xa5, results.size() * sizeof results[0]);
    const score_lambda_config config = limited_config(threads);
    score_lambda_status status =
        score_lambda_solve_many(matrices.data(), sizes.data(), static_cast<int>(matrices.size()),
                                &config, results.data());
    EXPECT_EQ(status, SCORE_LAMBDA_OK);
    for (std::size_t k = 0; k < all.size(); k++)
      EXPECT_EQ(test_support::first_difference(results[k], alone[k]), "") << all[k].label;
  }
}

TEST(SolveMany, EmptyBatchAndRefusedArrays) {
  const double *one[] = {nullptr};
  int size[] = {2};
  score_lambda_result out[1];
  std::memset(out, 0xa5, sizeof out);
  const score_lambda_result untouched = out[0];
  score_lambda_config config = limited_config(8);

  struct Case {
    const char *label;
    const double *const *matrices;
    const int *sizes;
    int count;
    score_lambda_result *results;
    score_lambda_status expected;
  } cases[] = {
      {"empty batch", one, size, 0, out, SCORE_LAMBDA_OK},
      {"null matrices", nullptr, size, 1, out, SCORE_LAMBDA_BAD_INPUT},
      {"null sizes", one, nullptr, 1, out, SCORE_LAMBDA_BAD_INPUT},
      {"null results", one, size, 1, nullptr, SCORE_LAMBDA_BAD_INPUT},
      {"negative count", one, size, -1, out, SCORE_LAMBDA_BAD_INPUT},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(score_lambda_solve_many(c.matrices, c.sizes, c.count, &config, c.results),
              c.expected)
        << c.label;
    EXPECT_EQ(std::memcmp(&out[0], &untouched, sizeof untouched), 0) << c.label << " wrote";
  }
}

// What the callback saw: its calls, in order, and whether two overlapped.
struct Seen {
  std::vector<long long> done;
  std::vector<long long> total;
  int inside = 0;
  bool overlapped = false;
  long long stop_after = -1;  // ask to stop once this many are done
};

int record(long long done, long long total, void *data) {
  Seen *seen = static_cast<Seen *>(data);
  if (++seen->inside != 1) seen->overlapped = true;
  std::this_thread::yield();  // give an overlapping call the chance to show
  seen->done.push_back(done);
  seen->total.push_back(total);
  bool stop = seen->stop_after >= 0 && done >= seen->stop_after;
  seen->inside--;
  return stop ? 1 : 0;
}

// n copies of a quick 4 x 4 matrix that solves.
struct Copies {
  explicit Copies(int count) : scores(test_support::read_matrix_file("DNAFULL", "ACGT")) {
    for (int k = 0; k < count; k++) {
      matrices.push_back(scores.data());
      sizes.push_back(4);
    }
  }
  std::vector<double> scores;
  std::vector<const double *> matrices;
  std::vector<int> sizes;
};

// Solves `count` copies on `threads` threads with record() watching into
// *seen; the results go to *results.
score_lambda_status solve_watched(int count, int threads, Seen *seen,
                                  std::vector<score_lambda_result> *results) {
  Copies batch(count);
  score_lambda_config config = limited_config(threads);
  config.progress = record;
  config.progress_data = seen;
  results->assign(count, score_lambda_result{});
  return score_lambda_solve_many(batch.matrices.data(), batch.sizes.data(), count, &config,
                                 results->data());
}

TEST(SolveMany, ProgressCountsMatricesOneCallAtATime) {
  const int count = 24;
  for (int threads : {1, 3, 8}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Seen seen;
    std::vector<score_lambda_result> results;
    EXPECT_EQ(solve_watched(count, threads, &seen, &results), SCORE_LAMBDA_OK);
    EXPECT_FALSE(seen.overlapped);
    ASSERT_EQ(seen.done.size(), static_cast<std::size_t>(count));
    for (int k = 0; k < count; k++) {
      EXPECT_EQ(seen.done[k], k + 1);
      EXPECT_EQ(seen.total[k], count);
      EXPECT_EQ(results[k].status, SCORE_LAMBDA_OK);
    }
  }
}

TEST(SolveMany, StopFromTheCallbackCancelsWhatHasNotBegun) {
  const int count = 40;
  const int stop_after = 5;
  for (int threads : {1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Seen seen;
    seen.stop_after = stop_after;
    std::vector<score_lambda_result> results;
    EXPECT_EQ(solve_watched(count, threads, &seen, &results), SCORE_LAMBDA_CANCELLED);
    // No call after the one that asked to stop.
    EXPECT_EQ(seen.done.back(), stop_after);
    int solved = 0, cancelled = 0;
    for (const score_lambda_result &r : results) {
      if (r.status == SCORE_LAMBDA_OK) solved++;
      if (r.status == SCORE_LAMBDA_CANCELLED) {
        cancelled++;
        EXPECT_EQ(r.lambda, -1.0);
        EXPECT_EQ(r.n, 4);
        EXPECT_NE(std::strstr(r.message, "progress callback asked to stop"), nullptr)
            << r.message;
      }
    }
    EXPECT_EQ(solved + cancelled, count);
    // The solves under way when it asked finish: at most one per thread.
    EXPECT_GE(solved, stop_after);
    EXPECT_LE(solved, stop_after + threads - 1);
    if (threads == 1) {
      EXPECT_EQ(results[stop_after].status, SCORE_LAMBDA_CANCELLED);
    }
  }
}

// A caller built against a header whose config ended before `threads`:
// the fields past its size are not read, so the batch runs on one thread
// with the defaults.
TEST(SolveMany, ReadsOnlyTheFieldsTheConfigSizeCovers) {
  Copies batch(3);
  Seen seen;
  score_lambda_config config = limited_config(4);
  config.progress = record;
  config.progress_data = &seen;
  config.size = offsetof(score_lambda_config, threads);
  std::vector<score_lambda_result> results(3);
  EXPECT_EQ(score_lambda_solve_many(batch.matrices.data(), batch.sizes.data(), 3, &config,
                                    results.data()),
            SCORE_LAMBDA_OK);
  EXPECT_TRUE(seen.done.empty());
  for (const score_lambda_result &r : results) EXPECT_EQ(r.status, SCORE_LAMBDA_OK);
}

}  // namespace

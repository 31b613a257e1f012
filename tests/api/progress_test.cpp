// The progress callback of score_lambda_solve_with: called as evaluations
// are made, never going back and never past what the solve made, and a
// non-zero return cancels the solve, which then works again as before.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "score_lambda/score_lambda.h"
#include "support/bundled_lambdas.hpp"
#include "support/bundled_matrix.hpp"

namespace {

using test_support::kAminoOrder;
using test_support::kBlosum62Evaluations;
using test_support::read_matrix_file;

struct Calls {
  std::vector<long long> done, total;
  long long cancel_after = -1;  // cancel once done reaches this; -1: never
};

int record(long long done, long long estimated_total, void *data) {
  Calls *calls = static_cast<Calls *>(data);
  calls->done.push_back(done);
  calls->total.push_back(estimated_total);
  return calls->cancel_after >= 0 && done >= calls->cancel_after ? 1 : 0;
}

score_lambda_status solve_counted(const std::vector<double> &scores, Calls *calls,
                                  score_lambda_result *r) {
  score_lambda_config config;
  score_lambda_config_init(&config);
  config.progress = record;
  config.progress_data = calls;
  return score_lambda_solve_with(scores.data(), 20, &config, r);
}

TEST(Progress, CountsGrowToTheSolvesEvaluations) {
  for (const char *name : {"BLOSUM62", "PAM30", "PAM250"}) {
    SCOPED_TRACE(name);
    std::vector<double> m = read_matrix_file(name, kAminoOrder);
    Calls calls;
    score_lambda_result r, plain;
    score_lambda_status status = solve_counted(m, &calls, &r);
    EXPECT_EQ(status, score_lambda_solve(m.data(), 20, nullptr, &plain));
    EXPECT_EQ(std::memcmp(&r.lambda, &plain.lambda, sizeof r.lambda), 0);
    ASSERT_FALSE(calls.done.empty());
    for (std::size_t k = 0; k < calls.done.size(); k++) {
      if (k > 0) {
        EXPECT_GT(calls.done[k], calls.done[k - 1]) << "call " << k;
      }
      EXPECT_GE(calls.total[k], calls.done[k]) << "call " << k;
    }
    // One call per batch, and batches hold up to four evaluations.
    EXPECT_LT(static_cast<long long>(calls.done.size()), calls.done.back());
  }
  std::vector<double> blosum62 = read_matrix_file("BLOSUM62", kAminoOrder);
  Calls calls;
  score_lambda_result r;
  solve_counted(blosum62, &calls, &r);
  EXPECT_EQ(calls.done.back(), kBlosum62Evaluations);
}

TEST(Progress, NonZeroReturnCancels) {
  std::vector<double> blosum62 = read_matrix_file("BLOSUM62", kAminoOrder);
  score_lambda_result before;
  ASSERT_EQ(score_lambda_solve(blosum62.data(), 20, nullptr, &before), SCORE_LAMBDA_OK);
  struct Case {
    const char *label;
    long long cancel_after;
    long long calls;  // callback calls made, the cancelling one included
  };
  const Case cases[] = {
      {"at once", 0, 1},
      {"in the root scan", 500, 0},  // calls: not fixed here
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.label);
    Calls calls;
    calls.cancel_after = c.cancel_after;
    score_lambda_result r;
    EXPECT_EQ(solve_counted(blosum62, &calls, &r), SCORE_LAMBDA_CANCELLED);
    EXPECT_EQ(r.status, SCORE_LAMBDA_CANCELLED);
    EXPECT_EQ(r.lambda, -1.0);
    EXPECT_NE(std::strstr(r.message, "cancelled"), nullptr) << r.message;
    if (c.calls > 0) {
      EXPECT_EQ(static_cast<long long>(calls.done.size()), c.calls);
    }
    EXPECT_LT(calls.done.back(), kBlosum62Evaluations);
    EXPECT_GE(calls.done.back(), c.cancel_after);
  }
  score_lambda_result after;
  ASSERT_EQ(score_lambda_solve(blosum62.data(), 20, nullptr, &after), SCORE_LAMBDA_OK);
  EXPECT_EQ(std::memcmp(&before.lambda, &after.lambda, sizeof before.lambda), 0);
}

// A config from an older, shorter header: the library reads no field the
// size does not cover, so no callback is called.
TEST(Progress, ShortConfigHasNoCallback) {
  std::vector<double> blosum62 = read_matrix_file("BLOSUM62", kAminoOrder);
  Calls calls;
  score_lambda_config config;
  score_lambda_config_init(&config);
  config.progress = record;
  config.progress_data = &calls;
  config.size = offsetof(score_lambda_config, progress);
  score_lambda_result r;
  EXPECT_EQ(score_lambda_solve_with(blosum62.data(), 20, &config, &r), SCORE_LAMBDA_OK);
  EXPECT_TRUE(calls.done.empty());
}

}  // namespace
